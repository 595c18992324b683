/*
 * Drives the dialog that copies one scheme's product fees onto another against a real database,
 * along with its preview, the copies history with undo, and CSV export and import. One test
 * database is provisioned once and shared. Each test resets products and fees, then swaps the
 * modal dialog runner for a lambda that plays the user by clicking buttons and returning the
 * dialog's result. Message boxes are recorded, and their scripted answers are used in order.
 * fees() counts rows through a separate attachment, so it sees only what was committed.
 */
#include "FocusWalk.h"
#include "RecordingMessages.h"
#include "TestDatabase.h"

#include "components/combobox/ComboBox.h"
#include "components/dateedit/DateEdit.h"
#include "db/Provisioning.h"
#include "fbclient/Connection.h"
#include "fbclient/Transaction.h"
#include "fees/ProductPrice.h"
#include "fees/FeeCopies.h"
#include "fees/FeeCopyPreview.h"
#include "fees/FeeCsv.h"
#include "fees/FeeFileDialogs.h"
#include "fees/ProductPriceListCopy.h"
#include "platform/Action.h"
#include "platform/ModalDialogs.h"
#include "platform/SilentAbort.h"

#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTableWidget>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Puts back the dialog runner a test replaced, however the test ends.
struct RunnerRestore
{
    // The runner in place before the test replaced it. The destructor reinstalls it even when an
    // ASSERT returns early from the test body.
    platform::DialogRunner previous;
    ~RunnerRestore() { platform::setDialogRunner(previous); }
};

class PriceListCopyDialog : public ::testing::Test
{
protected:
    // Built on the first call and shared by every test in the fixture, with the schema provisioned
    // under a transaction on its connection. The pointer is never freed, so the database lasts
    // until the process ends.
    static testing_support::TestDatabase &database()
    {
        static auto *db = [] {
            auto *d = new testing_support::TestDatabase(QStringLiteral("pricecopy"));
            fb::Transaction tr(d->connection());
            SchemaProvisioner(d->connection(), tr).ProvisionSchema();
            return d;
        }();
        return *db;
    }

    // Members initialise in declaration order, so c must come before tr, which is built on it.
    fb::Connection &c = database().connection();
    // Passed to ShowProductPriceListCopy as the caller's transaction. It is only started at the
    // end of SetUp, after the fixture rows are written.
    fb::Transaction tr{c, {fb::Isolation::ReadCommitted, false}}; // the Prices tab's
    RecordingMessages messages;

    // Each test starts with products 1 (EXAM) and 2 (SCALE), each with one fee under scheme 1 at
    // 50 and 70, and with no schemes. Tests that need schemes call addSchemes.
    void SetUp() override
    {
        c.executeImmediate(QStringLiteral("DELETE FROM PRODUCT_PRICE"));
        c.executeImmediate(QStringLiteral("DELETE FROM PRODUCT"));
        c.executeImmediate(QStringLiteral("DELETE FROM SCHEME"));
        c.executeImmediate(QStringLiteral("INSERT INTO PRODUCT (ID, ITEM, TYPE, FORMAT, \"ACTIVE\") VALUES (1, 'EXAM', 1, 1, 1)"));
        c.executeImmediate(QStringLiteral("INSERT INTO PRODUCT (ID, ITEM, TYPE, FORMAT, \"ACTIVE\") VALUES (2, 'SCALE', 1, 1, 1)"));
        c.executeImmediate(QStringLiteral("INSERT INTO PRODUCT_PRICE (ID, PRODUCT_ID, SCHEME_ID, DATESTART, PRICE) "
                                          "VALUES (1, 1, 1, DATE '2025-04-01', 50)"));
        c.executeImmediate(QStringLiteral("INSERT INTO PRODUCT_PRICE (ID, PRODUCT_ID, SCHEME_ID, DATESTART, PRICE) "
                                          "VALUES (2, 2, 1, DATE '2025-04-01', 70)"));
        // Started after the setup rows are in place, so this transaction sees them.
        tr.start();
    }

