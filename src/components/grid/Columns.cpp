/*
 * Holds a grid's list of columns, each naming a field of the bound query with its width,
 * alignment, title and check-box texts, and saves or loads the list as INI-style text. Columns
 * report each change to their collection. The collection tells its owner once before the first
 * change of a batch and once after it, and a structure change also re-resolves each column's field
 * against the query. In the default state the columns mirror the query's fields. Adding or loading
 * switches to the customized state, and deleting the last customized column switches back.
 */
#include "Columns.h"

#include "dataset/Field.h"
#include "dataset/Query.h"

#include <QFile>
#include <QSaveFile>
#include <QTextStream>

#include <stdexcept>

namespace {

// Backslash, line feed and carriage return are escaped so each value fits on one line. For
// example, "a", a line feed, then "b" is written as a, backslash, n, b.
QString escaped(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('\\'))
            result += QLatin1String("\\\\");
        else if (c == QLatin1Char('\n'))
            result += QLatin1String("\\n");
        else if (c == QLatin1Char('\r'))
            result += QLatin1String("\\r");
        else
            result += c;
    }
    return result;
}

QString unescaped(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A backslash at the very end is kept as it is. Any escape other than n or r yields the
        // character that follows, so two backslashes read back as one.
        if (c != QLatin1Char('\\') || i + 1 == text.size()) {
            result += c;
            continue;
        }
        const QChar next = text.at(++i);
        if (next == QLatin1Char('n'))
            result += QLatin1Char('\n');
        else if (next == QLatin1Char('r'))
            result += QLatin1Char('\r');
        else
            result += next;
    }
    return result;
}

QString alignmentName(Qt::Alignment alignment)
{
    // Right is tested before centre; any other alignment saves as Left.
    if (alignment.testFlag(Qt::AlignRight))
        return QStringLiteral("Right");
    if (alignment.testFlag(Qt::AlignHCenter))
        return QStringLiteral("Center");
    return QStringLiteral("Left");
}

Qt::Alignment alignmentOf(const QString &name)
{
    // Names match in any case; an unknown name loads as left.
    if (name.compare(QLatin1String("Right"), Qt::CaseInsensitive) == 0)
        return Qt::AlignRight;
    if (name.compare(QLatin1String("Center"), Qt::CaseInsensitive) == 0)
        return Qt::AlignHCenter;
    return Qt::AlignLeft;
}

bool boolOf(const QString &text)
{
    // Only "1" and "true" (in any case) read as true.
    return text == QLatin1String("1") || text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

} // namespace

QString TColumnTitle::Caption() const
{
    // A caption once set wins even when empty. Otherwise the resolved field's name is used, and
    // failing that the column's field name.
    if (m_captionSet)
        return m_caption;
    if (const dataset::Field *field = m_column->Field())
        return field->name();
    return m_column->FieldName();
}

void TColumnTitle::setCaption(const QString &caption)
{
    if (m_captionSet && caption == m_caption)
        return;
    m_caption = caption;
    // The caption counts as set from the first call, even when it matches the default text, so it
    // stops following the field's name.
    m_captionSet = true;
    m_column->changed(false);
}

void TColumnTitle::setAlignment(Qt::Alignment alignment)
{
    if (alignment == m_alignment)
        return;
    m_alignment = alignment;
    m_column->changed(false);
}

void TColumn::setFieldName(const QString &name)
{
    if (name == m_fieldName)
        return;
    // The owner is told before the name changes, while the old columns are still in place;
    // changed(true) then re-resolves the field.
    aboutToChange();
    m_fieldName = name;
    changed(true);
}

void TColumn::setWidth(int width)
{
    // Negative widths become 0, so the -1 written by RestoreDefaults cannot be set through here.
    if (width < 0)
        width = 0;
    if (width == m_width)
        return;
    m_width = width;
    changed(false);
}

Qt::Alignment TColumn::Alignment() const
{
    // With no explicit alignment and a resolved field, Integer and Float fields align right and
    // other types left.
    if (m_alignmentSet || !m_field)
        return m_alignment;
    const dataset::FieldType type = m_field->type();
    return type == dataset::FieldType::Integer || type == dataset::FieldType::Float ? Qt::AlignRight : Qt::AlignLeft;
}

