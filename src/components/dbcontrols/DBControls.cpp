#include "DBControls.h"

#include "dataset/Field.h"
#include "dataset/Query.h"
#include "platform/Application.h"

#include <QValidator>

namespace {

// Tries to bring the query into edit mode for a change the user made; on
// failure shows the field again through `restore`. The error is handed to
// the application's handling here: it must not travel up through the
// toolkit's signal code.
template<typename Restore>
bool startChange(DataLink &link, Restore restore)
{
    try {
        if (link.edit())
            return true;
    } catch (...) {
        restore();
        platform::handleException(std::current_exception());
        return false;
    }
    restore();
    return false;
}

// Writes a value the user entered; a value the field refuses (a number
// that is not one) is reported and the control shows the field again.
template<typename Write, typename Restore>
void writeChange(Write write, Restore restore)
{
    try {
        write();
    } catch (...) {
        restore();
        platform::handleException(std::current_exception());
    }
}

// Lets through what AmountFromText takes, and a lone decimal separator on
// the way to one.
class AmountValidator : public QValidator
{
public:
    using QValidator::QValidator;
    State validate(QString &input, int &) const override
    {
        if (AmountFromText(input, locale()))
            return Acceptable;
        const QString trimmed = input.trimmed();
        if (trimmed == QLatin1String(".") || trimmed == locale().decimalPoint())
            return Intermediate;
        return Invalid;
    }
};

// A text stands for a value when it would store it.
bool standsFor(const QString &text, const QVariant &value)
{
    const std::optional<QVariant> typed = AmountFromText(text);
    const QVariant stored = typed ? *typed : QVariant();
    if (stored.isNull() || value.isNull())
        return stored.isNull() && value.isNull();
    return stored.toDouble() == value.toDouble();
}

} // namespace

TkivDBEdit::TkivDBEdit(QWidget *parent)
    : QLineEdit(parent)
{
    connect(&m_link, &DataLink::dataChanged, this, [this] { showField(); });
    connect(&m_link, &DataLink::stateChanged, this, [this] { showField(); });
    connect(this, &QLineEdit::textEdited, this, &TkivDBEdit::userEdited);
}

void TkivDBEdit::setMoneyMode(bool on)
{
    m_money = on;
    setValidator(on ? new AmountValidator(this) : nullptr);
    setAlignment(on ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter);
    showField();
}

void TkivDBEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    if (m_money)
        showField(false);
}

void TkivDBEdit::showField(bool keepTyped)
{
    // Taking the lock reads the row again: what the user typed stays, it is
    // written next.
    if (m_startingEdit)
        return;
    const dataset::Field *f = m_link.field();
    if (m_money) {
        setReadOnly(!m_link.canModify());
        const QVariant value = f ? f->value() : QVariant();
        if (keepTyped && standsFor(this->text(), value))
            return; // what the user is typing: left as it is
        const QString text = AmountText(value);
        if (text != this->text())
            m_link.filling([&] { setText(text); });
        return;
    }
    const QString text = f ? f->asString() : QString();
    // Setting the length puts the cursor at the end: only when it changes.
    if (f && f->type() == dataset::FieldType::Text && f->size() > 0 && maxLength() != f->size())
        setMaxLength(f->size());
    if (text != this->text()) {
        m_link.filling([&] { setText(text); });
        // A text longer than the box is read from its start, as it is typed.
        if (!hasFocus())
            setCursorPosition(0);
    }
}

void TkivDBEdit::userEdited(const QString &text)
{
    if (m_link.isFilling())
        return;
    m_startingEdit = true;
    const bool started = startChange(m_link, [this] {
        m_startingEdit = false;
        showField(false);
    });
    m_startingEdit = false;
    if (!started)
        return;
    if (m_money) {
        // A lone separator stores nothing yet.
        const std::optional<QVariant> amount = AmountFromText(text);
        writeChange([&] { m_link.field()->setValue(amount ? *amount : QVariant()); }, [this] { showField(false); });
        return;
    }
    writeChange([&] { m_link.field()->setAsString(text); }, [this] { showField(); });
}

TkivDBCheckBox::TkivDBCheckBox(const QString &caption, QWidget *parent)
    : QCheckBox(caption, parent)
{
    connect(&m_link, &DataLink::dataChanged, this, &TkivDBCheckBox::showField);
    connect(&m_link, &DataLink::stateChanged, this, &TkivDBCheckBox::showField);
    connect(this, &QCheckBox::toggled, this, &TkivDBCheckBox::userToggled);
}

void TkivDBCheckBox::setTextLeft(bool left)
{
    setLayoutDirection(left ? Qt::RightToLeft : Qt::LeftToRight);
}

void TkivDBCheckBox::showField()
{
    const dataset::Field *f = m_link.field();
    const bool checked = f && f->asString().compare(ValueChecked, Qt::CaseInsensitive) == 0;
    if (checked != isChecked())
        m_link.filling([&] { setChecked(checked); });
}

void TkivDBCheckBox::userToggled(bool checked)
{
    if (m_link.isFilling())
        return;
    if (!startChange(m_link, [this] { showField(); }))
        return;
    writeChange([&] { m_link.field()->setAsString(checked ? ValueChecked : ValueUnchecked); },
                [this] { showField(); });
}

TkivDBMemo::TkivDBMemo(QWidget *parent)
    : QPlainTextEdit(parent)
{
    connect(&m_link, &DataLink::dataChanged, this, &TkivDBMemo::showField);
    connect(&m_link, &DataLink::stateChanged, this, &TkivDBMemo::showField);
    connect(this, &QPlainTextEdit::textChanged, this, &TkivDBMemo::userEdited);
}

void TkivDBMemo::showField()
{
    const dataset::Field *f = m_link.field();
    const QString text = f ? f->asString() : QString();
    if (text != toPlainText())
        m_link.filling([&] { setPlainText(text); });
}

void TkivDBMemo::userEdited()
{
    if (m_link.isFilling())
        return;
    if (!startChange(m_link, [this] { showField(); }))
        return;
    writeChange([&] { m_link.field()->setAsString(toPlainText()); }, [this] { showField(); });
}
