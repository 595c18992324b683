/*
 * Builds and runs the product item dialog over a PRODUCT row: a column of data-bound lists and
 * edits, thirteen unbound tooth check boxes and a hidden Procedure button. recordOpened fills the
 * lists from productitem's constant lists and two lookups read by readLookup, then runs
 * dbTypeChange, which cascades into dbChartChange and dbMaterialChange so that chart, material and
 * pricing follow the stored type and chart. The same cascade starts from each list's OnChange.
 * dsDataChange reacts to field edits: TYPE reruns UpdateControls, CDS reruns the clinical dataset
 * rule that sets BAND. Before posting, refusalBeforePost passes the controls' state to
 * productitem::OkRefusal, and copyFromControls writes the tooth boxes to ALLOW_TEETH.
 */
#include "ProductItemProperties.h"

#include "ProductItemRules.h"

#include "components/ImageList.h"
#include "components/combobox/DBComboBox.h"
#include "components/dbcontrols/DBControls.h"
#include "dataset/Field.h"
#include "dataset/Query.h"
#include "fbclient/Connection.h"
#include "fbclient/Statement.h"
#include "fbclient/Transaction.h"
#include "platform/Action.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

using productitem::Entry;

namespace {

constexpr int FieldLeft = 108;
constexpr int FieldWidth = 221;
constexpr int RowHeight = 21;

// A function-local static, so the process has one installed procedure dialog; it stays empty until
// SetProductProcedureDialog is called.
ProductProcedureDialog &procedureDialog()
{
    static ProductProcedureDialog dialog;
    return dialog;
}

// The base dialog's name control, bound here to ITEM with up to 32 characters, at the shared field
// width and with its own Active caption.
TkivNameControl itemControl()
{
    TkivNameControl item;
    item.field = QStringLiteral("ITEM");
    item.caption = QStringLiteral("Item:");
    item.objectName = QStringLiteral("Item");
    item.maxLength = 32;
    item.width = FieldWidth;
    item.activeCaption = QStringLiteral("Active:");
    return item;
}

// Replaces the entries of `combo`, then shows the field's value among them.
void fill(TkivDBComboBox &combo, const std::vector<Entry> &entries, const std::vector<Entry> &leading = {})
{
    // Leading entries go in first, so an entry such as "(none)" always takes index 0.
    TComboItems &items = combo.ItemsEx();
    items.BeginUpdate();
    items.Clear();
    for (const Entry &e : leading)
        items.AddItem(e.caption, e.value);
    for (const Entry &e : entries)
        items.AddItem(e.caption, e.value);
    items.EndUpdate();
    // Reset makes the list show the bound field's value among the new entries. A value that no
    // entry has leaves the index negative, and callers test ItemIndex() < 0 afterwards to find
    // that case.
    combo.Reset();
}

// A list the type has switched off shows "(none)", as does a stored value
// that no entry has; the stored value is left alone.
void showStoredOrNone(TkivDBComboBox &combo, bool enabled)
{
    // Reset comes first so a stored value with an entry is shown. Index 0 is forced only when the
    // list is disabled or unmatched; it is the "(none)" entry of both lists this is used on
    // (update date and screen).
    combo.setEnabled(enabled);
    combo.Reset();
    if (!enabled || combo.ItemIndex() < 0)
        combo.setItemIndex(0);
}

// Tooth boxes from the left, on two rows: permanent teeth, then deciduous.
constexpr int ToothLeft[] = {108, 136, 164, 192, 220, 247, 276, 303, 108, 136, 164, 192, 220};

} // namespace

void SetProductProcedureDialog(ProductProcedureDialog dialog)
{
    // Replaces any dialog installed before. It is read at each press of the button, so a change
    // takes effect on the next press.
    procedureDialog() = std::move(dialog);
}