    // Scheme 3 is inactive. The target list must hold only the two active schemes.
    void addSchemes()
    {
        c.executeImmediate(QStringLiteral("INSERT INTO SCHEME (ID, NAME, \"ACTIVE\") VALUES (1, 'Private', 1)"));
        c.executeImmediate(QStringLiteral("INSERT INTO SCHEME (ID, NAME, \"ACTIVE\") VALUES (2, 'Denplan', 1)"));
        c.executeImmediate(QStringLiteral("INSERT INTO SCHEME (ID, NAME, \"ACTIVE\") VALUES (3, 'Retired', 0)"));
    }

    // Uses a fresh attachment rather than c, so a count of 0 after a refusal and 2 after OK shows
    // what was committed, not just what was written in tr.
    int fees(int scheme)
    {
        auto other = database().attach(); // sees only what was committed
        return other->scalar(QStringLiteral("SELECT COUNT(*) FROM PRODUCT_PRICE WHERE SCHEME_ID = %1").arg(scheme))
            .toInt();
    }

    using Script = std::function<void(TfrmProductPriceListCopy &)>;

    // Runs the dialog with `script` in place of the user; returns what
    // ShowProductPriceListCopy returned and how many times it was shown.
    std::pair<bool, int> run(int product, const Script &script)
    {
        // Counts how often the runner is called, to catch a dialog that is shown twice or not at
        // all.
        int shown = 0;
        const auto previous = platform::setDialogRunner([&](QDialog &dialog) {
            // A reference dynamic_cast throws std::bad_cast if any other dialog reaches this
            // runner, which fails the test.
            auto &copy = dynamic_cast<TfrmProductPriceListCopy &>(dialog);
            ++shown;
            copy.show();
            script(copy);
            // The result after the script stands in for the modal return: accepted after a
            // successful OK, rejected after Cancel.
            return copy.result();
        });
        const RunnerRestore restore{previous};
        // Source scheme 1. Product -1 copies the whole list; a product id copies one item, and the
        // window title then ends in "Copy Item".
        const bool result = ShowProductPriceListCopy(1, product, tr);
        return {result, shown};
    }

    // Picks the target by its scheme id, not by its row, so the combo's sort order does not
    // matter. Then it types the percentage.
    static void fill(TfrmProductPriceListCopy &d, int target, const QString &percent)
    {
        d.dbScheme2->setItemIndex(d.dbScheme2->ItemsEx().IndexOfValue(target));
        d.dbPercentage->setText(percent);
    }

    // A real mouse click, so validation and confirmation messages run as they would for a user.
    static void pressOK(TfrmProductPriceListCopy &d) { QTest::mouseClick(d.btnOK, Qt::LeftButton); }
};

