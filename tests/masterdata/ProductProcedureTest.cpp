/*
 * Tests the rules for product procedures and the dialogs that edit them. The rules for stage
 * texts, item texts and NHS codes are checked directly. The dialogs are driven through
 * ModalScripts, which replaces each dialog's modal loop with a queued script. A dialog opened from
 * inside another dialog's script takes the next script and finishes before control returns, so
 * scripts are queued in the order the dialogs open. Each fixture test reseeds the product tables
 * through a separate observer connection and opens a frame query positioned on Implant. Results
 * are read with procedure(), either as committed or inside the frame's transaction, which
 * separates what a dialog has changed from what is stored.
 */
#include "MasterDataFixture.h"

#include "components/grid/DBGrid.h"
#include "masterdata/ProductItemProperties.h"
#include "masterdata/ProductProcedureProperties.h"
#include "masterdata/ProductProcedureRules.h"
#include "masterdata/ProductProcedureStageNHSProperties.h"
#include "masterdata/ProductProcedureStageProperties.h"
#include "masterdata/ProductSelect.h"

#include <QFrame>
#include <QLineEdit>

#include <deque>

using dataset::State;

namespace {

// The procedure being edited and the products around it.
constexpr int Implant = 100001;
constexpr int CrownPrep = 100002;
constexpr int Exam = 100003;
// Nine has type 9, the highest type below the picker's limit of 10, so it is the one product the
// picker's search selects.
constexpr int Nine = 100008;

// One seeded PRODUCT row. type and active feed the picker's filter, which admits a row only if its
// type is below 10, it is active, and it is neither the procedure's own product nor of type 4.
struct Product
{
    int id;
    const char *item;
    int type;
    int active;
};

// The picker's filter works out as follows. Implant is excluded by its ID, Old exam and Legacy are
// inactive, Denture has type 4, and Floss (52) and Ten (10) are not below 10. That leaves Crown
// prep, Exam and Nine, listed in ITEM order.
const Product products[] = {
    {Implant, "Implant", 4, 1},    {CrownPrep, "Crown prep", 3, 1}, {Exam, "Exam", 1, 1},
    {100004, "Old exam", 1, 0},    {100005, "Denture", 4, 1},       {100006, "Floss", 52, 1},
    {100007, "Ten", 10, 1},        {Nine, "Nine", 9, 1},
    // A product that happens to have the ID of an NHS code.
    {9317, "Legacy", 1, 0},
};

// Runs the scripts given, in order, in place of the modal loops of the
// dialogs as they open (nested ones run inside the script of the dialog
// that opens them).
class ModalScripts
{
public:
    // Saves the runner it replaces so that the destructor can put it back.
    ModalScripts()
    {
        m_previous = platform::setDialogRunner([this](QDialog &dialog) {
            // If a dialog opens with no script left, the test fails and the dialog is rejected, so
            // the code under test carries on instead of blocking.
            if (m_scripts.empty()) {
                ADD_FAILURE() << "unexpected dialog " << dialog.windowTitle().toStdString();
                return int(QDialog::Rejected);
            }
            // The script is taken off the queue before it runs. A dialog that the script opens
            // then gets the following script, not this one again.
            const auto script = std::move(m_scripts.front());
            m_scripts.pop_front();
            // The dialog is shown so that key and mouse events reach it and the left-open check
            // below means something.
            dialog.show();
            script(dialog);
            // Every script must close its dialog. The value returned is whatever result the dialog
            // set on closing, such as accepted or rejected.
            EXPECT_FALSE(dialog.isVisible()) << dialog.windowTitle().toStdString() << " left open";
            return dialog.result();
        });
    }
    // Restores the previous runner and reports any scripts that were never used. The object's
    // scope must therefore enclose the call under test.
    ~ModalScripts()
    {
        platform::setDialogRunner(m_previous);
        EXPECT_TRUE(m_scripts.empty()) << m_scripts.size() << " dialogs did not open";
    }

