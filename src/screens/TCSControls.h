#pragma once

#include "components/dateedit/DateEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRadioButton>
#include <QRect>
#include <QSize>
#include <QSpinBox>
#include <QStringList>

#include <functional>

class QButtonGroup;
class QGridLayout;
class TControlLabel;

// The control kinds a screen is made of, by the codes stored with each
// control row.
enum class TCSControlKind : int {
    Edit = 1,
    ComboEdit = 2, // read as a combo box, never written
    ComboBox = 3,
    CheckBox = 4,
    RadioGroup = 5,
    ListBox = 6,
    Memo = 7,
    Date = 8,
    None = 9, // no control at all
    Label = 10,
    Money = 11,
    Integer = 12,
    Float = 13,
    RadioButton = 14,
};

// Kinds that show their caption in a separate label next to them.
bool IsLabelledKind(int typeCode);

enum TLabelPosition { lpAbove = 0, lpLeft = 1 };

namespace tcscontrols {

// Where a control's label goes (its top-left corner, in the coordinates of
// the control's parent). `textAlignment` matters only above an edit that
// follows its text alignment; right-to-left exchanges left and right there.
// The label is never held inside the parent: negative positions are fine.
QPoint LabelTopLeft(const QRect &control, const QSize &label, int spacing, TLabelPosition position,
    Qt::Alignment textAlignment = Qt::AlignLeft, bool rightToLeft = false);

// The labels of controls are their controls' parts: whoever walks the
// controls of a surface (designer, save, field scan) skips these.
bool IsSubComponent(const QObject *object);

} // namespace tcscontrols

class TLabelLink;

// What every screen control carries: the field it is bound to (0: none).
class ITCSControl
{
public:
    virtual ~ITCSControl() = default;
    virtual int FIELD_ID() const = 0;
    virtual void setFIELD_ID(int id) = 0;
    virtual TCSControlKind Kind() const = 0;
};

// What the labelled kinds add: the label, where it stands and the gap.
class ILabelledControl : public ITCSControl
{
public:
    virtual TControlLabel *ControlLabel() const = 0;
    virtual TLabelPosition LabelPosition() const = 0;
    virtual void SetLabelPosition(TLabelPosition position) = 0;
    virtual int LabelSpacing() const = 0;
    virtual void SetLabelSpacing(int spacing) = 0;
    // Moves and sizes the control and its label in one call.
    virtual void SetBounds(int left, int top, int width, int height) = 0;
};

ITCSControl *AsTCSControl(QWidget *widget);
ILabelledControl *AsLabelledControl(QWidget *widget);

// A control's caption wherever its kind keeps it: the label's text for the
// labelled kinds, the title of a radio group, the text of the others.
QString ControlCaption(const QWidget *control);
void SetControlCaption(QWidget *control, const QString &caption);

// The text label of one labelled control. It lives on the control's parent
// (next to the control, not inside it) and dies with the control; its
// accelerator focuses the control. It sizes itself to its text and then
// asks the control to place it again.
class TControlLabel : public QLabel
{
    Q_OBJECT

public:
    explicit TControlLabel(QWidget *owner);
    ~TControlLabel() override;

    QWidget *Owner() const { return m_owner; }

    // The caption; setting it (also through this class's setText) resizes
    // the label to the text and re-places it. QLabel::setText does not.
    QString Caption() const { return text(); }
    void setCaption(const QString &caption);
    void setText(const QString &text) { setCaption(text); }

    int Width() const { return width(); }
    int Height() const { return height(); }
    void setWidth(int width) { setGeometry(x(), y(), width, height()); }
    void setHeight(int height) { setGeometry(x(), y(), width(), height); }

    // Sizes the label to its text, then lets the control place it.
    void AdjustBounds();

protected:
    void changeEvent(QEvent *event) override;

private:
    friend class TLabelLink;
    QPointer<QWidget> m_owner;
    TLabelLink *m_link = nullptr;
    bool m_adjusting = false;
};

// The label and its rules, shared by every labelled kind.
class TLabelLink
{
public:
    explicit TLabelLink(QWidget *control);
    ~TLabelLink();
    TLabelLink(const TLabelLink &) = delete;
    TLabelLink &operator=(const TLabelLink &) = delete;

