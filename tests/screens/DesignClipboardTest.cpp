#include "screens/DesignClipboard.h"
#include "screens/DesignDocument.h"

#include <QMimeData>

#include <gtest/gtest.h>

using namespace screens;

namespace {

ScreenControl control(int type, const QString &caption, int fieldId)
{
    ScreenControl c;
    c.type = type;
    c.caption = caption;
    c.fieldId = fieldId;
    return c;
}

// One of each kind that writes something of its own.
std::vector<ScreenControl> sample()
{
    ScreenControl edit = control(Edit, QStringLiteral("Pre\u2013op \u2019check\u2019"), 1);
    edit.id = 41;
    edit.left = 72;
    edit.top = 16;
    edit.labelPosition = 0;
    edit.bold = true;
    edit.tabOrder = 3;
    ScreenControl combo = control(ComboEdit, QStringLiteral("Type"), 2);
    combo.items = {QStringLiteral("Caries & Bone Levels"), QString(), QStringLiteral("<b>")};
    combo.page = 1;
    ScreenControl group = control(RadioGroup, QStringLiteral("Side"), 3);
    group.items = {QStringLiteral("Left"), QStringLiteral("Right")};
    group.columns = 2;
    group.width = 208;
    group.height = 48;
    ScreenControl radio = control(RadioButton, QStringLiteral("Upper"), 4);
    radio.groupIndex = 7;
    ScreenControl label = control(Label, QStringLiteral("Notes \"A\"\tB"), 0);
    label.italic = true;
    label.labelPosition = -1;
    return {edit, combo, group, radio, label};
}

const std::vector<ScreenField> SourceFields = {
    {1, Edit, QStringLiteral("Tooth"), {}},
    {2, ComboEdit, QStringLiteral("Depth"), {}},
    {3, RadioGroup, QStringLiteral("Side"), {}},
    {4, RadioButton, QStringLiteral("Allergies"), {}},
};

QString stored(ScreenControl c)
{
    c.id = 0; // pasted controls are new rows
    return writeControlDefinition(c);
}

} // namespace

TEST(DesignClipboardTest, ControlsComeBackExactlyWithTheirFieldNames)
{
    const std::vector<ScreenControl> controls = sample();
    const std::unique_ptr<QMimeData> data = controlsMimeData(controls, fieldNameOf(SourceFields));
    ASSERT_TRUE(hasControls(data.get()));

    const std::vector<ClipboardControl> back = readControls(*data);
    ASSERT_EQ(back.size(), controls.size());
    const QStringList names = {QStringLiteral("Tooth"), QStringLiteral("Depth"), QStringLiteral("Side"),
                               QStringLiteral("Allergies"), QString()};
    for (size_t i = 0; i < controls.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(stored(back[i].control), stored(controls[i]));
        EXPECT_EQ(back[i].control.caption, controls[i].caption);
        EXPECT_EQ(back[i].control.id, 0);
        EXPECT_EQ(back[i].control.fieldId, 0); // IDs are the source screen's: only names travel
        EXPECT_EQ(back[i].fieldName, names[int(i)]);
    }

    EXPECT_EQ(data->text(), QStringLiteral("Edit\tPre\u2013op \u2019check\u2019\tTooth\t72\t16\t144\t21\n"
                                           "ComboBox\tType\tDepth\t144\t8\t144\t21\n"
                                           "RadioGroup\tSide\tSide\t144\t8\t208\t48\n"
                                           "RadioButton\tUpper\tAllergies\t144\t8\t144\t21\n"
                                           "Label\tNotes \"A\" B\t\t144\t8\t144\t21\n"));
    EXPECT_FALSE(hasControls(nullptr));
    QMimeData plain;
    plain.setText(QStringLiteral("Edit"));
    EXPECT_FALSE(hasControls(&plain));
    EXPECT_THROW(readControls(plain), ClipboardError);
}

