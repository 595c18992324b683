/*
 * Builds the Copies dialog in code and fills it with the fee copy batches recorded in the
 * database. Load reads the scheme names and up to ListedCopies batches through the caller's
 * transaction, and writes one row of seven text cells for each batch; an empty Undone cell is what
 * enables Undo. btnUndoClick first asks fees::undoRefusal, then asks the user, then runs
 * fees::undoFeeCopy and commitRetaining, and reloads the list on success or on a copy error.
 * ShowFeeCopies reports whether any undo succeeded.
 */
#include "FeeCopies.h"

#include "app/shell/MessageBoxes.h"
#include "fbclient/Connection.h"
#include "fbclient/Statement.h"
#include "fbclient/Transaction.h"
#include "fees/FeeCopy.h"
#include "platform/Messages.h"
#include "platform/ModalDialogs.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <map>
#include <memory>

namespace {

// How many copies the window lists: the ones anyone still undoes.
constexpr int ListedCopies = 200;

// Maps scheme IDs to names for the From and To columns; Load shows a scheme missing from the map
// by its number.
std::map<int, QString> schemeNames(fb::Transaction &transaction)
{
    std::map<int, QString> names;
    fb::Statement q(transaction.connection(), QStringLiteral("SELECT ID, NAME FROM SCHEME"));
    q.open(transaction);
    while (q.fetch())
        names[q.value(0).toInt()] = q.value(1).toString();
    q.close();
    return names;
}

} // namespace

TfrmFeeCopies::TfrmFeeCopies(fb::Transaction &transaction)
    : QDialog(nullptr)
    , m_transaction(transaction)
{
    setObjectName(QStringLiteral("frmFeeCopies"));
    setWindowTitle(QStringLiteral("Fee Copies"));
    resize(900, 360);

    // Column 0 holds the batch ID that selectedBatch reads back, and column 6 holds the undo text
    // that decides whether Undo is enabled.
    grCopies = new QTableWidget(0, 7, this);
    grCopies->setObjectName(QStringLiteral("grCopies"));
    grCopies->setHorizontalHeaderLabels({QStringLiteral("ID"), QStringLiteral("When"), QStringLiteral("User"),
                                         QStringLiteral("From"), QStringLiteral("To"), QStringLiteral("Copy"),
                                         QStringLiteral("Undone")});
    grCopies->setSelectionBehavior(QAbstractItemView::SelectRows);
    grCopies->setSelectionMode(QAbstractItemView::SingleSelection);
    grCopies->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grCopies->verticalHeader()->hide();
    grCopies->horizontalHeader()->setStretchLastSection(true);

    btnUndo = new QPushButton(QStringLiteral("Undo"), this);
    btnUndo->setObjectName(QStringLiteral("btnUndo"));
    btnClose = new QPushButton(QStringLiteral("Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    connect(btnUndo, &QPushButton::clicked, this, [this] { btnUndoClick(); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    connect(grCopies, &QTableWidget::itemSelectionChanged, this, [this] {
        const int row = grCopies->currentRow();
        // Undo is enabled only for a selected row whose Undone cell is empty, that is, a copy not
        // undone yet.
        btnUndo->setEnabled(row >= 0 && grCopies->item(row, 6)->text().isEmpty());
    });

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnUndo);
    buttons->addWidget(btnClose);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(grCopies, 1);
    layout->addLayout(buttons);
    // Load runs last, once grCopies and btnUndo exist, because it fills the one and enables the
    // other.
    Load();
}

