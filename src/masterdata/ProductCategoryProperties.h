#pragma once

#include "PropertiesDialog.h"

// Adds and edits a product category: its name and whether it is active.
class TfrmProductCategoryProperties : public TkivPropertiesDialog
{
    Q_OBJECT

public:
    TfrmProductCategoryProperties();
};

bool ShowProductCategoryProperties(dataset::Query &dataSet, dataset::State mode);
