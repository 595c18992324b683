/*
 * Provides two modal dialogs for a scheme's fee file. The export dialog takes all fees or those in
 * force on a chosen day, plus a target path; it reads the fees with exportFeeScale and writes them
 * through QSaveFile. The import dialog reads the chosen file once and plans it with planFeeImport
 * from a start date no earlier than today. Faults are shown in the dialog's own list; otherwise
 * the plan goes to PreviewAndApply together with the same planning lambda, so a plan refused
 * because the fees changed can be worked out again. ShowFeeExport and ShowFeeImport build each
 * dialog, centre it and run it.
 */
#include "FeeFileDialogs.h"

#include "app/shell/MessageBoxes.h"
#include "components/dateedit/DateEdit.h"
#include "fbclient/Transaction.h"
#include "fees/FeeCopyPreview.h"
#include "fees/FeeCsv.h"
#include "masterdata/PropertiesDialog.h"
#include "platform/Messages.h"
#include "platform/ModalDialogs.h"
#include "platform/WaitCursor.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSaveFile>
#include <QVBoxLayout>

#include <memory>

namespace {

// Pairs of description and pattern separated by "|". Used by both the save and the open dialog.
const QString CsvFilter = QStringLiteral("CSV files|*.csv|All files|*");

// A scheme name shown as a value, on the button background so it stands apart from the captions.
QLabel *schemeLabel(QWidget *parent, const QString &name)
{
    auto *label = new QLabel(name, parent);
    label->setObjectName(QStringLiteral("dbScheme"));
    label->setAutoFillBackground(true);
    label->setBackgroundRole(QPalette::Button);
    label->setContentsMargins(4, 2, 4, 2);
    return label;
}

// The buddy lets the caption's "&" mnemonic move focus to the field it names.
QLabel *caption(QWidget *parent, const QString &text, QWidget *buddy)
{
    auto *label = new QLabel(text, parent);
    label->setBuddy(buddy);
    return label;
}

// A file line with its Browse button beside it.
QHBoxLayout *fileRow(QLineEdit *file, QPushButton *browse)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(4);
    row->addWidget(file, 1);
    row->addWidget(browse);
    return row;
}

QHBoxLayout *buttonRow(QPushButton *ok, QPushButton *cancel)
{
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(ok);
    row->addWidget(cancel);
    return row;
}

// The scheme's name, without what a file name cannot hold.
QString fileNameFor(const QString &schemeName, const QDate &day)
{
    QString name = schemeName;
    name.replace(QRegularExpression(QStringLiteral("[/\\\\:*?\"<>|]")), QStringLiteral("_"));
    return QDir::home().filePath(
        QStringLiteral("%1 fees %2.csv").arg(name.trimmed(), day.toString(QStringLiteral("yyyy-MM-dd"))));
}

void centreOnActiveWindow(QDialog &dialog)
{
    // With no active window, the dialog stays wherever Qt places it.
    if (QWidget *main = QApplication::activeWindow())
        dialog.move(main->geometry().center() - dialog.rect().center());
}

} // namespace

