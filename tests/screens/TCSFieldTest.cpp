/*
 * Covers the field picker of the screen designer and the rules it depends on. The pure rules,
 * which fields are offered and which new names are refused, are checked on plain lists. The picker
 * cases import a small screen into the test database, open a ScreenSession on it, and cancel the
 * session at the end. Dialogs swaps the modal loop for a callback, so each case drives the picker
 * and any name prompt it opens by hand. The prompt is told apart from the picker by comparing
 * addresses.
 */
#include "FocusWalk.h"
#include "RecordingMessages.h"
#include "ScreensDatabase.h"

#include "fbclient/Connection.h"
#include "platform/Action.h"
#include "platform/ModalDialogs.h"
#include "screens/ScreenImport.h"
#include "screens/ScreenStore.h"
#include "screens/TCSField.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace screens;

namespace {

fb::Connection &db()
{
    // All cases share the one test database connection.
    return screens_test::database().connection();
}

// Replaces the modal loop while alive: each dialog opened is shown
// (offscreen) and handed to `answer`, which returns its result.
class Dialogs
{
public:
    // The previous runner is saved here and put back by the destructor, so a Dialogs object must
    // outlive the Execute call it serves. A prompt opened while the picker is showing goes through
    // the same runner.
    explicit Dialogs(std::function<int(QDialog &)> answer)
    {
        m_previous = platform::setDialogRunner([answer](QDialog &dialog) {
            dialog.show();
            const int result = answer(dialog);
            dialog.hide();
            return result;
        });
    }
    ~Dialogs() { platform::setDialogRunner(m_previous); }

private:
    platform::DialogRunner m_previous;
};

// The InputText prompt: types `text` and confirms, or cancels when null.
int answerPrompt(QDialog &prompt, const char *text)
{
    EXPECT_EQ(prompt.windowTitle(), QStringLiteral("Enter field name"));
    auto *edit = prompt.findChild<QLineEdit *>(QStringLiteral("edText"));
    // The name is limited to 64 characters.
    EXPECT_EQ(edit->maxLength(), 64);
    if (!text) {
        QTest::keyClick(edit, Qt::Key_Escape);
        // Escape rejects the prompt, and the result the prompt reports is returned to the caller.
        return prompt.result();
    }
    edit->setText(QString::fromUtf8(text));
    QTest::keyClick(edit, Qt::Key_Return);
    return prompt.result();
}

// A stored screen with a ComboEdit field "Shade", a Memo field "NOTES" and a
// second ComboEdit field "apex".
int storedScreen(const QString &name)
{
    // Each case passes its own name, so each works on a screen of its own.
    const QByteArray bytes = QStringLiteral(
        "<tcs><name>%1</name><version>1</version><fields>"
        "<field><id>1</id><type>2</type><name>Shade</name><items></items></field>"
        "<field><id>2</id><type>7</type><name>NOTES</name><items></items></field>"
        "<field><id>3</id><type>2</type><name>apex</name><items></items></field>"
        "</fields><items></items></tcs>").arg(name).toUtf8();
    // Parses the XML, imports it into the database, and returns the new screen's id.
    return importScreen(db(), parseImportFile(bytes)).id;
}

int fieldId(const ScreenSession &session, const QString &name)
{
    for (const ScreenField &f : session.screen().fields)
        if (f.name == name)
            return f.id;
    // Returns 0 when the screen has no field of that name.
    return 0;
}

} // namespace

