#pragma once

// One look for a window's controls: a hidden style container holds the
// style (Office 2003 blue, number 0) and the pager colours, and
// TStyledForm applies that style to every control of a form when the form
// is first shown: the program's own controls take it through their
// SetComponentStyle, value combo boxes show at least 20 items.

#include <QColor>
#include <QDialog>

class QWidget;

// The style container: created once, never shown, kept until the program ends.
class TfrmStyles : public QWidget
{
    Q_OBJECT

public:
    static constexpr int Style = 0; // Office 2003 blue
    static constexpr int MinimumDropDownCount = 20;

    // The container, created the first time it is asked for.
    static TfrmStyles &Instance();
    static bool Exists();

    // The pager page colours, top and bottom of their vertical gradient.
    QColor PageColor() const { return QColor(218, 234, 253); }
    QColor PageColorTo() const { return QColor(196, 218, 250); }

private:
    TfrmStyles();
};

// Gives `root` and every control on it, at any depth, the container's look.
void ApplyStyles(QWidget *root);

// A window that takes the container's look when it is first shown; it is
// centred on the main window unless its Tag is -1. BeginUpdate and
// EndUpdate hold its painting while many changes are made.
class TStyledForm : public QDialog
{
    Q_OBJECT

public:
    explicit TStyledForm(QWidget *parent = nullptr);
    ~TStyledForm() override;

    int Tag = 0;

    void BeginUpdate();
    void EndUpdate();
    int UpdateCount() const { return m_updateCount; }
    bool StylesApplied() const { return m_stylesApplied; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    int m_updateCount = 0;
    bool m_stylesApplied = false;
};
