#pragma once

#include <QAction>
#include <QObject>

#include <functional>
#include <vector>

class QPushButton;
class QTimer;
class QWidget;

namespace platform {

// A user action: one execute handler, one update handler that sets its
// enabled state, and a free integer (`tag`) for the handler's own use.
// Buttons bound to it follow its caption, icon and enabled state.
class Action : public QAction
{
    Q_OBJECT

public:
    explicit Action(const QString &caption, QObject *parent = nullptr);

    std::function<void()> onExecute;
    std::function<void(Action &)> onUpdate;
    int tag = 0;

    // Runs the update handler (if any).
    void update();
    // Runs the update handler, then the execute handler when the action is
    // enabled. Returns whether it ran.
    bool execute();
};

// The actions of one window. Their update handlers run whenever the
// application has been idle for a moment after something happened, and on
// request, the way a desktop framework refreshes its actions.
class ActionList : public QObject
{
    Q_OBJECT

public:
    explicit ActionList(QObject *parent = nullptr);
    Action *add(Action *action);
    // A new action owned by the list's parent, with its caption, icon and
    // handlers.
    Action *add(const QString &caption, const QIcon &icon, std::function<void()> execute,
                std::function<void(Action &)> update = {});
    const std::vector<Action *> &actions() const { return m_actions; }
    void updateAll();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::vector<Action *> m_actions;
    QTimer *m_timer;
};

// A push button bound to an action: a press executes it, and the button
// follows its caption, icon, enabled state and visibility. `size` fixes the
// button's size when valid (the program's buttons are 75 × 25).
QPushButton *createActionButton(Action *action, QWidget *parent, const QString &objectName,
                                const QSize &size = QSize(75, 25));

} // namespace platform