TEST(DesignClipboardTest, PastingBindsFieldsOfTheSameNameAndKind)
{
    std::vector<ScreenControl> controls = sample();
    controls.push_back(control(Memo, QStringLiteral("Notes"), 5));
    controls.push_back(control(Edit, QStringLiteral("Free"), 0));
    std::vector<ScreenField> source = SourceFields;
    source.push_back({5, Memo, QStringLiteral("Notes"), {}});
    const std::vector<ScreenField> target = {
        {21, Edit, QStringLiteral("tooth"), {}},     // letter case does not matter
        {22, ComboEdit, QStringLiteral("Depth"), {}}, // a combo box (3) uses a field of type 2
        {23, RadioGroup, QStringLiteral("Side"), {}},
        {24, Edit, QStringLiteral("Notes"), {}},      // another kind: not for the memo
        // no "Allergies"
    };
    const BoundControls bound = bindControls(readControls(writeControls(controls, fieldNameOf(source))), fieldIdOf(target));

    std::vector<int> fields;
    for (const ScreenControl &c : bound.controls)
        fields.push_back(c.fieldId);
    EXPECT_EQ(fields, (std::vector<int>{21, 22, 23, 0, 0, 0, 0}));
    EXPECT_EQ(bound.unbound, 2);
    EXPECT_EQ(pasteMessage(bound), QStringLiteral("7 controls pasted; 2 are not bound: the screen has no "
                                                  "RadioButton field \"Allergies\", no Memo field \"Notes\""));

    // Into the same screen everything stays bound.
    EXPECT_EQ(pasteMessage(bindControls(readControls(writeControls(controls, fieldNameOf(source))), fieldIdOf(source))),
              QStringLiteral("7 controls pasted"));
}

TEST(DesignClipboardTest, PasteMessages)
{
    const struct
    {
        int controls, unbound;
        std::vector<std::pair<int, QString>> missing;
        const char *expected;
    } cases[] = {
        {1, 0, {}, "1 control pasted"},
        {2, 1, {{Edit, QStringLiteral("Allergies")}}, "2 controls pasted; 1 is not bound: the screen has no Edit field \"Allergies\""},
        {3, 2, {{ComboEdit, QStringLiteral("Depth")}}, "3 controls pasted; 2 are not bound: the screen has no ComboBox field \"Depth\""},
        {9, 5,
         {{Edit, QStringLiteral("A")}, {Edit, QStringLiteral("B")}, {Memo, QStringLiteral("C")}, {Edit, QStringLiteral("D")},
          {Edit, QStringLiteral("E")}},
         "9 controls pasted; 5 are not bound: the screen has no Edit field \"A\", no Edit field \"B\", no Memo field "
         "\"C\" and 2 more"},
    };
    for (const auto &c : cases) {
        BoundControls bound;
        bound.controls.resize(size_t(c.controls));
        bound.unbound = c.unbound;
        bound.missingFields = c.missing;
        EXPECT_EQ(pasteMessage(bound), QString::fromUtf8(c.expected));
    }
}

