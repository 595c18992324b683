/*
 * Sets up the Schemes tab: a query of all schemes ordered by name, edited through
 * ShowSchemeProperties, showing active, name, image and colour columns.
 */
#include "Scheme.h"

#include "SchemeProperties.h"
#include "components/grid/DBGrid.h"

TfrmScheme::TfrmScheme(QWidget *owner, fb::Connection &connection)
    : TkivListFrame(owner, connection, QStringLiteral("SELECT * FROM SCHEME ORDER BY NAME"), ShowSchemeProperties, Reload::Always)
{
    setObjectName(QStringLiteral("frmScheme"));
    addActiveColumn();
    addFieldColumn(QStringLiteral("NAME"), 377);
    addImageColumn();
    addColourColumn();
    gr->setStretchColumn(1);
}
