/*
 * Covers the list frame for screens: which actions it enables, importing and exporting screen XML
 * files, and the messages shown on failure. SetUp deletes every screen with a positive id and its
 * fields and items, so only the built-in screens remain. It also installs a file chooser that
 * records the filter and extension it was asked for and answers with chosenFile. Importing and
 * exporting therefore go through the frame's real actions without a file dialog. TearDown restores
 * the chooser and removes any screen properties dialog a case installed.
 */
#include "RecordingMessages.h"
#include "ScreensDatabase.h"

#include "components/grid/DBGrid.h"
#include "dataset/Query.h"
#include "fbclient/Connection.h"
#include "platform/Action.h"
#include "platform/Messages.h"
#include "platform/SilentAbort.h"
#include "screens/TCS.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QString demoFile()
{
    // The demo file is found relative to this source file, not the working directory.
    return QFileInfo(QStringLiteral(__FILE__)).dir().filePath(QStringLiteral("../../data/demo/screens/periodontal-treatment.xml"));
}

qint64 count(fb::Connection &c, const char *table)
{
    // The table name is put into the SQL text directly, so only the fixed names used here are
    // passed in.
    return c.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))).toLongLong();
}

class TCSFrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fb::Connection &c = connection();
        c.execute(QStringLiteral("DELETE FROM TCS_ITEM WHERE TCS_ID > 0"));
        c.execute(QStringLiteral("DELETE FROM TCS_FIELD WHERE TCS_ID > 0"));
        c.execute(QStringLiteral("DELETE FROM TCS WHERE ID > 0"));
        // An empty chosenFile is returned as the answer to a cancelled dialog.
        m_previousChooser = TOpenDialog::SetChooser([this](QWidget *, const QString &filter, const QString &ext) {
            chooserFilter = filter;
            chooserExt = ext;
            return chosenFile;
        });
        window.resize(480, 320);
        frame = TkivFrame::Create<TfrmTCS>(&window, c);
        frame->resize(460, 300);
        window.show();
    }
    void TearDown() override
    {
        TOpenDialog::SetChooser(m_previousChooser);
        SetTCSPropertiesDialog({});
    }

    static fb::Connection &connection() { return screens_test::database().connection(); }
    QString currentName() const { return frame->qr->field(QStringLiteral("NAME")).value().toString(); }
    // Imports `file` the way the Import button does.
    void import(const QString &file)
    {
        chosenFile = file;
        // Calls the import handler directly, so a SilentAbort it throws reaches the caller.
        frame->ActionImportExecute();
    }

    RecordingMessages messages;
    QWidget window;
    TfrmTCS *frame = nullptr;
    QString chosenFile, chooserFilter, chooserExt;

private:
    TOpenDialog::Chooser m_previousChooser;
};

TEST_F(TCSFrameTest, EditIsOfferedOnlyOnScreensWithAPositiveId)
{
    connection().execute(QStringLiteral("INSERT INTO TCS (ID, VERSION, NAME, ACTIVE) VALUES (7, 1, 'Implants', 1)"));
    frame->Load();
    frame->ActionList->updateAll();
    // New stays disabled until a properties dialog is installed.
    EXPECT_FALSE(frame->ActionNew->isEnabled()) << "no screen dialog installed";
    EXPECT_FALSE(frame->ActionEdit->isEnabled());
    EXPECT_TRUE(frame->ActionImport->isEnabled());

    int opened = 0;
    // The dialog only counts how often it opens and returns false.
    SetTCSPropertiesDialog([&opened](dataset::Query &, dataset::State) { ++opened; return false; });
    const struct
    {
        const char *name;
        bool editable;
    } cases[] = {{"Xrays", false}, {"RCT", false}, {"Implants", true}};
    for (const auto &c : cases) {
        ASSERT_TRUE(frame->qr->locate(QStringLiteral("NAME"), QString::fromLatin1(c.name))) << c.name;
        frame->ActionList->updateAll();
        // Only Implants, inserted with id 7, can be edited; the built-in Xrays and RCT cannot.
        EXPECT_EQ(frame->ActionEdit->isEnabled(), c.editable) << c.name;
        EXPECT_TRUE(frame->ActionNew->isEnabled());
        // A double click is tried on every screen, but the count below shows it opens only the
        // editable one.
        frame->grDblClick();
    }
    EXPECT_EQ(opened, 1) << "a double click opens only the editable screen";
}

