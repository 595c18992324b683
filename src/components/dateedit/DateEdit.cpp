/*
 * Implements the three-box date control and its field-bound subclass. Keys typed into a TDateBox
 * reach TDateEdit::boxKeyPress first, which applies the digit rules from dateedit and moves the
 * focus between boxes. Text changes reach boxEdited, which records a complete date in FDate and
 * calls Change. setDate fills the boxes through showBoxes with m_showing set, so boxEdited ignores
 * its own writes. The calendar popup is built on the first DropDown and reports picks to
 * calendarPicked, while TDBDateEdit overrides the virtual hooks to put the dataset into edit mode
 * before a user change and to write the date into the field.
 */
#include "DateEdit.h"

#include "dataset/Field.h"
#include "dataset/Query.h"
#include "platform/Application.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QFocusEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimeZone>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>

using dateedit::Box;

namespace {

// The button's black chevron, 9 × 6 px and three lines thick, made once.
const QPixmap &chevron()
{
    // A function-local static is built on the first call only, so every button shares one pixmap.
    static const QPixmap picture = [] {
        QImage image(9, 6, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        for (int x = 0; x < 9; ++x) {
            // The rows drawn start at top, giving a downward V: x=0 starts at row 0, x=1 at row 1,
            // x=4 at min(4,4,3)=3, so the centre column fills rows 3 to 5, the last of the six.
            const int top = std::min({x, 8 - x, 3});
            for (int y = top; y < top + 3; ++y)
                image.setPixel(x, y, qRgb(0, 0, 0));
        }
        return QPixmap::fromImage(image);
    }();
    return picture;
}

bool isDigit(QChar c)
{
    // Only ASCII digits pass; QChar::isDigit would also accept digits of other scripts.
    return c >= u'0' && c <= u'9';
}

} // namespace

// One of the three boxes: borderless, centred, digits only, its text
// selected and shown in the highlight colours while it has the focus. Keys
// go to the control first.
class TDateBox : public QLineEdit
{
public:
    TDateBox(TDateEdit *owner, Box which)
        : QLineEdit(owner)
        , m_owner(owner)
        , m_which(which)
    {
        const int length = dateedit::MaxLength(which);
        setMaxLength(length);
        // The pattern allows zero digits, so an emptied box is still acceptable input, and text
        // pasted into the box is held to digits by it.
        setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,%1}").arg(length)), this));
        setFrame(false);
        setAlignment(Qt::AlignCenter);
        // An edit keeps a margin either side of its text; these boxes are
        // just wide enough for their digits.
        setTextMargins(-2, 0, -2, 0);
        setContextMenuPolicy(Qt::NoContextMenu);
        setAutoFillBackground(true);
        // Tab enters the control at the day box and leaves it from there.
        setFocusPolicy(which == Box::Day ? Qt::StrongFocus : Qt::ClickFocus);
        showColours(false);
    }

    // The control is going: what happens to the box from now on is none of its business.
    void detach() { m_owner = nullptr; }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        // boxKeyPress returns true for keys it has handled; anything else, and every key once
        // detached, goes to QLineEdit's own handling.
        if (!m_owner || !m_owner->boxKeyPress(m_which, event))
            QLineEdit::keyPressEvent(event);
    }

    void focusInEvent(QFocusEvent *event) override
    {
        QLineEdit::focusInEvent(event);
        showColours(true);
        // Called after the base handler so that whatever cursor or selection it set is replaced by
        // a full selection, and the next digit replaces the box's text.
        selectAll();
        if (m_owner)
            m_owner->boxFocusChanged(true, event->reason());
    }

    void focusOutEvent(QFocusEvent *event) override
    {
        QLineEdit::focusOutEvent(event);
        showColours(false);
        if (m_owner)
            m_owner->boxFocusChanged(false, event->reason());
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        // Only the left button is taken over; other buttons keep QLineEdit's behaviour.
        if (event->button() != Qt::LeftButton) {
            QLineEdit::mousePressEvent(event);
            return;
        }
        // The base handler is not called, so no cursor is placed at the click and no selection is
        // started.
        setFocus(Qt::MouseFocusReason);
        selectAll();
        event->accept();
    }

    void mouseMoveEvent(QMouseEvent *event) override { event->accept(); } // the whole text stays selected

    void changeEvent(QEvent *event) override
    {
        QLineEdit::changeEvent(event);
        // The palette is rebuilt from the owner's current palette, so its disabled colours apply
        // once the box is disabled.
        if (event->type() == QEvent::EnabledChange)
            showColours(hasFocus());
    }