// The answers are No and then Yes, so the first OK is refused at the confirmation and the second
// one commits. Scheme 1 holds 50 and 70, so at 110 % scheme 2 receives 55 and 77, and the 77 is
// checked.
TEST_F(PriceListCopyDialog, OffersTheActiveSchemesAndCopiesAfterTheConfirmation)
{
    addSchemes();
    messages.answers = {platform::mb::IdNo, platform::mb::IdYes};
    const auto [result, shown] = run(-1, [&](TfrmProductPriceListCopy &d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Product Price List - Copy"));
        EXPECT_EQ(d.dbScheme1->text(), QStringLiteral("Private"));
        // Two targets are offered and the first by name, Denplan, is selected by default.
        ASSERT_EQ(d.dbScheme2->ItemsEx().Count(), 2); // by name, the source among them
        EXPECT_EQ(d.dbScheme2->ItemsEx()[0]->Caption(), QStringLiteral("Denplan"));
        EXPECT_EQ(d.dbScheme2->ItemIndex(), 0);
        // The start date defaults to today, and no earlier day can be chosen.
        EXPECT_EQ(d.dbDate->Date(), QDate::currentDate());
        EXPECT_EQ(d.dbDate->MinDate(), QDate::currentDate());
        EXPECT_EQ(d.dbPercentage->text(), QStringLiteral("100.00"));

        fill(d, 2, QStringLiteral("110"));
        pressOK(d); // No to the confirmation: nothing written, still open
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(fees(2), 0);
        pressOK(d);
    });
    EXPECT_TRUE(result);
    EXPECT_EQ(shown, 1);
    // Two questions were shown: the refused confirmation and the accepted one. The second carries
    // the count of fees created.
    ASSERT_EQ(messages.shown.size(), 2u);
    EXPECT_EQ(messages.shown[1].flags, platform::mb::YesNo | platform::mb::IconQuestion);
    EXPECT_TRUE(messages.shown[1].text.contains(QStringLiteral("Fees created: 2"))) << messages.shown[1].text.toStdString();
    EXPECT_TRUE(messages.shown[1].text.startsWith(QStringLiteral("Copy the fees onto Denplan from ")));
    EXPECT_EQ(fees(2), 2); // committed
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT PRICE FROM PRODUCT_PRICE WHERE SCHEME_ID = 2 AND PRODUCT_ID = 2")).toDouble(),
              77.0);
}

// Each bad input must leave the dialog visible with exactly one message. 1000.01 exceeds the limit
// (1000 itself reads as 100000 hundredths), an empty field is unreadable, and 0 and 0.004 (which
// reads as 0 hundredths) both trigger the zero-value question.
TEST_F(PriceListCopyDialog, RefusalsKeepTheDialogOpen)
{
    addSchemes();
    const auto [result, shown] = run(1, [&](TfrmProductPriceListCopy &d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Product Price List - Copy Item"));
        const struct
        {
            const char *percent;
            const char *message;
            int flags;
        } refusals[] = {
            {"1000.01", "Invalid percentage.", platform::mb::Ok | platform::mb::IconWarning},
            {"", "Invalid percentage.", platform::mb::Ok | platform::mb::IconWarning},
            {"0", "Copy 0 value fee scale?", platform::mb::YesNo | platform::mb::IconQuestion}, // answered No
            {"0.004", "Copy 0 value fee scale?", platform::mb::YesNo | platform::mb::IconQuestion},
        };
        for (const auto &refusal : refusals) {
            // Cleared for each case, so each refusal is counted on its own.
            messages.shown.clear();
            fill(d, 2, QString::fromLatin1(refusal.percent));
            pressOK(d);
            EXPECT_TRUE(d.isVisible()) << refusal.percent;
            ASSERT_EQ(messages.shown.size(), 1u) << refusal.percent;
            EXPECT_EQ(messages.shown[0].text, QString::fromLatin1(refusal.message));
            EXPECT_EQ(messages.shown[0].flags, refusal.flags);
        }
        // Tab goes down the form, then along the buttons.
        d.activateWindow();
        // Keyboard focus only moves in an active window, so the Tab walk waits for activation.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
        d.dbScheme2->setFocus();
        // The mapper walks up the parents, so focus on an inner box of a date edit reports the
        // date edit. The seventh name is dbScheme2 again, which shows the tab chain closes.
        EXPECT_EQ(tabWalk(7,
                          [](QWidget *w) {
                              for (QWidget *p = w; p; p = p->parentWidget())
                                  if (qobject_cast<TDateEdit *>(p))
                                      return p->objectName();
                              return w->objectName();
                          }),
                  QStringLiteral("dbScheme2 dbDate dbPercentage btnPreview btnOK btnCancel dbScheme2"));
        // Only digits and one decimal separator can be typed.
        d.dbPercentage->clear();
        // Letters, the minus sign and the second dot are dropped as they are typed, so "1a0-5.2.5"
        // leaves "105.25".
        QTest::keyClicks(d.dbPercentage, QStringLiteral("1a0-5.2.5"));
        EXPECT_EQ(d.dbPercentage->text(), QStringLiteral("105.25"));
        QTest::mouseClick(d.btnCancel, Qt::LeftButton);
    });
    // Cancel makes the call return false, and nothing reaches scheme 2.
    EXPECT_FALSE(result);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(fees(2), 0);
}