TfrmFeeExport::TfrmFeeExport(int schemeId, const QString &schemeName, fb::Transaction &transaction)
    : QDialog(nullptr)
    , m_schemeId(schemeId)
    , m_transaction(transaction)
{
    setObjectName(QStringLiteral("frmFeeExport"));
    setWindowTitle(QStringLiteral("Export Fees"));
    applyDialogLook(*this);

    dbScheme = schemeLabel(this, schemeName);
    rbAll = new QRadioButton(QStringLiteral("&All fees"), this);
    rbAll->setObjectName(QStringLiteral("rbAll"));
    rbInForce = new QRadioButton(QStringLiteral("Fees in &force on"), this);
    rbInForce->setObjectName(QStringLiteral("rbInForce"));
    // The group keeps the two choices exclusive.
    auto *group = new QButtonGroup(this);
    group->addButton(rbAll);
    group->addButton(rbInForce);
    rbAll->setChecked(true);
    dbDate = new TDateEdit(this);
    dbDate->setObjectName(QStringLiteral("dbDate"));
    dbDate->setDate(QDate::currentDate());
    // Disabled while "All fees" is checked. The toggled connection enables it only while "in
    // force" is chosen.
    dbDate->setEnabled(false);
    connect(rbInForce, &QRadioButton::toggled, dbDate, &QWidget::setEnabled);
    dbFile = new QLineEdit(fileNameFor(schemeName, QDate::currentDate()), this);
    dbFile->setObjectName(QStringLiteral("dbFile"));
    dbFile->setMinimumWidth(300);
    btnBrowse = new QPushButton(QStringLiteral("&Browse..."), this);
    btnBrowse->setObjectName(QStringLiteral("btnBrowse"));
    // Not auto-default, so Enter in the file line presses OK rather than Browse.
    btnBrowse->setAutoDefault(false);
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);
    connect(btnBrowse, &QPushButton::clicked, this, [this] { btnBrowseClick(); });
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *inForce = new QHBoxLayout;
    inForce->addWidget(rbInForce);
    inForce->addWidget(dbDate);
    inForce->addStretch();
    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Scheme:"), this), 0, 0);
    grid->addWidget(dbScheme, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Fees:"), this), 1, 0);
    grid->addWidget(rbAll, 1, 1);
    grid->addLayout(inForce, 2, 1);
    grid->addWidget(caption(this, QStringLiteral("F&ile:"), dbFile), 3, 0);
    grid->addLayout(fileRow(dbFile, btnBrowse), 3, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addSpacing(4);
    layout->addLayout(buttonRow(btnOK, btnCancel));
    layout->setSizeConstraint(QLayout::SetFixedSize);

    SaveDialog.DefaultExt = QStringLiteral("csv");
    SaveDialog.Filter = CsvFilter;
    setTabOrder(rbAll, rbInForce);
    // Tab goes into the date edit at its day field and leaves it from its year field.
    setTabOrder(rbInForce, dbDate->dbDay);
    setTabOrder(dbDate->dbYear, dbFile);
    setTabOrder(dbFile, btnBrowse);
    setTabOrder(btnBrowse, btnOK);
    setTabOrder(btnOK, btnCancel);
    rbAll->setFocus();
}

void TfrmFeeExport::btnBrowseClick()
{
    // Seeds the save dialog with the typed path. The line changes only if the user confirms a
    // file.
    SaveDialog.FileName = dbFile->text();
    if (SaveDialog.Execute(this))
        dbFile->setText(SaveDialog.FileName);
}

// Any failure shows a message and leaves the dialog open. Only a written file accepts the dialog.
void TfrmFeeExport::btnOKClick()
{
    const QString file = dbFile->text().trimmed();
    if (file.isEmpty()) {
        ShowMessage(QStringLiteral("Please choose the file to write."));
        dbFile->setFocus();
        return;
    }
    std::optional<QDate> on;
    if (rbInForce->isChecked())
        on = dbDate->Date();
    QByteArray bytes;
    try {
        // Scoped to the try block, so the wait cursor ends before any message box opens.
        platform::WaitCursor wait;
        bytes = fees::exportFeeScale(m_transaction.connection(), m_transaction, m_schemeId, on);
    } catch (const std::exception &e) {
        ShowMessageBox(QStringLiteral("Unable to read the fees: %1").arg(QString::fromUtf8(e.what())),
                       platform::mb::Ok | platform::mb::IconError);
        return;
    }
    // QSaveFile replaces the target only on commit, so a failed write leaves an existing file as
    // it was.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
        ShowMessageBox(QStringLiteral("Unable to write %1: %2").arg(QDir::toNativeSeparators(file), out.errorString()),
                       platform::mb::Ok | platform::mb::IconError);
        return;
    }
    const qsizetype fees = bytes.count('\n') - 1;
    ShowMessage(QStringLiteral("Exported %1 fees of %2 to %3.")
                    .arg(fees)
                    .arg(dbScheme->text(), QDir::toNativeSeparators(file)));
    accept();
}

