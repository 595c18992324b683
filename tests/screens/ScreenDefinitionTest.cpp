/*
 * Tests the reading and writing of the Control definition text stored for each control row and for
 * a whole screen. Rows are read with a running count k that places controls without a stored
 * position and that a TabOrder attribute can reset; unreadable text raises DefinitionError.
 * Writing must reproduce the attribute order exactly, so stored text round-trips. Helpers for
 * CR/LF item lists, merging items, URL decoding, version numbers and the design size derived from
 * controls are checked with worked values.
 */
#include "screens/ScreenDefinition.h"

#include <gtest/gtest.h>

#include <limits>

using namespace screens;

namespace {

// A full stored control definition. Writing the control read from it must give this exact text
// back, so attribute order and spelling are fixed.
const QString Seed1 = QStringLiteral(
    "<Control ID=\"1\" Type=\"3\" Page=\"0\" Caption=\"Type\" Label=\"1\" Bold=\"false\" Italic=\"false\" Left=\"72\" "
    "Top=\"8\" Width=\"208\" Height=\"21\" TabOrder=\"0\"><Items><Item>Bitewing</Item><Item>Periapical</Item>"
    "<Item>Occlusal</Item><Item>Panoral</Item><Item>Lateral Headplate</Item></Items></Control>");

// A control row with id 7 and field 3. control is the optional definition text, and items is the
// row's own item list as CR/LF text.
ControlRow row(int type, std::optional<QString> control = std::nullopt, QString items = {})
{
    ControlRow r;
    r.id = 7;
    r.type = type;
    r.caption = QStringLiteral("Column caption");
    r.fieldId = 3;
    r.items = std::move(items);
    r.control = std::move(control);
    return r;
}

} // namespace

// One row read as the first of its screen (k = 0).
struct RowCase
{
    const char *name;
    ControlRow row;
    // Expected values for the control read from the row.
    int left, top, width, height, tabOrder, labelPosition;
    bool bold, italic;
    QString caption;
    QStringList items;
};

TEST(ScreenDefinition, ReadsControlRowsByTheRules)
{
    // Without a definition, a control gets left 144, top 8 + 24 * k, width 144, and height 21 (48
    // for a memo), with tab order 1 at k = 0. A zero width or height reads as 100 by 22. Bold and
    // Italic accept true in any case, and any other text reads as false. A definition's Items
    // replace the row's items even when empty; an element spelt items is not recognised, so the
    // row's own list is kept.
    const RowCase cases[] = {
        {"memo without definition", row(Memo), 144, 8, 144, 48, 1, 1, false, false, "Column caption", {}},
        {"edit without definition", row(Edit), 144, 8, 144, 21, 1, 1, false, false, "Column caption", {}},
        {"zero size", row(Edit, QStringLiteral("<Control Width=\"0\" Height=\"0\"/>")), 144, 8, 100, 22, 1, 1, false,
         false, "Column caption", {}},
        {"seeded combo box", row(ComboBox, Seed1, QStringLiteral("x")), 72, 8, 208, 21, 0, 1, false, false, "Type",
         {"Bitewing", "Periapical", "Occlusal", "Panoral", "Lateral Headplate"}},
        {"en dash and quote stripped",
         row(Label, QString::fromUtf8("<Control Caption=\"Patient\u2019s \u2013 view\" Label=\"0\" Bold=\"true\" "
                                      "Italic=\"TRUE\"/>")),
         144, 8, 144, 21, 1, 0, true, true, "Patients  view", {}},
        {"lower-case items ignored",
         row(ListBox, QStringLiteral("<Control><items><Item>z</Item></items></Control>"), QStringLiteral("a\r\nb")),
         144, 8, 144, 21, 1, 1, false, false, "Column caption", {"a", "b"}},
        {"unknown attributes and elements ignored, declaration accepted",
         row(Edit, QStringLiteral("<?xml version=\"1.0\"?>\n<Control Foo=\"x\" Bold=\"yes\"><Bar/></Control>\r\n")),
         144, 8, 144, 21, 1, 1, false, false, "Column caption", {}},
        {"empty Items element clears the column's items",
         row(ComboBox, QStringLiteral("<Control><Items/></Control>"), QStringLiteral("a")), 144, 8, 144, 21, 1, 1,
         false, false, "Column caption", {}},
    };
    for (const RowCase &c : cases) {
        SCOPED_TRACE(c.name);
        int k = 0;
        // k = 0 reads the row as the first of its screen. A definition's Caption replaces the
        // column caption, with the curly quote and the en dash dropped, as the two spaces in
        // Patients  view show.
        const ScreenControl control = readControlRow(c.row, k);
        EXPECT_EQ(control.id, 7);
        EXPECT_EQ(control.fieldId, 3);
        EXPECT_EQ(control.left, c.left);
        EXPECT_EQ(control.top, c.top);
        EXPECT_EQ(control.width, c.width);
        EXPECT_EQ(control.height, c.height);
        EXPECT_EQ(control.tabOrder, c.tabOrder);
        EXPECT_EQ(control.labelPosition, c.labelPosition);
        EXPECT_EQ(control.bold, c.bold);
        EXPECT_EQ(control.italic, c.italic);
        EXPECT_EQ(control.caption, c.caption);
        EXPECT_EQ(control.items, c.items);
    }
}

