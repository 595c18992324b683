#pragma once

#include <QApplication>
#include <QStringList>
#include <QWidget>
#include <QtTest/QTest>

#include <functional>

// Where Tab takes the keyboard: the names of `count` controls in turn, the
// one focused now first, pressing Tab between them as a user would. A
// control is named by its object name unless `nameOf` says otherwise (a
// spin box's inner editor standing for the spin box, say).
inline QString tabWalk(int count, const std::function<QString(QWidget *)> &nameOf = {})
{
    QStringList visited;
    for (int i = 0; i < count; ++i) {
        QWidget *focused = QApplication::focusWidget();
        if (!focused) {
            visited.append(QStringLiteral("(none)"));
            break;
        }
        visited.append(nameOf ? nameOf(focused) : focused->objectName());
        if (i + 1 < count)
            QTest::keyClick(focused, Qt::Key_Tab);
    }
    return visited.join(QLatin1Char(' '));
}