TfrmFeeImport::TfrmFeeImport(int schemeId, const QString &schemeName, fb::Transaction &transaction)
    : QDialog(nullptr)
    , m_schemeId(schemeId)
    , m_schemeName(schemeName)
    , m_transaction(transaction)
{
    setObjectName(QStringLiteral("frmFeeImport"));
    setWindowTitle(QStringLiteral("Import Fees"));
    applyDialogLook(*this);

    dbScheme = schemeLabel(this, schemeName);
    dbFile = new QLineEdit(this);
    dbFile->setObjectName(QStringLiteral("dbFile"));
    dbFile->setMinimumWidth(300);
    btnBrowse = new QPushButton(QStringLiteral("&Browse..."), this);
    btnBrowse->setObjectName(QStringLiteral("btnBrowse"));
    btnBrowse->setAutoDefault(false);
    dbDate = new TDateEdit(this);
    dbDate->setObjectName(QStringLiteral("dbDate"));
    // The start cannot be set before today.
    dbDate->setMinDate(QDate::currentDate());
    dbDate->setDate(QDate::currentDate());
    // Hidden until a planning attempt reports faults. SetFixedSize then resizes the dialog as the
    // list shows or hides.
    laFaults = new QLabel(QStringLiteral("The file has faults; nothing was imported:"), this);
    laFaults->setObjectName(QStringLiteral("laFaults"));
    lbFaults = new QListWidget(this);
    lbFaults->setObjectName(QStringLiteral("lbFaults"));
    lbFaults->setMinimumHeight(120);
    laFaults->setBuddy(lbFaults);
    laFaults->hide();
    lbFaults->hide();
    btnPreview = new QPushButton(QStringLiteral("Preview"), this);
    btnPreview->setObjectName(QStringLiteral("btnPreview"));
    btnPreview->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);
    connect(btnBrowse, &QPushButton::clicked, this, [this] { btnBrowseClick(); });
    connect(btnPreview, &QPushButton::clicked, this, [this] { btnPreviewClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Scheme:"), this), 0, 0);
    grid->addWidget(dbScheme, 0, 1);
    grid->addWidget(caption(this, QStringLiteral("F&ile:"), dbFile), 1, 0);
    grid->addLayout(fileRow(dbFile, btnBrowse), 1, 1);
    auto *date = new QHBoxLayout;
    date->addWidget(dbDate);
    date->addStretch();
    grid->addWidget(new QLabel(QStringLiteral("Date Start:"), this), 2, 0);
    grid->addLayout(date, 2, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(laFaults);
    layout->addWidget(lbFaults, 1);
    layout->addSpacing(4);
    layout->addLayout(buttonRow(btnPreview, btnCancel));
    layout->setSizeConstraint(QLayout::SetFixedSize);

    OpenDialog.DefaultExt = QStringLiteral("csv");
    OpenDialog.Filter = CsvFilter;
    setTabOrder(dbFile, btnBrowse);
    setTabOrder(btnBrowse, dbDate->dbDay);
    setTabOrder(dbDate->dbYear, lbFaults);
    setTabOrder(lbFaults, btnPreview);
    setTabOrder(btnPreview, btnCancel);
    dbFile->setFocus();
}

void TfrmFeeImport::btnBrowseClick()
{
    if (OpenDialog.Execute(this))
        dbFile->setText(OpenDialog.FileName);
}

// The file is read once. Every replan works on these same bytes against the fees as they are at
// that moment.
void TfrmFeeImport::btnPreviewClick()
{
    const QString file = dbFile->text().trimmed();
    if (file.isEmpty()) {
        ShowMessage(QStringLiteral("Please choose the file to import."));
        dbFile->setFocus();
        return;
    }
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        ShowMessageBox(QStringLiteral("Unable to read %1: %2").arg(QDir::toNativeSeparators(file), in.errorString()),
                       platform::mb::Ok | platform::mb::IconError);
        return;
    }
    const QByteArray bytes = in.readAll();

    fees::FeeCopyRequest request;
    request.targetSchemeId = m_schemeId;
    request.start = dbDate->Date();
    request.sourceFile = QFileInfo(file).fileName();
    // Reads and plans the file against the fees as they are now; false
    // (the user told why) when there is nothing to apply.
    const auto plan = [&](fees::FeeCopyPlan &out) {
        fees::FeeImport import;
        try {
            platform::WaitCursor wait;
            import = fees::planFeeImport(m_transaction, bytes, request, QDate::currentDate());
        } catch (const fees::FeeCopyError &e) {
            ShowMessageBox(QString::fromStdString(e.what()), platform::mb::Ok | platform::mb::IconError);
            return false;
        }
        // Cleared on every call, so faults from an earlier attempt never linger.
        lbFaults->clear();
        for (const fees::FeeFileError &fault : import.errors)
            lbFaults->addItem(fault.line > 0 ? QStringLiteral("Line %1: %2").arg(fault.line).arg(fault.message)
                                             : fault.message);
        laFaults->setVisible(!import.errors.empty());
        lbFaults->setVisible(!import.errors.empty());
        if (!import.errors.empty()) {
            lbFaults->setCurrentRow(0);
            lbFaults->setFocus();
            return false;
        }
        // A clean file that would change nothing.
        if (import.plan.isEmpty()) {
            ShowMessage(QStringLiteral("There are no fees to import or to end."));
            return false;
        }
        out = std::move(import.plan);
        return true;
    };
    fees::FeeCopyPlan planned;
    if (!plan(planned))
        return;
    const QString title = QStringLiteral("Preview - %1 onto %2").arg(request.sourceFile, m_schemeName);
    // True only when the plan was applied. Cancelling the preview leaves this dialog open for
    // another attempt.
    if (PreviewAndApply(planned, m_transaction, title, plan, QStringLiteral("import")))
        accept();
}

bool ShowFeeExport(int schemeId, const QString &schemeName, fb::Transaction &transaction)
{
    auto dialog = std::make_unique<TfrmFeeExport>(schemeId, schemeName, transaction);
    centreOnActiveWindow(*dialog);
    // The dialog's result is not passed on.
    platform::execModal(*dialog);
    return false;
}

bool ShowFeeImport(int schemeId, const QString &schemeName, fb::Transaction &transaction)
{
    auto dialog = std::make_unique<TfrmFeeImport>(schemeId, schemeName, transaction);
    centreOnActiveWindow(*dialog);
    // True only when the preview applied an import and the dialog accepted.
    return platform::execModal(*dialog) == QDialog::Accepted;
}