TEST(ScreenDefinition, RunningCountTabOrderResetAndSkippedTypes)
{
    const std::vector<ControlRow> rows = {
        row(Edit),                                            // k 0: top 8
        row(NoControl),                                       // k 1: skipped, still counted
        row(Edit, QStringLiteral("<Control TabOrder=\"5\"/>")), // top 8 + 24 * 2, k becomes 5
        row(Memo),                                            // top 8 + 24 * 5 = 128
        row(99),                                              // unknown type: skipped
        row(Edit),                                            // k 7: top 176
    };
    // Both skipped rows still advance the count: the memo is at k 5 after the TabOrder reset, the
    // unknown type takes 6 and the last edit 7, giving 8 + 24 * 7 = 176.
    const std::vector<ScreenControl> controls = readControlRows(rows);
    // Only the three edits and the memo come out.
    ASSERT_EQ(controls.size(), 4u);
    EXPECT_EQ(controls[0].top, 8);
    EXPECT_EQ(controls[1].top, 56);
    EXPECT_EQ(controls[1].tabOrder, 5);
    EXPECT_EQ(controls[2].top, 128);
    EXPECT_EQ(controls[2].height, 48);
    EXPECT_EQ(controls[3].top, 176);
}

TEST(ScreenDefinition, UnreadableDefinitionsAreErrors)
{
    // A number that is not a number, truncated markup, a DTD declaring an entity, and an empty
    // definition, which counts as unreadable rather than as absent.
    const char *bad[] = {
        "<Control Left=\"ten\"/>",
        "<Control",
        "<!DOCTYPE Control [<!ENTITY a \"aaaa\">]><Control Caption=\"&a;\"/>",
        "",
    };
    for (const char *text : bad) {
        SCOPED_TRACE(text);
        int k = 0;
        EXPECT_THROW(readControlRow(row(Edit, QString::fromUtf8(text)), k), DefinitionError);
    }
    // The screen definition reader rejects a bad number the same way.
    EXPECT_THROW(readScreenDefinition(QStringLiteral("<Control Width=\"x\"/>")), DefinitionError);
}

