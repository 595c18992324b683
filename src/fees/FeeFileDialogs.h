#pragma once

// A scheme's fee scale to and from a CSV file, from the Prices tab. The
// file's format, its reading and the plan of an import live in FeeCsv;
// these dialogs ask for the file and the dates, and show what comes back.

#include "platform/FileDialogs.h"

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class TDateEdit;

namespace fb {
class Transaction;
}

// Export: every fee of the scheme, or those in force on a date, written to
// the file named (replaced when it exists). The dialog stays open when the
// file cannot be written.
class TfrmFeeExport : public QDialog
{
public:
    TfrmFeeExport(int schemeId, const QString &schemeName, fb::Transaction &transaction);

    QLabel *dbScheme = nullptr;
    QRadioButton *rbAll = nullptr;
    QRadioButton *rbInForce = nullptr;
    TDateEdit *dbDate = nullptr;
    QLineEdit *dbFile = nullptr;
    QPushButton *btnBrowse = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;
    TSaveDialog SaveDialog;

    void btnBrowseClick();
    void btnOKClick();

private:
    int m_schemeId;
    fb::Transaction &m_transaction;
};

// Import: the file's scale laid onto the scheme from a start date. Preview
// reads the file; its faults are listed with their lines and nothing is
// written, a clean file's plan is previewed and the preview's OK applies
// it, recorded like a copy (the Copies window undoes it).
class TfrmFeeImport : public QDialog
{
public:
    TfrmFeeImport(int schemeId, const QString &schemeName, fb::Transaction &transaction);

    QLabel *dbScheme = nullptr;
    QLineEdit *dbFile = nullptr;
    QPushButton *btnBrowse = nullptr;
    TDateEdit *dbDate = nullptr;
    QLabel *laFaults = nullptr;
    QListWidget *lbFaults = nullptr;
    QPushButton *btnPreview = nullptr;
    QPushButton *btnCancel = nullptr;
    TOpenDialog OpenDialog;

    void btnBrowseClick();
    void btnPreviewClick();

private:
    int m_schemeId;
    QString m_schemeName;
    fb::Transaction &m_transaction;
};

// The Prices tab's entries: true when the fees changed (an import applied).
bool ShowFeeExport(int schemeId, const QString &schemeName, fb::Transaction &transaction);
bool ShowFeeImport(int schemeId, const QString &schemeName, fb::Transaction &transaction);