// From the Prices tab: Copy List onto another scheme at 110 %, and the new
// fee is there when that scheme is chosen.
TEST_F(PriceListCopyDialog, CopyListFromThePricesTab)
{
    addSchemes();
    tr.rollback(); // the frame has a transaction of its own
    QWidget window;
    // The frame is a child of window, which deletes it when the test ends.
    auto *frame = TkivFrame::Create<TfrmProductPrice>(&window, c);
    window.resize(900, 500);
    window.show();
    frame->Load();
    // Moves the frame to the Private scheme and the SCALE item before Copy List is pressed.
    ASSERT_TRUE(frame->qrScheme->locate(QStringLiteral("NAME"), QStringLiteral("Private")));
    ASSERT_TRUE(frame->qrProductItem->locate(QStringLiteral("ITEM"), QStringLiteral("SCALE")));

    messages.answers = {platform::mb::IdYes};
    int shown = 0;
    const auto previous = platform::setDialogRunner([&](QDialog &dialog) {
        auto &copy = dynamic_cast<TfrmProductPriceListCopy &>(dialog);
        ++shown;
        copy.show();
        fill(copy, 2, QStringLiteral("110"));
        // A start a week ahead, checked below as the DATESTART of the copied fee.
        copy.dbDate->setDate(QDate::currentDate().addDays(7));
        pressOK(copy);
        return copy.result();
    });
    QTest::mouseClick(frame->btnCopyList, Qt::LeftButton);
    // Put back before the frame is inspected, so later dialogs run normally.
    platform::setDialogRunner(previous);
    EXPECT_EQ(shown, 1);

    // On Denplan, SCALE must show one fee: the 70 at 110 %, which is 77, starting on the chosen
    // day.
    ASSERT_TRUE(frame->qrScheme->locate(QStringLiteral("NAME"), QStringLiteral("Denplan")));
    ASSERT_TRUE(frame->qrProductItem->locate(QStringLiteral("ITEM"), QStringLiteral("SCALE")));
    ASSERT_EQ(frame->qrProductPrice->recordCount(), 1);
    EXPECT_EQ(frame->qrProductPrice->field(QStringLiteral("DATESTART")).asDate(), QDate::currentDate().addDays(7));
    EXPECT_EQ(frame->qrProductPrice->field(QStringLiteral("PRICE")).asFloat(), 77.0);
    EXPECT_EQ(fees(2), 2); // committed for every user
}

// addSchemes is not called, so no active scheme exists. The call must throw SilentAbort after one
// warning, and the script must never run.
TEST_F(PriceListCopyDialog, WithoutAnActiveSchemeItWarnsAndIsNotShown)
{
    // Written as this->run because this local lambda named run hides the member.
    const auto run = [&] { this->run(-1, [](TfrmProductPriceListCopy &) { ADD_FAILURE() << "shown"; }); };
    EXPECT_THROW(run(), SilentAbort);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, QStringLiteral("No active schemes."));
    EXPECT_EQ(messages.shown[0].flags, platform::mb::Ok | platform::mb::IconWarning);
}

} // namespace