private:
    void showColours(bool focused)
    {
        if (!m_owner)
            return;
        // A disabled box keeps the greyed colours.
        QPalette colours = m_owner->palette();
        // Only the Active and Inactive groups are overridden; the Disabled group stays as the
        // owner's palette has it.
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            if (focused) {
                colours.setColor(group, QPalette::Base, colours.color(group, QPalette::Highlight));
                colours.setColor(group, QPalette::Text, colours.color(group, QPalette::HighlightedText));
            } else {
                colours.setColor(group, QPalette::Base, colours.color(group, QPalette::Base));
                // Unfocused text uses WindowText, the colour the separator labels draw with, so
                // digits and separators match.
                colours.setColor(group, QPalette::Text, colours.color(group, QPalette::WindowText));
            }
        }
        setPalette(colours);
    }

    TDateEdit *m_owner;
    Box m_which;
};

// The calendar's window: borderless, above everything, sized to the
// calendar, closed when anything outside it is clicked or the window
// system takes its activation away.
class TCalendarForm : public QFrame
{
public:
    explicit TCalendarForm(TDateEdit *owner)
        : QFrame(owner, Qt::Popup | Qt::FramelessWindowHint)
        , m_owner(owner)
    {
        // The popup is a top-level window; this attribute gives it the control's font and palette.
        setAttribute(Qt::WA_WindowPropagation);
        setFrameShape(QFrame::Box);
        setLineWidth(1);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(1, 1, 1, 1);
        // The frame takes the calendar's size and cannot be resized.
        layout->setSizeConstraint(QLayout::SetFixedSize);
    }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        // A click on the control's button closes the calendar and does not
        // open it again.
        if (m_owner->Button) {
            // A click outside a Qt::Popup is delivered to the popup and then replayed to the
            // widget under it; suppressing the replay stops the button receiving the click and
            // calling DropDown again.
            const QRect button(m_owner->Button->mapToGlobal(QPoint(0, 0)), m_owner->Button->size());
            if (button.contains(event->globalPosition().toPoint()))
                setAttribute(Qt::WA_NoMouseReplay);
        }
        // The base handler closes the popup for a press outside it.
        QFrame::mousePressEvent(event);
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Escape) {
            close();
            return;
        }
        QFrame::keyPressEvent(event);
    }

private:
    TDateEdit *m_owner;
};

TDateEdit::TDateEdit(QWidget *parent)
    : QWidget(parent)
    , m_separator(dateedit::DateSeparator())
{
    // The control takes no input-method text itself; characters arrive as key events.
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setBackgroundRole(QPalette::Base);

    dbDay = new TDateBox(this, Box::Day);
    dbDay->setObjectName(QStringLiteral("dbDay"));
    dbMonth = new TDateBox(this, Box::Month);
    dbMonth->setObjectName(QStringLiteral("dbMonth"));
    dbYear = new TDateBox(this, Box::Year);
    dbYear->setObjectName(QStringLiteral("dbYear"));
    // textChanged also fires for setText, which is why showBoxes sets m_showing around its writes.
    for (QLineEdit *b : {dbDay, dbMonth, dbYear})
        connect(b, &QLineEdit::textChanged, this, &TDateEdit::boxEdited);

    // The separator is read once here; later locale changes do not alter it.
    div1 = new QLabel(QString(m_separator), this);
    div1->setObjectName(QStringLiteral("div1"));
    div2 = new QLabel(QString(m_separator), this);
    div2->setObjectName(QStringLiteral("div2"));
    for (QLabel *label : {div1, div2})
        label->setAlignment(Qt::AlignCenter);

    Button = new QToolButton(this);
    Button->setObjectName(QStringLiteral("Button"));
    Button->setAutoRaise(true);
    // The button never takes the focus, so clicking it does not move the focus out of the boxes
    // and does not trigger DoExit.
    Button->setFocusPolicy(Qt::NoFocus);
    Button->setIcon(QIcon(chevron()));
    Button->setIconSize(chevron().size());
    connect(Button, &QToolButton::clicked, this, &TDateEdit::DropDown);

    // Keys and the focus go to the day box when the control is meant.
    setFocusPolicy(Qt::StrongFocus);
    // setFocus on the control, and Tab into it, land on the day box.
    setFocusProxy(dbDay);
    relayout();
}

