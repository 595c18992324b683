#pragma once

// The properties dialog of one thing on a screen design: a control, a page
// or the designed form.

#include "screens/DesignProperties.h"

#include <QDialog>
#include <QString>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

class TfrmTCSDesignProperties : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmTCSDesignProperties(QWidget *parent = nullptr);

    // Fills the dialog from `properties`, shows it and, on OK, writes the
    // edited values back into `properties`. False (nothing changed) on Cancel.
    bool EditProperties(screens::DesignProperties &properties);

    QLabel *laTitle = nullptr, *laOrder = nullptr, *laLabel = nullptr, *laItems = nullptr, *laGroup = nullptr,
           *laColumns = nullptr;
    QLineEdit *dbTitle = nullptr;
    QSpinBox *dbOrder = nullptr, *dbGroup = nullptr, *dbColumns = nullptr;
    QFrame *dbLabel = nullptr;
    QRadioButton *rbLeft = nullptr, *rbTop = nullptr;
    QPlainTextEdit *dbItems = nullptr;
    QCheckBox *dbBold = nullptr, *dbItalic = nullptr;
    QFrame *pnBottom = nullptr;
    QPushButton *btnOK = nullptr, *btnCancel = nullptr;

private:
    void fill(const screens::DesignProperties &properties);
    void read(screens::DesignProperties &properties) const;
};

// Creates the dialog, runs EditProperties and frees it again.
bool ShowTCSDesignProperties(screens::DesignProperties &properties, QWidget *parent = nullptr);
