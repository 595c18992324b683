#include "DBControls.h"

#include "dataset/Field.h"
#include "dataset/Query.h"
#include "platform/Application.h"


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

} // namespace

TkivDBEdit::TkivDBEdit(QWidget *parent)
    : QLineEdit(parent)
{
    connect(&m_link, &DataLink::dataChanged, this, &TkivDBEdit::showField);
    connect(&m_link, &DataLink::stateChanged, this, &TkivDBEdit::showField);
    connect(this, &QLineEdit::textEdited, this, &TkivDBEdit::userEdited);
}

void TkivDBEdit::showField()
{
    const dataset::Field *f = m_link.field();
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
    if (!startChange(m_link, [this] { showField(); }))
        return;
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