void TDateEdit::ensureCalendar()
{
    // Made the first time it drops down: a screen may hold many date
    // controls, and most are never dropped down.
    if (FCalendarForm)
        return;
    FCalendarForm = new TCalendarForm(this);
    FCalendarForm->setObjectName(QStringLiteral("FCalendarForm"));
    FCalendar = new QCalendarWidget(FCalendarForm);
    FCalendar->setObjectName(QStringLiteral("FCalendar"));
    FCalendar->setFixedSize(200, 200);
    FCalendar->setFirstDayOfWeek(Qt::Monday);
    FCalendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    FCalendar->setHorizontalHeaderFormat(QCalendarWidget::SingleLetterDayNames); // "Wed" is too wide at 200 px
    FCalendarForm->layout()->addWidget(FCalendar);
    // The calendar's own range is kept before any setDateRange, so DropDown can fall back to it
    // when MinDate or MaxDate is null.
    m_calendarMinimum = FCalendar->minimumDate();
    m_calendarMaximum = FCalendar->maximumDate();
    // A day chosen, not a month or a year turned to.
    connect(FCalendar, &QCalendarWidget::clicked, this, &TDateEdit::calendarPicked);
    connect(FCalendar, &QCalendarWidget::activated, this, &TDateEdit::calendarPicked);
}

TDateEdit::~TDateEdit()
{
    // QWidget's destructor deletes the children only after this destructor has finished, so the
    // boxes outlive the TDateEdit part; detaching stops their key and focus handlers from calling
    // into it.
    for (QLineEdit *b : {dbDay, dbMonth, dbYear})
        static_cast<TDateBox *>(b)->detach();
}

dateedit::BoxTexts TDateEdit::boxTexts() const
{
    return {dbDay->text(), dbMonth->text(), dbYear->text()};
}

QLineEdit *TDateEdit::box(Box which) const
{
    switch (which) {
    case Box::Day:
        return dbDay;
    case Box::Month:
        return dbMonth;
    case Box::Year:
        return dbYear;
    }
    // Reached only for a value outside the enum.
    return dbDay;
}

QDate TDateEdit::Date() const
{
    return dateedit::DateOfBoxes(boxTexts());
}

QString TDateEdit::StringDate() const
{
    return dateedit::StringDate(boxTexts(), m_separator);
}

void TDateEdit::setDate(const QDate &date)
{
    // ClampDate applies MaxDate first and MinDate second and leaves a null date null; for example,
    // with MaxDate 31/12/2024, 01/03/2025 is shown as 31/12/2024.
    const QDate shown = dateedit::ClampDate(date, FMinDate, FMaxDate);
    showBoxes(dateedit::BoxesOf(shown));
    // FDate is set after the boxes are filled, so boxEdited, muted by m_showing, never compares
    // against a stale value.
    FDate = shown;
    Change();
}

void TDateEdit::showBoxes(const dateedit::BoxTexts &texts)
{
    // Restoring the previous value rather than clearing it keeps an enclosing showBoxes call muted
    // too.
    const bool was = m_showing;
    m_showing = true;
    dbDay->setText(texts.day);
    dbMonth->setText(texts.month);
    dbYear->setText(texts.year);
    m_showing = was;
}

