/*
 * Builds the appointment reason dialog on top of the shared properties dialog by adding a colour
 * selector, a duration spin box and an urgent check box. Urgent is a data-aware box bound to
 * URGENT through ds. The duration spin box is not bound, so copyToControls reads DURATION into it
 * and copyFromControls writes it back.
 */
#include "APP_RSNProperties.h"

#include "components/dbcontrols/DBControls.h"

#include <QLabel>
#include <QSpinBox>

#include <limits>

TfrmAPP_RSNProperties::TfrmAPP_RSNProperties()
    : TkivPropertiesDialog(QStringLiteral("Appointment Reason Properties"), "APP_RSNProperties",
                           QStringLiteral("APP_RSN"), 256)
{
    setObjectName(QStringLiteral("frmAPP_RSNProperties"));

    laColor = addLabel(QStringLiteral("Color:"), 56);
    dbColor = addColorSelector(56);

    laDuration = addLabel(QStringLiteral("Duration:"), 80);
    dbDuration = new QSpinBox(this);
    dbDuration->setObjectName(QStringLiteral("dbDuration"));
    // DURATION is a SMALLINT: a larger number would be refused by the
    // server on OK, and an appointment cannot last a negative time.
    dbDuration->setRange(0, std::numeric_limits<qint16>::max());
    place(dbDuration, 108, 80, 60, 22);
    laDuration->setBuddy(dbDuration);
    addFieldControl(dbDuration);

    dbUrgent = new TkivDBCheckBox(QStringLiteral("Urgent"), this);
    dbUrgent->setObjectName(QStringLiteral("dbUrgent"));
    dbUrgent->setTextLeft(true);
    dbUrgent->setDataSource(ds);
    dbUrgent->setDataField(QStringLiteral("URGENT"));
    place(dbUrgent, 8, 104, 113, 21);
    addFieldControl(dbUrgent);

    FormCreate(dbUrgent);
}

// A new reason starts with IMAGE 0, COLOR 255 and URGENT 0; DURATION is left unset, which the spin
// box shows as 0.
void TfrmAPP_RSNProperties::setInsertDefaults(dataset::Query &dataSet)
{
    dataSet.field(QStringLiteral("IMAGE")).setValue(0);
    dataSet.field(QStringLiteral("COLOR")).setValue(255);
    dataSet.field(QStringLiteral("URGENT")).setValue(0);
}

void TfrmAPP_RSNProperties::copyToControls(dataset::Query &dataSet)
{
    dbDuration->setValue(dataSet.field(QStringLiteral("DURATION")).asInteger()); // null shows as 0
}

void TfrmAPP_RSNProperties::copyFromControls(dataset::Query &dataSet)
{
    // The spin box's range keeps this value within SMALLINT, so it always fits the column.
    dataSet.field(QStringLiteral("DURATION")).setValue(dbDuration->value());
}

bool ShowAPP_RSNProperties(dataset::Query &dataSet, dataset::State mode)
{
    return ShowPropertiesDialog<TfrmAPP_RSNProperties>(dataSet, mode);
}