TfrmProductItemProperties::TfrmProductItemProperties()
    : TkivPropertiesDialog(QStringLiteral("Product Item Properties"), "ProductItemProperties", QStringLiteral("PRODUCT"),
                           itemControl())
{
    setObjectName(QStringLiteral("frmProductItemProperties"));
    setUnitOfWork(true);
    laItem = laName;
    dbItem = dbName;

    // Rows sit at fixed tops, mostly 24 px apart. The Detail memo spans 80 .. 149 and the tooth
    // boxes take two rows (344 and 364), so Category starts at 152 and Clinical Dataset at 392.
    laDescription = addNamedLabel(QStringLiteral("laDescription"), QStringLiteral("Description:"), 56);
    dbDescription = new TkivDBEdit(this);
    dbDescription->setObjectName(QStringLiteral("dbDescription"));
    dbDescription->setMaxLength(256);
    dbDescription->setDataSource(ds);
    dbDescription->setDataField(QStringLiteral("DESCRIPTION"));
    place(dbDescription, FieldLeft, 56, FieldWidth, RowHeight);

    laDetail = addNamedLabel(QStringLiteral("laDetail"), QStringLiteral("Detail:"), 80);
    laDetail->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    dbDetail = new TkivDBMemo(this);
    dbDetail->setObjectName(QStringLiteral("dbDetail"));
    dbDetail->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    dbDetail->setTabChangesFocus(true); // Tab moves on, as everywhere else in the dialog
    dbDetail->setDataSource(ds);
    dbDetail->setDataField(QStringLiteral("DETAIL"));
    place(dbDetail, FieldLeft, 80, FieldWidth, 69);

    lCategory = addNamedLabel(QStringLiteral("lCategory"), QStringLiteral("Category:"), 152);
    // Each list is a data-bound combo box at FieldLeft. Its entries are filled only when a record
    // opens, in recordOpened, or by the type, chart and material cascade.
    dbCategory = addList(QStringLiteral("dbCategory"), QStringLiteral("CATEGORY_ID"), 152);
    lType = addNamedLabel(QStringLiteral("lType"), QStringLiteral("Type:"), 176);
    dbType = addList(QStringLiteral("dbType"), QStringLiteral("TYPE"), 176);
    lChart = addNamedLabel(QStringLiteral("lChart"), QStringLiteral("Chart:"), 200);
    // The last argument overrides addList's default drop-down count of 8; CDS and BAND below do
    // the same.
    dbChart = addList(QStringLiteral("dbChart"), QStringLiteral("CHART"), 200, 16);
    lMaterial = addNamedLabel(QStringLiteral("lMaterial"), QStringLiteral("Material:"), 224);
    dbMaterial = addList(QStringLiteral("dbMaterial"), QStringLiteral("MATERIAL"), 224);
    lFormat = addNamedLabel(QStringLiteral("lFormat"), QStringLiteral("Pricing:"), 248);
    dbFormat = addList(QStringLiteral("dbFormat"), QStringLiteral("FORMAT"), 248);
    laTCS = addNamedLabel(QStringLiteral("laTCS"), QStringLiteral("Custom Screen:"), 272);
    dbTCS = addList(QStringLiteral("dbTCS"), QStringLiteral("TCS_ID"), 272);
    laUpdate_Date = addNamedLabel(QStringLiteral("laUpdate_Date"), QStringLiteral("Update date:"), 296);
    dbUpdate_Date = addList(QStringLiteral("dbUpdate_Date"), QStringLiteral("UPDATE_DATE"), 296);
    laAllow_Jaw = addNamedLabel(QStringLiteral("laAllow_Jaw"), QStringLiteral("Jaw:"), 320);
    dbAllow_Jaw = addList(QStringLiteral("dbAllow_Jaw"), QStringLiteral("ALLOW_JAW"), 320);

    laAllow_Teeth = addNamedLabel(QStringLiteral("laAllow_Teeth"), QStringLiteral("Teeth:"), 344);
    // Positions 0 .. 7 go on the first row at top 344, and 8 .. 12 on the second at 364, where
    // ToothLeft starts again at 108. For example, i = 8 is 'A', named dbAllow_A.
    for (int i = 0; i < productitem::ToothCount; ++i) {
        const QChar tooth = productitem::ToothCharacter(i);
        auto *box = new QCheckBox(QString(tooth), this);
        box->setObjectName(QStringLiteral("dbAllow_") + tooth);
        box->setProperty("compact", true); // 26 px: the box and its letter only
        place(box, ToothLeft[i], i < 8 ? 344 : 364, 26, RowHeight);
        // The boxes have no data binding: recordOpened sets them from ALLOW_TEETH and
        // copyFromControls writes them back.
        dbAllow[static_cast<size_t>(i)] = box;
    }

    laCDS = addNamedLabel(QStringLiteral("laCDS"), QStringLiteral("Clinical Dataset:"), 392);
    dbCDS = addList(QStringLiteral("dbCDS"), QStringLiteral("CDS"), 392, 25);
    laBand = addNamedLabel(QStringLiteral("laBand"), QStringLiteral("Charge Band:"), 416);
    dbBand = addList(QStringLiteral("dbBand"), QStringLiteral("BAND"), 416, 12);
    // Starts disabled; UpdateControls and the clinical dataset rule both set its enabled state
    // later, and whichever runs last decides.
    dbBand->setEnabled(false);

    dbGuaranteed = new TkivDBCheckBox(QStringLiteral("Guaranteed:"), this);
    dbGuaranteed->setObjectName(QStringLiteral("dbGuaranteed"));
    dbGuaranteed->setTextLeft(true);
    dbGuaranteed->setDataSource(ds);
    dbGuaranteed->setDataField(QStringLiteral("GUARANTEED"));
    place(dbGuaranteed, 8, 440, 113, RowHeight);

    ActionProcedure = ActionList->add(QStringLiteral("Procedure"), ImageList::shared().icon(61),
                                      [this] { ActionProcedureExecute(); });
    // The action and its button both start hidden; UpdateControls shows them only for a Procedure
    // product.
    ActionProcedure->setVisible(false);
    btnProcedure = addLeftButton(ActionProcedure, QStringLiteral("btnProcedure"));
    btnProcedure->setVisible(false);

    // Each handler runs the next step of the cascade: type, then chart, then material, each
    // refilling the lists after it.
    dbType->OnChange = [this](TkivCustomComboBox *) { dbTypeChange(); };
    dbChart->OnChange = [this](TkivCustomComboBox *) { dbChartChange(); };
    dbMaterial->OnChange = [this](TkivCustomComboBox *) { dbMaterialChange(); };

    FormCreate(dbGuaranteed);
}

