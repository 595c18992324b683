#pragma once

#include "dataset/Query.h"
#include "masterdata/PropertiesDialog.h"

class QLabel;
class TDBDateEdit;

// Adds a fee, or changes the days on which a fee starts and ends; its
// amounts are typed in the Prices tab itself. A new fee starts today with
// no end. OK wants a start that is not after the end (a fee may start and
// end on the same day); a second fee of the product and scheme starting
// on the same day is refused by the database and reported with that day.
class TfrmProductPriceProperties : public TkivPropertiesDialog
{
    Q_OBJECT

public:
    TfrmProductPriceProperties();

    QLabel *laDateStart = nullptr;
    QLabel *laDateEnd = nullptr;
    TDBDateEdit *dbDateStart = nullptr;
    TDBDateEdit *dbDateEnd = nullptr;

protected:
    void setInsertDefaults(dataset::Query &dataSet) override;
    QString refusalBeforePost() override;
    QString duplicateMessage() override;
};

// Opens the fee dialog on the Prices tab's fee query: a new fee (insert) or
// the dates of the current one (edit). True when the user confirmed with OK.
bool ShowProductPriceProperties(dataset::Query &dataSet, dataset::State mode);