TEST_F(TCSFrameTest, ImportButtonAndColumns)
{
    EXPECT_EQ(frame->btnImport->text(), "Import");
    EXPECT_EQ(frame->btnImport->size(), QSize(75, 25));
    EXPECT_EQ(frame->Bevel1->width(), 8);
    EXPECT_LT(frame->btnEdit->x(), frame->Bevel1->x());
    EXPECT_LT(frame->Bevel1->x(), frame->btnImport->x());
    ASSERT_EQ(frame->gr->Columns().Count(), 2);
    EXPECT_EQ(frame->gr->StretchColumn(), 1);

    chosenFile.clear(); // cancelled: nothing happens
    frame->ActionImport->execute();
    // The chooser is asked for XML files with a filter and extension, and a cancel shows no
    // message.
    EXPECT_EQ(chooserFilter, "xml|*.xml");
    EXPECT_EQ(chooserExt, "xml");
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(TCSFrameTest, ImportingTheSameFileThreeTimesNumbersTheNames)
{
    frame->Load();
    const qint64 fieldsBefore = count(connection(), "TCS_FIELD");
    // Each import of the same file takes the next free name: the base name, then _1, then _2.
    // After each import, the new screen is the current row.
    for (const char *expected : {"Periodontal Treatment", "Periodontal Treatment_1", "Periodontal Treatment_2"}) {
        import(demoFile());
        EXPECT_TRUE(messages.shown.empty()) << messages.texts().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(currentName(), QString::fromLatin1(expected)) << "the new screen is the current row";
        EXPECT_GT(frame->qr->field(QStringLiteral("ID")).value().toInt(), 0);
    }
    EXPECT_EQ(count(connection(), "TCS"), 5); // two built-in screens and three imported
    EXPECT_GT(count(connection(), "TCS_FIELD"), fieldsBefore);
    // The wait cursor is removed after every import.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the hourglass is gone";
}

TEST_F(TCSFrameTest, ARefusedFileWritesNothing)
{
    const struct
    {
        const char *name;
        const char *content;
        int flags;
        const char *text; // the start of the message
        bool aborts;
    } cases[] = {
        {"another root", "<screen><name>Other</name></screen>", platform::mb::IconWarning, "Invalid file.", true},
        {"not well-formed", "<tcs><name>Broken</tcs>", platform::mb::IconError, "Invalid file (line", false},
    };
    QTemporaryDir dir;
    frame->Load();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".xml"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.content);
        f.close();
        messages.shown.clear();
        // The counts are taken before each import, so the checks below show that a refused file
        // writes no screen and no field.
        const qint64 screens = count(connection(), "TCS"), fields = count(connection(), "TCS_FIELD");
        if (c.aborts)
            EXPECT_THROW(import(path), SilentAbort);
        else
            EXPECT_NO_THROW(import(path));
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].flags, c.flags);
        EXPECT_TRUE(messages.shown[0].text.startsWith(QLatin1String(c.text))) << messages.shown[0].text.toStdString();
        EXPECT_EQ(messages.shown[0].caption, "Quillmark - Personalization");
        EXPECT_EQ(count(connection(), "TCS"), screens);
        EXPECT_EQ(count(connection(), "TCS_FIELD"), fields);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
}

} // namespace

TEST_F(TCSFrameTest, ExportWritesTheCurrentScreenSoThatItImportsAgain)
{
    frame->Load();
    import(demoFile());
    QTemporaryDir folder;
    chosenFile = folder.filePath(QStringLiteral("exported.xml"));
    frame->ActionList->updateAll();
    ASSERT_TRUE(frame->ActionExport->isEnabled());
    // The export goes to the path the chooser returned, with no message.
    frame->ActionExport->execute();
    EXPECT_EQ(frame->SaveDialog.FileName, chosenFile);
    EXPECT_TRUE(messages.shown.empty()) << messages.texts().join(QLatin1Char('\n')).toStdString();

    import(chosenFile);
    EXPECT_EQ(currentName(), "Periodontal Treatment_1");
    // Lists each item as TYPE:CAPTION, ordered by ORDER and then caption, so two screens compare
    // equal when their items match in kind, caption and order.
    const auto shape = [](int id) {
        return connection().scalar(QStringLiteral("SELECT LIST(\"TYPE\" || ':' || CAPTION, '|') FROM "
                                                  "(SELECT \"TYPE\", CAPTION FROM TCS_ITEM WHERE TCS_ID = :ID "
                                                  "ORDER BY \"ORDER\", CAPTION)"),
                                   {{QStringLiteral("ID"), id}})
            .toString();
    };
    const int copy = frame->qr->field(QStringLiteral("ID")).asInteger();
    // The comparison is between the re-imported copy and the first import of the demo.
    ASSERT_TRUE(frame->qr->locate(QStringLiteral("NAME"), QStringLiteral("Periodontal Treatment")));
    EXPECT_EQ(shape(copy), shape(frame->qr->field(QStringLiteral("ID")).asInteger()));

    // A folder that cannot be written: an error, nothing else.
    chosenFile = folder.filePath(QStringLiteral("missing/exported.xml"));
    frame->ActionExport->execute();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].text.startsWith(QStringLiteral("Cannot write"))) << messages.shown[0].text.toStdString();
}