TfrmProductItemProperties::~TfrmProductItemProperties() = default;

QLabel *TfrmProductItemProperties::addNamedLabel(const QString &name, const QString &caption, int top)
{
    QLabel *label = addLabel(caption, top);
    label->setObjectName(name);
    return label;
}

TkivDBComboBox *TfrmProductItemProperties::addList(const QString &name, const QString &field, int top,
                                                    int dropDownCount)
{
    auto *list = new TkivDBComboBox(this);
    list->setObjectName(name);
    list->setDropDownCount(dropDownCount);
    list->setDataSource(ds);
    list->setDataField(field);
    place(list, FieldLeft, top, FieldWidth, RowHeight);
    return list;
}

std::optional<int> TfrmProductItemProperties::fieldValue(const QString &name) const
{
    // Reads the data set's field, not a list, so a stored value that no entry shows still counts.
    // A null field gives an empty optional.
    const dataset::Field &f = dataSet()->field(name);
    if (f.isNull())
        return std::nullopt;
    return f.asInteger();
}

void TfrmProductItemProperties::setFieldValue(const QString &name, int value)
{
    // Writes through the data set, which reaches dsDataChange; writing CDS this way therefore runs
    // the clinical dataset rule.
    dataSet()->field(name).setValue(value);
}

std::vector<Entry> TfrmProductItemProperties::readLookup(const QStringList &sql)
{
    fb::Connection &connection = dataSet()->connection();
    // Made on the first lookup and kept for the dialog's life. It is separate from the query's own
    // transaction, so reading lookups does not touch the product's pending changes.
    if (!trLookup)
        trLookup = std::make_unique<fb::Transaction>(connection, fb::TransactionOptions{fb::Isolation::ReadCommitted, true, true});
    std::vector<Entry> entries;
    fb::TransactionGuard guard(*trLookup);
    // Kept prepared by the connection: the dialog is opened again and again.
    fb::Statement &qr = connection.cachedStatement(sql.join(QLatin1Char('\n')));
    qr.open(*trLookup);
    // An error while fetching closes the cached statement before it is passed on, so the statement
    // is not left open for the dialog's next lookup; commit is then never reached.
    try {
        while (qr.fetch())
            entries.push_back({qr.value(QStringLiteral("ID")), qr.value(QStringLiteral("NAME")).toString()});
    } catch (...) {
        qr.close();
        throw;
    }
    qr.close();
    guard.commit();
    return entries;
}

void TfrmProductItemProperties::setInsertDefaults(dataset::Query &)
{
    // A new product starts with no category, no update date and no screen, each the value 0 that
    // their "(none)" entries carry.
    setFieldValue(QStringLiteral("CATEGORY_ID"), 0);
    setFieldValue(QStringLiteral("UPDATE_DATE"), 0);
    // Runs the clinical dataset rule, which gives BAND its value.
    setFieldValue(QStringLiteral("CDS"), productitem::CdsOtherTreatment);
    setFieldValue(QStringLiteral("TCS_ID"), 0);
}

