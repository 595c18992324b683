/*
 * Builds the appointment reason list: active icon, name and colour swatch, reloaded after every
 * dialog.
 */
#include "APP_RSN.h"

#include "APP_RSNProperties.h"
#include "components/grid/DBGrid.h"

TfrmAPP_RSN::TfrmAPP_RSN(QWidget *owner, fb::Connection &connection)
    : TkivListFrame(owner, connection, QStringLiteral("SELECT * FROM APP_RSN ORDER BY NAME"), ShowAPP_RSNProperties, Reload::Always)
{
    setObjectName(QStringLiteral("frmAPP_RSN"));
    addActiveColumn();
    addFieldColumn(QStringLiteral("NAME"), 400);
    addColourColumn();
    // Column 1 is NAME, after the active icon.
    gr->setStretchColumn(1);
}
