#pragma once

#include <QString>

#include <functional>

class QWidget;

// The file-open dialog of a window: a default extension and a filter in the
// "description|patterns" form. The dialog itself is asked for through a
// replaceable function, so tests choose a file without a window.
class TOpenDialog
{
public:
    QString DefaultExt;
    QString Filter;
    QString FileName; // the file chosen by the last Execute; for saving, also the one offered

    // Asks for a file; false when the user cancels.
    bool Execute(QWidget *parent);

    // Gets the file name the way Execute does; empty when cancelled.
    using Chooser = std::function<QString(QWidget *parent, const QString &filter, const QString &defaultExt)>;
    // Replaces the chooser (an empty one restores the real dialog); returns the previous one.
    static Chooser SetChooser(Chooser chooser);

protected:
    bool m_saving = false;
};

// The same, asking where to save a file (an existing one is replaced).
class TSaveDialog : public TOpenDialog
{
public:
    TSaveDialog() { m_saving = true; }
};
