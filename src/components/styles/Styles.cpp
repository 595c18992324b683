/*
 * Keeps one hidden, frameless style window alive for the program and uses it to give forms and
 * their controls a common look. ApplyStyles makes sure that container exists, then walks a widget
 * tree depth first. Combo boxes get a raised drop-down count, and the listed control classes get
 * the style number through SetComponentStyle. TStyledForm fills its background with the
 * container's page colour when built. On its first non-spontaneous show it styles itself and its
 * controls, and may centre itself over a main window.
 */
#include "components/styles/Styles.h"

#include "components/combobox/ComboBox.h"
#include "components/dateedit/DateEdit.h"
#include "components/daterange/DateRange.h"
#include "components/grid/DBGrid.h"
#include "components/pagearray/PageArray.h"

#include <QApplication>
#include <QPointer>
#include <QShowEvent>

namespace {

// A guarded pointer: once the container is deleted after aboutToQuit, it reads as null, so the
// next Instance call builds a new one.
QPointer<TfrmStyles> &container()
{
    static QPointer<TfrmStyles> instance;
    return instance;
}

// The program's controls that answer the style interface.
bool setComponentStyle(QWidget *w, int style)
{
    // The first cast that matches wins; a widget of none of these classes gets nothing and the
    // function returns false.
    if (auto *grid = qobject_cast<TkivDBGrid *>(w))
        grid->SetComponentStyle(style);
    else if (auto *date = qobject_cast<TDateEdit *>(w))
        date->SetComponentStyle(style);
    else if (auto *pages = qobject_cast<TPageArray *>(w))
        pages->SetComponentStyle(style);
    else if (auto *panel = qobject_cast<TKivPanel *>(w))
        panel->SetComponentStyle(style);
    else if (auto *range = qobject_cast<TDateRange *>(w))
        range->SetComponentStyle(style);
    else
        return false;
    return true;
}

void applyTo(QWidget *w, int style)
{
    // The count is only ever raised: 8 becomes 20, 30 stays 30. A combo box never goes through
    // setComponentStyle.
    if (auto *combo = qobject_cast<TkivCustomComboBox *>(w))
        combo->setDropDownCount(std::max(combo->DropDownCount(), int(TfrmStyles::MinimumDropDownCount)));
    else
        setComponentStyle(w, style);
    // Child windows such as dialogs parented to w are skipped, so only controls inside w are
    // reached.
    for (QObject *child : w->children())
        if (auto *cw = qobject_cast<QWidget *>(child); cw && !cw->isWindow())
            applyTo(cw, style);
}

} // namespace

TfrmStyles::TfrmStyles()
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::Tool)
{
    setObjectName(QStringLiteral("frmStyles"));
    // A zero size and WA_DontShowOnScreen keep the container off screen even if it is shown.
    setGeometry(-1, -1, 0, 0);
    setAttribute(Qt::WA_DontShowOnScreen);
}

TfrmStyles &TfrmStyles::Instance()
{
    if (!container()) {
        container() = new TfrmStyles;
        // Owned by the application: goes when it does.
        if (QCoreApplication *app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, container().data(), &QObject::deleteLater);
    }
    return *container();
}

bool TfrmStyles::Exists()
{
    return !container().isNull();
}

void ApplyStyles(QWidget *root)
{
    if (!root)
        return;
    TfrmStyles::Instance();
    applyTo(root, TfrmStyles::Style);
}

TStyledForm::TStyledForm(QWidget *parent)
    : QDialog(parent)
{
    TfrmStyles::Instance();
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, TfrmStyles::Instance().PageColor());
    setPalette(p);
}

TStyledForm::~TStyledForm() = default;

void TStyledForm::BeginUpdate()
{
    // Painting is held only on the outermost call, and only when the form is visible; nested calls
    // just count.
    if (m_updateCount == 0 && isVisible())
        setUpdatesEnabled(false);
    ++m_updateCount;
}

void TStyledForm::EndUpdate()
{
    // An unmatched EndUpdate is ignored, so the count never goes below zero.
    if (m_updateCount <= 0)
        return;
    if (--m_updateCount == 0)
        setUpdatesEnabled(true);
}

void TStyledForm::showEvent(QShowEvent *event)
{
    // The flag makes styling happen once per form; spontaneous shows come from the window system
    // rather than a show call.
    if (!m_stylesApplied && !event->spontaneous()) {
        // The controls exist by now: a constructor's children are all made.
        m_stylesApplied = true;
        ApplyStyles(this);
        // Tag -1 turns centring off. The new top-left is the main window's centre minus this
        // form's local centre: a 200x100 form has a local centre of (99,49), so over a main window
        // centred at (500,400) it goes to (401,351).
        if (Tag != -1) {
            QWidget *main = parentWidget() ? parentWidget()->window() : QApplication::activeWindow();
            if (main && main != this)
                setGeometry(QRect(main->geometry().center() - rect().center(), size()));
        }
    }
    QDialog::showEvent(event);
}
