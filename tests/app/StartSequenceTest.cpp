/*
 * Checks RunStartSequence, which calls the StartSteps callbacks in a fixed order and turns their
 * results and exceptions into an exit code. Recorder fills every callback with one that logs its
 * name into a shared list and can be made to throw or to end the start. The data module's
 * destroyed signal adds a last entry, so the list also shows when the sequence lets the module go.
 * A RecordingMessages per case captures any error box.
 */
#include "RecordingMessages.h"

#include "app/StartSequence.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Steps = std::vector<std::string>;

// Steps that only note that they ran; `failing` names one that throws.
struct Recorder
{
    bool updateEndsTheStart = false;
    bool anotherInstanceRuns = false;
    std::string failing;
    Steps ran;

    void step(const std::string &name)
    {
        ran.push_back(name);
        // The name is logged before the throw, so the list shows the failing step and how far the
        // sequence got.
        if (name == failing)
            throw std::runtime_error("failed: " + name);
    }

    StartSteps steps()
    {
        StartSteps s;
        // A true result from the update check or the instance check ends the start with exit code
        // 0 and skips the later steps.
        s.checkForUpdate = [this] {
            step("update check");
            return updateEndsTheStart;
        };
        s.checkPrevious = [this] {
            step("single instance");
            return anotherInstanceRuns;
        };
        s.applyTitleAndStyle = [this] { step("title and style"); };
        s.createDataModule = [this] {
            step("data module");
            auto module = std::make_unique<QObject>();
            // This entry appears only when the sequence destroys the module, which the expected
            // lists place after the main window.
            QObject::connect(module.get(), &QObject::destroyed, [this] { ran.push_back("data module gone"); });
            return module;
        };
        s.runMainWindow = [this] {
            step("main window");
            // The sequence must return this value unchanged as the exit code.
            return 7;
        };
        return s;
    }
};

const Steps Everything = {"update check", "single instance", "title and style", "data module", "main window",
                          "data module gone"};
// A restart switch skips both checks, even when each would end the start.
const Steps WithoutChecks = {"title and style", "data module", "main window", "data module gone"};

TEST(StartSequence, StepsRunInOrderAndTheChecksEndTheStartEarly)
{
    const struct
    {
        const char *name;
        QStringList arguments;
        bool update;
        bool previous;
        Steps expected;
        int exitCode;
    } cases[] = {
        {"a normal start", {}, false, false, Everything, 7},
        {"the update asks to end", {}, true, false, {"update check"}, 0},
        {"another instance runs", {}, false, true, {"update check", "single instance"}, 0},
        {"/restart", {QStringLiteral("/restart")}, true, true, WithoutChecks, 7},
        {"-RESTART", {QStringLiteral("-RESTART")}, true, true, WithoutChecks, 7},
        {"/Restart", {QStringLiteral("/Restart")}, true, true, WithoutChecks, 7},
        {"another argument", {QStringLiteral("/other")}, false, true, {"update check", "single instance"}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RecordingMessages messages;
        Recorder recorder;
        recorder.updateEndsTheStart = c.update;
        recorder.anotherInstanceRuns = c.previous;
        // The program name comes first, as in a process's own argument list, so the switch is the
        // second argument.
        QStringList arguments{QStringLiteral("pellavin")};
        arguments += c.arguments;
        EXPECT_EQ(RunStartSequence(arguments, recorder.steps()), c.exitCode);
        EXPECT_EQ(recorder.ran, c.expected);
        EXPECT_TRUE(messages.shown.empty());
    }
}

TEST(StartSequence, AnErrorThatEndsTheStartIsShownAndGivesANonZeroExitCode)
{
    // A failure in the instance check, the data module or the main window ends with exit code 1
    // and one error box. A failing style step is shown, but the start goes on to exit code 7. A
    // failing update check shows nothing, and the start goes on.
    const struct
    {
        const char *failing;
        Steps expected;
        int exitCode;
        bool shown;
    } cases[] = {
        // For instance no client library that can be loaded.
        {"data module", {"update check", "single instance", "title and style", "data module"}, 1, true},
        // For instance a runtime folder that cannot be made.
        {"single instance", {"update check", "single instance"}, 1, true},
        {"main window", Everything, 1, true},
        // The default look remains.
        {"title and style", Everything, 7, true},
        // A failed update check is silent, and the running version starts.
        {"update check", Everything, 7, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.failing);
        RecordingMessages messages;
        Recorder recorder;
        recorder.failing = c.failing;
        EXPECT_EQ(RunStartSequence({QStringLiteral("pellavin")}, recorder.steps()), c.exitCode);
        EXPECT_EQ(recorder.ran, c.expected);
        ASSERT_EQ(messages.shown.size(), c.shown ? 1u : 0u);
        if (!c.shown)
            continue;
        // The box shows the exception's message text unchanged.
        EXPECT_EQ(messages.shown[0].text, QString::fromStdString("failed: " + std::string(c.failing)));
        EXPECT_EQ(messages.shown[0].flags, 16);
        EXPECT_EQ(messages.shown[0].caption, QStringLiteral("Quillmark - Personalization"));
    }
}

} // namespace
