#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <QIODevice>

#include <functional>
#include <memory>
#include <vector>

namespace dataset {
class Field;
class Query;
}

class TColumn;
class TDBGridColumns;

// How a column shows its field: as text, or as a check box that is ticked
// when the field's text equals CheckBoxTrue.
enum class TColumnKind { ckData, ckCheckBox };

// csDefault: one column per field of the open dataset, made afresh whenever
// the fields change. csCustomized: the columns the program added.
enum class TDBGridColumnsState { csDefault, csCustomized };

// Told of every change of a column collection. Changes that alter what the
// model shows (columns added or removed, a field name, a kind) are
// announced before they happen, so that the model can reset around them.
class TDBGridColumnsOwner
{
public:
    virtual ~TDBGridColumnsOwner() = default;
    virtual void ColumnsAboutToChange() = 0;
    virtual void ColumnsChanged(bool structure) = 0;
};

// A column's title cell.
class TColumnTitle
{
public:
    // The field's name when no caption was given (a column without a field:
    // its FieldName).
    QString Caption() const;
    void setCaption(const QString &caption);
    bool IsCaptionStored() const { return m_captionSet; }
    Qt::Alignment Alignment() const { return m_alignment; }
    void setAlignment(Qt::Alignment alignment);

private:
    friend class TColumn;
    explicit TColumnTitle(TColumn &column)
        : m_column(&column)
    {
    }
    TColumn *m_column;
    QString m_caption;
    bool m_captionSet = false;
    Qt::Alignment m_alignment = Qt::AlignLeft;
};

// One column of a grid. Every setter tells the grid, which lays itself out
// and redraws.
class TColumn
{
public:
    const QString &FieldName() const { return m_fieldName; }
    void setFieldName(const QString &name);
    // The bound field of the open dataset; nullptr without a field name, when
    // the dataset has no such field or is closed.
    dataset::Field *Field() const { return m_field; }
    int FieldIndex() const { return m_fieldIndex; }

    // Pixels, without the column line. Until a width is given the column
    // takes its default width (from the field's size and the grid's font).
    int Width() const { return m_width >= 0 ? m_width : m_defaultWidth; }
    void setWidth(int width);
    bool IsWidthStored() const { return m_width >= 0; }

    TColumnTitle &Title() { return m_title; }
    const TColumnTitle &Title() const { return m_title; }
    // Until one is given: right for numbers, left for everything else.
    Qt::Alignment Alignment() const;
    void setAlignment(Qt::Alignment alignment);
    bool IsAlignmentStored() const { return m_alignmentSet; }
    bool Visible() const { return m_visible; }
    void setVisible(bool visible);
    bool ReadOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly);

    TColumnKind Kind() const { return m_kind; }
    void setKind(TColumnKind kind);
    const QString &CheckBoxTrue() const { return m_checkBoxTrue; }
    void setCheckBoxTrue(const QString &text);
    const QString &CheckBoxFalse() const { return m_checkBoxFalse; }
    void setCheckBoxFalse(const QString &text);

    // The text shown for a value of the field; when unset, the value as the
    // program shows any value (dataset::displayText).
    std::function<QString(const QVariant &value)> OnGetText;
    QString DisplayText(const QVariant &value) const;
    // The text shown for a value when it depends on other fields of its
    // record as well: given the bound dataset and the record's number in it.
    // Takes the place of OnGetText when set.
    std::function<QString(const dataset::Query &query, int recNo, const QVariant &value)> OnGetRecordText;
    QString DisplayText(const QVariant &value, int recNo) const;
    // Whether a check-box column shows `value` ticked: its text equals
    // CheckBoxTrue, letters without regard to case.
    bool IsChecked(const QVariant &value) const;

    int Index() const;
    TDBGridColumns &Collection() const { return *m_collection; }

    // Every property back to its default, the field name kept.
    void RestoreDefaults();