namespace {

// Three previews over two calls. In the first call the preview is cancelled and the call returns
// false. In the second call, another attachment writes a fee where the copy will land while
// preview 2 is open. OK then asks to preview again, the answer is Yes, and preview 3 shows SCALE
// as Updated from 1.00 to 77.00. Its OK writes exactly that.
TEST_F(PriceListCopyDialog, PreviewShowsThePlanAndItsOKAppliesExactlyThat)
{
    addSchemes();
    const QDate d = QDate::currentDate().addDays(3);
    int previews = 0;
    std::unique_ptr<fb::Connection> other;
    const auto previous = platform::setDialogRunner([&](QDialog &dialog) -> int {
        dialog.show();
        // The copy dialog fills the form and presses Preview. Every other dialog reaching this
        // runner is a preview.
        if (auto *copy = dynamic_cast<TfrmProductPriceListCopy *>(&dialog)) {
            fill(*copy, 2, QStringLiteral("110"));
            copy->dbDate->setDate(d);
            QTest::mouseClick(copy->btnPreview, Qt::LeftButton);
            return copy->result();
        }
        auto &preview = dynamic_cast<TfrmFeeCopyPreview &>(dialog);
        ++previews;
        // Reads through the filter proxy, so row numbers follow the current search and sort.
        const auto cell = [&](int row, int column) {
            return preview.filter->index(row, column).data().toString();
        };
        if (previews == 1) {
            EXPECT_EQ(preview.windowTitle(), QStringLiteral("Preview - Private onto Denplan"));
            // The amounts are 50 + 70 = 120 before and 55 + 77 = 132 after at 110 %.
            EXPECT_TRUE(preview.laTotals->text().startsWith(
                QStringLiteral("Ending: 0   Updated: 0   New: 2   Removed: 0   Amounts: 120.00 \u2192 132.00")))
                << preview.laTotals->text().toStdString();
            EXPECT_EQ(preview.filter->rowCount(), 2);
            EXPECT_EQ(cell(0, 0), QStringLiteral("EXAM (1)"));
            EXPECT_EQ(cell(0, 1), QStringLiteral("New"));
            EXPECT_EQ(cell(0, 5), QStringLiteral("50.00 \u2192 55.00"));
            // Lower-case "scale" still finds SCALE (2), so the search ignores case.
            QTest::keyClicks(preview.dbSearch, QStringLiteral("scale"));
            EXPECT_EQ(preview.filter->rowCount(), 1);
            EXPECT_EQ(cell(0, 0), QStringLiteral("SCALE (2)"));
            preview.dbSearch->clear();
            // Descending by amount puts SCALE (77) above EXAM (55).
            preview.grPlan->sortByColumn(fees::FeeCopyPreviewModel::AmountColumn, Qt::DescendingOrder);
            EXPECT_EQ(cell(0, 0), QStringLiteral("SCALE (2)"));
            QTest::mouseClick(preview.btnCancel, Qt::LeftButton); // nothing written, back to the dialog
            EXPECT_EQ(fees(2), 0);
            return preview.result();
        }
        if (previews == 2) {
            // Another user puts a fee where the copy will write, after the preview was made.
            other = database().attach();
            other->executeImmediate(QStringLiteral("INSERT INTO PRODUCT_PRICE (ID, PRODUCT_ID, SCHEME_ID, DATESTART, "
                                                   "PRICE) VALUES (9, 2, 2, DATE '%1', 1)")
                                        .arg(d.toString(Qt::ISODate)));
        } else {
            // Preview 3 is built from the fees as they are now: SCALE's fee 9 at 1.00 counts as
            // Updated, and EXAM stays New.
            EXPECT_TRUE(preview.laTotals->text().startsWith(QStringLiteral("Ending: 0   Updated: 1   New: 1")))
                << preview.laTotals->text().toStdString();
            EXPECT_EQ(cell(1, 1), QStringLiteral("Updated"));
            EXPECT_EQ(cell(1, 5), QStringLiteral("1.00 \u2192 77.00"));
        }
        QTest::mouseClick(preview.btnOK, Qt::LeftButton);
        return preview.result();
    });
    const RunnerRestore restore{previous};

    // One Yes, for the question to preview again.
    messages.answers = {platform::mb::IdYes}; // preview again after the refusal
    // The first Preview is cancelled: the dialog stays; the runner presses Preview once more.
    EXPECT_FALSE(ShowProductPriceListCopy(1, -1, tr));
    EXPECT_EQ(previews, 1);
    EXPECT_TRUE(ShowProductPriceListCopy(1, -1, tr));
    EXPECT_EQ(previews, 3);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].text.endsWith(QStringLiteral("Preview the copy again with the fees as they are now?")))
        << messages.shown[0].text.toStdString();
    EXPECT_EQ(fees(2), 2);
    // Fee 9 is updated in place, not duplicated, so scheme 2 still holds exactly two fees.
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT PRICE FROM PRODUCT_PRICE WHERE ID = 9")).toDouble(), 77.0);
}

} // namespace