void TfrmProductItemProperties::recordOpened(dataset::Query &)
{
    // The leading entry of the category and screen lists, so a stored 0 shows as "(none)".
    static const std::vector<Entry> none = {{0, QStringLiteral("(none)")}};
    // 3. - 4.
    fill(*dbBand, productitem::BandEntries());
    fill(*dbCDS, productitem::ClinicalDatasetEntries());
    // 5. A screen that is gone or retired becomes "(none)".
    fill(*dbTCS, readLookup({QStringLiteral("SELECT ID, NAME FROM TCS WHERE \"ACTIVE\" = 1 ORDER BY NAME")}), none);
    // A negative index means TCS_ID matched no active screen. Writing 0 changes the record itself,
    // not only what is shown.
    if (dbTCS->ItemIndex() < 0)
        setFieldValue(QStringLiteral("TCS_ID"), 0);
    // 6. - 7.
    fill(*dbUpdate_Date, productitem::UpdateDateEntries());
    fill(*dbAllow_Jaw, productitem::JawEntries());
    // Filled after the update date and screen lists because dbTypeChange picks the shown entry of
    // both; it also fills chart, material and pricing.
    fill(*dbType, productitem::TypeEntries());
    dbTypeChange();
    // 8. A retired category is not offered; the product keeps it.
    fill(*dbCategory,
         readLookup({QStringLiteral("SELECT * FROM PRODUCT_CATEGORY WHERE \"ACTIVE\" = 1 ORDER BY NAME")}), none);
    // 9. No jaw stored: either.
    if (dbAllow_Jaw->ItemIndex() < 0)
        dbAllow_Jaw->setItemIndex(0);
    // 10.
    const productitem::Teeth teeth = productitem::DecodeTeeth(dataSet()->field(QStringLiteral("ALLOW_TEETH")).asString());
    for (int i = 0; i < productitem::ToothCount; ++i)
        dbAllow[static_cast<size_t>(i)]->setChecked(teeth[static_cast<size_t>(i)]);
    // 11.
    if (dataSet()->field(QStringLiteral("GUARANTEED")).isNull())
        setFieldValue(QStringLiteral("GUARANTEED"), 0);
}

void TfrmProductItemProperties::dbTypeChange()
{
    // With no data set there is no TYPE to read, so the handler does nothing.
    if (!dataSet())
        return;
    // Taken from the field, not dbType, so a retired type that the list no longer offers still
    // decides.
    const std::optional<int> type = fieldValue(QStringLiteral("TYPE"));
    const productitem::TypeControls c = productitem::ControlsForType(type);
    // 1. - 3.
    showStoredOrNone(*dbUpdate_Date, c.updateDateEnabled);
    showStoredOrNone(*dbTCS, c.screenEnabled);
    laAllow_Jaw->setVisible(c.toothControls);
    dbAllow_Jaw->setVisible(c.toothControls);
    dbAllow_Jaw->setEnabled(c.toothControls);
    laAllow_Teeth->setVisible(c.toothControls);
    for (QCheckBox *box : dbAllow)
        box->setVisible(c.toothControls);
    // 4. - 5.
    fill(*dbChart, c.toothControls ? productitem::ChartEntries() : std::vector<Entry>{});
    dbChart->setEnabled(c.toothControls);
    dbChartChange();
    // 6. The stock types show no more than what every product has; the
    // hidden controls keep their places.
    for (QWidget *w : std::initializer_list<QWidget *>{lChart, dbChart, lMaterial, dbMaterial, lFormat, dbFormat, laTCS,
                                                       dbTCS, laUpdate_Date, dbUpdate_Date, laCDS, dbCDS, laBand,
                                                       dbBand, dbGuaranteed})
        w->setVisible(c.treatmentShown);
}

void TfrmProductItemProperties::dbChartChange()
{
    if (!dataSet())
        return;
    // The materials follow the stored CHART: for a Tooth product charted 1300 the materials of
    // 1013 are read. A chart outside 1001 .. 1020, or a non-Tooth type, gives an empty list.
    const std::optional<int> chart = productitem::MaterialChart(fieldValue(QStringLiteral("TYPE")),
                                                                fieldValue(QStringLiteral("CHART")));
    fill(*dbMaterial, chart ? readLookup(productitem::MaterialStatement(*chart)) : std::vector<Entry>{});
    // An empty material list stays disabled, and OK then does not ask for a material.
    dbMaterial->setEnabled(dbMaterial->ItemsEx().Count() > 0);
    dbMaterialChange();
}