    void SetupInternalLabel();
    TControlLabel *Label() const { return m_label; }
    TLabelPosition Position() const { return m_position; }
    void SetPosition(TLabelPosition position);
    int Spacing() const { return m_spacing; }
    void SetSpacing(int spacing);
    // Puts the label where the current position says.
    void Place();
    // Follows the control's parent, visibility, enabled state, direction and
    // geometry.
    void ControlEvent(QEvent *event);

    // Only an edit lets its label above follow its text alignment.
    std::function<Qt::Alignment()> TextAlignment;

private:
    friend class TControlLabel;
    void labelGone();
    void adoptParent();

    QWidget *m_control;
    QPointer<TControlLabel> m_label;
    TLabelPosition m_position = lpLeft;
    int m_spacing = 4;
};

// A control of kind `Base` with its label. The concrete classes below add
// only what their kind needs.
template <class Base>
class TLabelled : public Base, public ILabelledControl
{
public:
    explicit TLabelled(QWidget *parent = nullptr)
        : Base(parent)
        , m_link(this)
    {
        m_link.SetupInternalLabel();
    }

    int FIELD_ID() const override { return m_fieldId; }
    void setFIELD_ID(int id) override { m_fieldId = id; }
    TControlLabel *ControlLabel() const override { return m_link.Label(); }
    TLabelPosition LabelPosition() const override { return m_link.Position(); }
    void SetLabelPosition(TLabelPosition position) override { m_link.SetPosition(position); }
    int LabelSpacing() const override { return m_link.Spacing(); }
    void SetLabelSpacing(int spacing) override { m_link.SetSpacing(spacing); }
    void SetBounds(int left, int top, int width, int height) override
    {
        this->setGeometry(left, top, width, height);
        m_link.Place();
    }

protected:
    bool event(QEvent *event) override
    {
        // A deferred delete ends the control inside Base::event.
        if (event->type() == QEvent::DeferredDelete)
            return Base::event(event);
        const bool result = Base::event(event);
        m_link.ControlEvent(event);
        return result;
    }

    TLabelLink m_link;

private:
    int m_fieldId = 0;
};

// Single-line text; its label above follows the text alignment.
class TTCSEdit : public TLabelled<QLineEdit>
{
    Q_OBJECT
    Q_PROPERTY(int FIELD_ID READ FIELD_ID WRITE setFIELD_ID)

public:
    explicit TTCSEdit(QWidget *parent = nullptr);
    TCSControlKind Kind() const override { return TCSControlKind::Edit; }
};

enum TComboStyle { csDropDown, csDropDownList };

// A drop-down list of items (codes 2 and 3). The designer makes it a
// drop-down list, in which the user only chooses.
class TTCSComboBox : public TLabelled<QComboBox>
{
    Q_OBJECT
    Q_PROPERTY(int FIELD_ID READ FIELD_ID WRITE setFIELD_ID)
    Q_PROPERTY(QString Text READ Text WRITE setText)

public:
    explicit TTCSComboBox(QWidget *parent = nullptr);
    TCSControlKind Kind() const override { return TCSControlKind::ComboBox; }

    TComboStyle Style() const { return m_style; }
    void setStyle(TComboStyle style);
    QStringList Items() const;
    void setItems(const QStringList &items);
    QString Text() const { return currentText(); }
    void setText(const QString &text);

private:
    TComboStyle m_style = csDropDown;
};

class TTCSListBox : public TLabelled<QListWidget>
{
    Q_OBJECT
    Q_PROPERTY(int FIELD_ID READ FIELD_ID WRITE setFIELD_ID)

public:
    explicit TTCSListBox(QWidget *parent = nullptr);
    TCSControlKind Kind() const override { return TCSControlKind::ListBox; }

    QStringList Items() const;
    void setItems(const QStringList &items);
};

// Multi-line text, at most MaxLength characters, with a vertical scroll bar.
class TTCSMemo : public TLabelled<QPlainTextEdit>
{
    Q_OBJECT
    Q_PROPERTY(int FIELD_ID READ FIELD_ID WRITE setFIELD_ID)

public:
    explicit TTCSMemo(QWidget *parent = nullptr);
    TCSControlKind Kind() const override { return TCSControlKind::Memo; }
    int MaxLength() const { return m_maxLength; }

private:
    void holdToMaxLength();
    int m_maxLength = 2048;
};

// The program's date edit. In design mode its three boxes are hidden and
// its button is disabled, so a click only selects the control.
class TTCSDateEdit : public TLabelled<TDateEdit>
{
    Q_OBJECT
    Q_PROPERTY(int FIELD_ID READ FIELD_ID WRITE setFIELD_ID)

public:
    explicit TTCSDateEdit(QWidget *parent = nullptr);
    TCSControlKind Kind() const override { return TCSControlKind::Date; }

