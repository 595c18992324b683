/*
 * Runs the date range widget: a type list, two date edits and a label between them. Choosing a
 * type runs applyDateType, which shows the type's dates through showDateType under an InChange
 * guard and then raises OnChange once. While the guard lives, dateChanged drops the edits' own
 * change signals, so only a date changed outside it raises OnChange directly. Conditions, text,
 * saving and loading all pass DateType() and the two shown dates to the daterange functions, so a
 * computed period counts only through the dates that showDateType put into the edits.
 */
#include "components/daterange/DateRange.h"

#include "components/combobox/ComboBox.h"
#include "components/dateedit/DateEdit.h"
#include "components/dateedit/DateRules.h"

#include <QLabel>
#include <QPainter>

// Shared by every instance and read only when a financial-year type is shown, so a change takes
// effect on the next apply.
daterange::Country TDateRange::FinancialYearCountry = daterange::Country::GB;
// Called each time a computed type is shown; dates already in the edits stay until the type is
// applied again.
std::function<QDate()> TDateRange::Today = [] { return QDate::currentDate(); };

namespace {

// Holds the re-entry count up while a type is applied, so that the date
// edits' own changes raise nothing meanwhile.
struct InChange
{
    // Holds the owner's counter by reference, so guards nest by adding up. dateChanged stays quiet
    // until the last guard is destroyed, which also happens when the scope is left by an
    // exception.
    int &count;
    explicit InChange(int &c)
        : count(c)
    {
        ++count;
    }
    ~InChange() { --count; }
};

} // namespace

TDateRange::TDateRange(QWidget *parent)
    : QWidget(parent)
    , m_colors(pagearray::DefaultColors())
    , m_color(m_colors[0])
{
    setFocusPolicy(Qt::StrongFocus);
    FDateType = new TkivCustomComboBox(this);
    FDateType->setObjectName(QStringLiteral("FDateType"));
    FDateType->setStyle(TComboExStyle::csExDropDownList);
    FDateType->setItemHeight(16);
    FDateType->setFixedWidth(120);
    // Each change of the list's selection reapplies the type, which clears or recomputes both
    // dates.
    FDateType->OnChange = [this](TkivCustomComboBox *) { applyDateType(); };

    FDateEdit1 = new TDateEdit(this);
    FDateEdit1->setObjectName(QStringLiteral("FDateEdit1"));
    FDateEdit2 = new TDateEdit(this);
    FDateEdit2->setObjectName(QStringLiteral("FDateEdit2"));
    // Both edits report through dateChanged, which the InChange guard can silence.
    for (TDateEdit *edit : {FDateEdit1, FDateEdit2})
        connect(edit, &TDateEdit::OnChange, this, [this] { dateChanged(); });

    FDateLabel = new QLabel(this);
    FDateLabel->setObjectName(QStringLiteral("FDateLabel"));
    FDateLabel->setAlignment(Qt::AlignCenter);

    // Focus given to the widget goes to the type list, then Tab runs on through the two edits.
    setFocusProxy(FDateType);
    setTabOrder(FDateType, FDateEdit1);
    setTabOrder(FDateEdit1, FDateEdit2);
    // This call comes last because layoutParts reads the sizes of all the parts and applyDateType
    // writes into the edits; OnChange is still unset here, so the first apply raises nothing.
    buildList();
}

TDateRange::~TDateRange() = default;

QChar TDateRange::separator() const
{
    return dateedit::DateSeparator();
}

// Rebuilt whenever one of the three list options changes. The selection always goes back to the
// first item, whose value is All, so the previous type and dates are lost.
void TDateRange::buildList()
{
    TComboItems &items = FDateType->ItemsEx();
    items.BeginUpdate();
    items.Clear();
    for (const daterange::DateType &type : daterange::DateTypes(m_defaultItem, m_showNever, m_periodsOfYear))
        items.AddItem(type.caption, type.value);
    items.EndUpdate();
    FDateType->setItemIndex(0);
    FDateType->setDropDownCount(items.Count());
    applyDateType();
    layoutParts();
}

int TDateRange::DateType() const
{
    // No selection reads as All.
    return FDateType->ItemIndex() < 0 ? daterange::All : int(FDateType->AsInteger());
}

void TDateRange::setDateType(int value)
{
    // Selecting the current value again does nothing. A value absent from the list, such as a
    // month type while PeriodsOfYear is off, selects the first item, All.
    if (value == DateType() && FDateType->ItemIndex() >= 0)
        return;
    const int index = FDateType->ItemsEx().IndexOfValue(value);
    FDateType->setItemIndex(index < 0 ? 0 : index);
    applyDateType();
}

void TDateRange::applyDateType()
{
    // The guard inside showDateType is gone before OnChange runs, so listeners see one change
    // carrying the final dates.
    showDateType();
    if (OnChange)
        OnChange(this);
}

