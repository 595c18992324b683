/*
 * Copies one scheme's fees, for one product or for all of them, onto an active scheme from a
 * chosen start date, scaled by a percentage. CopyPriceList fills the controls from the caller's
 * transaction and runs the dialog modally. Preview and OK both read the controls through planCopy,
 * which checks the percentage and the request and then plans the copy with planFeeCopy. OK asks
 * for confirmation with the plan's counts, applies the plan and commit-retains the caller's
 * transaction. Preview passes the plan to PreviewAndApply with a re-planning callback. The dialog
 * is accepted when OK's apply succeeds or PreviewAndApply returns true, and CopyPriceList reports
 * that.
 */
#include "ProductPriceListCopy.h"

#include "fees/FeeCopyPreview.h"

#include "app/shell/MessageBoxes.h"
#include "components/ImageList.h"
#include "components/combobox/ComboBox.h"
#include "components/dateedit/DateEdit.h"
#include "fbclient/Connection.h"
#include "fbclient/Statement.h"
#include "fbclient/Transaction.h"
#include "masterdata/PropertiesDialog.h"
#include "platform/Action.h"
#include "platform/Messages.h"
#include "platform/ModalDialogs.h"
#include "platform/WaitCursor.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpressionValidator>

#include <map>
#include <memory>

namespace {

// Every row shares two columns: captions start at x 8 and controls at x 88, so each caption is 80
// pixels wide.
constexpr int LabelLeft = 8;
constexpr int ControlLeft = 88;

// Places a caption in the label column at `top`, 21 pixels high, ending where the control column
// begins.
QLabel *label(QWidget *parent, const QString &name, const QString &caption, int top)
{
    auto *l = new QLabel(caption, parent);
    l->setObjectName(name);
    l->setGeometry(LabelLeft, top, ControlLeft - LabelLeft, 21);
    return l;
}

// Builds the question OK asks before applying. The first line names the target scheme and the
// start date as dd/MM/yyyy, then comes a blank line, then the sizes of the plan's ended, updated,
// created and removed lists.
QString confirmation(const fees::FeeCopyPlan &plan, const QString &target)
{
    QStringList lines{QStringLiteral("Copy the fees onto %1 from %2?")
                          .arg(target, QLocale().toString(plan.request.start, QStringLiteral("dd/MM/yyyy"))),
                      QString()};
    lines << QStringLiteral("Fees ended the day before: %1").arg(plan.ended.size())
          << QStringLiteral("Fees starting that day, updated: %1").arg(plan.updated.size())
          << QStringLiteral("Fees created: %1").arg(plan.created.size())
          << QStringLiteral("Later fees removed: %1").arg(plan.removed.size());
    return lines.join(QLatin1Char('\n'));
}

} // namespace