void TfrmFeeCopies::Load()
{
    const std::map<int, QString> schemes = schemeNames(m_transaction);
    const auto scheme = [&](int id) {
        const auto found = schemes.find(id);
        return found == schemes.end() ? QString::number(id) : found->second;
    };
    const std::vector<fees::FeeBatch> batches = fees::listFeeBatches(m_transaction, ListedCopies);
    grCopies->setRowCount(static_cast<int>(batches.size()));
    int row = 0;
    for (const fees::FeeBatch &b : batches) {
        const fees::FeeCopyRequest &r = b.request;
        // percentHundredths counts hundredths of a percent: 10500 is shown as 105.00 %, so a copy
        // of one product reads "Product 7 from <start> at 105.00 %".
        const QString scope =
            r.isImport() ? QStringLiteral("Imported from %1").arg(r.start.toString(QStringLiteral("dd/MM/yyyy")))
                         : QStringLiteral("%1 from %2 at %3 %")
                               .arg(r.productId == fees::FeeCopyRequest::AllProducts
                                        ? QStringLiteral("All products")
                                        : QStringLiteral("Product %1").arg(r.productId),
                                    r.start.toString(QStringLiteral("dd/MM/yyyy")),
                                    QString::number(r.percentHundredths / 100.0, 'f', 2));
        const QString what = QStringLiteral("%1: %2 ended, %3 updated, %4 new, %5 removed")
                .arg(scope)
                .arg(b.ended)
                .arg(b.updated)
                .arg(b.created)
                .arg(b.removed);
        // The cell order must follow the header labels; an import shows its file in the From
        // column instead of a scheme.
        const QStringList cells{QString::number(b.id),
                                b.when.toString(QStringLiteral("dd/MM/yyyy HH:mm")),
                                r.userName,
                                r.isImport() ? QStringLiteral("File %1").arg(r.sourceFile) : scheme(r.sourceSchemeId),
                                scheme(r.targetSchemeId),
                                what,
                                b.isUndone() ? QStringLiteral("%1 by %2")
                                                   .arg(b.undone.toString(QStringLiteral("dd/MM/yyyy HH:mm")), b.undoneBy)
                                             : QString()};
        for (int column = 0; column < cells.size(); ++column)
            grCopies->setItem(row, column, new QTableWidgetItem(cells[column]));
        ++row;
    }
    grCopies->resizeColumnsToContents();
    if (row > 0)
        grCopies->selectRow(0);
    // Set here as well as in the selection handler, because with no rows no selection change fires
    // and Undo must stay disabled.
    btnUndo->setEnabled(row > 0 && grCopies->item(0, 6)->text().isEmpty());
}

int TfrmFeeCopies::selectedBatch() const
{
    const int row = grCopies->currentRow();
    // 0 stands for no selection, and btnUndoClick treats it as nothing to undo.
    return row < 0 ? 0 : grCopies->item(row, 0)->text().toInt();
}

bool TfrmFeeCopies::btnUndoClick()
{
    const int batchId = selectedBatch();
    if (batchId == 0)
        return false;
    // The refusal is checked before the question so the user is never asked about a copy that
    // cannot be undone; undoFeeCopy checks again inside its own savepoint.
    if (const QString refusal = fees::undoRefusal(m_transaction, batchId); !refusal.isEmpty()) {
        ShowMessage(refusal);
        return false;
    }
    if (ShowMessageBox(QStringLiteral("Undo fee copy %1? Every fee it changed goes back as it was, and the fees it "
                                      "created are removed.")
                           .arg(batchId),
                       platform::mb::YesNo | platform::mb::IconQuestion)
        != platform::mb::IdYes)
        return false;
    try {
        // An empty user name lets the undo record fall back to the logged-on user through WhoParam
        // in FeeCopy.cpp.
        fees::undoFeeCopy(m_transaction, batchId, QString());
        // commitRetaining makes the undo permanent and keeps the caller's transaction running for
        // the rest of the window's work.
        m_transaction.commitRetaining();
    } catch (const fees::FeeCopyError &e) {
        ShowMessageBox(QString::fromStdString(e.what()), platform::mb::Ok | platform::mb::IconError);
        // The list is reloaded after a failure too, so it shows the copies as they now stand, for
        // instance one another user undid meanwhile.
        Load();
        return false;
    }
    m_undone = true;
    Load();
    return true;
}

bool ShowFeeCopies(fb::Transaction &transaction)
{
    auto dialog = std::make_unique<TfrmFeeCopies>(transaction);
    platform::execModal(*dialog);
    // The dialog outlives execModal so that undoneAny can still be read once it closes.
    return dialog->undoneAny();
}
