#include "ProductItemProperties.h"

#include "components/dbcontrols/DBControls.h"

TfrmProductItemProperties::TfrmProductItemProperties()
    : TkivPropertiesDialog(QStringLiteral("Product Item Properties"), "ProductItemProperties", QStringLiteral("PRODUCT"),
                           32)
{
    setObjectName(QStringLiteral("frmProductItemProperties"));
    FormCreate(dbName);
}

bool ShowProductItemProperties(dataset::Query &DataSet, dataset::State Mode)
{
    return ShowPropertiesDialog<TfrmProductItemProperties>(DataSet, Mode);
}