void TDateEdit::setMinDate(const QDate &date)
{
    // A null date on either side is no limit, so the check applies only when both limits are
    // dates; equal limits are allowed.
    if (date.isValid() && FMaxDate.isValid() && date > FMaxDate)
        throw std::invalid_argument("MinDate can not be more than MaxDate");
    FMinDate = date;
}

void TDateEdit::setMaxDate(const QDate &date)
{
    // No date is no limit, which no earliest date contradicts.
    if (date.isValid() && FMinDate.isValid() && FMinDate > date)
        throw std::invalid_argument("MaxDate can not be less than MinDate");
    FMaxDate = date;
}

void TDateEdit::setBorderStyle(TBorderStyle style)
{
    if (style == m_borderStyle)
        return;
    m_borderStyle = style;
    relayout();
}

void TDateEdit::setCtl3D(bool on)
{
    if (on == m_ctl3D)
        return;
    m_ctl3D = on;
    relayout();
}

void TDateEdit::SetComponentStyle(int style)
{
    // Style 8, negative values and anything above 12 leave the previous style in place.
    if ((style >= 0 && style <= 7) || (style >= 9 && style <= 12))
        m_componentStyle = style;
}

void TDateEdit::Change()
{
    Q_EMIT OnChange();
}

void TDateEdit::boxEdited()
{
    if (m_showing)
        return;
    // Date() rereads all three boxes, so a single box edit only counts once the three together
    // make a valid date.
    const QDate typed = Date();
    // A date half typed changes nothing.
    if (!typed.isValid() || typed == FDate)
        return;
    // Emptying one box by itself leaves FDate at the last complete date.
    FDate = typed;
    Change();
}

bool TDateEdit::boxKeyPress(Box which, QKeyEvent *event)
{
    const int key = event->key();
    // The keypad flag is cleared so digits from the numeric keypad are judged like any others.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    switch (key) {
    case Qt::Key_Escape:
        EscapePressed();
        return false; // on to the window: Esc still cancels a dialog
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        // The key is consumed even when the change is refused, so QLineEdit never deletes a single
        // character on its own.
        if (!IsReadOnly() && BeginUserChange())
            setDate(QDate());
        return true;
    case Qt::Key_Left:
        // At the first or last box the arrow is still consumed, so the cursor never moves inside a
        // box.
        if (which != Box::Day)
            box(which == Box::Year ? Box::Month : Box::Day)->setFocus(Qt::OtherFocusReason);
        return true;
    case Qt::Key_Right:
        if (which != Box::Year)
            box(which == Box::Day ? Box::Month : Box::Year)->setFocus(Qt::OtherFocusReason);
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down: {
        const QDate shown = Date();
        // Stepping needs a complete date; a partly typed one is left as it is.
        if (shown.isValid() && !IsReadOnly() && BeginUserChange()) {
            // The stepped date still passes through setDate's clamp; for example, Month Up on
            // 31/01/2024 gives 29/02/2024, since addMonths stops at the month's last day.
            setDate(dateedit::StepDate(shown, which, key == Qt::Key_Up ? 1 : -1));
            // setText drops the selection, so it is restored to let the next digit replace the
            // box.
            box(which)->selectAll();
        }
        return true;
    }
    default:
        break;
    }
    if (event->matches(QKeySequence::Paste) || event->matches(QKeySequence::Cut))
        return IsReadOnly() || !BeginUserChange(); // the box pastes or cuts
    if (event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo))
        return true;
    const QString text = event->text();
    // Keys without a single printable character (Tab, function keys) and Ctrl or Alt combinations
    // go back to QLineEdit and the window, so shortcuts keep working.
    if (text.size() != 1 || !text[0].isPrint() || (modifiers & (Qt::ControlModifier | Qt::AltModifier)))
        return false;
    const QChar c = text[0];
    if (!isDigit(c)) {
        // Any other printable character is consumed after the hook sees it.
        CharacterRefused(c);
        return true;
    }
    // Asked for every digit, so a refused edit mode drops each keystroke.
    if (IsReadOnly() || !BeginUserChange())
        return true;
    QLineEdit *target = box(which);
    // Without a selection the digit is inserted at the cursor with nothing replaced.
    const int selectionStart = target->hasSelectedText() ? target->selectionStart() : target->cursorPosition();
    const int selectionLength = target->hasSelectedText() ? static_cast<int>(target->selectedText().size()) : 0;
    // For example, Day box "1" with the cursor at its end and 5 typed gives "15", cursor 2, and
    // moveOn, so the focus goes to the month box, which then selects all.
    const dateedit::TypedDigit typed = dateedit::TypeDigit(which, target->text(), selectionStart, selectionLength, c);
    // setText raises textChanged with m_showing false, so boxEdited takes up the date once all
    // boxes make one.
    target->setText(typed.text);
    target->setCursorPosition(typed.cursor);
    if (typed.moveOn)
        box(which == Box::Day ? Box::Month : Box::Year)->setFocus(Qt::OtherFocusReason);
    return true;
}

