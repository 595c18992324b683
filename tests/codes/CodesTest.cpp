/*
 * Checks the fixed code tables by value at chosen points. Chart codes are compared with their
 * display names, the NHS treatment table is checked by row and through its caption and band
 * lookups, an index is built over a small NHS table, and the clinical dataset list is checked for
 * order. Range ends and gaps are probed on both sides, so a range that has shifted shows up as a
 * wrong neighbour.
 */
#include "codes/ChartCodes.h"
#include "codes/NhsCodes.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST(ChartCodes, NamesCodesRangesAndGaps)
{
    // Codes without a name fall back to their decimal text, negative ones included, while 0 and
    // 1308 to 1310 give an empty name. The surface names return with 5000 or 6000 added: 13, 5013
    // and 6013 are all "MBD". 1069 and 1073 bound the range 1070 to 1072.
    const struct
    {
        int code;
        const char *name;
    } cases[] = {
        {0, ""},
        {1, "M"},
        {5, "INVALID"},
        {13, "MBD"},
        {24, "INVALID"},
        {31, "MODBP"},
        {32, "32"},
        {-1, "-1"},
        {1000, "1000"},
        {1001, "Filling"},
        {1006, "3/4 Crown"},
        {1007, "Bridge Retainer"},
        {1069, "1069"},
        {1070, "Bridge Retainer"},
        {1072, "Bridge Retainer"},
        {1073, "1073"},
        {1015, "Core & Post"},
        {1020, "1020"},
        {1025, "1025"},
        {1038, "1038"},
        {1044, "Root Filling"},
        {1045, "1045"},
        {1054, "Apicectomy"},
        {1112, "Inlay Retainer"},
        {1201, "Movement (Occlucal)"},
        {1300, "Lingual Veneer"},
        {1304, "Band"},
        {1305, "Bracket"},
        {1308, ""},
        {1309, ""},
        {1310, ""},
        {1311, "1311"},
        {3013, "Fracture"},
        {3014, "3014"},
        {4007, "Miscellaneous (menu)"},
        {5000, "5000"},
        {5001, "M"},
        {5005, "INVALID"},
        {5013, "MBD"},
        {5031, "MODBP"},
        {5032, "5032"},
        {6000, "6000"},
        {6013, "MBD"},
        {6024, "INVALID"},
        {6031, "MODBP"},
        {9999, "Reset tooth"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(codes::ChartName(c.code), QString::fromUtf8(c.name)) << "code " << c.code;
}

// Guards the surface names against a letter lost or added: each names exactly the
// surfaces of its bits, in whatever order.
TEST(ChartCodes, SurfaceNamesHoldTheirBitsLetters)
{
    const char letters[] = {'M', 'O', 'D', 'B', 'P'};
    // Bit 0 stands for M up to bit 4 for P, so code 13 = 1 + 4 + 8 must hold M, D and B. Codes 5
    // (M and D) and 24 (B and P) are named "INVALID" and so are skipped.
    for (int code = 1; code <= 31; ++code) {
        if (code == 5 || code == 24)
            continue;
        QString expected;
        for (int bit = 0; bit < 5; ++bit) {
            if (code & (1 << bit))
                expected += QLatin1Char(letters[bit]);
        }
        QString name = codes::ChartName(code);
        // Both strings are sorted, so the order of the letters in the name does not matter.
        std::sort(name.begin(), name.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(name, expected) << "code " << code;
    }
}

TEST(NhsCodes, TableHoldsEveryRowInOrder)
{
    const std::vector<codes::NhsCode> &table = codes::NhsCodeTable();
    // With the count fixed at 114, a row added or lost fails here before any row check runs.
    ASSERT_EQ(table.size(), 114u);
    // Row 103 holds 9496 between 9406 and 9407, so the table keeps its own order rather than
    // sorting by code.
    const struct
    {
        size_t row;
        int code;
        int band;
        const char *caption;
    } cases[] = {
        {0, 9150, 0, "Band"},
        {96, 9399, 1, "Other Treatment"},
        {102, 9406, 0, "Upper retainer"},
        {103, 9496, 0, "Fixed upper retainer"},
        {104, 9407, 0, "Lower retainer"},
        {113, 9619, 0, "Other COVID Status"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(table[c.row].code, c.code) << "row " << c.row;
        EXPECT_EQ(table[c.row].band, c.band) << "row " << c.row;
        EXPECT_EQ(table[c.row].caption, QString::fromUtf8(c.caption)) << "row " << c.row;
    }
}

TEST(NhsCodes, CaptionsAndBands)
{
    // Codes may share a caption, as 9337 and 9357 do. A code with no row, 0 included, gets band 0
    // and its number as caption.
    const struct
    {
        int code;
        int band;
        const char *caption;
    } cases[] = {
        {9337, 1, "Examination"},
        {9357, 1, "Examination"},
        {9305, 2, "Endodontics"},
        {9308, 3, "Crowns"},
        {9317, 1, "Exam"},
        {9376, 3, "Custom Made Occlusal Appliance – Hard Bite"},
        {9333, 1, "Toothbrushing Instruction/Inter Dental Cleaning/Plaque Retentive Factors"},
        {9004, 0, "9004"},
        {0, 0, "0"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(codes::NhsCaption(c.code), QString::fromUtf8(c.caption)) << "code " << c.code;
        EXPECT_EQ(codes::NhsBand(c.code), c.band) << "code " << c.code;
    }
}

TEST(NhsCodes, FirstRowOfARepeatedCodeWins)
{
    const std::vector<codes::NhsCode> table = {
        {9401, 0, QStringLiteral("first")},
        {9402, 1, QStringLiteral("other")},
        {9401, 3, QStringLiteral("second")},
    };
    // When a code repeats, the index keeps the first row, and a code that is absent gives nullptr.
    const codes::NhsIndex index(table);
    ASSERT_NE(index.find(9401), nullptr);
    EXPECT_EQ(index.find(9401)->caption, QStringLiteral("first"));
    EXPECT_EQ(index.find(9401)->band, 0);
    EXPECT_EQ(index.find(9402)->band, 1);
    EXPECT_EQ(index.find(9403), nullptr);
}

TEST(NhsCodes, ClinicalDatasetListIsSortedWithTwoEntriesAppended)
{
    const std::vector<codes::CodeEntry> &list = codes::ClinicalDatasetList();
    ASSERT_EQ(list.size(), 66u);
    // Only the first 64 entries are checked for case-insensitive order. The two appended last do
    // not follow it: "Other Treatment" comes after "Virtual Consultation".
    EXPECT_TRUE(std::is_sorted(list.begin(), list.end() - 2, [](const codes::CodeEntry &a, const codes::CodeEntry &b) {
        return QString::compare(a.caption, b.caption, Qt::CaseInsensitive) < 0;
    }));
    // 9004 has a caption here even though NhsCaption gives only its number, so the list's captions
    // do not come from NhsCaption.
    const struct
    {
        size_t row;
        int value;
        const char *caption;
    } cases[] = {
        {0, 9309, "Acrylic denture"},
        {9, 9315, "Bridges"},
        {16, 9004, "Diet / Lifestyle and prevention advice"},
        {17, 9152, "Domiciliary Services"},
        {19, 9317, "Exam"},
        {41, 9338, "PreFormed Crowns"},
        {50, 9158, "Prescription issued"},
        {53, 9402, "Removable lower appliance"},
        {56, 9156, "Removal of Sutures"},
        {63, 9354, "Virtual Consultation"},
        {64, 9399, "Other Treatment"},
        {65, 0, "*No NHS equivalent"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(list[c.row].value, c.value) << "row " << c.row;
        EXPECT_EQ(list[c.row].caption, QString::fromUtf8(c.caption)) << "row " << c.row;
    }
}

} // namespace