namespace {

// From the Prices tab: a copy, then Copies lists it and Undo takes it back.
TEST_F(PriceListCopyDialog, CopiesWindowUndoesACopyFromThePricesTab)
{
    // The answers are Yes to the copy, No to the first Undo and Yes to the second, which makes
    // three messages in all.
    addSchemes();
    // Batch rows go before their batches. With both emptied, the Copies window lists only this
    // test's copy.
    c.executeImmediate(QStringLiteral("DELETE FROM FEE_BATCH_ROW"));
    c.executeImmediate(QStringLiteral("DELETE FROM FEE_BATCH"));
    tr.rollback(); // the frame has a transaction of its own
    QWidget window;
    auto *frame = TkivFrame::Create<TfrmProductPrice>(&window, c);
    window.resize(900, 500);
    window.show();
    frame->Load();
    ASSERT_TRUE(frame->qrScheme->locate(QStringLiteral("NAME"), QStringLiteral("Private")));

    messages.answers = {platform::mb::IdYes, platform::mb::IdNo, platform::mb::IdYes};
    int windows = 0;
    const auto previous = platform::setDialogRunner([&](QDialog &dialog) -> int {
        dialog.show();
        if (auto *copy = dynamic_cast<TfrmProductPriceListCopy *>(&dialog)) {
            fill(*copy, 2, QStringLiteral("110"));
            pressOK(*copy);
            return copy->result();
        }
        auto &copies = dynamic_cast<TfrmFeeCopies &>(dialog);
        ++windows;
        EXPECT_EQ(copies.grCopies->rowCount(), 1);
        // Columns 3 and 4 name the source and target schemes, and column 5 ends with the counts of
        // the copy.
        EXPECT_EQ(copies.grCopies->item(0, 3)->text(), QStringLiteral("Private"));
        EXPECT_EQ(copies.grCopies->item(0, 4)->text(), QStringLiteral("Denplan"));
        EXPECT_TRUE(copies.grCopies->item(0, 5)->text().endsWith(QStringLiteral("0 ended, 0 updated, 2 new, 0 removed")))
            << copies.grCopies->item(0, 5)->text().toStdString();
        EXPECT_TRUE(copies.btnUndo->isEnabled());
        QTest::mouseClick(copies.btnUndo, Qt::LeftButton); // No: nothing undone
        EXPECT_EQ(fees(2), 2);
        QTest::mouseClick(copies.btnUndo, Qt::LeftButton);
        EXPECT_EQ(fees(2), 0); // committed for every user
        // Once undone, column 6 is filled and Undo is disabled for that copy.
        EXPECT_FALSE(copies.grCopies->item(0, 6)->text().isEmpty());
        EXPECT_FALSE(copies.btnUndo->isEnabled());
        QTest::mouseClick(copies.btnClose, Qt::LeftButton);
        return copies.result();
    });
    const RunnerRestore restore{previous};
    QTest::mouseClick(frame->btnCopyList, Qt::LeftButton);
    EXPECT_EQ(fees(2), 2);
    QTest::mouseClick(frame->btnCopies, Qt::LeftButton);
    EXPECT_EQ(windows, 1);
    EXPECT_EQ(messages.shown.size(), 3u);

    ASSERT_TRUE(frame->qrScheme->locate(QStringLiteral("NAME"), QStringLiteral("Denplan")));
    // After the undo, Denplan shows no fees in the frame either.
    EXPECT_EQ(frame->qrProductPrice->recordCount(), 0);
}

} // namespace