private:
    friend class TDBGridColumns;
    friend class TColumnTitle;
    explicit TColumn(TDBGridColumns &collection)
        : m_collection(&collection)
    {
    }
    void changed(bool structure);
    void aboutToChange();

    TDBGridColumns *m_collection;
    QString m_fieldName;
    dataset::Field *m_field = nullptr;
    int m_fieldIndex = -1;
    int m_width = -1;
    int m_defaultWidth = 64;
    TColumnTitle m_title{*this};
    Qt::Alignment m_alignment = Qt::AlignLeft;
    bool m_alignmentSet = false;
    bool m_visible = true;
    bool m_readOnly = false;
    TColumnKind m_kind = TColumnKind::ckData;
    QString m_checkBoxTrue = QStringLiteral("1");
    QString m_checkBoxFalse = QStringLiteral("0");
};

// The columns of a grid, by index.
class TDBGridColumns
{
public:
    explicit TDBGridColumns(TDBGridColumnsOwner *owner = nullptr);
    ~TDBGridColumns();
    TDBGridColumns(const TDBGridColumns &) = delete;
    TDBGridColumns &operator=(const TDBGridColumns &) = delete;

    int Count() const { return static_cast<int>(m_items.size()); }
    TColumn &Items(int index) { return *m_items.at(static_cast<size_t>(index)); }
    const TColumn &Items(int index) const { return *m_items.at(static_cast<size_t>(index)); }
    TColumn &operator[](int index) { return Items(index); }
    const TColumn &operator[](int index) const { return Items(index); }

    // A new column at the end. The first one added to default columns
    // replaces them (the collection becomes customized).
    TColumn &Add();
    // Shorthand for the common case: a field (empty for none) and a width.
    TColumn &Add(const QString &fieldName, int width = -1);
    void Delete(int index);
    void Clear();

    TDBGridColumnsState State() const { return m_state; }
    // Back to csDefault: the columns are made from the dataset's fields.
    void setState(TDBGridColumnsState state);
    // One column per field of the bound dataset (the collection stays as
    // customized as it was).
    void RebuildColumns();
    void RestoreDefaults();

    // The columns as a small text, one section per column in order, UTF-8:
    //
    //   [Column]
    //   FieldName=NAME
    //   Width=120
    //   Title.Caption=Name
    //   Title.Alignment=Left
    //   Alignment=Right
    //   Visible=1
    //   ReadOnly=0
    //   Kind=ckData
    //   CheckBoxTrue=1
    //   CheckBoxFalse=0
    //
    // Width, Title.Caption and Alignment are written only when they were
    // given (a column without them keeps following its field). Alignments
    // are Left, Right or Center. In values a backslash is written \\, a line
    // break \n and a carriage return \r. Blank lines and lines starting
    // with ';' or '#' are comments; unknown keys are skipped, so that an
    // older program reads a newer file.
    void SaveToStream(QIODevice &stream) const;
    void SaveToFile(const QString &fileName) const; // throws when it cannot write
    // Replaces the columns by those read; the collection becomes customized.
    void LoadFromStream(QIODevice &stream);
    void LoadFromFile(const QString &fileName); // throws when it cannot read

    // Group changes so that the grid lays itself out once.
    void BeginUpdate();
    void EndUpdate();

    // Binds the columns to `query`'s fields (nullptr: none), making default
    // columns anew when the field list changed. The grid's model calls this
    // whenever the dataset was opened, closed or read again.
    void Bind(dataset::Query *query);
    dataset::Query *BoundDataSet() const { return m_query; }

    // Widths taken by columns that have none of their own.
    void setDefaultWidths(const std::function<int(const TColumn &)> &widthOf);

private:
    friend class TColumn;
    void aboutToChange();
    void changed(bool structure);
    void rebuildFrom(dataset::Query *query);
    void resolve();
    void removeAll();

    TDBGridColumnsOwner *m_owner;
    std::vector<std::unique_ptr<TColumn>> m_items;
    TDBGridColumnsState m_state = TDBGridColumnsState::csDefault;
    dataset::Query *m_query = nullptr;
    QStringList m_boundFieldNames;
    int m_updateCount = 0;
    bool m_pendingStructure = false;
    bool m_pendingLayout = false;
    bool m_announced = false;
};
