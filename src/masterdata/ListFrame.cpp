/*
 * Builds the shared list frame: New and Edit buttons over a read-only grid bound to a query on the
 * frame's own transaction. Load starts that transaction when needed and opens or refreshes the
 * query. New and Edit hand the query to the subclass's dialog and then reload as its Reload
 * setting says, and each post is committed with the transaction retained. Columns added as active,
 * image or colour are remembered by index and painted from the record's ACTIVE, IMAGE or COLOR.
 */
#include "ListFrame.h"

#include "components/ImageList.h"
#include "components/combobox/Colors.h"
#include "components/grid/DBGrid.h"
#include "dataset/DataSource.h"
#include "fbclient/Connection.h"
#include "platform/Action.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Indexes into the shared image list, drawn in the active column.
constexpr int ActiveIcon = 420;
constexpr int InactiveIcon = 421;

// A 16 × 16 picture centred in a cell (halves rounded towards zero).
QPoint centred(const QRect &cell)
{
    // A 22 × 22 cell at (10, 40) gives (13, 43); a 21-wide cell rounds (21 − 16) / 2 down to 2.
    return {cell.left() + (cell.width() - 16) / 2, cell.top() + (cell.height() - 16) / 2};
}

} // namespace

void setListGridOptions(TkivDBGrid &grid)
{
    TDBGridOptions options = grid.Options();
    // Clearing and then setting masks changes only these flags; any other option the grid had
    // stays as it was.
    options &= ~TDBGridOptions(TDBGridOption::dgTitles | TDBGridOption::dgIndicator | TDBGridOption::dgEditing
                               | TDBGridOption::dgColumnResize);
    options |= TDBGridOption::dgRowSelect | TDBGridOption::dgAlwaysShowSelection | TDBGridOption::dgColLines
        | TDBGridOption::dgRowLines;
    grid.setOptions(options);
    grid.setReadOnly(true);
}

void setListGridLook(TkivDBGrid &grid)
{
    setListGridOptions(grid);
    grid.setDrawingStyle(TGridDrawingStyle::gdsGradient);
    grid.setDefaultRowHeight(22);
    grid.setScrollBars(TScrollStyle::ssNone);
}

