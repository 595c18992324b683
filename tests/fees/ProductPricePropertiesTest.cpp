/*
 * Tests the fee properties dialog on a live query over the fees of one product under one scheme,
 * set up as the Prices tab does. New rows get the scheme and product filled in, and a refused edit
 * lock shows a message and aborts. DialogDriver scripts each dialog run. A separate observer
 * connection reads what was actually stored. Dates are typed key by key into the date edits, so
 * their boxes and focus moves are exercised.
 */
#include "../masterdata/MasterDataFixture.h"
#include "FocusWalk.h"

#include "components/dateedit/DateEdit.h"
#include "components/dateedit/DateRules.h"
#include "fees/ProductPriceProperties.h"
#include "app/shell/MessageBoxes.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QToolButton>

using dataset::State;

namespace {

// Every delete and query here is limited to these ids, so other fixtures' rows are left alone.
constexpr int SchemeId = 901;
constexpr int ProductId = 9001;

QDate d(int year, int month, int day)
{
    return QDate(year, month, day);
}

// The fee dialog as the Prices tab opens it: on the fees of one product
// under one scheme, newest first, new fees getting that scheme and product,
// and a refused lock told to the user by the tab and then abandoned.
class ProductPricePropertiesTest : public ::testing::Test, public MasterDataFixture
{
protected:
    void SetUp() override
    {
        // Emptied before the query is built, so it opens on no fees.
        observer->execute(QStringLiteral("DELETE FROM PRODUCT_PRICE WHERE SCHEME_ID = %1").arg(SchemeId));
        frame = std::make_unique<FrameQuery>(
            database().connection(),
            QStringLiteral("SELECT * FROM PRODUCT_PRICE WHERE SCHEME_ID = %1 AND PRODUCT_ID = %2 ORDER BY DATESTART DESC")
                .arg(SchemeId)
                .arg(ProductId));
        // New rows get the scheme and product before the dialog opens, so a new fee saves under
        // them.
        frame->qr.onNewRecord = [](dataset::Query &q) {
            q.field(QStringLiteral("SCHEME_ID")).setValue(SchemeId);
            q.field(QStringLiteral("PRODUCT_ID")).setValue(ProductId);
        };
        // Returning Abort after the message means the dialog is never shown for a locked fee.
        frame->qr.onEditError = [](dataset::Query &, const std::exception &) {
            ShowMessage(QStringLiteral("Unable to edit, record in use"));
            return dataset::EditErrorAction::Abort;
        };
    }

    // Inserts through observer, then refreshes the query so it sees the new row. An invalid end is
    // stored as NULL.
    void addFee(int id, const QDate &start, const QDate &end = QDate())
    {
        observer->execute(QStringLiteral("INSERT INTO PRODUCT_PRICE (ID, SCHEME_ID, PRODUCT_ID, DATESTART, DATEEND) "
                                         "VALUES (:ID, :S, :P, :START, :END)"),
                          {{QStringLiteral("ID"), id},
                           {QStringLiteral("S"), SchemeId},
                           {QStringLiteral("P"), ProductId},
                           {QStringLiteral("START"), start},
                           {QStringLiteral("END"), end.isValid() ? QVariant(end) : QVariant()}});
        frame->qr.refresh();
    }

    qint64 feeCount()
    {
        return observer->scalar(QStringLiteral("SELECT COUNT(*) FROM PRODUCT_PRICE WHERE SCHEME_ID = %1").arg(SchemeId))
            .toLongLong();
    }

    // A reference cast, so any other dialog class throws and fails the test.
    static TfrmProductPriceProperties &fee(TkivPropertiesDialog &d)
    {
        return dynamic_cast<TfrmProductPriceProperties &>(d);
    }

    // Keystrokes reach the focused widget only in an active window.
    static void activate(QDialog &d)
    {
        d.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    }

    // Empties the control and types `digits` (ddMMyyyy) as a user would.
    static void typeDate(TDBDateEdit *edit, const char *digits)
    {
        // Each digit goes to whichever box has focus at that moment, so the edit's own move from
        // day to month to year is exercised. With no digits, only the clearing runs.
        edit->setFocus();
        QTest::keyClick(edit->dbDay, Qt::Key_Backspace);
        for (const char *k = digits; *k; ++k)
            QTest::keyClicks(QApplication::focusWidget(), QString(QLatin1Char(*k)));
    }