namespace {

// A scheme's fees out to a file and onto another scheme, through the
// dialogs: a faulty file is listed and writes nothing, a clean one is
// previewed and applied.
TEST_F(PriceListCopyDialog, FeesExportedToAFileImportOntoAnotherScheme)
{
    // The export writes Private's two fees to a file. The import is tried first on a faulty file,
    // which lists one fault and shows no preview, then on the exported file, whose preview is
    // accepted.
    addSchemes();
    QTemporaryDir dir;
    const QString exported = dir.filePath(QStringLiteral("private.csv"));
    const QString faulty = dir.filePath(QStringLiteral("faulty.csv"));
    int previews = 0;
    const auto previous = platform::setDialogRunner([&](QDialog &dialog) -> int {
        dialog.show();
        if (auto *out = dynamic_cast<TfrmFeeExport *>(&dialog)) {
            EXPECT_EQ(out->dbScheme->text(), QStringLiteral("Private"));
            out->dbFile->setText(exported);
            QTest::mouseClick(out->btnOK, Qt::LeftButton);
        } else if (auto *in = dynamic_cast<TfrmFeeImport *>(&dialog)) {
            in->dbFile->setText(faulty);
            QTest::mouseClick(in->btnPreview, Qt::LeftButton);
            EXPECT_TRUE(in->isVisible());
            EXPECT_TRUE(in->lbFaults->isVisible());
            EXPECT_EQ(in->lbFaults->count(), 1);
            if (in->lbFaults->count() > 0)
                EXPECT_EQ(in->lbFaults->item(0)->text(), QStringLiteral("Line 2: No product has the item \"NOPE\"."));
            EXPECT_EQ(previews, 0);
            in->dbFile->setText(exported);
            QTest::mouseClick(in->btnPreview, Qt::LeftButton);
        } else {
            auto &preview = dynamic_cast<TfrmFeeCopyPreview &>(dialog);
            ++previews;
            EXPECT_EQ(preview.windowTitle(), QStringLiteral("Preview - private.csv onto Denplan"));
            EXPECT_TRUE(preview.laTotals->text().startsWith(QStringLiteral("Ending: 0   Updated: 0   New: 2")))
                << preview.laTotals->text().toStdString();
            QTest::mouseClick(preview.btnOK, Qt::LeftButton);
            return preview.result();
        }
        // The export and import dialogs return their own result after the clicks.
        return dialog.result();
    });
    const RunnerRestore restore{previous};

    ShowFeeExport(1, QStringLiteral("Private"), tr);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].text.startsWith(QStringLiteral("Exported 2 fees of Private to ")))
        << messages.shown[0].text.toStdString();
    ASSERT_TRUE(QFile::exists(exported));

    QFile bad(faulty);
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // The header comes from feeCsvHeader, so the faulty file differs only in the unknown item on
    // its one data row.
    bad.write(fees::feeCsvHeader().join(QLatin1Char(',')).toUtf8() + "\r\nNOPE,Unknown,2025-04-01,,1,,,,,,,,,,\r\n");
    bad.close();
    // Imports onto scheme 2, Denplan.
    EXPECT_TRUE(ShowFeeImport(2, QStringLiteral("Denplan"), tr));
    EXPECT_EQ(previews, 1);
    EXPECT_EQ(fees(2), 2);
    // 50 + 70 = 120: the import keeps the amounts unchanged, unlike the 110 % copy.
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT SUM(PRICE) FROM PRODUCT_PRICE WHERE SCHEME_ID = 2")).toDouble(), 120.0);
    // The batch records the file name without its folder.
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT FIRST 1 SOURCE_FILE FROM FEE_BATCH ORDER BY ID DESC")).toString(),
              QStringLiteral("private.csv"));
}

} // namespace
