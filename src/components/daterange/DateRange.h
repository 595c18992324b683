#pragma once

// The date range selector: a list of date types (All, On, Before, After,
// Between and ready-made periods such as Current Month) and two date edits
// that show the dates of the choice or take them when the user enters
// them. The choice becomes an SQL or filter condition, a condition on day
// numbers, a readable text, and a short text to save and load it by.

#include "components/daterange/DateRangeRules.h"
#include "components/pagearray/PageArray.h"

#include <QDate>
#include <QWidget>

#include <functional>

class QLabel;
class TDateEdit;
class TkivCustomComboBox;

enum class TGroupOrientation { goHorizontal, goVertical };

class TDateRange : public QWidget
{
    Q_OBJECT

public:
    explicit TDateRange(QWidget *parent = nullptr);
    ~TDateRange() override;

    // The selected type's value; writing selects the item of that value
    // (the first when none has it) and applies it, unless it is selected.
    int DateType() const;
    void setDateType(int value);

    // Limits of both date edits; null is none. A limit that contradicts the
    // other throws std::invalid_argument with the date edit's message.
    QDate MinDate() const { return m_minDate; }
    void setMinDate(const QDate &date);
    QDate MaxDate() const { return m_maxDate; }
    void setMaxDate(const QDate &date);

    TGroupOrientation Orientation() const { return m_orientation; }
    void setOrientation(TGroupOrientation orientation);
    bool ShowNever() const { return m_showNever; }
    void setShowNever(bool show);
    daterange::DefaultItem DefaultItem() const { return m_defaultItem; }
    void setDefaultItem(daterange::DefaultItem item);
    // The quarters and months of the year as types of their own (off unless
    // a window asks for them).
    bool PeriodsOfYear() const { return m_periodsOfYear; }
    void setPeriodsOfYear(bool on);

    bool Styled() const { return m_styled; }
    void setStyled(bool styled);
    bool Transparent() const { return m_transparent; }
    void setTransparent(bool transparent);
    QColor Color() const { return m_color; }
    void setColor(const QColor &color);
    const pagearray::SchemeColors &Colors() const { return m_colors; }
    // Styles 0 to 9 set the colour scheme; others leave it.
    void SetComponentStyle(int style);

    // Financial years follow this country (GB: from April, AU: from July).
    static daterange::Country FinancialYearCountry;
    // The day the periods are computed for; the real date unless a test sets one.
    static std::function<QDate()> Today;

    // Runs both date edits' exit checks first; then On, Before and After
    // need a first date, Between both and the second not before the first.
    bool IsValid();
    bool IsFixed() const;
    // Selects the first item and applies it.
    void Reset();
    // The dates a condition compares with (null for none).
    void Dates(QDate &date1, QDate &date2) const;
    // The dates shown.
    QDate Date1() const;
    QDate Date2() const;
    // Set the dates unless the type is a computed one.
    void SetDate1(const QDate &date);
    void SetDate2(const QDate &date);

    QString SQL(const QString &fieldName) const;
    QString Filter(const QString &fieldName) const;
    QString Int(const QString &fieldName) const;
    QString Text() const;
    QString Save() const;
    void Load(const QString &value);

    // Parts, by their names.
    TkivCustomComboBox *FDateType = nullptr;
    TDateEdit *FDateEdit1 = nullptr;
    TDateEdit *FDateEdit2 = nullptr;
    QLabel *FDateLabel = nullptr;

    // After any change of the type or of a date (once per applied type).
    std::function<void(TDateRange *sender)> OnChange;

protected:
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    void buildList();
    // Shows the selected type's dates and raises OnChange.
    void applyDateType();
    void showDateType();
    void layoutParts();
    void dateChanged();
    QChar separator() const;

    QDate m_minDate, m_maxDate;
    TGroupOrientation m_orientation = TGroupOrientation::goHorizontal;
    bool m_showNever = false;
    daterange::DefaultItem m_defaultItem = daterange::DefaultItem::diAll;
    bool m_periodsOfYear = false;
    bool m_styled = true;
    bool m_transparent = true;
    pagearray::SchemeColors m_colors;
    QColor m_color;
    int m_inChange = 0;
};