TEST(TCSFieldRules, OffersTheFieldsOfTheKindInNameOrder)
{
    const std::vector<ScreenField> fields = {
        {10, ComboEdit, QStringLiteral("shade"), {}}, {11, Memo, QStringLiteral("Notes"), {}},
        {12, ComboEdit, QStringLiteral("Apex"), {}},  {13, Money, QStringLiteral("Fee"), {}},
        {14, ComboEdit, QStringLiteral("Cusp"), {}},
    };
    // Only fields of the requested kind are offered, sorted by name without regard to case: Apex,
    // Cusp, shade. A field whose id is in the bound list is marked true.
    EXPECT_EQ(offeredFields(fields, ComboEdit, {14}),
              (std::vector<FieldChoice>{{12, QStringLiteral("Apex"), false},
                                        {14, QStringLiteral("Cusp"), true},
                                        {10, QStringLiteral("shade"), false}}));
    EXPECT_EQ(offeredFields(fields, Money, {13}), (std::vector<FieldChoice>{{13, QStringLiteral("Fee"), true}}));
    // With no Edit field on the screen, nothing is offered.
    EXPECT_TRUE(offeredFields(fields, Edit, {}).empty());

    EXPECT_EQ(fieldPickerCaption(ComboEdit), QStringLiteral("TCS 'ComboEdit' field"));
    EXPECT_EQ(fieldPickerCaption(RadioButton), QStringLiteral("TCS 'RadioButton' field"));
}

TEST(TCSFieldRules, ANewNameMustBeUniqueOverTheScreenInAnyCase)
{
    const std::vector<ScreenField> fields = {{1, Memo, QStringLiteral("NOTES"), {}}};
    const struct {
        const char *name;
        const char *refusal;
    } cases[] = {
        {"", "Nothing entered"},
        {"   ", "Nothing entered"},
        {"notes", "Field name already exists"}, // a Memo's name, refused for any kind
        {"NOTES", "Field name already exists"},
        {"Notes 2", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(newFieldNameRefusal(fields, QString::fromUtf8(c.name)), QString::fromUtf8(c.refusal));
    }
}

TEST(TCSFieldPicker, ListsTheKindAndChoosesOnlyFreeFields)
{
    const int id = storedScreen(QStringLiteral("Picker choice"));
    // shade is passed as bound, so it is listed but cannot be chosen.
    auto session = ScreenSession::edit(db(), id);
    const int shade = fieldId(*session, QStringLiteral("Shade"));
    const int apex = fieldId(*session, QStringLiteral("apex"));

    TfrmTCSField picker;
    bool seen = false;
    Dialogs dialogs([&](QDialog &dialog) {
        seen = true;
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("TCS 'ComboEdit' field"));
        EXPECT_EQ(dialog.size(), QSize(360, 240));
        QTableWidget *grid = picker.grTCS_FIELD;
        // Both ComboEdit fields are listed, in name order without regard to case; the Memo field
        // NOTES is left out.
        EXPECT_EQ(grid->rowCount(), 2);
        EXPECT_EQ(grid->item(0, 0)->text(), QStringLiteral("apex"));
        EXPECT_EQ(grid->item(1, 0)->text(), QStringLiteral("Shade"));

        grid->setCurrentCell(1, 0); // Shade is bound to a control: seen, not chosen
        EXPECT_FALSE(picker.ActionOK->isEnabled());
        // Enter on a bound field neither chooses it nor closes the dialog.
        QTest::keyClick(grid, Qt::Key_Return);
        EXPECT_TRUE(dialog.isVisible());

        grid->setCurrentCell(0, 0);
        EXPECT_TRUE(picker.ActionOK->isEnabled());
        // The window must be active before tabWalk follows keyboard focus. The walk comes back to
        // the grid after the three buttons.
        dialog.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
        grid->setFocus();
        EXPECT_EQ(tabWalk(5), QStringLiteral("grTCS_FIELD btnAdd btnOK btnCancel grTCS_FIELD"));
        QTest::keyClick(grid, Qt::Key_Return); // Enter = OK
        return dialog.result();
    });
    // Execute returns the id of the chosen field.
    EXPECT_EQ(picker.Execute(*session, ComboEdit, {shade}), apex);
    EXPECT_TRUE(seen);
    session->cancel();
}

