/*
 * Builds the category dialog on the shared properties dialog over the PRODUCT_CATEGORY table, and
 * opens it on a query's current row in the mode the caller asks for.
 */
#include "ProductCategoryProperties.h"

#include "components/dbcontrols/DBControls.h"

TfrmProductCategoryProperties::TfrmProductCategoryProperties()
    : TkivPropertiesDialog(QStringLiteral("Product Category Properties"), "ProductCategoryProperties",
                           QStringLiteral("PRODUCT_CATEGORY"), 64)
{
    setObjectName(QStringLiteral("frmProductCategoryProperties"));
    FormCreate(dbName);
}

bool ShowProductCategoryProperties(dataset::Query &dataSet, dataset::State mode)
{
    return ShowPropertiesDialog<TfrmProductCategoryProperties>(dataSet, mode);
}
