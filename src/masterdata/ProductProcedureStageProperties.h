#pragma once

#include "dataset/Query.h"

#include <QDialog>

#include <memory>

class QFrame;
class QPushButton;
class TkivDBGrid;

namespace dataset {
class DataSource;
}

namespace platform {
class Action;
class ActionList;
}

// The items of one stage of a procedure: products chosen with the product
// picker and NHS codes. Opened on the stage list query for a new stage or
// the current one; everything is written in that query's update transaction
// (the product's), so the product dialog's OK or Cancel keeps or undoes it.
class TfrmProductProcedureStageProperties : public QDialog
{
    Q_OBJECT

public:
    TfrmProductProcedureStageProperties();
    ~TfrmProductProcedureStageProperties() override;

    // Opens the dialog on a new stage appended to `dataSet` (insert) or on
    // its current stage (edit). When it closes, the stage is posted, or, a
    // new stage to which nothing was added, dropped. Always false.
    bool Execute(dataset::Query &dataSet, dataset::State mode);

    // Components, by their names.
    TkivDBGrid *grProcedure_Item = nullptr;
    QFrame *pnRight = nullptr;
    QPushButton *btnAdd = nullptr;
    QPushButton *btnDelete = nullptr;
    QPushButton *btnNHS = nullptr;
    QFrame *pnBottom = nullptr;
    QPushButton *btnClose = nullptr;
    platform::ActionList *ActionList = nullptr;
    platform::Action *ActionAdd = nullptr;
    platform::Action *ActionDelete = nullptr;
    platform::Action *ActionNHS = nullptr;
    platform::Action *ActionClose = nullptr;
    std::unique_ptr<dataset::Query> qrProcedure_Item;
    dataset::DataSource *ds = nullptr;                // the stage
    dataset::DataSource *dsProcedure_Item = nullptr; // its items

    void qrProcedure_ItemAfterOpen();
    void ActionAddExecute();
    void ActionNHSExecute();
    void ActionDeleteUpdate();
    void ActionDeleteExecute();
    void ActionCloseExecute();

protected:
    void reject() override; // Esc and the title bar's close act as Close

private:
    // Adds an item for `productId` (a product's ID or an NHS code).
    void addItem(int productId);

    dataset::Query *m_dataSet = nullptr;
    QVariant m_stageId;
    int m_productId = 0;
    // Something was added, or the stage existed: it is posted on closing.
    bool m_updated = false;
};

bool ShowProductProcedureStageProperties(dataset::Query &DataSet, dataset::State Mode);
