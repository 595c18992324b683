#pragma once

#include "PropertiesDialog.h"

#include <vector>

class QLabel;
class TkivColorSelector;

// Adds and edits a material: name, colour, active, and the kinds of
// charted tooth work it may be chosen for.
class TfrmProductMaterialProperties : public TkivPropertiesDialog
{
    Q_OBJECT

public:
    TfrmProductMaterialProperties();

    QLabel *laColor = nullptr;
    TkivColorSelector *dbColor = nullptr;
    QLabel *laType = nullptr;
    // dbTYPE1001 ... dbTYPE1014, in their on-screen order.
    std::vector<TkivDBCheckBox *> typeBoxes;

protected:
    void setInsertDefaults(dataset::Query &dataSet) override;
    void editStarted(dataset::Query &dataSet) override;
};

bool ShowProductMaterialProperties(dataset::Query &dataSet, dataset::State mode);
