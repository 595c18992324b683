#pragma once

// The figures a benchmark stands by. Each one is printed twice: the line a
// reader follows in the bench's own output, and a tab-separated line that
// scripts/bench gathers into one table of every figure:
//
//   FIGURE <tab> name <tab> goal <tab> measured <tab> unit <tab> ratio <tab> ok|MISSED|-
//
// The ratio sets the measured value against the goal so that 1.00 or less is
// always within it: measured / limit for a ceiling (time, memory, a ratio to
// a bare read), limit / measured for a floor (rows per second). A figure
// without a goal (a memory figure where none was set) has "-" for goal,
// ratio and verdict; one whose goal is zero has no ratio.

#include <cmath>
#include <cstdio>
#include <string>

namespace bench {

// What the table calls the bench's figures ("fee copy: ..."); the bench's
// own lines stand under its heading and go without it.
inline std::string figureArea;

inline void setFigureArea(const std::string &area)
{
    figureArea = area;
}

inline std::string formatNumber(double value, int decimals)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// A goal's limit as people write it: 50, 1.5, 10000.
inline std::string formatLimit(double limit)
{
    char text[64];
    std::snprintf(text, sizeof text, "%g", limit);
    return text;
}

// One figure. `note` goes to the reader's line only (how it was taken, the
// worst case next to a median).
inline void reportFigure(const std::string &name, const std::string &goal, double measured, const std::string &unit,
                         bool withinGoal, double ratio, int decimals = 1, const std::string &note = {})
{
    const bool hasGoal = goal != "-";
    const std::string value = formatNumber(measured, decimals);
    const std::string ratioText = hasGoal && std::isfinite(ratio) ? formatNumber(ratio, 2) : "-";
    std::string line = "  " + name;
    if (line.size() < 46)
        line.append(46 - line.size(), ' ');
    line += " " + value + (unit.empty() ? "" : " " + unit);
    if (!note.empty())
        line += ", " + note;
    if (hasGoal)
        line += " (goal " + goal + ")" + (withinGoal ? "" : "  MISSED");
    std::printf("%s\n", line.c_str());
    const std::string fullName = figureArea.empty() ? name : figureArea + ": " + name;
    std::printf("FIGURE\t%s\t%s\t%s\t%s\t%s\t%s\n", fullName.c_str(), goal.c_str(), value.c_str(), unit.c_str(),
                ratioText.c_str(), hasGoal ? (withinGoal ? "ok" : "MISSED") : "-");
    std::fflush(stdout);
}

// A figure that must stay at or under `limit`.
inline void figureAtMost(const std::string &name, double measured, double limit, const std::string &unit,
                         int decimals = 1, const std::string &note = {})
{
    // "<= 0" is a count that has to stay nil: say so.
    const std::string goal = (limit == 0 ? "" : "<= ") + formatLimit(limit) + (unit.empty() ? "" : " " + unit);
    const double ratio = limit > 0 ? measured / limit : NAN;
    reportFigure(name, goal, measured, unit, measured <= limit, ratio, decimals, note);
}

// A figure that must reach `limit` or more.
inline void figureAtLeast(const std::string &name, double measured, double limit, const std::string &unit,
                          int decimals = 0, const std::string &note = {})
{
    const std::string goal = ">= " + formatLimit(limit) + (unit.empty() ? "" : " " + unit);
    const double ratio = measured > 0 ? limit / measured : INFINITY;
    reportFigure(name, goal, measured, unit, measured >= limit, ratio, decimals, note);
}

// A figure kept in the table without a goal of its own.
inline void figureWithoutGoal(const std::string &name, double measured, const std::string &unit, int decimals = 1,
                              const std::string &note = {})
{
    reportFigure(name, "-", measured, unit, true, NAN, decimals, note);
}

} // namespace bench
