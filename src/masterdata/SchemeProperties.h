/*
 * Declares the scheme properties dialog with its image and colour controls, and
 * ShowSchemeProperties, which the Schemes list uses to add or edit a scheme.
 */
#pragma once

#include "PropertiesDialog.h"

class QLabel;
class TkivColorSelector;
class TkivDBComboBox;

// Adds and edits a scheme: name, picture, colour, active.
class TfrmSchemeProperties : public TkivPropertiesDialog
{
    Q_OBJECT

public:
    TfrmSchemeProperties();

    QLabel *laImage = nullptr;
    TkivDBComboBox *dbImage = nullptr;
    QLabel *laColor = nullptr;
    TkivColorSelector *dbColor = nullptr;

protected:
    void setInsertDefaults(dataset::Query &dataSet) override;
};

bool ShowSchemeProperties(dataset::Query &dataSet, dataset::State mode);
