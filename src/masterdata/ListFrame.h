#pragma once

#include "components/KivFrame.h"
#include "dataset/Query.h"
#include "fbclient/Transaction.h"

#include <functional>
#include <memory>
#include <set>

class QFrame;
class QPainter;
class QPushButton;
class TColumn;
class TkivDBGrid;

namespace dataset {
class DataSource;
}

namespace fb {
class Connection;
}

namespace platform {
class Action;
class ActionList;
}

// What a list asks of its grid: whole rows with the selection always shown,
// column and row lines, no titles, no indicator, nothing edited, resized or
// deleted in the cells.
void setListGridOptions(TkivDBGrid &grid);
// The look of the program's lists besides their options: a gradient, 22 px
// rows, and a vertical scroll bar only once there is a second row.
void setListGridLook(TkivDBGrid &grid);

// The list frame pattern: a grid over one table with New and Edit, the
// frame's own transaction and live query, and the property dialog that
// edits the current row in place.
// (No Q_OBJECT: the transaction keeps its name, tr.)
class TkivListFrame : public TkivFrame
{
public:
    // Makes the list current: starts the frame's transaction the first time,
    // opens the query or reads it again.
    void Load() override;

    // Components, by their names.
    QFrame *pnTop = nullptr;
    QPushButton *btnNew = nullptr;
    QPushButton *btnEdit = nullptr;
    TkivDBGrid *gr = nullptr;
    std::unique_ptr<fb::Transaction> tr;
    std::unique_ptr<dataset::Query> qr;
    dataset::DataSource *ds = nullptr;
    platform::ActionList *ActionList = nullptr;
    platform::Action *ActionNew = nullptr;
    platform::Action *ActionEdit = nullptr;

    void ActionNewExecute();
    void ActionEditExecute();
    void grDblClick();
    // Draws the columns without a field: the active icon, the picture, the
    // colour swatch of the record being drawn.
    void grDrawColumnCell(QPainter &painter, const QRect &rect, int column);

protected:
    // What the frame does with its list after a dialog.
    enum class Reload { Always, WhenConfirmed, Never };
    using ShowDialog = std::function<bool(dataset::Query &, dataset::State)>;

    TkivListFrame(QWidget *owner, fb::Connection &connection, const QString &listStatement, ShowDialog showDialog,
                  Reload reload);

    // Grid columns without a field that the frame draws itself.
    void addActiveColumn();
    void addFieldColumn(const QString &field, int width);
    void addImageColumn();
    void addColourColumn();

    void qrAfterPost();
    virtual void ActionEditUpdate();
    void kivFrameCreate();

private:
    enum class Drawn { Active, Image, Colour };
    std::map<int, Drawn> m_drawnColumns;
    QString m_listStatement;
    ShowDialog m_showDialog;
    Reload m_reload;
};
