/*
 * Dialog for one material row that adds a colour selector and a column of data-bound check boxes,
 * one per usage flag, to the shared properties dialog. The UsageFlags table decides each box's
 * field, caption and on-screen order. A new row starts with COLOR 255 and every TYPE column at 0.
 * On edit, only the TYPE columns that are null become 0, so saved flags keep their values.
 */
#include "ProductMaterialProperties.h"

#include "components/dbcontrols/DBControls.h"

#include <QLabel>

namespace {

// The usage flags with a check box, top to bottom, captioned with the
// chart code each stands for.
const std::pair<const char *, const char *> UsageFlags[] = {
    {"TYPE1001", "Filling"},        {"TYPE1002", "Fissure Sealant"}, {"TYPE1003", "Inlay"},
    {"TYPE1004", "Onlay"},          {"TYPE1005", "Crown"},           {"TYPE1006", "3/4 Crown"},
    {"TYPE1007", "Bridge Retainer"}, {"TYPE1008", "Bridge Pontic"},  {"TYPE1009", "Maryland"},
    {"TYPE1010", "Implant"},        {"TYPE1011", "Pin"},             {"TYPE1012", "Post"},
    {"TYPE1015", "Core & Post"},    {"TYPE1013", "Veneer"},          {"TYPE1014", "Denture"},
};

// Every usage flag column, with or without a check box.
void zeroTypeFields(dataset::Query &dataSet, bool onlyNulls)
{
    // Goes over every field of the query, not just the fields shown as boxes, and matches any name
    // containing "TYPE" in any case.
    for (const auto &field : dataSet.fields()) {
        if (field->name().contains(QStringLiteral("TYPE"), Qt::CaseInsensitive) && (!onlyNulls || field->isNull()))
            field->setValue(0);
    }
}

} // namespace

TfrmProductMaterialProperties::TfrmProductMaterialProperties()
    : TkivPropertiesDialog(QStringLiteral("Product Material Properties"), "ProductMaterialProperties",
                           QStringLiteral("PRODUCT_MATERIAL"), 32)
{
    setObjectName(QStringLiteral("frmProductMaterialProperties"));

    laColor = addLabel(QStringLiteral("Color:"), 56);
    dbColor = addColorSelector(56);

    laType = addLabel(QStringLiteral("Type:"), 80);
    // Boxes are 20 pixels apart from y 80, so the fifteenth box sits at 80 + 14 × 20 = 360.
    int top = 80;
    for (const auto &[field, caption] : UsageFlags) {
        // "&" would mark a shortcut letter: "Core & Post" keeps its ampersand.
        auto *box = new TkivDBCheckBox(QString::fromUtf8(caption).replace(QLatin1Char('&'), QStringLiteral("&&")), this);
        box->setObjectName(QStringLiteral("db") + QLatin1String(field));
        box->setTextLeft(true);
        // Each box is bound to the dialog's data source, so ticking it writes straight into its
        // TYPE column of the current row.
        box->setDataSource(ds);
        box->setDataField(QLatin1String(field));
        place(box, 108, top, 120, 21);
        typeBoxes.push_back(box);
        top += 20;
    }
    FormCreate(typeBoxes.back());
}

void TfrmProductMaterialProperties::setInsertDefaults(dataset::Query &dataSet)
{
    dataSet.field(QStringLiteral("COLOR")).setValue(255);
    // onlyNulls false: every TYPE column is set to 0, whatever value it already had.
    zeroTypeFields(dataSet, false);
}

void TfrmProductMaterialProperties::editStarted(dataset::Query &dataSet)
{
    // onlyNulls true: flags that were saved keep their values, and only nulls become 0.
    zeroTypeFields(dataSet, true);
}

bool ShowProductMaterialProperties(dataset::Query &dataSet, dataset::State mode)
{
    return ShowPropertiesDialog<TfrmProductMaterialProperties>(dataSet, mode);
}
