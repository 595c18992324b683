#pragma once

#include <QDialog>

class QPushButton;
class QTableWidget;

namespace fb {
class Transaction;
}

// The Copies window of the Prices tab: the recorded fee scale copies,
// newest first, with Undo for the selected one. An undo runs in the
// caller's transaction and is committed at once; a refused one says why
// and changes nothing.
class TfrmFeeCopies : public QDialog
{
public:
    explicit TfrmFeeCopies(fb::Transaction &transaction);

    QTableWidget *grCopies = nullptr;
    QPushButton *btnUndo = nullptr;
    QPushButton *btnClose = nullptr;

    // Reads the copies again.
    void Load();
    // Undoes the selected copy after the user confirms. True when done.
    bool btnUndoClick();
    int selectedBatch() const;
    bool undoneAny() const { return m_undone; }

private:
    fb::Transaction &m_transaction;
    bool m_undone = false;
};

// Shows the Copies window; true when a copy was undone (the fees shown
// need reading again).
bool ShowFeeCopies(fb::Transaction &transaction);