    RecordingMessages messages;
    std::unique_ptr<fb::Connection> observer = database().attach();
    std::unique_ptr<FrameQuery> frame;
};

// The size is derived from the fields: the width is the start edit's right edge plus 8, and the
// height is the end edit's bottom plus the bottom panel plus 8.
TEST_F(ProductPricePropertiesTest, ANewFeeStartsTodayWithNoEndAndOkSavesIt)
{
    DialogDriver driver([&](TkivPropertiesDialog &d) {
        TfrmProductPriceProperties &f = fee(d);
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Product Price Properties"));
        EXPECT_EQ(f.laDateStart->text(), QStringLiteral("Start:"));
        EXPECT_EQ(f.laDateEnd->text(), QStringLiteral("End:"));
        EXPECT_EQ(d.dbName, nullptr);
        EXPECT_EQ(d.dbActive, nullptr);
        EXPECT_EQ(f.dbDateStart->date(), QDate::currentDate());
        EXPECT_FALSE(f.dbDateEnd->date().isValid());
        EXPECT_EQ(d.width(), f.dbDateStart->geometry().right() + 1 + 8);
        EXPECT_EQ(d.height(), f.dbDateEnd->geometry().bottom() + 1 + d.pnBottom->height() + 8);
        d.ActionList->updateAll();
        EXPECT_TRUE(d.ActionOK->isEnabled());
        pressOK(d);
    });
    EXPECT_TRUE(ShowProductPriceProperties(frame->qr, State::Insert));
    EXPECT_TRUE(messages.shown.empty()) << messages.texts().join(QLatin1Char('|')).toStdString();
    const QVariant id = observer->scalar(QStringLiteral("SELECT ID FROM PRODUCT_PRICE WHERE SCHEME_ID = %1 AND PRODUCT_ID = %2 "
                                                        "AND DATESTART = CURRENT_DATE AND DATEEND IS NULL AND PRICE IS NULL")
                                             .arg(SchemeId)
                                             .arg(ProductId));
    EXPECT_GT(id.toLongLong(), 100000) << "from the PRODUCT_PRICE generator";
}

// A fee already starts today, and a new fee defaults to today. OK is refused with an error, the
// query stays in Insert, and Cancel leaves only the first fee.
TEST_F(ProductPricePropertiesTest, ASecondFeeStartingTodayIsReportedWithTheDay)
{
    // The day is written with the locale's separator.
    QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
    addFee(1, QDate::currentDate());
    int attempts = 0;
    DialogDriver driver([&](TkivPropertiesDialog &d) {
        pressOK(d);
        ++attempts;
        EXPECT_TRUE(d.isVisible()) << "still open";
        EXPECT_EQ(frame->qr.state(), State::Insert);
        pressCancel(d);
    });
    EXPECT_FALSE(ShowProductPriceProperties(frame->qr, State::Insert));
    // Reset before the assertions, so a failing ASSERT cannot leave the German locale set for
    // later tests.
    QLocale::setDefault(QLocale::system());
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, QStringLiteral("You already have a fee starting on : ")
                                          + QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
    EXPECT_EQ(messages.shown[0].flags, platform::mb::IconError);
    EXPECT_EQ(feeCount(), 1);
}

// The start is checked before the end. An equal start and end are allowed, and so is an empty end.
TEST_F(ProductPricePropertiesTest, OkChecksTheStartAndTheEnd)
{
    struct Case
    {
        const char *start; // typed ddMMyyyy; empty: cleared
        const char *end;
        const char *refusal; // empty: saved
    };
    const Case cases[] = {
        {"", "", "Date start is required"},
        {"", "31012024", "Date start is required"}, // the missing start first
        {"01022024", "31012024", "Date start can not be after date end"},
        {"01022024", "01022024", ""},
        {"01022024", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.start) + " - " + c.end);
        // Each case starts with no fees, so the count and DATESTART read back belong to this case
        // alone.
        observer->execute(QStringLiteral("DELETE FROM PRODUCT_PRICE WHERE SCHEME_ID = %1").arg(SchemeId));
        frame->qr.refresh();
        messages.shown.clear();
        bool stayedOpen = false;
        DialogDriver driver([&](TkivPropertiesDialog &d) {
            activate(d);
            TfrmProductPriceProperties &f = fee(d);
            typeDate(f.dbDateStart, c.start);
            typeDate(f.dbDateEnd, c.end);
            pressOK(d);
            stayedOpen = d.isVisible();
            if (stayedOpen)
                pressCancel(d);
        });
        const bool saved = ShowProductPriceProperties(frame->qr, State::Insert);
        // Saved or cancelled, the query must end in Browse.
        EXPECT_EQ(frame->qr.state(), State::Browse);
        if (*c.refusal) {
            EXPECT_TRUE(stayedOpen);
            EXPECT_FALSE(saved);
            EXPECT_EQ(messages.texts(), QStringList{QString::fromLatin1(c.refusal)});
            EXPECT_EQ(messages.shown.at(0).flags, -1) << "the plain message dialog";
            EXPECT_EQ(feeCount(), 0) << "Cancel removes the new fee";
        } else {
            EXPECT_TRUE(saved);
            EXPECT_TRUE(messages.shown.empty()) << messages.texts().join(QLatin1Char('|')).toStdString();
            EXPECT_EQ(observer->scalar(QStringLiteral("SELECT DATESTART FROM PRODUCT_PRICE WHERE SCHEME_ID = %1").arg(SchemeId)).toDate(),
                      d(2024, 2, 1));
        }
    }
}

