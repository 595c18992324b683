/*
 * Builds the fee dialog on the shared properties dialog, with two date edits bound to the
 * DATESTART and DATEEND fields of the fee query. A new fee gets today as its start. The dates are
 * checked before a post, and a start day that the database refuses as a duplicate is reported with
 * that day.
 */
#include "ProductPriceProperties.h"

#include "components/dateedit/DateEdit.h"
#include "components/dateedit/DateRules.h"
#include "dataset/Field.h"

#include <QLabel>

namespace {
const QString DateStart = QStringLiteral("DATESTART");
const QString DateEnd = QStringLiteral("DATEEND");
} // namespace

TfrmProductPriceProperties::TfrmProductPriceProperties()
    : TkivPropertiesDialog(QStringLiteral("Product Price Properties"), "ProductPriceProperties",
                           QStringLiteral("PRODUCT_PRICE"), TkivNoNameControl{})
{
    setObjectName(QStringLiteral("frmProductPriceProperties"));

    // Each date edit is bound to the dialog's data source and placed in the same column, at the
    // given top, so the two edits line up under each other.
    const auto dateEdit = [this](const QString &name, const QString &field, int top) {
        auto *edit = new TDBDateEdit(this);
        edit->setObjectName(name);
        edit->setDataSource(ds);
        edit->setDataField(field);
        place(edit, 108, top, 89, 21);
        return edit;
    };
    laDateStart = addLabel(QStringLiteral("Start:"), 8);
    laDateStart->setObjectName(QStringLiteral("laDateStart"));
    dbDateStart = dateEdit(QStringLiteral("dbDateStart"), DateStart, 8);
    laDateStart->setBuddy(dbDateStart);
    laDateEnd = addLabel(QStringLiteral("End:"), 32);
    laDateEnd->setObjectName(QStringLiteral("laDateEnd"));
    dbDateEnd = dateEdit(QStringLiteral("dbDateEnd"), DateEnd, 32);
    laDateEnd->setBuddy(dbDateEnd);

    FormCreate(dbDateEnd, dbDateStart);
}

void TfrmProductPriceProperties::setInsertDefaults(dataset::Query &dataSet)
{
    // The frame's new-record handler has set the scheme and the product.
    dataSet.field(DateStart).setAsDate(QDate::currentDate());
}

QString TfrmProductPriceProperties::refusalBeforePost()
{
    const dataset::Field &start = dataSet()->field(DateStart);
    const dataset::Field &end = dataSet()->field(DateEnd);
    if (start.isNull())
        return QStringLiteral("Date start is required");
    // An empty end passes, and so does a start on the same day as the end; only a start later than
    // the end is refused, e.g. a start one day after the end.
    if (!end.isNull() && start.asDate() > end.asDate())
        return QStringLiteral("Date start can not be after date end");
    return QString();
}

QString TfrmProductPriceProperties::duplicateMessage()
{
    // The day shown is the start of the fee being posted, written as day, month and year.
    return QStringLiteral("You already have a fee starting on : ")
           + dateedit::DayMonthYear(dataSet()->field(DateStart).asDate());
}

bool ShowProductPriceProperties(dataset::Query &dataSet, dataset::State mode)
{
    return ShowPropertiesDialog<TfrmProductPriceProperties>(dataSet, mode);
}