// The layout is fixed: rows at tops 8, 32, 56 and 80, and the buttons at 107. FormCreate runs last
// because it sizes the dialog from the Cancel button's final place.
TfrmProductPriceListCopy::TfrmProductPriceListCopy()
    : QDialog(nullptr)
{
    setObjectName(QStringLiteral("frmProductPriceListCopy"));
    setWindowTitle(QStringLiteral("Product Price List - Copy"));
    applyDialogLook(*this);

    laScheme1 = label(this, QStringLiteral("laScheme1"), QStringLiteral("From:"), 8);
    dbScheme1 = new QLabel(this);
    dbScheme1->setObjectName(QStringLiteral("dbScheme1"));
    dbScheme1->setGeometry(ControlLeft, 8, 150, 21);
    dbScheme1->setAutoFillBackground(true);
    dbScheme1->setBackgroundRole(QPalette::Button);
    dbScheme1->setContentsMargins(4, 0, 4, 0);

    laScheme2 = label(this, QStringLiteral("laScheme2"), QStringLiteral("To:"), 32);
    dbScheme2 = new TkivComboBox(this);
    dbScheme2->setObjectName(QStringLiteral("dbScheme2"));
    dbScheme2->setStyle(TComboExStyle::csExDropDownList);
    dbScheme2->move(ControlLeft, 32);
    dbScheme2->resize(150, dbScheme2->height());

    laDate = label(this, QStringLiteral("laDate"), QStringLiteral("Date Start:"), 56);
    dbDate = new TDateEdit(this);
    dbDate->setObjectName(QStringLiteral("dbDate"));
    dbDate->move(ControlLeft, 56);

    Label1 = label(this, QStringLiteral("Label1"), QStringLiteral("Percentage:"), 80);
    // Starts at 100.00, which copies the fees at their full amount.
    dbPercentage = new QLineEdit(QStringLiteral("100.00"), this);
    dbPercentage->setObjectName(QStringLiteral("dbPercentage"));
    dbPercentage->setGeometry(ControlLeft, 80, 89, 21);
    // Digits and one decimal separator: "." or the user's own.
    const QString separator = QRegularExpression::escape(QLocale().decimalPoint());
    // Accepts up to four digits, then optionally a separator and up to two decimals, so "1234.56"
    // passes and "12345" does not. The empty text also matches, so planCopy still has to check the
    // value.
    dbPercentage->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]{0,4}((\\.|%1)[0-9]{0,2})?").arg(separator)), dbPercentage));

    ActionList = new platform::ActionList(this);
    const ImageList &images = ImageList::shared();
    ActionOK = ActionList->add(QStringLiteral("OK"), images.icon(19), [this] { btnOKClick(); });
    ActionCancel = ActionList->add(QStringLiteral("Cancel"), images.icon(9), [this] { reject(); });
    ActionPreview = ActionList->add(QStringLiteral("Preview"), QIcon(), [this] { btnPreviewClick(); });
    btnOK = platform::createActionButton(ActionOK, this, QStringLiteral("btnOK"));
    btnOK->move(ControlLeft, 107);
    btnOK->setDefault(true);
    btnCancel = platform::createActionButton(ActionCancel, this, QStringLiteral("btnCancel"));
    btnCancel->move(163, 107);
    btnCancel->setAutoDefault(false);
    btnPreview = platform::createActionButton(ActionPreview, this, QStringLiteral("btnPreview"));
    btnPreview->setGeometry(LabelLeft, 107, ControlLeft - LabelLeft - 5, btnOK->height());
    btnPreview->setAutoDefault(false);

    // The date edit is entered at its day part and left from its year part.
    setTabOrder(dbScheme2, dbDate->dbDay);
    setTabOrder(dbDate->dbYear, dbPercentage);
    setTabOrder(dbPercentage, btnPreview);
    setTabOrder(btnPreview, btnOK);
    setTabOrder(btnOK, btnCancel);
    FormCreate();
}

TfrmProductPriceListCopy::~TfrmProductPriceListCopy() = default;

void TfrmProductPriceListCopy::FormCreate()
{
    // The fixed size is the Cancel button's bottom-right corner plus an 8-pixel margin on each of
    // the two sides.
    setFixedSize(btnCancel->geometry().right() + 1 + 8, btnCancel->geometry().bottom() + 1 + 8);
}

bool TfrmProductPriceListCopy::CopyPriceList(int schemeId, int productId, fb::Transaction &transaction)
{
    m_schemeId = schemeId;
    m_productId = productId;
    m_transaction = &transaction;
    // Any product ID other than AllProducts copies that single product, and the title says so.
    if (productId != fees::FeeCopyRequest::AllProducts)
        setWindowTitle(windowTitle() + QStringLiteral(" Item"));

    // Every active scheme is a target, the source among them.
    dbScheme2->Clear();
    // The source scheme's name is taken from the same rows, so dbScheme1 shows a name only when
    // the source is itself active.
    fb::Statement q1(transaction.connection(),
                     QStringLiteral("SELECT ID, NAME FROM SCHEME WHERE \"ACTIVE\" <> 0 ORDER BY NAME"));
    q1.open(transaction);
    while (q1.fetch()) {
        const int id = q1.value(0).toInt();
        const QString name = q1.value(1).toString();
        if (id == schemeId)
            dbScheme1->setText(name);
        dbScheme2->ItemsEx().AddItem(name, id);
    }
    q1.close();
    if (dbScheme2->ItemsEx().Count() == 0)
        WarnAndAbort(QStringLiteral("No active schemes"));
    dbScheme2->setItemIndex(0);

    // The minimum date keeps the copy from starting before today.
    const QDate today = QDate::currentDate();
    dbDate->setMinDate(today);
    dbDate->setDate(today);

    // Centred on the main window.
    if (QWidget *main = QApplication::activeWindow())
        move(main->geometry().center() - rect().center());
    dbScheme2->setFocus();
    // True only when the dialog ends accepted.
    return platform::execModal(*this) == QDialog::Accepted;
}