    bool DesignMode() const { return m_designMode; }
    void setDesignMode(bool on);

private:
    bool m_designMode = false;
};

// An amount of money, two decimals, right-aligned.
class TTCSMoney : public TLabelled<QDoubleSpinBox>
{
    Q_OBJECT
    Q_PROPERTY(int FIELD_ID READ FIELD_ID WRITE setFIELD_ID)

public:
    explicit TTCSMoney(QWidget *parent = nullptr);
    TCSControlKind Kind() const override { return TCSControlKind::Money; }
};

// A number with spin buttons; the integer and the float kinds share it.
class TTCSSpinEdit : public TLabelled<QSpinBox>
{
public:
    explicit TTCSSpinEdit(QWidget *parent = nullptr);
};

class TTCSInteger : public TTCSSpinEdit
{
    Q_OBJECT
    Q_PROPERTY(int FIELD_ID READ FIELD_ID WRITE setFIELD_ID)

public:
    using TTCSSpinEdit::TTCSSpinEdit;
    TCSControlKind Kind() const override { return TCSControlKind::Integer; }
};

class TTCSFloat : public TTCSSpinEdit
{
    Q_OBJECT
    Q_PROPERTY(int FIELD_ID READ FIELD_ID WRITE setFIELD_ID)

public:
    using TTCSSpinEdit::TTCSSpinEdit;
    TCSControlKind Kind() const override { return TCSControlKind::Float; }
};

// The unlabelled kinds: their caption is their own.

class TTCSCheckBox : public QCheckBox, public ITCSControl
{
    Q_OBJECT
    Q_PROPERTY(int FIELD_ID READ FIELD_ID WRITE setFIELD_ID)

public:
    explicit TTCSCheckBox(QWidget *parent = nullptr);
    int FIELD_ID() const override { return m_fieldId; }
    void setFIELD_ID(int id) override { m_fieldId = id; }
    TCSControlKind Kind() const override { return TCSControlKind::CheckBox; }

private:
    int m_fieldId = 0;
};

// A framed group of radio buttons, one per item, in Columns columns filled
// top to bottom; the group's title is its caption.
class TTCSRadioGroup : public QGroupBox, public ITCSControl
{
    Q_OBJECT
    Q_PROPERTY(int FIELD_ID READ FIELD_ID WRITE setFIELD_ID)

public:
    explicit TTCSRadioGroup(QWidget *parent = nullptr);
    int FIELD_ID() const override { return m_fieldId; }
    void setFIELD_ID(int id) override { m_fieldId = id; }
    TCSControlKind Kind() const override { return TCSControlKind::RadioGroup; }

    QStringList Items() const { return m_items; }
    void setItems(const QStringList &items);
    int Columns() const { return m_columns; }
    void setColumns(int columns);
    // The checked item, -1 for none.
    int ItemIndex() const;
    void setItemIndex(int index);
    QRadioButton *Button(int index) const;

private:
    void rebuild();

    int m_fieldId = 0;
    QStringList m_items;
    int m_columns = 1;
    QButtonGroup *m_group;
    QGridLayout *m_grid;
};

// A radio button; checking it unchecks the radio buttons of the same group
// number on the same surface.
class TTCSRadioButton : public QRadioButton, public ITCSControl
{
    Q_OBJECT
    Q_PROPERTY(int FIELD_ID READ FIELD_ID WRITE setFIELD_ID)
    Q_PROPERTY(int GroupIndex READ GroupIndex WRITE setGroupIndex)

public:
    explicit TTCSRadioButton(QWidget *parent = nullptr);
    int FIELD_ID() const override { return m_fieldId; }
    void setFIELD_ID(int id) override { m_fieldId = id; }
    TCSControlKind Kind() const override { return TCSControlKind::RadioButton; }

    int GroupIndex() const { return m_groupIndex; }
    void setGroupIndex(int index) { m_groupIndex = static_cast<quint8>(index); }

private:
    void toggledOn(bool checked);

    int m_fieldId = 0;
    quint8 m_groupIndex = 0;
};

// A new control of the kind a type code names, on `parent`: a plain QLabel
// for code 10, nullptr for code 9 and for unknown codes. Labelled controls
// get their label on `parent` too.
QWidget *CreateTCSControl(int typeCode, QWidget *parent);