TEST(TCSFieldPicker, CancelAndEscapeReturnMinusOne)
{
    const int id = storedScreen(QStringLiteral("Picker cancel"));
    auto session = ScreenSession::edit(db(), id);
    for (bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Esc" : "Cancel");
        TfrmTCSField picker;
        Dialogs dialogs([&](QDialog &dialog) {
            if (escape)
                QTest::keyClick(picker.grTCS_FIELD, Qt::Key_Escape);
            else
                picker.btnCancel->click();
            return dialog.result();
        });
        // Closing by Cancel or by Escape both return -1.
        EXPECT_EQ(picker.Execute(*session, ComboEdit, {}), -1);
    }
    session->cancel();
}

TEST(TCSFieldPicker, RefusedNamesWarnAndKeepThePickerOpen)
{
    const int id = storedScreen(QStringLiteral("Picker refusals"));
    auto session = ScreenSession::edit(db(), id);
    const struct {
        const char *typed;
        const char *warning;
    } cases[] = {{"  ", "Nothing entered."}, {"notes", "Field name already exists."}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        RecordingMessages messages;
        TfrmTCSField picker;
        Dialogs dialogs([&](QDialog &dialog) {
            // Any dialog other than the picker is the name prompt opened by Add.
            if (&dialog != &picker)
                return answerPrompt(dialog, c.typed);
            picker.btnAdd->click();
            EXPECT_TRUE(dialog.isVisible());
            picker.btnCancel->click();
            return dialog.result();
        });
        // Opened for an Edit: the name of the Memo field is taken all the same.
        EXPECT_EQ(picker.Execute(*session, Edit, {}), -1);
        // Each refusal shows exactly one warning and adds no field, so the screen keeps its three
        // fields.
        EXPECT_EQ(messages.texts(), QStringList{QString::fromUtf8(c.warning)});
        EXPECT_EQ(session->screen().fields.size(), 3u);
    }
    session->cancel();
}

TEST(TCSFieldPicker, AddWritesTheFieldInTheSession)
{
    const int id = storedScreen(QStringLiteral("Picker add"));
    // Counts the field rows in the database, outside the session's view of the screen.
    const auto storedFields = [id] {
        return db().scalar(QStringLiteral("SELECT COUNT(*) FROM TCS_FIELD WHERE TCS_ID = :ID"),
                           {{QStringLiteral("ID"), id}})
            .toInt();
    };
    auto session = ScreenSession::edit(db(), id);

    {
        TfrmTCSField picker;
        Dialogs dialogs([&](QDialog &dialog) {
            if (&dialog != &picker)
                return answerPrompt(dialog, nullptr);
            picker.btnAdd->click(); // a cancelled prompt adds nothing
            EXPECT_TRUE(dialog.isVisible());
            picker.btnCancel->click();
            return dialog.result();
        });
        EXPECT_EQ(picker.Execute(*session, Edit, {}), -1);
        EXPECT_EQ(session->screen().fields.size(), 3u);
    }

    TfrmTCSField picker;
    Dialogs dialogs([&](QDialog &dialog) {
        if (&dialog != &picker)
            return answerPrompt(dialog, "  Crown margin ");
        // An accepted Add closes the picker with the new field as its choice, so the callback only
        // clicks Add.
        picker.btnAdd->click();
        return dialog.result();
    });
    const int added = picker.Execute(*session, Edit, {});
    ASSERT_GT(added, 0);
    const ScreenField &field = session->screen().fields.back();
    EXPECT_EQ(field.id, added);
    EXPECT_EQ(field.type, Edit);
    EXPECT_EQ(field.name, QStringLiteral("Crown margin"));
    // The new field is offered for Edit controls and is not marked bound.
    EXPECT_EQ(offeredFields(session->screen().fields, Edit, {}),
              (std::vector<FieldChoice>{{added, QStringLiteral("Crown margin"), false}}));

    // Written in the session's transaction only: a cancelled screen keeps none.
    session->cancel();
    // The count is back to the three imported fields.
    EXPECT_EQ(storedFields(), 3);
}
