/*
 * Builds the scheme dialog on the shared properties-dialog base, with a 64-character name, an
 * image combo box bound to IMAGE and the colour selector, and new IDs from the SCHEME generator.
 * New schemes start with image 0 and colour 255.
 */
#include "SchemeProperties.h"

#include "components/ImageList.h"
#include "components/combobox/ColorSelector.h"
#include "components/combobox/DBComboBox.h"
#include "components/dbcontrols/DBControls.h"

#include <QLabel>

TfrmSchemeProperties::TfrmSchemeProperties()
    : TkivPropertiesDialog(QStringLiteral("Scheme Properties"), "SchemeProperties", QStringLiteral("SCHEME"), 64)
{
    setObjectName(QStringLiteral("frmSchemeProperties"));

    laImage = addLabel(QStringLiteral("Image:"), 56);
    dbImage = new TkivDBComboBox(this);
    dbImage->setObjectName(QStringLiteral("dbImage"));
    dbImage->setDataSource(ds);
    dbImage->setDataField(QStringLiteral("IMAGE"));
    place(dbImage, 108, 56, 60, 22);
    // Registered so it is enabled and disabled with Active, like the name.
    addFieldControl(dbImage);

    laColor = addLabel(QStringLiteral("Color:"), 80);
    // addColorSelector already makes it follow Active and copies COLOR in and out, so no data
    // field is set here.
    dbColor = addColorSelector(80);

    // FormCreate: size, then one picture entry per image of the shared list
    // (pictures only, 20 shown at a time).
    FormCreate(dbColor);
    FillImageChooser(*dbImage, ImageList::shared());
}

void TfrmSchemeProperties::setInsertDefaults(dataset::Query &dataSet)
{
    dataSet.field(QStringLiteral("IMAGE")).setValue(0);
    dataSet.field(QStringLiteral("COLOR")).setValue(255);
}

bool ShowSchemeProperties(dataset::Query &dataSet, dataset::State mode)
{
    // The dialog has no owner and is freed when Execute returns or raises.
    return ShowPropertiesDialog<TfrmSchemeProperties>(dataSet, mode);
}