TEST(DesignClipboardTest, DataThatIsNotOursOrNotSaneIsRefused)
{
    auto item = [](const QString &definition) {
        return QStringLiteral("<ScreenControls><Item>%1</Item></ScreenControls>").arg(definition.toHtmlEscaped()).toUtf8();
    };
    auto edit = [&item](const QString &attributes) {
        return item(QStringLiteral("<Control Type=\"1\" %1/>").arg(attributes));
    };
    QByteArray many = "<ScreenControls>";
    for (int i = 0; i <= MaxClipboardControls; ++i)
        many += "<Item>&lt;Control Type=\"1\"/&gt;</Item>";
    many += "</ScreenControls>";

    const struct
    {
        const char *name;
        QByteArray data;
        const char *reason;
    } cases[] = {
        {"empty", QByteArray(), "holds no screen controls"},
        {"not XML", "Edit\tTooth", "cannot be read"},
        {"broken", "<ScreenControls><Item>", "cannot be read"},
        {"other root", "<Control Type=\"1\"/>", "holds no screen controls"},
        {"no controls", "<ScreenControls/>", "holds no screen controls"},
        {"doctype", "<!DOCTYPE a [<!ENTITY x \"y\">]><ScreenControls/>", "document type declaration"},
        {"doctype inside", item(QStringLiteral("<!DOCTYPE a><Control Type=\"1\"/>")), "document type declaration"},
        {"not a definition", item(QStringLiteral("Edit")), "cannot be read"},
        {"element in an item", "<ScreenControls><Item><Control Type=\"1\"/></Item></ScreenControls>", "cannot be read"},
        {"no type", item(QStringLiteral("<Control Left=\"8\"/>")), "type 0 is not a screen control"},
        {"no control type", item(QStringLiteral("<Control Type=\"9\"/>")), "type 9 is not a screen control"},
        {"unknown type", item(QStringLiteral("<Control Type=\"99\"/>")), "type 99 is not a screen control"},
        {"not a number", edit(QStringLiteral("Width=\"wide\"")), "not a valid integer"},
        {"negative width", edit(QStringLiteral("Width=\"-5\"")), "size -5 x 21"},
        {"huge height", edit(QStringLiteral("Height=\"2000000000\"")), "is not possible"},
        {"far away", edit(QStringLiteral("Left=\"50000\"")), "off any screen"},
        {"long caption", edit(QStringLiteral("Caption=\"%1\"").arg(QString(65, u'x'))), "longer than 64"},
        {"many columns", item(QStringLiteral("<Control Type=\"5\" Columns=\"1000000\"/>")), "columns are not possible"},
        {"too many", many, "more than 1000"},
        {"too large", QByteArray(MaxDefinitionBytes + 1, ' '), "too large"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            readControls(c.data);
            ADD_FAILURE() << "accepted";
        } catch (const ClipboardError &e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QString::fromUtf8(c.reason))) << e.what();
        }
    }
    // The edge of what is accepted.
    EXPECT_EQ(readControls(edit(QStringLiteral("Left=\"-10000\" Width=\"10000\" Caption=\"%1\"").arg(QString(64, u'x'))))
                  .size(),
              1u);
}

TEST(DesignClipboardTest, CopiedBetweenTwoScreensTheControlsAreNewAndBoundByName)
{
    Screen from;
    from.name = QStringLiteral("Perio");
    from.fields = SourceFields;
    from.controls = sample();
    from.controls.erase(from.controls.begin() + 1); // the combo box lies on page 1
    from.controls[0].tabOrder = 0;
    Screen to;
    to.name = QStringLiteral("Xrays");
    to.fields = {{31, Edit, QStringLiteral("Tooth"), {}}};
    to.controls = {control(Edit, QStringLiteral("Tooth"), 31)};
    to.controls[0].id = 77;
    to.controls[0].left = 72;
    to.controls[0].top = 16;

    DesignDocument source, target;
    source.load(designOf(from, 33, 24));
    target.load(designOf(to, 33, 24));
    const auto data = controlsMimeData(source.controlsOf({1, 4, 3, 2}), fieldNameOf(from.fields));
    const BoundControls bound = bindControls(readControls(*data), fieldIdOf(to.fields));
    const QList<int> keys = target.pasteControls(bound.controls);

    ASSERT_EQ(keys, (QList<int>{2, 3, 4, 5}));
    EXPECT_EQ(target.undoStack().count(), 1);
    std::vector<std::tuple<int, int, int, int, int>> pasted; // ID, field, tab order, left, top
    for (int key : keys) {
        const ScreenControl &c = target.find(key)->control;
        pasted.push_back({c.id, c.fieldId, c.tabOrder, c.left, c.top});
    }
    // The edit would lie on "Tooth" at 72,16: all step aside together.
    EXPECT_EQ(pasted, (std::vector<std::tuple<int, int, int, int, int>>{
                          {0, 31, 1, 80, 24}, {0, 0, 2, 152, 16}, {0, 0, 3, 152, 16}, {0, 0, 4, 152, 16}}));
    EXPECT_EQ(pasteMessage(bound),
              QStringLiteral("4 controls pasted; 2 are not bound: the screen has no RadioGroup field \"Side\", no "
                             "RadioButton field \"Allergies\""));
    target.undoStack().undo();
    EXPECT_EQ(target.design(), designOf(to, 33, 24));
}
