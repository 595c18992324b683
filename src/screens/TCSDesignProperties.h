#pragma once

// The properties of one thing on a screen design (a control, a page or the
// designed form) as a value the dialog edits; the designer turns the edited
// value into its own change of the design.

#include <QDialog>
#include <QFont>
#include <QString>
#include <QStringList>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace screens {

struct ScreenControl;

enum class DesignThing { Form, Page, Control };

struct DesignProperties
{
    DesignThing thing = DesignThing::Control;
    int type = 1;           // the control type code, for a control
    QString title;          // form or page caption, label text or caption
    int labelPosition = 1;  // 0 above, 1 left (labelled controls)
    bool bold = false, italic = false;
    QStringList items;
    int columns = 1;        // radio groups, 1 to 4
    int groupIndex = 0;     // radio buttons, 0 to 255
    int tabOrder = 0;
    int controlCount = 1;   // screen controls on the control's surface, itself included

    bool operator==(const DesignProperties &) const = default;
};

// Which optional rows the dialog shows for a thing.
struct PropertyRows
{
    bool labelPosition = false, fontStyle = false, items = false, columns = false, group = false,
         tabOrder = false;
    bool operator==(const PropertyRows &) const = default;
};

constexpr int MaxTitleLength = 64; // NAME and CAPTION
constexpr int MinColumns = 1, MaxColumns = 4;
constexpr int MinGroup = 0, MaxGroup = 255; // kept in 8 bits

// "Edit Properties", "Page Properties", ...; "Properties" for an unknown type.
QString propertiesCaption(DesignThing thing, int type);
PropertyRows propertyRows(DesignThing thing, int type);
// The highest tab order offered: one less than the screen controls on the surface.
int highestTabOrder(int controlCount);
int boundedGroup(int value);
int boundedColumns(int value);

// A font's style set to exactly bold and italic as given: what it had before
// (underline and strike-out included) is cleared first.
void applyFontStyle(QFont &font, bool bold, bool italic);

// The properties of a stored control, and the control with edited properties
// written back (only what the thing's rows cover; position and size stay).
DesignProperties propertiesOf(const ScreenControl &control, int controlCount);
void applyProperties(ScreenControl &control, const DesignProperties &properties);

} // namespace screens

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