void TDateEdit::boxFocusChanged(bool in, Qt::FocusReason reason)
{
    update(); // the frame shows the focus
    // The focus going to the calendar popup or to another window is not leaving the control.
    if (in || reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason)
        return;
    // Moving between the boxes, or into the calendar, is not leaving.
    QWidget *now = QApplication::focusWidget();
    const bool inCalendar = FCalendarForm && (now == FCalendarForm || FCalendarForm->isAncestorOf(now));
    if (!now || now == this || isAncestorOf(now) || inCalendar)
        return;
    DoExit();
}

void TDateEdit::DoExit()
{
    // A set OnExit replaces CheckExit entirely, so the limits are not applied unless the handler
    // applies them.
    if (OnExit)
        OnExit(this);
    else
        CheckExit();
}

void TDateEdit::CheckExit()
{
    const dateedit::BoxTexts texts = boxTexts();
    const QDate typed = dateedit::DateOfBoxes(texts);
    // For example, boxes 31/02/2024 make no date, so settled is MinDate or null; boxes holding
    // 2030 with MaxDate 2025 are clamped; a valid date within the limits calls nothing and raises
    // no OnChange.
    const QDate settled = dateedit::DateOnExit(typed, FMinDate, FMaxDate);
    // Text that makes no date is emptied; an empty control stays as it is
    // unless it has an earliest date.
    if (settled != typed || (!typed.isValid() && !texts.isEmpty()))
        setDate(settled);
}

bool TDateEdit::DroppedDown() const
{
    return FCalendarForm && FCalendarForm->isVisible();
}

void TDateEdit::DropDown()
{
    if (IsReadOnly() || DroppedDown())
        return;
    QWidget *focused = QApplication::focusWidget();
    // setFocus goes through the focus proxy to the day box, so the control holds the focus behind
    // the popup.
    if (!focused || !isAncestorOf(focused))
        setFocus(Qt::MouseFocusReason);
    ensureCalendar();
    // The limits are applied on each drop, since they may have changed since the last one.
    FCalendar->setDateRange(FMinDate.isValid() ? FMinDate : m_calendarMinimum,
                            FMaxDate.isValid() ? FMaxDate : m_calendarMaximum);
    FCalendar->setSelectedDate(FDate.isValid() ? FDate : QDate::currentDate());
    // The size must be final before the position is worked out from it.
    FCalendarForm->adjustSize();
    const QScreen *screen = this->screen();
    // Without a screen the work area is empty, and CalendarPosition works against an empty
    // rectangle.
    const QRect workArea = screen ? screen->availableGeometry() : QRect();
    const QRect control(mapToGlobal(QPoint(0, 0)), size());
    FCalendarForm->move(dateedit::CalendarPosition(control, FCalendarForm->size(), workArea));
    FCalendarForm->show();
    // PopupFocusReason makes boxFocusChanged treat the focus moving into the calendar as not
    // leaving.
    FCalendar->setFocus(Qt::PopupFocusReason);
}

void TDateEdit::CloseUp()
{
    if (FCalendarForm)
        FCalendarForm->hide();
}

