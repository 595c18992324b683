/*
 * Lists every PRODUCT_MATERIAL row by NAME, with active, name and colour columns, and opens
 * ShowProductMaterialProperties to add or edit one.
 */
#include "ProductMaterial.h"

#include "ProductMaterialProperties.h"
#include "components/grid/DBGrid.h"

TfrmProductMaterial::TfrmProductMaterial(QWidget *owner, fb::Connection &connection)
    : TkivListFrame(owner, connection, QStringLiteral("SELECT * FROM PRODUCT_MATERIAL ORDER BY NAME"), ShowProductMaterialProperties, Reload::Always)
{
    setObjectName(QStringLiteral("frmProductMaterial"));
    addActiveColumn();
    addFieldColumn(QStringLiteral("NAME"), 400);
    addColourColumn();
    // Column 1 is NAME, because the active column was added first.
    gr->setStretchColumn(1);
}