// A refused OK leaves the typed end in the edit. Cancel must drop it from both the query field and
// the stored row. A second, valid edit then saves.
TEST_F(ProductPricePropertiesTest, CancelAfterARefusedOkRestoresTheStoredDates)
{
    addFee(1, d(2024, 1, 1));
    DialogDriver driver([&](TkivPropertiesDialog &d) {
        activate(d);
        typeDate(fee(d).dbDateEnd, "31122023");
        pressOK(d);
        EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Date start can not be after date end")});
        pressCancel(d);
    });
    EXPECT_FALSE(ShowProductPriceProperties(frame->qr, State::Edit));
    EXPECT_EQ(frame->qr.state(), State::Browse);
    EXPECT_TRUE(frame->qr.field(QStringLiteral("DATEEND")).isNull());
    EXPECT_TRUE(observer->scalar(QStringLiteral("SELECT DATEEND FROM PRODUCT_PRICE WHERE ID = 1")).isNull());

    // Edited for real, the new end is stored and the lock let go.
    DialogDriver edit([&](TkivPropertiesDialog &d) {
        activate(d);
        typeDate(fee(d).dbDateEnd, "30062024");
        pressOK(d);
    });
    EXPECT_TRUE(ShowProductPriceProperties(frame->qr, State::Edit));
    EXPECT_EQ(observer->scalar(QStringLiteral("SELECT DATEEND FROM PRODUCT_PRICE WHERE ID = 1")).toDate(), d(2024, 6, 30));
}

TEST_F(ProductPricePropertiesTest, AFeeInUseIsReportedOnceAndNotOpened)
{
    addFee(1, d(2024, 1, 1));
    // Another connection holds the same fee in edit. The dialog's own edit attempt fails into
    // onEditError.
    FrameQuery secondUser(*observer, QStringLiteral("SELECT * FROM PRODUCT_PRICE WHERE ID = 1"));
    secondUser.qr.edit();
    DialogDriver driver([&](TkivPropertiesDialog &d) { pressCancel(d); });
    EXPECT_FALSE(ShowProductPriceProperties(frame->qr, State::Edit));
    EXPECT_EQ(driver.shown, 0);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Unable to edit, record in use")});
    // Releases the second connection's edit so later tests can edit fee 1.
    secondUser.qr.cancel();
}

// Five names: the two date edits, the two buttons, then back to the start.
TEST_F(ProductPricePropertiesTest, TabGoesFromStartToEndToTheButtons)
{
    addFee(1, d(2024, 1, 1));
    QString visited;
    DialogDriver driver([&](TkivPropertiesDialog &d) {
        activate(d);
        visited = tabWalk(5, [&](QWidget *w) {
            // A box of a date edit stands for the date edit.
            for (QWidget *p = w; p; p = p->parentWidget())
                if (qobject_cast<TDBDateEdit *>(p))
                    return p->objectName();
            return w->objectName();
        });
        pressCancel(d);
    });
    ShowProductPriceProperties(frame->qr, State::Edit);
    EXPECT_EQ(visited, QStringLiteral("dbDateStart dbDateEnd btnOK btnCancel dbDateStart"));
}

// Runs only when the variable names a folder. It saves a picture of the dialog and one of the end
// date's dropped-down calendar.
TEST_F(ProductPricePropertiesTest, ScreenshotSavedWhenAskedFor)
{
    const QString folder = qEnvironmentVariable("PELLAVIN_SCREENSHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "PELLAVIN_SCREENSHOTS not set";
    QDir().mkpath(folder);
    // en_GB fixes the date format shown in the pictures.
    QLocale::setDefault(QLocale(QStringLiteral("en_GB")));
    addFee(1, d(2024, 2, 1), d(2024, 12, 31));
    DialogDriver driver([&](TkivPropertiesDialog &d) {
        activate(d);
        EXPECT_TRUE(d.grab().save(folder + QStringLiteral("/dateedit-fee-dialog.png")));
        TDBDateEdit *end = fee(d).dbDateEnd;
        QTest::mouseClick(end->Button, Qt::LeftButton);
        EXPECT_TRUE(end->DroppedDown());
        EXPECT_TRUE(end->FCalendarForm->grab().save(folder + QStringLiteral("/dateedit-fee-calendar.png")));
        // Closed before Cancel so the calendar popup is not left open.
        end->CloseUp();
        pressCancel(d);
    });
    ShowProductPriceProperties(frame->qr, State::Edit);
    QLocale::setDefault(QLocale::system());
}

} // namespace