void TDateEdit::calendarPicked(const QDate &date)
{
    // Closed first, so the popup goes away even when the change is refused.
    CloseUp();
    if (!BeginUserChange())
        return;
    // setDate already raises OnChange through Change; the extra emit below bypasses Change, so a
    // bound control writes its field only once.
    setDate(date);
    // The choice itself is news too, for handlers that wait for one.
    Q_EMIT OnChange();
}

int TDateEdit::borderWidth() const
{
    if (m_borderStyle == TBorderStyle::bsNone)
        return 0;
    // 2 selects the style-drawn sunken frame in paintEvent, 1 the plain line.
    return m_ctl3D ? 2 : 1;
}

void TDateEdit::relayout()
{
    const QFontMetrics metrics(font());
    dateedit::LayoutMetrics m;
    m.textHeight = metrics.height();
    // The widest of the ten digits is used so the boxes fit any digits in a proportional font.
    for (char digit = '0'; digit <= '9'; ++digit)
        m.digitWidth = std::max(m.digitWidth, metrics.horizontalAdvance(QLatin1Char(digit)));
    m.separatorWidth = metrics.horizontalAdvance(m_separator);
    // The button is as wide as the style's scroll bar.
    m.arrowWidth = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    m.border = borderWidth();
    m.ctl3D = m_ctl3D;
    const dateedit::Layout layout = dateedit::LayoutDateEdit(m);
    // A fixed size stops layouts stretching the control; LayoutDateEdit sets the width to at least
    // 89.
    setFixedSize(layout.size);
    dbDay->setGeometry(layout.day);
    div1->setGeometry(layout.div1);
    dbMonth->setGeometry(layout.month);
    div2->setGeometry(layout.div2);
    dbYear->setGeometry(layout.year);
    Button->setGeometry(layout.button);
    update();
}

void TDateEdit::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::StyleChange:
        relayout();
        break;
    case QEvent::EnabledChange:
        // A disabled control shows no button, so the calendar cannot be opened from it.
        Button->setVisible(isEnabled());
        break;
    default:
        break;
    }
}