    // Queues a script for the next dialog, which must be of type Dialog. If the cast fails, the
    // assertion skips the script, and the dialog also gets reported as left open.
    template<typename Dialog, typename Script>
    ModalScripts &then(Script script)
    {
        m_scripts.push_back([script](QDialog &dialog) {
            auto *d = dynamic_cast<Dialog *>(&dialog);
            ASSERT_NE(d, nullptr) << "opened instead: " << dialog.windowTitle().toStdString();
            script(*d);
        });
        return *this;
    }

private:
    // First in, first out, in the order the dialogs are expected to open.
    std::deque<std::function<void(QDialog &)>> m_scripts;
    platform::DialogRunner m_previous;
};

using Procedure = TfrmProductProcedureProperties;
using Stage = TfrmProductProcedureStageProperties;
using Nhs = TfrmProductProcedureStageNHSProperties;

// Presses a button as a user does, once its action has been brought up to date.
void press(platform::ActionList *actions, QPushButton *button)
{
    // Actions update their enabled state only on update. Without this call the check could see a
    // stale state for the current record.
    actions->updateAll();
    // A disabled button fails the test instead of taking a click that does nothing. The assertion
    // returns only from press, so the caller's script goes on.
    ASSERT_TRUE(button->isEnabled()) << button->objectName().toStdString();
    QTest::mouseClick(button, Qt::LeftButton);
}

// Brings the actions up to date before reading the button's state, as press does.
bool enabled(platform::ActionList *actions, QPushButton *button)
{
    actions->updateAll();
    return button->isEnabled();
}

// The texts of a grid's column, top to bottom.
QStringList column(TkivDBGrid *grid, int index)
{
    // Reads display data through the model, so the texts are the ones the grid shows, such as
    // "Stage 1" rather than the stored VISIT.
    QStringList texts;
    for (int row = 0; row < grid->model()->rowCount(); ++row)
        texts.append(grid->model()->index(row, index).data().toString());
    return texts;
}

// The picker's part: choose product `id` and confirm.
auto pick(int id)
{
    // Locating makes the product the picker's current record. Updating the actions then enables OK
    // before it is clicked.
    return [id](TfrmProductSelect &d) {
        ASSERT_TRUE(d.qr->locate(QStringLiteral("ID"), id));
        d.ActionList->updateAll();
        QTest::mouseClick(d.btnOK, Qt::LeftButton);
    };
}

// The NHS dialog's part: type `code` and confirm.
auto typeCode(const QString &code)
{
    return [code](Nhs &d) {
        QTest::keyClicks(d.dbCode, code);
        QTest::mouseClick(d.btnOK, Qt::LeftButton);
    };
}

// The stage dialog is closed with Esc and the procedure dialog with its Close button, so both ways
// of closing are exercised.
auto closeStage = [](Stage &d) { QTest::keyClick(&d, Qt::Key_Escape); };
auto closeProcedure = [](Procedure &d) { QTest::mouseClick(d.btnClose, Qt::LeftButton); };

class ProductProcedureTest : public ::testing::Test, public MasterDataFixture
{
protected:
    // The deletes go through the observer connection, so every test starts from the same products
    // and no stages.
    void SetUp() override
    {
        for (const char *table : {"PRODUCT", "PRODUCT_PROCEDURE", "PRODUCT_PROCEDURE_ITEM"})
            observer->execute(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
        for (const Product &p : products)
            observer->execute(QStringLiteral("INSERT INTO PRODUCT (ID, ITEM, DESCRIPTION, \"TYPE\", \"ACTIVE\", CDS) "
                                             "VALUES (:ID, :ITEM, :DESCRIPTION, :TYPE, :ACTIVE, 9399)"),
                              {{QStringLiteral("ID"), p.id},
                               {QStringLiteral("ITEM"), QString::fromUtf8(p.item)},
                               {QStringLiteral("DESCRIPTION"), QStringLiteral("About ") + QString::fromUtf8(p.item)},
                               {QStringLiteral("TYPE"), p.type},
                               {QStringLiteral("ACTIVE"), p.active}});
        // The frame query is ordered by ITEM and located on Implant. The dialogs therefore edit
        // Implant's procedure inside the frame's transaction.
        frame = std::make_unique<FrameQuery>(database().connection(), QStringLiteral("SELECT * FROM PRODUCT ORDER BY ITEM"));
        ASSERT_TRUE(frame->qr.locate(QStringLiteral("ID"), Implant));
        // Registers the procedure dialog that the product item dialog opens from its Procedure
        // button. TearDown clears it again.
        SetProductProcedureDialog(ShowProductProcedureProperties);
    }

    void TearDown() override { SetProductProcedureDialog({}); }

    // Stored stages of the procedure, committed: stage k (ID 500 + k) holds
    // the products listed for it.
    void seedStages(const std::vector<std::vector<int>> &stages)
    {
        // Item IDs count on across all stages. For example, {{Exam}, {CrownPrep, 9317}} gives
        // stage 501 (VISIT 1) with item 1, and stage 502 (VISIT 2) with items 2 and 3.
        int itemId = 0;
        for (size_t k = 0; k < stages.size(); ++k) {
            const int stageId = 501 + static_cast<int>(k);
            observer->execute(QStringLiteral("INSERT INTO PRODUCT_PROCEDURE (ID, PRODUCT_ID, VISIT) VALUES (:ID, :P, :V)"),
                              {{QStringLiteral("ID"), stageId},
                               {QStringLiteral("P"), Implant},
                               {QStringLiteral("V"), static_cast<int>(k) + 1}});
            for (int product : stages[k])
                observer->execute(QStringLiteral("INSERT INTO PRODUCT_PROCEDURE_ITEM (ID, PRODUCT_PROCEDURE_ID, "
                                                 "PRODUCT_ID) VALUES (:ID, :S, :P)"),
                                  {{QStringLiteral("ID"), ++itemId},
                                   {QStringLiteral("S"), stageId},
                                   {QStringLiteral("P"), product}});
        }
    }

    // The procedure as "VISIT:items" in VISIT order, the items' PRODUCT_IDs
    // sorted ("-" for none), followed by the number of items whose stage is
    // gone: "1:100002,100003 2:9317 | 0". Read as committed, or inside
    // `transaction`.
    QString procedure(fb::Transaction *transaction = nullptr)
    {
        // Without a transaction, the query runs on the observer connection and sees only committed
        // data. With one, it also sees the uncommitted edits made in that transaction.
        fb::Connection &c = transaction ? transaction->connection() : *observer;
        dataset::Query q(c);
        if (transaction)
            q.setTransaction(transaction);
        q.setSql(QStringLiteral("SELECT P.VISIT, I.PRODUCT_ID FROM PRODUCT_PROCEDURE P "
                                "LEFT JOIN PRODUCT_PROCEDURE_ITEM I ON I.PRODUCT_PROCEDURE_ID = P.ID "
                                "WHERE P.PRODUCT_ID = :ID ORDER BY P.VISIT, I.PRODUCT_ID"));
        q.setParam(QStringLiteral("ID"), Implant);
        q.open();
        QStringList stages;
        QString visit;
        QStringList items;
        // visit is null until the first row arrives, so no empty stage is written before it. A
        // stage whose LEFT JOIN found no item has no PRODUCT_IDs and is written as "-".
        const auto flush = [&] {
            if (!visit.isNull())
                stages.append(visit + QLatin1Char(':') + (items.isEmpty() ? QStringLiteral("-") : items.join(QLatin1Char(','))));
            items.clear();
        };
        // The rows come ordered by VISIT and then PRODUCT_ID as numbers, so each stage's rows are
        // contiguous and 9317 sorts before 100002.
        for (; !q.isEof(); q.next()) {
            const QString v = q.field(QStringLiteral("VISIT")).asString();
            if (v != visit) {
                flush();
                visit = v;
            }
            if (!q.field(QStringLiteral("PRODUCT_ID")).isNull())
                items.append(q.field(QStringLiteral("PRODUCT_ID")).asString());
        }
        flush();
        // An orphan is an item whose PRODUCT_PROCEDURE_ID names no stage. Deleting a stage without
        // its items would show up here.
        const qint64 orphans = c.scalar(QStringLiteral("SELECT COUNT(*) FROM PRODUCT_PROCEDURE_ITEM I WHERE NOT EXISTS "
                                                       "(SELECT 1 FROM PRODUCT_PROCEDURE P WHERE P.ID = I.PRODUCT_PROCEDURE_ID)"),
                                        {}, transaction)
                                 .toLongLong();
        // With no stages, the result is " | 0".
        return stages.join(QLatin1Char(' ')) + QStringLiteral(" | ") + QString::number(orphans);
    }

    // The procedure as the dialogs see it in the frame's transaction, before anything is
    // committed.
    QString inTransaction() { return procedure(&frame->tr); }

    // The stage list's IDs, top to bottom.
    static QList<int> stageIds(Procedure &d)
    {
        // Reads each record's ID by its position, so the comparison covers the list's order as
        // shown.
        QList<int> ids;
        for (int i = 0; i < d.qrProcedure->recordCount(); ++i)
            ids.append(d.qrProcedure->value(i, d.qrProcedure->field(QStringLiteral("ID")).index()).toInt());
        return ids;
    }

    static int currentStage(Procedure &d) { return d.qrProcedure->field(QStringLiteral("ID")).asInteger(); }

    static void select(Procedure &d, int stageId) { ASSERT_TRUE(d.qrProcedure->locate(QStringLiteral("ID"), stageId)); }

    // Records each message box that is shown and answers it from the answers queued in advance.
    RecordingMessages messages;
    std::unique_ptr<fb::Connection> observer = database().attach();
    std::unique_ptr<FrameQuery> frame;
};

// --- Without a window -----------------------------------------------------------------

TEST(ProcedureRules, StageAndItemTexts)
{
    // A null stage number or product ID produces empty text.
    const QVariant null;
    EXPECT_EQ(procedure::StageText(3), QStringLiteral("Stage 3"));
    EXPECT_EQ(procedure::StageText(null), QString());
    EXPECT_EQ(procedure::StageCaption(12), QStringLiteral("Stage 12 Properties"));

    struct Case
    {
        QVariant productId, item, description;
        const char *shownItem, *shownDescription;
    };
    // IDs below 10000 are read as NHS codes. They are shown zero-padded to four digits with the
    // code's caption, even when a product with the same ID was joined. 42 has no caption, so its
    // description is the plain number.
    const Case cases[] = {
        {100003, "Exam", "About exam", "Exam", "About exam"},
        {10000, "Ten thousand", "Lowest product", "Ten thousand", "Lowest product"},
        // NHS codes, whatever product the join found.
        {9317, "Legacy", "About legacy", "9317", "Exam"},
        {9318, null, null, "9318", "Antibiotic Items"},
        {42, null, null, "0042", "42"},
        {null, null, null, "", ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(procedure::ItemText(c.productId, c.item).toStdString(), c.shownItem) << c.productId.toString().toStdString();
        EXPECT_EQ(procedure::ItemDescription(c.productId, c.description).toStdString(), c.shownDescription);
    }
}

TEST(ProcedureRules, NhsCodesAreWholeNumbersFromOneTo9999)
{
    // The inner catch checks the message and rethrows, so EXPECT_THROW still sees the exception
    // type.
    for (const char *refused : {"", "0", "0000", "10000", "-1", "12a", "abc"})
        EXPECT_THROW(
            {
                try {
                    procedure::NhsCodeFromText(QString::fromLatin1(refused));
                } catch (const std::runtime_error &e) {
                    EXPECT_STREQ(e.what(), "Invalid code");
                    throw;
                }
            },
            std::runtime_error)
            << refused;
    EXPECT_EQ(procedure::NhsCodeFromText(QStringLiteral("1")), 1);
    // Leading zeros are accepted, so "0042" reads as 42.
    EXPECT_EQ(procedure::NhsCodeFromText(QStringLiteral("0042")), 42);
    EXPECT_EQ(procedure::NhsCodeFromText(QStringLiteral("9317")), 9317);
    EXPECT_EQ(procedure::NhsCodeFromText(QStringLiteral("9999")), 9999);
}

// --- The dialogs -------------------------------------------------------------------------

TEST_F(ProductProcedureTest, TheDialogsTheirSizesListsAndButtons)
{
    seedStages({{Exam}});
    ModalScripts scripts;
    scripts
        .then<Procedure>([&](Procedure &d) {
            EXPECT_EQ(d.windowTitle(), QStringLiteral("Procedure Properties"));
            EXPECT_EQ(d.size(), QSize(320, 320));
            EXPECT_EQ(d.pnRight->width(), 83);
            EXPECT_EQ(d.btnNew->x(), 8);
            // The gap between the bottom of Delete and the top of Move up is 8 pixels.
            // geometry().bottom() is inclusive, hence the minus one.
            EXPECT_EQ(d.btnMoveUp->y() - d.btnDelete->geometry().bottom() - 1, 8) << "the spacer";
            EXPECT_EQ(d.pnBottom->height(), 33);
            EXPECT_EQ(d.pnBottom->geometry().bottom() + 1, 320 - 8);
            EXPECT_GT(d.btnClose->x(), d.pnBottom->width() / 2);
            EXPECT_EQ(QStringList({d.btnNew->text(), d.btnEdit->text(), d.btnDelete->text(), d.btnMoveUp->text(),
                                   d.btnMoveDown->text(), d.btnClose->text()})
                          .join(QLatin1Char(',')),
                      QStringLiteral("New,Edit,Delete,Move,Move,Close"));
            TkivDBGrid &gr = *d.grProcedure;
            ASSERT_EQ(gr.Columns().Count(), 1);
            EXPECT_EQ(gr.Columns()[0].FieldName(), QStringLiteral("VISIT"));
            // The one column stretches to the client width less one pixel.
            EXPECT_EQ(gr.Columns()[0].Width() + 1, gr.ClientWidth()) << "the stretch column";
            EXPECT_EQ(gr.model()->index(0, 0).data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignHorizontal_Mask,
                      Qt::AlignLeft);
            EXPECT_EQ(column(&gr, 0), QStringList{QStringLiteral("Stage 1")});
            // Enter edits the stage, Esc closes.
            QTest::keyClick(d.grProcedure, Qt::Key_Return);
            QTest::keyClick(d.grProcedure, Qt::Key_Escape);
        })
        .then<Stage>([](Stage &d) {
            EXPECT_EQ(d.windowTitle(), QStringLiteral("Stage 1 Properties"));
            EXPECT_EQ(d.size(), QSize(640, 320));
            EXPECT_EQ(QStringList({d.btnAdd->text(), d.btnDelete->text(), d.btnNHS->text(), d.btnClose->text()})
                          .join(QLatin1Char(',')),
                      QStringLiteral("Add,Delete,NHS,Close"));
            EXPECT_EQ(d.btnNHS->y() - d.btnDelete->geometry().bottom() - 1, 8) << "the spacer";
            TkivDBGrid &gr = *d.grProcedure_Item;
            ASSERT_EQ(gr.Columns().Count(), 2);
            EXPECT_EQ(gr.Columns()[0].FieldName(), QStringLiteral("ITEM"));
            EXPECT_EQ(gr.Columns()[0].Width(), 200);
            EXPECT_EQ(gr.Columns()[1].FieldName(), QStringLiteral("DESCRIPTION"));
            EXPECT_EQ(gr.Columns()[0].Width() + gr.Columns()[1].Width() + 2, gr.ClientWidth()) << "the stretch column";
            EXPECT_EQ(d.qrProcedure_Item->sql(),
                      QStringLiteral("SELECT\nPRODUCT_PROCEDURE_ITEM.*,\nPRODUCT.ITEM,\nPRODUCT.DESCRIPTION\n"
                                     "FROM PRODUCT_PROCEDURE_ITEM\n"
                                     "LEFT JOIN PRODUCT ON PRODUCT_PROCEDURE_ITEM.PRODUCT_ID = PRODUCT.ID\n"
                                     "WHERE\nPRODUCT_PROCEDURE_ID = :PRODUCT_PROCEDURE_ID;"));
            EXPECT_EQ(column(&gr, 0), QStringList{QStringLiteral("Exam")});
            // The NHS dialog's script runs inside this click and cancels. Esc then closes the
            // stage dialog.
            QTest::mouseClick(d.btnNHS, Qt::LeftButton);
            QTest::keyClick(&d, Qt::Key_Escape);
        })
        .then<Nhs>([](Nhs &d) {
            EXPECT_EQ(d.windowTitle(), QStringLiteral("NHS Code"));
            EXPECT_EQ(d.dbCode->geometry(), QRect(8, 8, 150, 21));
            EXPECT_EQ(d.btnOK->geometry(), QRect(8, 35, 75, 25));
            EXPECT_EQ(d.btnCancel->geometry(), QRect(83, 35, 75, 25));
            // The dialog's size is the right edge of Cancel and the bottom of the buttons, each
            // plus an 8-pixel margin.
            EXPECT_EQ(d.size(), QSize(83 + 75 + 8, 35 + 25 + 8));
            QTest::keyClick(d.dbCode, Qt::Key_Escape);
        });
    // Closing with Esc makes the call return false.
    EXPECT_FALSE(ShowProductProcedureProperties(frame->qr));
}

struct NewStageCase
{
    std::vector<std::vector<int>> stages; // stored before
    const char *caption;
    const char *stored; // after a new stage with the NHS code 9317
};

// Lets gtest print a case by its caption.
std::ostream &operator<<(std::ostream &out, const NewStageCase &c)
{
    return out << c.caption;
}

class NewStageTest : public ProductProcedureTest, public ::testing::WithParamInterface<NewStageCase>
{
};

TEST_P(NewStageTest, ANewStageFollowsTheLastAndNamesItsDialog)
{
    const NewStageCase &c = GetParam();
    seedStages(c.stages);
    ModalScripts scripts;
    scripts
        .then<Procedure>([&](Procedure &d) {
            // New opens the new stage's dialog immediately. The stage script and the NHS script
            // run inside this press, so the checks below see the stage after its item was added.
            press(d.ActionList, d.btnNew);
            // The new stage takes the number after the last, so three stored stages give "Stage
            // 4".
            EXPECT_EQ(column(d.grProcedure, 0).last(), QStringLiteral("Stage %1").arg(c.stages.size() + 1));
            EXPECT_EQ(d.qrProcedure->recNo(), static_cast<int>(c.stages.size())) << "the new stage is current";
            closeProcedure(d);
        })
        .then<Stage>([&](Stage &d) {
            EXPECT_EQ(d.windowTitle().toStdString(), c.caption);
            press(d.ActionList, d.btnNHS);
            closeStage(d);
        })
        .then<Nhs>(typeCode(QStringLiteral("9317")));
    ShowProductProcedureProperties(frame->qr);
    EXPECT_EQ(inTransaction().toStdString(), c.stored);
}

// The second case includes an empty middle stage, which is kept as "2:-" and still counts toward
// the next number.
INSTANTIATE_TEST_SUITE_P(
    Stages, NewStageTest,
    ::testing::Values(NewStageCase{{}, "Stage 1 Properties", "1:9317 | 0"},
                      NewStageCase{{{Exam}, {}, {CrownPrep}}, "Stage 4 Properties", "1:100003 2:- 3:100002 4:9317 | 0"}),
    [](const ::testing::TestParamInfo<NewStageCase> &info) { return std::to_string(info.index); });

TEST_F(ProductProcedureTest, ANewStageClosedWithoutItemsIsNotSaved)
{
    seedStages({{Exam}});
    ModalScripts scripts;
    scripts
        .then<Procedure>([&](Procedure &d) {
            // The new stage is left empty, so when its dialog closes the stage is dropped. Only
            // Stage 1 is listed, and the query is back in Browse.
            press(d.ActionList, d.btnNew);
            EXPECT_EQ(column(d.grProcedure, 0), QStringList{QStringLiteral("Stage 1")});
            EXPECT_EQ(d.qrProcedure->state(), State::Browse);
            closeProcedure(d);
        })
        .then<Stage>([](Stage &d) {
            // The picker cancelled adds nothing either.
            press(d.ActionList, d.btnAdd);
            closeStage(d);
        })
        .then<TfrmProductSelect>([](TfrmProductSelect &d) { QTest::keyClick(d.grProcedure_Item, Qt::Key_Escape); });
    ShowProductProcedureProperties(frame->qr);
    EXPECT_EQ(inTransaction(), QStringLiteral("1:100003 | 0"));
}

TEST_F(ProductProcedureTest, DeletingAStageRemovesItsItemsRenumbersAndKeepsTheFollowingStageSelected)
{
    // Stage 502 holds CrownPrep and 9317. Deleting it must take both items, which the zero orphan
    // count confirms.
    seedStages({{Exam}, {CrownPrep, 9317}, {Nine}, {Exam, CrownPrep}});
    messages.answers = {platform::mb::IdYes, platform::mb::IdYes};
    ModalScripts scripts;
    scripts.then<Procedure>([&](Procedure &d) {
        select(d, 502);
        press(d.ActionList, d.btnDelete);
        EXPECT_EQ(stageIds(d), (QList<int>{501, 503, 504}));
        EXPECT_EQ(column(d.grProcedure, 0), (QStringList{"Stage 1", "Stage 2", "Stage 3"}));
        // After the deletion, the stage that followed becomes current, and the VISIT numbers close
        // the gap.
        EXPECT_EQ(currentStage(d), 503) << "the stage that followed";
        EXPECT_EQ(inTransaction(), QStringLiteral("1:100003 2:100008 3:100002,100003 | 0"));

        // The last one: the new last is selected.
        select(d, 504);
        press(d.ActionList, d.btnDelete);
        EXPECT_EQ(currentStage(d), 503);
        closeProcedure(d);
    });
    ShowProductProcedureProperties(frame->qr);
    ASSERT_EQ(messages.shown.size(), 2u);
    EXPECT_EQ(messages.shown[0].text, QStringLiteral("Remove procedure stage?"));
    EXPECT_EQ(messages.shown[0].flags, 36);
    EXPECT_EQ(inTransaction(), QStringLiteral("1:100003 2:100008 | 0"));
    // The committed data still holds all four seeded stages, so the deletions exist only in the
    // frame's transaction.
    EXPECT_EQ(procedure(), QStringLiteral("1:100003 2:9317,100002 3:100008 4:100002,100003 | 0"))
        << "nothing committed by the dialog";
}

TEST_F(ProductProcedureTest, OnlyYesDeletesAStage)
{
    seedStages({{Exam}, {CrownPrep}});
    // No, a box closed without an answer, anything else.
    messages.answers = {platform::mb::IdNo, platform::mb::IdCancel, 0};
    ModalScripts scripts;
    scripts.then<Procedure>([&](Procedure &d) {
        for (int i = 0; i < 3; ++i)
            press(d.ActionList, d.btnDelete);
        EXPECT_EQ(stageIds(d), (QList<int>{501, 502}));
        closeProcedure(d);
    });
    ShowProductProcedureProperties(frame->qr);
    EXPECT_EQ(messages.shown.size(), 3u);
    EXPECT_EQ(inTransaction(), QStringLiteral("1:100003 2:100002 | 0"));
}

TEST_F(ProductProcedureTest, MoveUpAndDownSwapAStageWithItsNeighbour)
{
    seedStages({{Exam}, {CrownPrep}, {Nine}});
    ModalScripts scripts;
    scripts.then<Procedure>([&](Procedure &d) {
        select(d, 501);
        EXPECT_FALSE(enabled(d.ActionList, d.btnMoveUp)) << "nothing above the first";
        // Moving a stage swaps its VISIT with its neighbour's. The moved stage stays current, so
        // pressing Move down twice takes 501 from the top to the bottom.
        press(d.ActionList, d.btnMoveDown);
        EXPECT_EQ(stageIds(d), (QList<int>{502, 501, 503}));
        EXPECT_EQ(currentStage(d), 501);
        press(d.ActionList, d.btnMoveDown);
        EXPECT_EQ(stageIds(d), (QList<int>{502, 503, 501}));
        EXPECT_FALSE(enabled(d.ActionList, d.btnMoveDown)) << "nothing below the last";
        EXPECT_EQ(inTransaction(), QStringLiteral("1:100002 2:100008 3:100003 | 0"));

        select(d, 503);
        // Moving 503 up from the middle gives the order 503, 502, 501. The labels still read Stage
        // 1 to 3 because they come from the renumbered VISIT values.
        press(d.ActionList, d.btnMoveUp);
        EXPECT_EQ(stageIds(d), (QList<int>{503, 502, 501}));
        EXPECT_EQ(currentStage(d), 503);
        EXPECT_EQ(column(d.grProcedure, 0), (QStringList{"Stage 1", "Stage 2", "Stage 3"}));
        closeProcedure(d);
    });
    ShowProductProcedureProperties(frame->qr);
    EXPECT_EQ(inTransaction(), QStringLiteral("1:100008 2:100002 3:100003 | 0"));
}

// --- One unit of work with the product ----------------------------------------------------

TEST_F(ProductProcedureTest, TheProductDialogsCancelUndoesStagesAndItemsAndOkKeepsThem)
{
    // Each pass runs the product item dialog, opens the procedure dialog from it, and adds a new
    // stage. The stage gets two picked products and an NHS code, which makes three items. The
    // product dialog is then closed with OK or Cancel.
    const auto addAStage = [&](ModalScripts &scripts, bool ok) {
        scripts
            .then<TkivPropertiesDialog>([ok](TkivPropertiesDialog &d) {
                // The cast is to TfrmProductItemProperties, the dialog that
                // ShowProductItemProperties opens.
                press(d.ActionList, static_cast<TfrmProductItemProperties &>(d).btnProcedure);
                if (ok)
                    MasterDataFixture::pressOK(d);
                else
                    MasterDataFixture::pressCancel(d);
            })
            .then<Procedure>([](Procedure &d) {
                press(d.ActionList, d.btnNew);
                closeProcedure(d);
            })
            .then<Stage>([](Stage &d) {
                press(d.ActionList, d.btnAdd);
                press(d.ActionList, d.btnAdd);
                press(d.ActionList, d.btnNHS);
                // The nested picker and NHS scripts have all run by now, so every item is present.
                EXPECT_EQ(d.qrProcedure_Item->recordCount(), 3);
                closeStage(d);
            })
            .then<TfrmProductSelect>(pick(Exam))
            .then<TfrmProductSelect>(pick(CrownPrep))
            .then<Nhs>(typeCode(QStringLiteral("9317")));
    };
    {
        ModalScripts scripts;
        addAStage(scripts, false);
        EXPECT_FALSE(ShowProductItemProperties(frame->qr, State::Edit));
    }
    // Cancelling the product dialog has undone the stage and its items in the frame's transaction.
    EXPECT_EQ(inTransaction(), QStringLiteral(" | 0"));
    // Committing here proves that the cancelled work left nothing pending to be committed later.
    frame->tr.commitRetaining();
    EXPECT_EQ(procedure(), QStringLiteral(" | 0")) << "nothing left for the frame's next commit";
    {
        ModalScripts scripts;
        addAStage(scripts, true);
        EXPECT_TRUE(ShowProductItemProperties(frame->qr, State::Edit));
    }
    EXPECT_EQ(procedure(), QStringLiteral("1:9317,100002,100003 | 0")) << "committed with the product";

    // A stage deleted with its items comes back with them.
    messages.answers = {platform::mb::IdYes};
    {
        ModalScripts scripts;
        scripts
            .then<TkivPropertiesDialog>([](TkivPropertiesDialog &d) {
                press(d.ActionList, static_cast<TfrmProductItemProperties &>(d).btnProcedure);
                MasterDataFixture::pressCancel(d);
            })
            .then<Procedure>([&](Procedure &d) {
                // The only stage is current, so it is the one deleted, along with its three items.
                press(d.ActionList, d.btnDelete);
                EXPECT_EQ(inTransaction(), QStringLiteral(" | 0"));
                closeProcedure(d);
            });
        EXPECT_FALSE(ShowProductItemProperties(frame->qr, State::Edit));
    }
    // Cancelling the product dialog brings the stage back with all of its items.
    EXPECT_EQ(inTransaction(), QStringLiteral("1:9317,100002,100003 | 0"));
    frame->tr.commitRetaining();
    EXPECT_EQ(procedure(), QStringLiteral("1:9317,100002,100003 | 0"));
}

// --- Items ----------------------------------------------------------------------------

TEST_F(ProductProcedureTest, ThePickerOffersActiveTreatmentsThatAreNotProcedures)
{
    // A single empty stage, which Edit opens.
    seedStages({{}});
    ModalScripts scripts;
    QString statement;
    QList<int> listed;
    scripts
        .then<Procedure>([](Procedure &d) {
            press(d.ActionList, d.btnEdit);
            closeProcedure(d);
        })
        .then<Stage>([](Stage &d) {
            press(d.ActionList, d.btnAdd);
            // The search "nin" followed by Return chose Nine, and the grid shows that product's
            // item and description.
            EXPECT_EQ(column(d.grProcedure_Item, 0), QStringList{QStringLiteral("Nine")});
            EXPECT_EQ(column(d.grProcedure_Item, 1), QStringList{QStringLiteral("About Nine")});
            closeStage(d);
        })
        .then<TfrmProductSelect>([&](TfrmProductSelect &d) {
            statement = d.qr->sql();
            for (int i = 0; i < d.qr->recordCount(); ++i)
                listed.append(d.qr->value(i, d.qr->field(QStringLiteral("ID")).index()).toInt());
            // Chosen as a user does: a search, then Enter.
            QTest::keyClicks(d.dbSearch, QStringLiteral("nin"));
            QTest::keyClick(d.dbSearch, Qt::Key_Return);
        });
    ShowProductProcedureProperties(frame->qr);
    EXPECT_TRUE(statement.contains(
        QStringLiteral("(\"TYPE\" < 10) AND (\"ACTIVE\" = 1) AND (\"ID\" <> 100001) AND (\"TYPE\" <> 4)")))
        << statement.toStdString();
    // The list is in ITEM order and matches the filter worked out for the seeded products.
    EXPECT_EQ(listed, (QList<int>{CrownPrep, Exam, Nine}));
    EXPECT_EQ(inTransaction(), QStringLiteral("1:100008 | 0"));
}

TEST_F(ProductProcedureTest, NhsCodeItemsShowTheirCodeAndCaption)
{
    seedStages({{9317, 9318, Exam}});
    ModalScripts scripts;
    scripts
        .then<Procedure>([](Procedure &d) {
            press(d.ActionList, d.btnEdit);
            closeProcedure(d);
        })
        .then<Stage>([](Stage &d) {
            QStringList rows;
            // The item query has no ORDER BY, so the rows are sorted before they are compared.
            for (int row = 0; row < d.grProcedure_Item->model()->rowCount(); ++row)
                rows.append(column(d.grProcedure_Item, 0)[row] + QLatin1Char('|') + column(d.grProcedure_Item, 1)[row]);
            rows.sort();
            // 9317 is also the ID of the product "Legacy".
            EXPECT_EQ(rows, (QStringList{"9317|Exam", "9318|Antibiotic Items", "Exam|About Exam"}));
            closeStage(d);
        });
    ShowProductProcedureProperties(frame->qr);
}

TEST_F(ProductProcedureTest, TheNhsCodeIsDigitsOnlyAndFrom1To9999)
{
    ModalScripts scripts;
    scripts.then<Nhs>([&](Nhs &d) {
        QTest::keyClicks(d.dbCode, QStringLiteral("x9a3-17"));
        // Typed characters other than digits are refused, which leaves "9317".
        EXPECT_EQ(d.dbCode->text(), QStringLiteral("9317")) << "only digits can be typed";
        QTest::keyClicks(d.dbCode, QStringLiteral("5"));
        EXPECT_EQ(d.dbCode->text(), QStringLiteral("9317")) << "at most four";

        for (const char *refused : {"0", "", "0000"}) {
            d.dbCode->clear();
            QTest::keyClicks(d.dbCode, QLatin1String(refused));
            // Cleared before each click so that exactly one message counts for each refused text.
            messages.shown.clear();
            QTest::mouseClick(d.btnOK, Qt::LeftButton);
            ASSERT_EQ(messages.shown.size(), 1u) << refused;
            EXPECT_EQ(messages.shown[0].text, QStringLiteral("Invalid code"));
            EXPECT_EQ(messages.shown[0].flags, platform::mb::IconError);
            EXPECT_TRUE(d.isVisible()) << "stays open";
        }
        d.dbCode->clear();
        QTest::keyClicks(d.dbCode, QStringLiteral("9317"));
        QTest::keyClick(d.dbCode, Qt::Key_Return);
    });
    // Return confirms, just as OK does. The dialog returns the code as a number.
    EXPECT_EQ(ShowProductProcedureStageNHSProperties(), 9317);

    ModalScripts cancelled;
    cancelled.then<Nhs>([](Nhs &d) {
        QTest::keyClicks(d.dbCode, QStringLiteral("9317"));
        QTest::mouseClick(d.btnCancel, Qt::LeftButton);
    });
    // Cancel returns -1, whatever was typed.
    EXPECT_EQ(ShowProductProcedureStageNHSProperties(), -1);
}

TEST_F(ProductProcedureTest, AnItemThatCannotBeAddedIsDroppedWithAMessage)
{
    // The next item ID is taken already.
    const qint64 next = observer->scalar(QStringLiteral("SELECT GEN_ID(PRODUCT_PROCEDURE_ITEM, 0) FROM RDB$DATABASE")).toLongLong() + 1;
    seedStages({{}});
    // The row takes that ID under stage 999, which does not exist. It makes the first add fail and
    // stays behind as the one orphan.
    observer->execute(QStringLiteral("INSERT INTO PRODUCT_PROCEDURE_ITEM (ID, PRODUCT_PROCEDURE_ID, PRODUCT_ID) "
                                     "VALUES (:ID, 999, 1)"),
                      {{QStringLiteral("ID"), next}});
    ModalScripts scripts;
    scripts
        .then<Procedure>([](Procedure &d) {
            press(d.ActionList, d.btnEdit);
            closeProcedure(d);
        })
        .then<Stage>([&](Stage &d) {
            press(d.ActionList, d.btnNHS);
            // The failed item is dropped with an error message. The query returns to Browse with
            // no records.
            ASSERT_EQ(messages.shown.size(), 1u);
            EXPECT_EQ(messages.shown[0].text, QStringLiteral("Unable to add item"));
            EXPECT_EQ(messages.shown[0].flags, platform::mb::IconError);
            EXPECT_EQ(d.qrProcedure_Item->recordCount(), 0);
            EXPECT_EQ(d.qrProcedure_Item->state(), State::Browse);
            // The next ID is free: this one goes in.
            press(d.ActionList, d.btnNHS);
            EXPECT_EQ(d.qrProcedure_Item->recordCount(), 1);
            // Delete takes it away at once, without a question.
            press(d.ActionList, d.btnDelete);
            EXPECT_EQ(d.qrProcedure_Item->recordCount(), 0);
            EXPECT_FALSE(enabled(d.ActionList, d.btnDelete));
            closeStage(d);
        })
        .then<Nhs>(typeCode(QStringLiteral("9317")))
        .then<Nhs>(typeCode(QStringLiteral("9318")));
    ShowProductProcedureProperties(frame->qr);
    // Still only one message, because deleting the item asked nothing.
    EXPECT_EQ(messages.shown.size(), 1u);
    // The stage is left empty, and the orphan is the row inserted before the dialogs opened.
    EXPECT_EQ(inTransaction(), QStringLiteral("1:- | 1"));
}

} // namespace