void TColumn::setAlignment(Qt::Alignment alignment)
{
    if (m_alignmentSet && alignment == m_alignment)
        return;
    m_alignment = alignment;
    m_alignmentSet = true;
    changed(false);
}

void TColumn::setVisible(bool visible)
{
    if (visible == m_visible)
        return;
    m_visible = visible;
    changed(false);
}

void TColumn::setReadOnly(bool readOnly)
{
    if (readOnly == m_readOnly)
        return;
    m_readOnly = readOnly;
    changed(false);
}

void TColumn::setKind(TColumnKind kind)
{
    if (kind == m_kind)
        return;
    aboutToChange();
    m_kind = kind;
    changed(true);
}

void TColumn::setCheckBoxTrue(const QString &text)
{
    if (text == m_checkBoxTrue)
        return;
    m_checkBoxTrue = text;
    changed(false);
}

void TColumn::setCheckBoxFalse(const QString &text)
{
    if (text == m_checkBoxFalse)
        return;
    m_checkBoxFalse = text;
    changed(false);
}

QString TColumn::DisplayText(const QVariant &value) const
{
    return OnGetText ? OnGetText(value) : dataset::displayText(value);
}

QString TColumn::DisplayText(const QVariant &value, int recNo) const
{
    const dataset::Query *query = m_collection->BoundDataSet();
    // The record's text is asked for only when a handler is set and the record number lies inside
    // the bound query.
    if (OnGetRecordText && query && recNo >= 0 && recNo < query->recordCount())
        return OnGetRecordText(*query, recNo, value);
    return DisplayText(value);
}

bool TColumn::IsChecked(const QVariant &value) const
{
    // Only the true text counts as checked; any other text, the false text included, is unchecked.
    return DisplayText(value).compare(m_checkBoxTrue, Qt::CaseInsensitive) == 0;
}

int TColumn::Index() const
{
    // Found by address; -1 for a column that is no longer in the collection.
    for (int i = 0; i < m_collection->Count(); ++i)
        if (&m_collection->Items(i) == this)
            return i;
    return -1;
}

void TColumn::RestoreDefaults()
{
    // Fields are reset directly, not through the setters, so the reset reports one layout change.
    // Field name, kind and check-box texts are kept.
    m_width = -1;
    m_title.m_caption.clear();
    m_title.m_captionSet = false;
    m_title.m_alignment = Qt::AlignLeft;
    m_alignment = Qt::AlignLeft;
    m_alignmentSet = false;
    m_visible = true;
    m_readOnly = false;
    changed(false);
}

void TColumn::changed(bool structure)
{
    m_collection->changed(structure);
}

void TColumn::aboutToChange()
{
    m_collection->aboutToChange();
}

TDBGridColumns::TDBGridColumns(TDBGridColumnsOwner *owner)
    : m_owner(owner)
{
}

TDBGridColumns::~TDBGridColumns() = default;

TColumn &TDBGridColumns::Add()
{
    aboutToChange();
    // The first Add in the default state drops the generated columns, so a customized list starts
    // empty.
    if (m_state == TDBGridColumnsState::csDefault) {
        removeAll();
        m_state = TDBGridColumnsState::csCustomized;
    }
    m_items.push_back(std::unique_ptr<TColumn>(new TColumn(*this)));
    TColumn &column = *m_items.back();
    changed(true);
    return column;
}

TColumn &TDBGridColumns::Add(const QString &fieldName, int width)
{
    // The update bracket folds the add, the name and the width into one notification.
    BeginUpdate();
    TColumn &column = Add();
    column.setFieldName(fieldName);
    if (width >= 0)
        column.setWidth(width);
    EndUpdate();
    return column;
}

void TDBGridColumns::Delete(int index)
{
    if (index < 0 || index >= Count())
        return;
    aboutToChange();
    m_items.erase(m_items.begin() + index);
    // Removing the last customized column returns to the default state and regenerates one column
    // per field of the bound query.
    if (m_items.empty() && m_state == TDBGridColumnsState::csCustomized) {
        m_state = TDBGridColumnsState::csDefault;
        rebuildFrom(m_query);
    }
    changed(true);
}

void TDBGridColumns::Clear()
{
    setState(TDBGridColumnsState::csDefault);
}