void TDateRange::showDateType()
{
    {
        // Without the guard, each setDate below would raise OnChange through dateChanged.
        InChange guard(m_inChange);
        const int type = DateType();
        auto show = [](TDateEdit *edit, bool visible, bool enabled, const QDate &date) {
            edit->setVisible(visible);
            edit->setEnabled(enabled);
            edit->setDate(date);
        };
        if (type == daterange::All || type == daterange::Never) {
            show(FDateEdit1, false, false, QDate());
            show(FDateEdit2, false, false, QDate());
            FDateLabel->hide();
        } else if (type >= daterange::On && type <= daterange::After) {
            show(FDateEdit1, true, true, QDate());
            show(FDateEdit2, false, false, QDate());
            FDateLabel->hide();
        } else if (type == daterange::Between) {
            show(FDateEdit1, true, true, QDate());
            show(FDateEdit2, true, true, QDate());
            FDateLabel->setText(QStringLiteral("and"));
            FDateLabel->show();
        } else {
            // Any other value is a computed period: the edits are disabled and show its first and
            // last day, for example both ends of the current month for Current Month. Today and
            // Yesterday show only the one day.
            const daterange::Range range = daterange::RangeOf(type, Today(), FinancialYearCountry);
            const bool oneDay = type == daterange::Today || type == daterange::Yesterday;
            show(FDateEdit1, true, false, range.first);
            show(FDateEdit2, !oneDay, false, oneDay ? QDate() : range.last);
            FDateLabel->setText(QStringLiteral("to"));
            FDateLabel->setVisible(!oneDay);
        }
    }
}

void TDateRange::dateChanged()
{
    // Changes made inside a guard are dropped here; the code that set the guard raises OnChange
    // itself.
    if (m_inChange == 0 && OnChange)
        OnChange(this);
}

// Both edits are placed by FDateEdit1's size, and a hidden edit or label keeps its space, so the
// widget's size does not change with the type. Horizontally, with the list 120 wide and edits 90
// wide, the first edit starts at 128, the 24-pixel label at 218 and the second edit at 242, giving
// a width of 332.
void TDateRange::layoutParts()
{
    const int height = FDateType->height();
    FDateType->move(0, 0);
    const QSize edit = FDateEdit1->size();
    if (m_orientation == TGroupOrientation::goHorizontal) {
        const int x1 = FDateType->width() + 8;
        // Centres the edits on the list, but never above the top when an edit is taller than the
        // list.
        const int y = (height - edit.height()) / 2;
        FDateEdit1->move(x1, std::max(0, y));
        FDateEdit2->move(x1 + edit.width() + 24, std::max(0, y));
        FDateLabel->setGeometry(x1 + edit.width(), 0, 24, std::max(height, edit.height()));
        setFixedSize(FDateEdit2->geometry().right() + 1, std::max({22, height, edit.height()}));
    } else {
        // Vertically, the edits sit 2 pixels under the list, and the width covers whichever is
        // wider.
        const int y = height + 2;
        FDateEdit1->move(0, y);
        FDateEdit2->move(edit.width() + 24, y);
        FDateLabel->setGeometry(edit.width(), y, 24, edit.height());
        setFixedSize(std::max(FDateEdit2->geometry().right() + 1, FDateType->width()),
                     FDateEdit2->geometry().bottom() + 1);
    }
}

void TDateRange::setMinDate(const QDate &date)
{
    // The check is skipped when either date is null. It throws before anything is stored, so both
    // limits stay as they were.
    if (date.isValid() && m_maxDate.isValid() && date > m_maxDate)
        throw std::invalid_argument("MinDate can not be more than MaxDate");
    m_minDate = date;
    FDateEdit1->setMinDate(date);
    FDateEdit2->setMinDate(date);
}

void TDateRange::setMaxDate(const QDate &date)
{
    // The same check, seen from the other limit.
    if (date.isValid() && m_minDate.isValid() && date < m_minDate)
        throw std::invalid_argument("MaxDate can not be less than MinDate");
    m_maxDate = date;
    FDateEdit1->setMaxDate(date);
    FDateEdit2->setMaxDate(date);
}

void TDateRange::setOrientation(TGroupOrientation orientation)
{
    m_orientation = orientation;
    layoutParts();
}

void TDateRange::setShowNever(bool show)
{
    if (show == m_showNever)
        return;
    m_showNever = show;
    buildList();
}

void TDateRange::setDefaultItem(daterange::DefaultItem item)
{
    if (item == m_defaultItem)
        return;
    m_defaultItem = item;
    buildList();
}

void TDateRange::setPeriodsOfYear(bool on)
{
    if (on == m_periodsOfYear)
        return;
    m_periodsOfYear = on;
    buildList();
}