TEST(ScreenDefinition, WritesControlDefinitionsInAttributeOrder)
{
    int k = 0;
    ScreenControl combo = readControlRow(row(ComboBox, Seed1), k);
    combo.id = 1;
    // The id is set to 1 to match the seed's ID attribute, since the row helper gives 7.
    EXPECT_EQ(writeControlDefinition(combo), Seed1);

    ScreenControl label;
    label.id = 9;
    label.type = Label;
    label.caption = QStringLiteral("Caries & Bone <Levels>");
    label.bold = true;
    // Special characters in Caption are escaped, and every attribute from ID to TabOrder is
    // written even when it holds its default.
    EXPECT_EQ(writeControlDefinition(label),
              QStringLiteral("<Control ID=\"9\" Type=\"10\" Page=\"0\" Caption=\"Caries &amp; Bone &lt;Levels&gt;\" "
                             "Label=\"-1\" Bold=\"true\" Italic=\"false\" Left=\"144\" Top=\"8\" Width=\"144\" "
                             "Height=\"21\" TabOrder=\"0\"/>"));

    ScreenControl group;
    group.id = 4;
    group.type = RadioGroup;
    group.page = 2;
    group.columns = 3;
    // A radio group writes no Label, Bold or Italic attribute, adds Columns after TabOrder, and
    // carries an Items element, empty here.
    EXPECT_EQ(writeControlDefinition(group),
              QStringLiteral("<Control ID=\"4\" Type=\"5\" Page=\"2\" Caption=\"\" Left=\"144\" Top=\"8\" "
                             "Width=\"144\" Height=\"21\" TabOrder=\"0\" Columns=\"3\"><Items/></Control>"));

    ScreenControl radio;
    radio.type = RadioButton;
    radio.groupIndex = 7;
    ScreenControl comboEdit;
    comboEdit.type = ComboEdit;
    comboEdit.items = {QStringLiteral("a")};
    // Each copy c is written, read back and compared, with adjustments for what the format does
    // not carry: a ComboEdit reads back as a ComboBox, fieldId comes from the row, and items of
    // types without items are not kept.
    for (ScreenControl c : {radio, comboEdit, group, label}) {
        int k2 = 0;
        ControlRow r = row(c.type, writeControlDefinition(c));
        ScreenControl back = readControlRow(r, k2);
        back.id = c.id;
        if (c.type == ComboEdit)
            c.type = ComboBox;
        if (c.type == Label)
            c.labelPosition = 1; // written as -1, which reads as "not 0": left
        back.fieldId = c.fieldId;
        if (!hasItems(c.type))
            back.items = c.items;
        EXPECT_EQ(back, c) << writeControlDefinition(c).toStdString();
    }
}

TEST(ScreenDefinition, ScreenDefinitions)
{
    // A screen without pages writes only its size.
    EXPECT_EQ(writeScreenDefinition(310, 275, {}), QStringLiteral("<Control Width=\"310\" Height=\"275\"/>"));
    const QString paged = writeScreenDefinition(400, 300, {QStringLiteral("Gums & Bone"), QStringLiteral("Plan")});
    EXPECT_EQ(paged, QStringLiteral("<Control Width=\"400\" Height=\"300\"><Pages><Page>Gums &amp; Bone</Page>"
                                    "<Page>Plan</Page></Pages></Control>"));
    const ScreenLayout layout = readScreenDefinition(paged);
    EXPECT_EQ(layout.width, 400);
    EXPECT_EQ(layout.pages, (QStringList{QStringLiteral("Gums & Bone"), QStringLiteral("Plan")}));

    // Any element under Pages is read as a page, here Tab. A missing Width reads as no value.
    const ScreenLayout single = readScreenDefinition(QStringLiteral("<Control><Pages><Tab>Only</Tab></Pages></Control>"));
    EXPECT_EQ(single.pages, QStringList{QStringLiteral("Only")});
    EXPECT_FALSE(single.width.has_value());
}

