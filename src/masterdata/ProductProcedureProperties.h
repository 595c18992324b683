#pragma once

#include <QDialog>

#include <memory>

class QFrame;
class QPushButton;
class TkivDBGrid;

namespace dataset {
class DataSource;
class Query;
}

namespace fb {
class Statement;
}

namespace platform {
class Action;
class ActionList;
}

// The stages of one procedure product (Stage 1, Stage 2, …): new, edit and
// delete stages, and move them up and down. Everything is written in the
// product query's update transaction and nothing is committed here: the
// product dialog's OK or Cancel keeps or undoes the stages and their items
// together with the product.
class TfrmProductProcedureProperties : public QDialog
{
    Q_OBJECT

public:
    TfrmProductProcedureProperties();
    ~TfrmProductProcedureProperties() override;

    // Shows the stages of the product that `dataSet` is on. Always false:
    // the dialog only closes.
    bool Execute(dataset::Query &dataSet);

    // Components, by their names.
    TkivDBGrid *grProcedure = nullptr;
    QFrame *pnRight = nullptr;
    QPushButton *btnNew = nullptr;
    QPushButton *btnEdit = nullptr;
    QPushButton *btnDelete = nullptr;
    QPushButton *btnMoveUp = nullptr;
    QPushButton *btnMoveDown = nullptr;
    QFrame *pnBottom = nullptr;
    QPushButton *btnClose = nullptr;
    platform::ActionList *ActionList = nullptr;
    platform::Action *ActionNew = nullptr;
    platform::Action *ActionEdit = nullptr;
    platform::Action *ActionDelete = nullptr;
    platform::Action *ActionMoveUp = nullptr;
    platform::Action *ActionMoveDown = nullptr;
    platform::Action *ActionClose = nullptr;
    std::unique_ptr<dataset::Query> qrProcedure;
    std::unique_ptr<fb::Statement> qr; // deletes a stage's items
    dataset::DataSource *ds = nullptr;          // the product
    dataset::DataSource *dsProcedure = nullptr; // its stages

    void qrProcedureNewRecord(dataset::Query &dataSet);
    void grProcedureDblClick();
    void ActionNewExecute();
    void ActionEditExecute();
    void ActionEditUpdate();
    void ActionDeleteExecute();
    void ActionMoveUpExecute();
    void ActionMoveDownExecute();
    void ActionMoveUpdate(platform::Action &action, int step);
    void ActionCloseExecute();

protected:
    void reject() override; // Esc and the title bar's close act as Close
};

// The dialog for the product that `DataSet` is on; installed as the product
// item dialog's Procedure button. Always false.
bool ShowProductProcedureProperties(dataset::Query &DataSet);