void TDateRange::setStyled(bool styled)
{
    m_styled = styled;
    update();
}

void TDateRange::setTransparent(bool transparent)
{
    m_transparent = transparent;
    update();
}

void TDateRange::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void TDateRange::SetComponentStyle(int style)
{
    // An out-of-range style returns before repainting. A style for which StyleColors gives no
    // scheme keeps the current colours but still repaints.
    if (style < 0 || style > 9)
        return;
    if (const auto colors = pagearray::StyleColors(style))
        m_colors = *colors;
    update();
}

bool TDateRange::IsValid()
{
    // The exit checks settle whatever is half-typed in the boxes before the dates are read, which
    // is why this method is not const.
    FDateEdit1->CheckExit();
    FDateEdit2->CheckExit();
    const int type = DateType();
    const QDate d1 = FDateEdit1->Date(), d2 = FDateEdit2->Date();
    // Day zero and earlier dates count as no date. Between accepts equal dates, and every other
    // type is valid.
    auto afterDayZero = [](const QDate &d) { return d.isValid() && d > daterange::DayZero(); };
    if (type >= daterange::On && type <= daterange::After)
        return afterDayZero(d1);
    if (type == daterange::Between)
        return afterDayZero(d1) && afterDayZero(d2) && d2 >= d1;
    return true;
}

bool TDateRange::IsFixed() const
{
    return daterange::IsFixed(DateType());
}

void TDateRange::Reset()
{
    FDateType->setItemIndex(0);
    // Applies even when the first item was already selected, so OnChange is raised every time.
    applyDateType();
}

QDate TDateRange::Date1() const
{
    return FDateEdit1->Date();
}

QDate TDateRange::Date2() const
{
    return FDateEdit2->Date();
}

void TDateRange::Dates(QDate &date1, QDate &date2) const
{
    // Before, for example, gives no first date and the shown date as the last.
    const daterange::Range d = daterange::ConditionDates(DateType(), Date1(), Date2());
    date1 = d.first;
    date2 = d.last;
}

void TDateRange::SetDate1(const QDate &date)
{
    // A fixed type's dates come only from showDateType; for any other type the date is set even
    // into a hidden edit.
    if (!IsFixed())
        FDateEdit1->setDate(date);
}

void TDateRange::SetDate2(const QDate &date)
{
    if (!IsFixed())
        FDateEdit2->setDate(date);
}

QString TDateRange::SQL(const QString &fieldName) const
{
    // Days compares day numbers counted from DayZero. Only Filter uses the locale's separator; SQL
    // writes the month first with a slash.
    return daterange::Condition(DateType(), fieldName, Date1(), Date2(), daterange::Dialect::Sql);
}

QString TDateRange::Filter(const QString &fieldName) const
{
    return daterange::Condition(DateType(), fieldName, Date1(), Date2(), daterange::Dialect::Filter, separator());
}

QString TDateRange::Int(const QString &fieldName) const
{
    return daterange::Condition(DateType(), fieldName, Date1(), Date2(), daterange::Dialect::Days);
}

QString TDateRange::Text() const
{
    return daterange::Text(DateType(), Date1(), Date2(), separator());
}

QString TDateRange::Save() const
{
    // Computed types save only their value, so loading recomputes them for the day of loading.
    return daterange::Save(DateType(), Date1(), Date2());
}

void TDateRange::Load(const QString &value)
{
    const daterange::Saved saved = daterange::Load(value);
    // A saved type that is not in the list, such as a month type with PeriodsOfYear off, falls
    // back to the first item, and the DateType() check below then ignores its dates.
    const int index = FDateType->ItemsEx().IndexOfValue(saved.type);
    FDateType->setItemIndex(index < 0 ? 0 : index);
    // The dates are set inside the apply, so one OnChange tells of all of it.
    {
        InChange guard(m_inChange);
        showDateType();
        // Only user-entered types carry dates, and the saved second date is read for Between
        // alone.
        if (saved.type >= daterange::On && saved.type <= daterange::Between && DateType() == saved.type) {
            FDateEdit1->setDate(saved.date1);
            if (saved.type == daterange::Between)
                FDateEdit2->setDate(saved.date2);
        }
    }
    if (OnChange)
        OnChange(this);
}

void TDateRange::paintEvent(QPaintEvent *)
{
    // Transparent takes precedence over Styled; with neither set, the plain Color fills the
    // widget.
    if (m_transparent)
        return; // the parent's background shows through
    QPainter painter(this);
    if (m_styled)
        pagearray::PaintGradient(painter, rect(), m_colors);
    else
        painter.fillRect(rect(), m_color);
}

void TDateRange::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // Passes the focus on to the type list after the base handling.
    FDateType->setFocus();
}