bool TfrmProductPriceListCopy::planCopy(fees::FeeCopyPlan &plan)
{

    // The copy is refused when the text does not parse or the value exceeds MaxPercentHundredths.
    // A zero percentage copies zero-value fees, so it needs a Yes; No returns quietly.
    const auto percent = fees::parsePercentHundredths(dbPercentage->text(), QLocale());
    if (!percent || *percent > fees::MaxPercentHundredths)
        WarnAndAbort(QStringLiteral("Invalid percentage"));
    if (*percent == 0
        && ShowMessageBox(QStringLiteral("Copy 0 value fee scale?"), platform::mb::YesNo | platform::mb::IconQuestion)
               != platform::mb::IdYes)
        return false;

    fees::FeeCopyRequest request;
    request.sourceSchemeId = m_schemeId;
    request.targetSchemeId = static_cast<int>(dbScheme2->AsInteger());
    request.productId = m_productId;
    request.start = dbDate->Date();
    request.percentHundredths = *percent;
    const QDate today = QDate::currentDate();
    // A non-empty refusal is shown as a message and stops the copy before any planning.
    if (const QString refusal = fees::refusalOf(request, today); !refusal.isEmpty()) {
        ShowMessage(refusal);
        return false;
    }
    return replan(request, plan);
}

// Plans under a wait cursor. A FeeCopyError is shown as an error box, and an empty plan gets its
// own message. It returns true only with a non-empty plan. Preview's callback reuses this to plan
// again from the same request.
bool TfrmProductPriceListCopy::replan(const fees::FeeCopyRequest &request, fees::FeeCopyPlan &plan)
{
    try {
        platform::WaitCursor wait;
        plan = fees::planFeeCopy(*m_transaction, request, QDate::currentDate());
    } catch (const fees::FeeCopyError &e) {
        ShowMessageBox(QString::fromStdString(e.what()), platform::mb::Ok | platform::mb::IconError);
        return false;
    }
    if (plan.isEmpty()) {
        ShowMessage(QStringLiteral("There are no fees to copy or to end."));
        return false;
    }
    return true;
}

void TfrmProductPriceListCopy::btnPreviewClick()
{
    // Moving the focus makes the control being typed in give up its value before the controls are
    // read.
    btnPreview->setFocus();
    fees::FeeCopyPlan plan;
    if (!planCopy(plan))
        return;

    const QString caption = QStringLiteral("Preview - %1 onto %2")
                                .arg(dbScheme1->text(), dbScheme2->ItemsEx()[dbScheme2->ItemIndex()]->Caption());
    // The callback re-plans into the plan it is given, from that plan's own request.
    if (PreviewAndApply(plan, *m_transaction, caption,
                        [this](fees::FeeCopyPlan &again) { return replan(again.request, again); }, QStringLiteral("copy")))
        accept();
}

void TfrmProductPriceListCopy::btnOKClick()
{
    // The control being typed in gives up its value.
    btnOK->setFocus();
    fees::FeeCopyPlan plan;
    if (!planCopy(plan))
        return;
    const QString target = dbScheme2->ItemsEx()[dbScheme2->ItemIndex()]->Caption();
    if (ShowMessageBox(confirmation(plan, target), platform::mb::YesNo | platform::mb::IconQuestion)
        != platform::mb::IdYes)
        return;

    // Apply and commit share one try block. A FeeCopyError from either shows its message and
    // leaves the dialog open and not accepted.
    try {
        platform::WaitCursor wait;
        fees::applyFeeCopy(*m_transaction, plan);
        m_transaction->commitRetaining();
    } catch (const fees::FeeCopyError &e) {
        ShowMessageBox(QString::fromStdString(e.what()), platform::mb::Ok | platform::mb::IconError);
        return;
    }
    accept();
}

// The dialog is owned here and destroyed when the call returns; the result is CopyPriceList's.
bool ShowProductPriceListCopy(int schemeId, int productId, fb::Transaction &transaction)
{
    auto dialog = std::make_unique<TfrmProductPriceListCopy>();
    return dialog->CopyPriceList(schemeId, productId, transaction);
}