void TfrmProductItemProperties::dbMaterialChange()
{
    if (!dataSet())
        return;
    std::optional<int> chartShown;
    // Pricing follows the chart shown: a CHART that no entry has counts as no chart, so Unit is
    // not offered.
    if (dbChart->ItemIndex() >= 0)
        chartShown = static_cast<int>(dbChart->AsInteger());
    const std::vector<Entry> offered = productitem::PricingEntries(fieldValue(QStringLiteral("TYPE")), chartShown);
    fill(*dbFormat, offered);
    dbFormat->setEnabled(!offered.empty());
    // For example, a Quantity product stored with Location (3) is offered Each and Range. 3 is not
    // among them, so FORMAT becomes Each (1). A format that is already offered is left as it is.
    if (const std::optional<int> format = productitem::FormatToStore(offered, fieldValue(QStringLiteral("FORMAT"))))
        setFieldValue(QStringLiteral("FORMAT"), *format);
}

void TfrmProductItemProperties::UpdateControls()
{
    // Active disables nothing here.
    const std::optional<int> type = dataSet() ? fieldValue(QStringLiteral("TYPE")) : std::nullopt;
    // With no data set the type is empty, which hides Procedure and disables both the band and
    // Guaranteed.
    const bool procedure = productitem::ProcedureOffered(type);
    ActionProcedure->setEnabled(procedure);
    ActionProcedure->setVisible(procedure);
    const bool band = productitem::BandEnabled(type);
    dbBand->setEnabled(band);
    dbGuaranteed->setEnabled(band);
}

void TfrmProductItemProperties::dsDataChange(dataset::Field *field)
{
    if (!field || !dataSet())
        return;
    // Names are compared without regard to case. Only TYPE and CDS react here; chart and material
    // changes arrive through the lists' OnChange.
    if (field->name().compare(QLatin1String("TYPE"), Qt::CaseInsensitive) == 0)
        UpdateControls();
    else if (field->name().compare(QLatin1String("CDS"), Qt::CaseInsensitive) == 0)
        clinicalDatasetRule();
}

void TfrmProductItemProperties::clinicalDatasetRule()
{
    // The date comes from Today(), so tests can set the clock on either side of the cut-off.
    const productitem::BandRule rule =
        productitem::BandForClinicalDataset(fieldValue(QStringLiteral("CDS")), productitem::Today()());
    dbBand->setEnabled(rule.bandEnabled);
    // BAND is written only when the rule names a band and the field holds another value, so
    // choosing the same code again writes nothing.
    if (rule.band && fieldValue(QStringLiteral("BAND")) != rule.band)
        setFieldValue(QStringLiteral("BAND"), *rule.band);
}

QString TfrmProductItemProperties::refusalBeforePost()
{
    // Built from the controls as shown, so a list that the type rules hide or disable is not
    // demanded. Only TYPE is read from the field.
    productitem::OkState s;
    s.item = dbItem->text();
    s.description = dbDescription->text();
    s.type = fieldValue(QStringLiteral("TYPE"));
    // isVisibleTo and isEnabledTo are judged relative to this dialog, so they hold even before the
    // dialog itself is on screen.
    s.formatShown = dbFormat->isVisibleTo(this);
    s.formatChosen = dbFormat->ItemIndex() >= 0;
    s.chartEnabled = dbChart->isEnabledTo(this);
    s.chartChosen = dbChart->ItemIndex() >= 0;
    s.materialEnabled = dbMaterial->isEnabledTo(this);
    s.materialChosen = dbMaterial->ItemIndex() >= 0;
    return productitem::OkRefusal(s);
}

void TfrmProductItemProperties::copyFromControls(dataset::Query &dataSet)
{
    // For every type, also while the boxes are hidden.
    productitem::Teeth teeth{};
    for (int i = 0; i < productitem::ToothCount; ++i)
        teeth[static_cast<size_t>(i)] = dbAllow[static_cast<size_t>(i)]->isChecked();
    // For example, boxes 1, 2 and A checked give "12A".
    dataSet.field(QStringLiteral("ALLOW_TEETH")).setAsString(productitem::EncodeTeeth(teeth));
}

void TfrmProductItemProperties::ActionProcedureExecute()
{
    // Nothing is posted first: the stages belong to the product as it is.
    if (dataSet() && procedureDialog())
        procedureDialog()(*dataSet());
}

bool ShowProductItemProperties(dataset::Query &DataSet, dataset::State Mode)
{
    return ShowPropertiesDialog<TfrmProductItemProperties>(DataSet, Mode);
}