void TDBGridColumns::setState(TDBGridColumnsState state)
{
    aboutToChange();
    // Every column is dropped whatever the state; csCustomized leaves the list empty.
    removeAll();
    m_state = state;
    if (state == TDBGridColumnsState::csDefault)
        rebuildFrom(m_query);
    changed(true);
}

void TDBGridColumns::RebuildColumns()
{
    aboutToChange();
    // The field columns are regenerated even in the customized state, and the state stays as it
    // was.
    const TDBGridColumnsState state = m_state;
    rebuildFrom(m_query);
    m_state = state;
    changed(true);
}

void TDBGridColumns::RestoreDefaults()
{
    BeginUpdate();
    for (auto &column : m_items)
        column->RestoreDefaults();
    EndUpdate();
}

void TDBGridColumns::BeginUpdate()
{
    ++m_updateCount;
}

void TDBGridColumns::EndUpdate()
{
    // An EndUpdate without a matching BeginUpdate is ignored. Pending work goes through
    // changed(false), which still reports a structure change if one was recorded.
    if (m_updateCount > 0 && --m_updateCount == 0 && (m_pendingStructure || m_pendingLayout))
        changed(false);
}

void TDBGridColumns::Bind(dataset::Query *query)
{
    m_query = query && query->isOpen() ? query : nullptr;
    if (m_state == TDBGridColumnsState::csDefault) {
        QStringList names;
        if (m_query)
            for (const auto &field : m_query->fields())
                names.append(field->name());
        // Default columns are regenerated only when the field names differ from the last rebuild
        // or the column count differs from the field count. resolve runs every time, because
        // fields are new objects each time a query opens.
        if (names != m_boundFieldNames || static_cast<int>(m_items.size()) != names.size())
            rebuildFrom(m_query);
    }
    resolve();
}

void TDBGridColumns::setDefaultWidths(const std::function<int(const TColumn &)> &widthOf)
{
    // Only the default width is set; the owner is not told.
    for (auto &column : m_items)
        column->m_defaultWidth = widthOf(*column);
}

void TDBGridColumns::aboutToChange()
{
    // m_announced keeps the owner to one ColumnsAboutToChange per batch; changed clears it.
    if (m_announced)
        return;
    m_announced = true;
    if (m_owner)
        m_owner->ColumnsAboutToChange();
}

void TDBGridColumns::changed(bool structure)
{
    if (structure)
        m_pendingStructure = true;
    else
        m_pendingLayout = true;
    // Inside an update bracket the change is only recorded. Example: Add(name, width) announces
    // once in Add, records a structure change and a layout change, and EndUpdate ends in one
    // ColumnsChanged(true).
    if (m_updateCount > 0)
        return;
    const bool wasStructure = m_pendingStructure;
    if (wasStructure) {
        // Fields are re-resolved before the owner hears of a structure change, so the owner sees
        // columns that are already bound.
        aboutToChange();
        resolve();
    }
    m_pendingStructure = m_pendingLayout = false;
    m_announced = false;
    if (m_owner)
        m_owner->ColumnsChanged(wasStructure);
}

void TDBGridColumns::rebuildFrom(dataset::Query *query)
{
    removeAll();
    m_boundFieldNames.clear();
    if (!query)
        return;
    for (const auto &field : query->fields()) {
        m_boundFieldNames.append(field->name());
        m_items.push_back(std::unique_ptr<TColumn>(new TColumn(*this)));
        // Set directly, so that generating columns raises no notifications of its own.
        m_items.back()->m_fieldName = field->name();
    }
}

void TDBGridColumns::resolve()
{
    for (auto &column : m_items) {
        // An empty name, or a field the query lacks, gives a null field and index -1.
        column->m_field = m_query && !column->m_fieldName.isEmpty() ? m_query->findField(column->m_fieldName) : nullptr;
        column->m_fieldIndex = column->m_field ? column->m_field->index() : -1;
    }
}

void TDBGridColumns::removeAll()
{
    m_items.clear();
}

