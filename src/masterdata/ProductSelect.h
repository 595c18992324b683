#pragma once

#include "ProductSearch.h"

#include <QDialog>
#include <QStringList>

#include <memory>

class QFrame;
class QLineEdit;
class QPushButton;
class TkivDBGrid;

namespace dataset {
class DataSource;
class Query;
}

namespace fb {
class Connection;
}

namespace platform {
class Action;
class ActionList;
}

// Which products the picker offers: a search condition over PRODUCT made
// only of fixed column tests and whole numbers, so that nothing a user
// typed can reach the statement. The parts are joined by AND in the order
// they were added; no part lists every product.
//
//   ProductCondition().typeBelow(10).active().idNot(id).typeNot(4).text()
//     == ("TYPE" < 10) AND ("ACTIVE" = 1) AND ("ID" <> id) AND ("TYPE" <> 4)
class ProductCondition
{
public:
    ProductCondition &typeBelow(int type);
    ProductCondition &active();
    ProductCondition &idNot(int id);
    ProductCondition &typeNot(int type);

    // The condition without the word WHERE; empty when it has no part.
    QString text() const;

private:
    QStringList m_parts;
};

// The product picker: the products a caller allows, with the same live
// search as the product list; OK takes the current one.
class TfrmProductSelect : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmProductSelect(fb::Connection &connection);
    ~TfrmProductSelect() override;

    // Components, by their names.
    QLineEdit *dbSearch = nullptr;
    TkivDBGrid *grProcedure_Item = nullptr;
    QFrame *pnBottom = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;
    platform::ActionList *ActionList = nullptr;
    platform::Action *ActionOK = nullptr;
    platform::Action *ActionCancel = nullptr;
    std::unique_ptr<dataset::Query> qr;
    dataset::DataSource *ds = nullptr;

    void dbSearchChange();
    bool qrFilterRecord(const dataset::Query &query);
    void grProcedure_ItemDblClick();
    void ActionOKUpdate();
    void ActionOKExecute();
    void ActionCancelExecute();

private:
    std::unique_ptr<ProductSearch> m_search;
};

// Lets the user choose one of the products that `Where` allows (every
// product when it has no part), on the shared connection `connection` in
// its own default transaction. Returns the chosen product's ID, or -1 when
// the user cancelled.
int SelectProduct(fb::Connection &connection, const ProductCondition &Where = ProductCondition());
