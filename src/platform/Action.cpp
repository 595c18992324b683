/*
 * Implements actions whose enabled state comes from an update handler and whose execute handler
 * runs under the application's standard error handling. ActionList watches every event of the
 * application: a key, mouse, focus or show event starts a zero-interval single-shot timer, so all
 * update handlers run once the pending events are processed, and a 250 ms timer refreshes them
 * regardless. Buttons made by createActionButton trigger their action and mirror its state through
 * QAction::changed.
 */
#include "Action.h"

#include "Application.h"

#include <QApplication>
#include <QEvent>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

namespace platform {

Action::Action(const QString &caption, QObject *parent)
    : QAction(caption, parent)
{
    // A triggered action (menu, shortcut or bound button) goes through execute, so the update
    // handler is consulted first.
    connect(this, &QAction::triggered, this, [this] { execute(); });
}

void Action::update()
{
    if (onUpdate)
        onUpdate(*this);
}

bool Action::execute()
{
    // Refreshing first keeps a stale enabled state from letting a now-disabled action run.
    update();
    if (!isEnabled() || !onExecute)
        return false;
    // Errors end here, as they would in the application's event loop: the
    // silent abort quietly, anything else in the standard error box.
    guarded(onExecute);
    // True even when the handler raised, since guarded has already reported the error.
    return true;
}

ActionList::ActionList(QObject *parent)
    : QObject(parent)
    , m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    m_timer->setInterval(0);
    connect(m_timer, &QTimer::timeout, this, &ActionList::updateAll);
    qApp->installEventFilter(this);
    // A slow heartbeat as well, for changes no event tells of.
    auto *heartbeat = new QTimer(this);
    heartbeat->setInterval(250);
    connect(heartbeat, &QTimer::timeout, this, &ActionList::updateAll);
    heartbeat->start();
}

Action *ActionList::add(const QString &caption, const QIcon &icon, std::function<void()> execute,
                        std::function<void(Action &)> update)
{
    auto *action = new Action(caption, parent());
    action->setIcon(icon);
    action->onExecute = std::move(execute);
    action->onUpdate = std::move(update);
    return add(action);
}

Action *ActionList::add(Action *action)
{
    m_actions.push_back(action);
    // Drops the pointer when the action is destroyed, so updateAll never calls into a freed
    // action.
    connect(action, &QObject::destroyed, this, [this, action] {
        m_actions.erase(std::remove(m_actions.begin(), m_actions.end(), action), m_actions.end());
    });
    return action;
}

void ActionList::updateAll()
{
    for (Action *action : m_actions)
        action->update();
}

bool ActionList::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::FocusIn:
    case QEvent::Show:
        // Not restarted while pending, so a burst of events yields one update pass.
        if (!m_timer->isActive())
            m_timer->start();
        break;
    default:
        break;
    }
    // Never consumes the event; it only schedules the refresh.
    return QObject::eventFilter(watched, event);
}

QPushButton *createActionButton(Action *action, QWidget *parent, const QString &objectName, const QSize &size)
{
    auto *button = new QPushButton(action->icon(), action->text(), parent);
    button->setObjectName(objectName);
    if (size.isValid())
        button->setFixedSize(size);
    // The initial state is copied here; later changes arrive through changed.
    button->setEnabled(action->isEnabled());
    QObject::connect(button, &QPushButton::clicked, action, &QAction::trigger);
    QObject::connect(action, &QAction::changed, button, [button, action] {
        button->setEnabled(action->isEnabled());
        button->setText(action->text());
        button->setIcon(action->icon());
        button->setVisible(action->isVisible());
    });
    return button;
}

} // namespace platform
