#pragma once

#include "PropertiesDialog.h"

// Adds and edits a product item: its name and description, its type, how it
// is charted and priced, the screen and date it updates, the jaw and teeth
// it may be used on, and its NHS clinical dataset code and charge band.
class TfrmProductItemProperties : public TkivPropertiesDialog
{
    Q_OBJECT

public:
    TfrmProductItemProperties();
};

bool ShowProductItemProperties(dataset::Query &DataSet, dataset::State Mode);