void TDateEdit::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().brush(QPalette::Base));
    const int border = borderWidth();
    if (border == 2) {
        QStyleOptionFrame frame;
        frame.initFrom(this);
        frame.rect = rect();
        frame.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, this);
        frame.midLineWidth = 0;
        frame.state |= QStyle::State_Sunken;
        QWidget *focused = QApplication::focusWidget();
        // The frame shows focus while any box is focused; boxFocusChanged calls update so this is
        // repainted.
        if (focused && isAncestorOf(focused))
            frame.state |= QStyle::State_HasFocus;
        style()->drawPrimitive(QStyle::PE_PanelLineEdit, &frame, &painter, this);
    } else if (border == 1) {
        painter.setPen(palette().color(QPalette::WindowText));
        // A one-pixel outline of a QRect covers one pixel beyond its width and height, so the
        // rectangle is shrunk to stay inside the widget.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

// --- TDBDateEdit ----------------------------------------------------------------

TDBDateEdit::TDBDateEdit(QWidget *parent)
    : TDateEdit(parent)
{
    // Value changes and dataset state changes (open, close, edit mode) both refresh what is shown.
    connect(&FDataLink, &DataLink::dataChanged, this, &TDBDateEdit::dataChanged);
    connect(&FDataLink, &DataLink::stateChanged, this, &TDBDateEdit::dataChanged);
}

TDBDateEdit::~TDBDateEdit() = default;

void TDBDateEdit::setReadOnly(bool readOnly)
{
    // The boxes become read-only too, but keys still reach boxKeyPress first, which checks
    // IsReadOnly.
    m_readOnly = readOnly;
    for (QLineEdit *b : {dbDay, dbMonth, dbYear})
        b->setReadOnly(readOnly);
}

QDate TDBDateEdit::fieldDate() const
{
    const dataset::Field *field = Field();
    if (!field)
        return QDate();
    const dataset::Query &query = field->query();
    // Without a current record the control is empty unless the dataset is editing, where the field
    // is read anyway.
    if (!query.isEditing() && !query.hasCurrentRecord())
        return QDate();
    return field->asDate();
}

void TDBDateEdit::dataChanged()
{
    // Notifications raised by this control's own UpdateRecord are ignored, so the boxes are not
    // rewritten while the user types.
    if (m_writing)
        return;
    // A new value from the dataset discards any change still pending.
    m_modified = false;
    const QDate stored = fieldDate();
    // The boxes keep what the user typed when it is the field's date
    // already ("07" stays "07").
    if (stored.isValid() ? Date() == stored : boxTexts().isEmpty()) {
        FDate = stored;
        return;
    }
    // setDate runs inside FDataLink.filling; Change writes to the field only while isFilling() is
    // false.
    FDataLink.filling([&] { setDate(stored); });
}

void TDBDateEdit::Reset()
{
    m_modified = false;
    FDataLink.filling([&] { setDate(fieldDate()); });
}

void TDBDateEdit::UpdateRecord()
{
    dataset::Field *field = Field();
    if (!field) {
        // Without a field there is nowhere to write, so the pending change is dropped.
        m_modified = false;
        return;
    }
    const QDate shown = Date();
    const bool was = m_writing;
    // Saved and restored rather than cleared, so a nested write keeps the outer guard.
    m_writing = true;
    try {
        if (!shown.isValid()) {
            field->clear();
        } else if (field->type() == dataset::FieldType::Timestamp) {
            // Only the day is edited: the time of day stays.
            QDateTime stamp = field->asDateTime();
            if (!stamp.isValid())
                stamp = QDateTime(shown, QTime(0, 0), Qt::UTC);
            stamp.setDate(shown);
            field->setValue(stamp);
        } else {
            field->setAsDate(shown);
        }
    } catch (...) {
        m_writing = was;
        // On failure m_modified stays true, so DoExit tries the write again.
        throw;
    }
    m_writing = was;
    m_modified = false;
}

void TDBDateEdit::Change()
{
    if (!FDataLink.isFilling() && Field()) {
        m_modified = true;
        // Outside edit mode the change stays pending until DoExit puts the dataset into edit mode.
        if (Field()->query().isEditing()) {
            try {
                UpdateRecord();
            } catch (...) {
                // Left pending: leaving the control writes it and reports a failure.
            }
        }
    }
    TDateEdit::Change();
}

bool TDBDateEdit::BeginUserChange()
{
    // Checked in order: read-only refuses, an unbound control allows, a dataset that cannot be
    // modified refuses, and otherwise entering edit mode decides.
    if (m_readOnly)
        return false;
    if (!FDataLink.dataSource())
        return true; // not bound: a plain date edit
    if (!FDataLink.canModify())
        return false;
    try {
        if (FDataLink.edit())
            return true;
    } catch (...) {
        // The lock was refused: the control shows the record as it is. An
        // edit-error handler that told the user already ends it quietly.
        Reset();
        platform::handleException(std::current_exception());
        return false;
    }
    // edit() returned false: the typed change is dropped and the field's value shown again.
    Reset();
    return false;
}

void TDBDateEdit::DoExit()
{
    // The base check runs first; its clamp may change the date and, through Change, write it
    // already.
    TDateEdit::DoExit();
    if (!m_modified || !Field())
        return;
    try {
        // If edit mode is not granted the change stays pending.
        if (!FDataLink.edit())
            return;
        UpdateRecord();
    } catch (...) {
        // The focus returns to the control so the date can be corrected before the error is
        // reported.
        setFocus(Qt::OtherFocusReason);
        platform::handleException(std::current_exception());
    }
}

void TDBDateEdit::EscapePressed()
{
    // Discards the typing and any pending change; boxKeyPress then passes Esc on to the window.
    Reset();
}

void TDBDateEdit::CharacterRefused(QChar c)
{
    // The separator is consumed without a sound; any other refused character beeps.
    if (c != Separator())
        QApplication::beep();
}