void TDBGridColumns::SaveToStream(QIODevice &stream) const
{
    QTextStream out(&stream);
    out.setEncoding(QStringConverter::Utf8);
    const auto line = [&](const char *key, const QString &value) {
        out << key << '=' << escaped(value) << '\n';
    };
    for (const auto &column : m_items) {
        out << "[Column]\n";
        line("FieldName", column->m_fieldName);
        // Width, caption and column alignment are written only when stored or set, so a loaded
        // column keeps following its defaults for them.
        if (column->IsWidthStored())
            line("Width", QString::number(column->m_width));
        if (column->m_title.IsCaptionStored())
            line("Title.Caption", column->m_title.Caption());
        line("Title.Alignment", alignmentName(column->m_title.Alignment()));
        if (column->m_alignmentSet)
            line("Alignment", alignmentName(column->m_alignment));
        line("Visible", column->m_visible ? QStringLiteral("1") : QStringLiteral("0"));
        line("ReadOnly", column->m_readOnly ? QStringLiteral("1") : QStringLiteral("0"));
        line("Kind", column->m_kind == TColumnKind::ckCheckBox ? QStringLiteral("ckCheckBox") : QStringLiteral("ckData"));
        line("CheckBoxTrue", column->m_checkBoxTrue);
        line("CheckBoxFalse", column->m_checkBoxFalse);
    }
    out.flush();
}

void TDBGridColumns::SaveToFile(const QString &fileName) const
{
    // QSaveFile replaces the target only on commit, so a failed save leaves the old file as it
    // was.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error(QStringLiteral("Cannot create file \"%1\". %2")
                                     .arg(fileName, file.errorString())
                                     .toStdString());
    SaveToStream(file);
    if (!file.commit())
        throw std::runtime_error(QStringLiteral("Cannot write file \"%1\". %2")
                                     .arg(fileName, file.errorString())
                                     .toStdString());
}

void TDBGridColumns::LoadFromStream(QIODevice &stream)
{
    QTextStream in(&stream);
    in.setEncoding(QStringConverter::Utf8);
    BeginUpdate();
    // EndUpdate runs even when a setter throws, which keeps the update count balanced.
    struct End
    {
        TDBGridColumns &columns;
        ~End() { columns.EndUpdate(); }
    } end{*this};
    // Existing columns go first. A stream with no [Column] section leaves a customized, empty
    // list.
    setState(TDBGridColumnsState::csCustomized);
    TColumn *column = nullptr;
    while (!in.atEnd()) {
        const QString text = in.readLine();
        const QString trimmed = text.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char(';')) || trimmed.startsWith(QLatin1Char('#')))
            continue;
        if (trimmed.startsWith(QLatin1Char('['))) {
            // Any other section header sets column to null, so its keys are skipped until the next
            // [Column].
            column = trimmed.compare(QLatin1String("[Column]"), Qt::CaseInsensitive) == 0 ? &Add() : nullptr;
            continue;
        }
        // The line is split at its first '='. The key is trimmed and compared with case, while the
        // value keeps its spaces. Unknown keys are ignored, and a Width that is not a number loads
        // as 0.
        const qsizetype equals = text.indexOf(QLatin1Char('='));
        if (!column || equals < 0)
            continue;
        const QString key = text.left(equals).trimmed();
        const QString value = unescaped(text.mid(equals + 1));
        if (key == QLatin1String("FieldName"))
            column->setFieldName(value);
        else if (key == QLatin1String("Width"))
            column->setWidth(value.toInt());
        else if (key == QLatin1String("Title.Caption"))
            column->Title().setCaption(value);
        else if (key == QLatin1String("Title.Alignment"))
            column->Title().setAlignment(alignmentOf(value));
        else if (key == QLatin1String("Alignment"))
            column->setAlignment(alignmentOf(value));
        else if (key == QLatin1String("Visible"))
            column->setVisible(boolOf(value));
        else if (key == QLatin1String("ReadOnly"))
            column->setReadOnly(boolOf(value));
        else if (key == QLatin1String("Kind"))
            column->setKind(value.compare(QLatin1String("ckCheckBox"), Qt::CaseInsensitive) == 0 ? TColumnKind::ckCheckBox
                                                                                                : TColumnKind::ckData);
        else if (key == QLatin1String("CheckBoxTrue"))
            column->setCheckBoxTrue(value);
        else if (key == QLatin1String("CheckBoxFalse"))
            column->setCheckBoxFalse(value);
    }
}

void TDBGridColumns::LoadFromFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("Cannot open file \"%1\". %2")
                                     .arg(fileName, file.errorString())
                                     .toStdString());
    LoadFromStream(file);
}
