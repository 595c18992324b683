#pragma once

#include "PropertiesDialog.h"

#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class TkivDBComboBox;
class TkivDBMemo;

namespace fb {
class Transaction;
}

namespace productitem {
struct Entry;
}

// Adds and edits a product item: its name and description, its type, how it
// is charted and priced, the screen and date it updates, the jaw and teeth
// it may be used on, and its NHS clinical dataset code and charge band.
//
// The product and whatever the procedure dialog writes while it is open are
// one unit of work: Cancel undoes both, OK leaves both to the caller's
// commit.
class TfrmProductItemProperties : public TkivPropertiesDialog
{
    Q_OBJECT

public:
    TfrmProductItemProperties();
    ~TfrmProductItemProperties() override;

    // Components, by their names (laItem and dbItem are the base's laName
    // and dbName).
    QLabel *laItem = nullptr;
    TkivDBEdit *dbItem = nullptr;
    QLabel *laDescription = nullptr;
    TkivDBEdit *dbDescription = nullptr;
    QLabel *laDetail = nullptr;
    TkivDBMemo *dbDetail = nullptr;
    QLabel *lCategory = nullptr;
    TkivDBComboBox *dbCategory = nullptr;
    QLabel *lType = nullptr;
    TkivDBComboBox *dbType = nullptr;
    QLabel *lChart = nullptr;
    TkivDBComboBox *dbChart = nullptr;
    QLabel *lMaterial = nullptr;
    TkivDBComboBox *dbMaterial = nullptr;
    QLabel *lFormat = nullptr;
    TkivDBComboBox *dbFormat = nullptr;
    QLabel *laTCS = nullptr;
    TkivDBComboBox *dbTCS = nullptr;
    QLabel *laUpdate_Date = nullptr;
    TkivDBComboBox *dbUpdate_Date = nullptr;
    QLabel *laAllow_Jaw = nullptr;
    TkivDBComboBox *dbAllow_Jaw = nullptr;
    QLabel *laAllow_Teeth = nullptr;
    // dbAllow_1 .. dbAllow_8, dbAllow_A .. dbAllow_E.
    std::array<QCheckBox *, 13> dbAllow{};
    QLabel *laCDS = nullptr;
    TkivDBComboBox *dbCDS = nullptr;
    QLabel *laBand = nullptr;
    TkivDBComboBox *dbBand = nullptr;
    TkivDBCheckBox *dbGuaranteed = nullptr;
    platform::Action *ActionProcedure = nullptr;
    QPushButton *btnProcedure = nullptr;

    void dbTypeChange();
    void dbChartChange();
    void dbMaterialChange();
    void ActionProcedureExecute();

protected:
    void setInsertDefaults(dataset::Query &dataSet) override;
    void recordOpened(dataset::Query &dataSet) override;
    void copyFromControls(dataset::Query &dataSet) override;
    QString refusalBeforePost() override;
    void UpdateControls() override;
    void dsDataChange(dataset::Field *field) override;

private:
    TkivDBComboBox *addList(const QString &name, const QString &field, int top, int dropDownCount = 8);
    QLabel *addNamedLabel(const QString &name, const QString &caption, int top);
    std::optional<int> fieldValue(const QString &name) const;
    void setFieldValue(const QString &name, int value);
    // Reads a lookup list (ID, NAME) in a transaction of its own.
    std::vector<productitem::Entry> readLookup(const QStringList &sql);
    void clinicalDatasetRule();

    // The lookups' own transaction ("tr" is Qt's translation function).
    std::unique_ptr<fb::Transaction> trLookup;
};

bool ShowProductItemProperties(dataset::Query &DataSet, dataset::State Mode);

// The procedure stages dialog that the Procedure button opens, on the
// product query's current record. It writes in that query's update
// transaction and commits nothing: the product dialog's OK or Cancel keeps
// or undoes it together with the product. Installed by the procedure unit;
// without it the button does nothing.
using ProductProcedureDialog = std::function<bool(dataset::Query &DataSet)>;
void SetProductProcedureDialog(ProductProcedureDialog dialog);
