#include "Columns.h"

#include "dataset/Field.h"
#include "dataset/Query.h"

QString TColumnTitle::Caption() const
{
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
    aboutToChange();
    m_fieldName = name;
    changed(true);
}

void TColumn::setWidth(int width)
{
    if (width < 0)
        width = 0;
    if (width == m_width)
        return;
    m_width = width;
    changed(false);
}

Qt::Alignment TColumn::Alignment() const
{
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
    if (OnGetRecordText && query && recNo >= 0 && recNo < query->recordCount())
        return OnGetRecordText(*query, recNo, value);
    return DisplayText(value);
}

bool TColumn::IsChecked(const QVariant &value) const
{
    return DisplayText(value).compare(m_checkBoxTrue, Qt::CaseInsensitive) == 0;
}

int TColumn::Index() const
{
    for (int i = 0; i < m_collection->Count(); ++i)
        if (&m_collection->Items(i) == this)
            return i;
    return -1;
}

void TColumn::RestoreDefaults()
{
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
    removeAll();
    m_state = state;
    if (state == TDBGridColumnsState::csDefault)
        rebuildFrom(m_query);
    changed(true);
}

void TDBGridColumns::RebuildColumns()
{
    aboutToChange();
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
        if (names != m_boundFieldNames || static_cast<int>(m_items.size()) != names.size())
            rebuildFrom(m_query);
    }
    resolve();
}

void TDBGridColumns::setDefaultWidths(const std::function<int(const TColumn &)> &widthOf)
{
    for (auto &column : m_items)
        column->m_defaultWidth = widthOf(*column);
}

void TDBGridColumns::aboutToChange()
{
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
    if (m_updateCount > 0)
        return;
    const bool wasStructure = m_pendingStructure;
    if (wasStructure) {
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
        m_items.back()->m_fieldName = field->name();
    }
}

void TDBGridColumns::resolve()
{
    for (auto &column : m_items) {
        column->m_field = m_query && !column->m_fieldName.isEmpty() ? m_query->findField(column->m_fieldName) : nullptr;
        column->m_fieldIndex = column->m_field ? column->m_field->index() : -1;
    }
}

void TDBGridColumns::removeAll()
{
    m_items.clear();
}