TEST(ScreenDefinition, ItemListsAndMerge)
{
    struct Case
    {
        QString text;
        QStringList items;
    } cases[] = {
        {QString(), {}},
        {QStringLiteral("a\r\nb\r\n"), {"a", "b"}},
        {QStringLiteral("a\rb\nc"), {"a", "b", "c"}},
        {QStringLiteral("a\r\n\r\nb"), {"a", "", "b"}},
    };
    // Lines break at CR LF, CR or LF. A final line break adds no empty item, but an empty line in
    // the middle does.
    for (const Case &c : cases)
        EXPECT_EQ(parseItemList(c.text), c.items) << c.text.toStdString();
    EXPECT_EQ(formatItemList({"a", "b"}), QStringLiteral("a\r\nb\r\n"));
    // Each item ends with CR LF, and an empty list formats to a null QString.
    EXPECT_EQ(formatItemList({}), QString());

    // Duplicates are found without regard to case, so a is dropped because A is present. B lands
    // between A and c, in case-insensitive order.
    EXPECT_EQ(mergeItems({"A", "c"}, {"B", "a"}), (QStringList{"A", "B", "c"}));
    EXPECT_EQ(mergeItems({"b"}, {}), QStringList{"b"});
}

TEST(ScreenDefinition, UrlDecoding)
{
    struct Case
    {
        const char *in;
        const char *out; // nullptr: refused
    } cases[] = {
        {"a+b", "a b"},
        {"%3CControl%2F%3E", "<Control/>"},
        {"100%%", "100%"},
        {"%C3%A9t%C3%A9", "\xC3\xA9t\xC3\xA9"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"%G1", nullptr},
        {"%4", nullptr},
        {"abc%", nullptr},
        {"%C3", nullptr},
        {"%FF%FE", nullptr},
    };
    // Plus means a space, %% means a literal percent sign, and raw UTF-8 passes through. An escape
    // with a bad or missing hex digit, a trailing %, and decoded bytes that do not form whole
    // UTF-8 characters all throw.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.in);
        if (c.out)
            EXPECT_EQ(urlDecode(QString::fromUtf8(c.in)), QString::fromUtf8(c.out));
        else
            EXPECT_THROW(urlDecode(QString::fromUtf8(c.in)), DefinitionError);
    }
    const QString text = QString::fromUtf8("Caries & Bone\r\n100% \xE2\x82\xAC+");
    // Text holding &, CR LF, %, + and a non-ASCII character survives encoding and then decoding.
    EXPECT_EQ(urlDecode(urlEncode(text)), text);
}

TEST(ScreenDefinition, VersionArithmetic)
{
    // The next version is one above the larger of the two, so 2 and 9 give 10. At the qint32
    // maximum there is no next version.
    EXPECT_EQ(nextVersion(0, 0), 1);
    EXPECT_EQ(nextVersion(4, 4), 5);
    EXPECT_EQ(nextVersion(7, 3), 8);
    EXPECT_EQ(nextVersion(2, 9), 10);
    EXPECT_EQ(nextVersion(std::numeric_limits<qint32>::max() - 1, 0), std::numeric_limits<qint32>::max());
    EXPECT_FALSE(nextVersion(std::numeric_limits<qint32>::max(), 0).has_value());
}

TEST(ScreenDefinition, DesignSizeFromTheControlsOrTheDefinition)
{
    Screen screen;
    ScreenControl memo;
    memo.type = Memo;
    memo.left = 72;
    memo.top = 80;
    memo.width = 208;
    memo.height = 144;
    screen.controls = {memo};
    // Without pages, the width is the right edge plus 16, and the height is the bottom plus 8,
    // plus the second argument, plus 10.
    EXPECT_EQ(designSize(screen, 33, 20).width, 72 + 208 + 16);
    EXPECT_EQ(designSize(screen, 33, 20).height, 80 + 144 + 8 + 33 + 10);
    screen.pages = {QStringLiteral("One")};
    // With pages, the width adds 18 instead, and the height also adds the third argument plus 4.
    EXPECT_EQ(designSize(screen, 33, 20).width, 72 + 208 + 18);
    EXPECT_EQ(designSize(screen, 33, 20).height, 80 + 144 + 8 + 20 + 4 + 33 + 10);
    screen.width = 310;
    screen.height = 275;
    // A stored width and height win over anything computed.
    EXPECT_EQ(designSize(screen, 33, 20).width, 310);
    EXPECT_EQ(designSize(screen, 33, 20).height, 275);
}
