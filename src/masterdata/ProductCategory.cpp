#include "ProductCategory.h"

#include "ProductCategoryProperties.h"
#include "components/grid/DBGrid.h"

TfrmProductCategory::TfrmProductCategory(QWidget *owner, fb::Connection &connection)
    : TkivListFrame(owner, connection, QStringLiteral("SELECT * FROM PRODUCT_CATEGORY ORDER BY NAME"), ShowProductCategoryProperties, Reload::Never)
{
    setObjectName(QStringLiteral("frmProductCategory"));
    addActiveColumn();
    addFieldColumn(QStringLiteral("NAME"), 423);
    // A new or renamed category stays where it is in the list until the
    // next Load.
    setListGridLook(*gr);
    gr->setStretchColumn(1);
}
