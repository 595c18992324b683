/*
 * Declares the appointment reason dialog and ShowAPP_RSNProperties, the function the reason list
 * is given for opening it on a row.
 */
#pragma once

#include "PropertiesDialog.h"

class QLabel;
class QSpinBox;
class TkivColorSelector;

// Adds and edits an appointment reason: name, colour, usual duration,
// urgency, active.
class TfrmAPP_RSNProperties : public TkivPropertiesDialog
{
    Q_OBJECT

public:
    TfrmAPP_RSNProperties();

    QLabel *laColor = nullptr;
    TkivColorSelector *dbColor = nullptr;
    QLabel *laDuration = nullptr;
    // Not data-aware: copyToControls and copyFromControls move its value by hand.
    QSpinBox *dbDuration = nullptr;
    TkivDBCheckBox *dbUrgent = nullptr;

protected:
    void setInsertDefaults(dataset::Query &dataSet) override;
    void copyToControls(dataset::Query &dataSet) override;
    void copyFromControls(dataset::Query &dataSet) override;
};

bool ShowAPP_RSNProperties(dataset::Query &dataSet, dataset::State mode);