TkivListFrame::TkivListFrame(QWidget *owner, fb::Connection &connection, const QString &listStatement,
                             ShowDialog showDialog, Reload reload)
    : TkivFrame(owner)
    , m_listStatement(listStatement)
    , m_showDialog(std::move(showDialog))
    , m_reload(reload)
{
    // Its own transaction: a commit here never ends another frame's work.
    // Read committed, so each Load shows what other users committed; a row
    // lock held by another user fails at once.
    tr = std::make_unique<fb::Transaction>(connection, fb::TransactionOptions{fb::Isolation::ReadCommitted, false});
    // Reads and posts both go through tr, so the commit after a post is made in the same
    // transaction the list reads in.
    qr = std::make_unique<dataset::Query>(connection);
    qr->setTransaction(tr.get());
    qr->setUpdateTransaction(tr.get());
    qr->afterPost = [this](dataset::Query &) { qrAfterPost(); };
    ds = new dataset::DataSource(this);
    ds->setDataSet(qr.get());

    ActionList = new platform::ActionList(this);
    const ImageList &images = ImageList::shared();
    ActionNew = ActionList->add(QStringLiteral("New"), images.icon(4), [this] { ActionNewExecute(); });
    ActionEdit = ActionList->add(QStringLiteral("Edit"), images.icon(5), [this] { ActionEditExecute(); }, [this](platform::Action &) { ActionEditUpdate(); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    pnTop = new QFrame(this);
    pnTop->setObjectName(QStringLiteral("pnTop"));
    pnTop->setFixedHeight(32);
    auto *buttons = new QHBoxLayout(pnTop);
    buttons->setContentsMargins(0, 0, 0, 7);
    buttons->setSpacing(0);
    btnNew = platform::createActionButton(ActionNew, pnTop, QStringLiteral("btnNew"));
    btnEdit = platform::createActionButton(ActionEdit, pnTop, QStringLiteral("btnEdit"));
    buttons->addWidget(btnNew);
    buttons->addWidget(btnEdit);
    buttons->addStretch();
    layout->addWidget(pnTop);

    gr = new TkivDBGrid(this);
    gr->setObjectName(QStringLiteral("gr"));
    // Rows are retired, not deleted: the list keeps Ctrl+Delete away.
    setListGridOptions(*gr);
    gr->setDataSource(ds);
    gr->OnDrawColumnCell = [this](QPainter &painter, const QRect &rect, int column, const TColumn &, bool) {
        grDrawColumnCell(painter, rect, column);
    };
    gr->OnDblClick = [this](TkivDBGrid *) { grDblClick(); };
    layout->addWidget(gr);
    // Tab: New, Edit, then the list.
    setTabOrder(btnNew, btnEdit);
    setTabOrder(btnEdit, gr);

    OnCreate = [this](TkivFrame *) { kivFrameCreate(); };
    // The query is not open yet, so Edit starts disabled.
    ActionEditUpdate();
}

void TkivListFrame::kivFrameCreate()
{
    // Nothing is read here: the first Load opens the list.
    qr->setSql(m_listStatement);
}

void TkivListFrame::addActiveColumn()
{
    // Count before Add is the index the new column gets: the reason list's active, name and colour
    // columns are 0, 1 and 2.
    m_drawnColumns[gr->Columns().Count()] = Drawn::Active;
    gr->Columns().Add(QString(), 22);
}

void TkivListFrame::addFieldColumn(const QString &field, int width)
{
    gr->Columns().Add(field, width);
}

void TkivListFrame::addImageColumn()
{
    m_drawnColumns[gr->Columns().Count()] = Drawn::Image;
    gr->Columns().Add(QString(), 22);
}

void TkivListFrame::addColourColumn()
{
    m_drawnColumns[gr->Columns().Count()] = Drawn::Colour;
    gr->Columns().Add(QString(), 22);
}

void TkivListFrame::Load()
{
    // Started only when inactive; commitRetaining keeps it running after each post.
    if (!tr->isActive())
        tr->start();
    // The first Load opens the statement set in kivFrameCreate; later ones read it again.
    if (qr->isOpen())
        qr->refresh();
    else
        qr->open();
    ActionEditUpdate();
}

void TkivListFrame::ActionNewExecute()
{
    const bool confirmed = m_showDialog(*qr, dataset::State::Insert);
    // Always reloads even after a cancelled dialog, WhenConfirmed only when the dialog returns
    // true, Never not at all.
    if (m_reload == Reload::Always || (m_reload == Reload::WhenConfirmed && confirmed))
        Load();
}

void TkivListFrame::ActionEditExecute()
{
    const bool confirmed = m_showDialog(*qr, dataset::State::Edit);
    // Same rule as ActionNewExecute.
    if (m_reload == Reload::Always || (m_reload == Reload::WhenConfirmed && confirmed))
        Load();
}

void TkivListFrame::ActionEditUpdate()
{
    // Editing needs a row: an empty or unopened list disables Edit, and with it the button and the
    // double-click.
    ActionEdit->setEnabled(qr->hasCurrentRecord());
}

void TkivListFrame::grDblClick()
{
    ActionEdit->execute(); // does nothing while Edit is disabled
}

void TkivListFrame::qrAfterPost()
{
    // Each post is committed at once while the transaction and the open query stay alive for the
    // next Load.
    tr->commitRetaining();
}

void TkivListFrame::grDrawColumnCell(QPainter &painter, const QRect &rect, int column)
{
    // Without a current record there is no field value to draw from.
    if (!qr->hasCurrentRecord())
        return;
    const auto drawn = m_drawnColumns.find(column);
    if (drawn == m_drawnColumns.end())
        return;
    const ImageList &images = ImageList::shared();
    switch (drawn->second) {
    case Drawn::Active: {
        const QVariant active = gr->FieldValue(QStringLiteral("ACTIVE"));
        const QPoint at = centred(rect);
        // A null ACTIVE counts as inactive, as 0 does.
        images.draw(painter, at.x(), at.y(), !active.isNull() && active.toInt() != 0 ? ActiveIcon : InactiveIcon);
        break;
    }
    case Drawn::Image: {
        const QPoint at = centred(rect);
        images.draw(painter, at.x(), at.y(), gr->FieldValue(QStringLiteral("IMAGE")).toInt());
        break;
    }
    case Drawn::Colour: {
        const qint64 colour = gr->FieldValue(QStringLiteral("COLOR")).toLongLong();
        const QRect swatch = rect.adjusted(2, 2, -2, -2);
        // Saved and restored so the black pen and colour brush do not carry into the grid's other
        // drawing.
        painter.save();
        painter.setPen(QPen(Qt::black, 1));
        painter.setBrush(colorFromDatabase(colour));
        // A 1-pixel pen draws a rectangle one pixel wider and taller than its size, so shrinking
        // by one keeps the outline inside the swatch: a 22 × 22 cell gives an 18 × 18 outline.
        painter.drawRect(swatch.adjusted(0, 0, -1, -1));
        painter.restore();
        break;
    }
    }
}
