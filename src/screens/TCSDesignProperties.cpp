/*
 * Builds a properties dialog with a fixed layout for one element of a design and moves a
 * screens::DesignProperties value through it. EditProperties first calls fill, which asks
 * screens::propertyRows which rows apply to the thing and type, shows only those rows and loads
 * every widget. On OK, read writes back only the fields of the visible rows, so the values of
 * hidden rows stay as they came in. Cancel leaves the properties untouched, and
 * ShowTCSDesignProperties runs the whole cycle on a dialog that lives only for the call.
 */
#include "TCSDesignProperties.h"

#include "masterdata/PropertiesDialog.h"
#include "platform/ModalDialogs.h"
#include "screens/ScreenDefinition.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <algorithm>

namespace {

// Only the position is given; adjustSize then makes the label as wide and tall as its text.
QLabel *label(QWidget *parent, const QString &text, const char *name, int left, int top)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->move(left, top);
    l->adjustSize();
    return l;
}

QSpinBox *spin(QWidget *parent, const char *name, int left, int top, int width, int minimum, int maximum)
{
    auto *s = new QSpinBox(parent);
    s->setObjectName(QLatin1String(name));
    s->setGeometry(left, top, width, 21);
    s->setRange(minimum, maximum);
    return s;
}

QCheckBox *check(QWidget *parent, const QString &text, const char *name, int top)
{
    auto *c = new QCheckBox(text, parent);
    c->setObjectName(QLatin1String(name));
    c->setGeometry(8, top, 69, 17);
    c->setLayoutDirection(Qt::RightToLeft); // the text stands left of the box
    return c;
}

} // namespace

TfrmTCSDesignProperties::TfrmTCSDesignProperties(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmTCSDesignProperties"));
    setWindowTitle(QStringLiteral("Properties"));
    applyDialogLook(*this);

    laTitle = label(this, QStringLiteral("Title:"), "laTitle", 8, 12);
    dbTitle = new QLineEdit(this);
    dbTitle->setObjectName(QStringLiteral("dbTitle"));
    dbTitle->setGeometry(128, 9, 264, 21);
    // The line edit refuses input past screens::MaxTitleLength, so a title never gets longer than
    // the limit.
    dbTitle->setMaxLength(screens::MaxTitleLength);

    laOrder = label(this, QStringLiteral("Tab Order:"), "laOrder", 8, 35);
    // The range 0..0 is only a start: fill widens it from the design's control count before it
    // sets the value.
    dbOrder = spin(this, "dbOrder", 128, 32, 89, 0, 0);

    laLabel = label(this, QStringLiteral("Label Position:"), "laLabel", 8, 59);
    dbLabel = new QFrame(this);
    dbLabel->setObjectName(QStringLiteral("dbLabel"));
    dbLabel->setGeometry(128, 56, 264, 21);
    // Both radio buttons share the dbLabel frame as parent, so they exclude each other, and hiding
    // the frame hides both.
    rbLeft = new QRadioButton(QStringLiteral("Left"), dbLabel);
    rbLeft->setObjectName(QStringLiteral("rbLeft"));
    rbLeft->setGeometry(0, 0, 80, 21);
    rbTop = new QRadioButton(QStringLiteral("Top"), dbLabel);
    rbTop->setObjectName(QStringLiteral("rbTop"));
    rbTop->setGeometry(80, 0, 80, 21);

    laItems = label(this, QStringLiteral("Items:"), "laItems", 8, 80);
    dbItems = new QPlainTextEdit(this);
    dbItems->setObjectName(QStringLiteral("dbItems"));
    dbItems->setGeometry(125, 83, 264, 109);
    dbItems->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    dbItems->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Tab moves to the next widget instead of inserting a tab character into the item list.
    dbItems->setTabChangesFocus(true);

    laGroup = label(this, QStringLiteral("Group:"), "laGroup", 8, 107);
    dbGroup = spin(this, "dbGroup", 64, 104, 56, screens::MinGroup, screens::MaxGroup);
    laColumns = label(this, QStringLiteral("Columns:"), "laColumns", 8, 131);
    dbColumns = spin(this, "dbColumns", 64, 128, 56, screens::MinColumns, screens::MaxColumns);

    dbBold = check(this, QStringLiteral("Bold"), "dbBold", 155);
    dbItalic = check(this, QStringLiteral("Italic"), "dbItalic", 175);

    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setFixedSize(75, 25);
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setFixedSize(75, 25);
    btnCancel->setAutoDefault(false);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    pnBottom = createBottomPanel(this, {btnOK, btnCancel});
    static_cast<QHBoxLayout *>(pnBottom->layout())->setSpacing(4);
    // The panel sits 8 pixels above the dialog's bottom edge, at 240 - 8 - 33 = 199, and spans the
    // width minus 8 on each side (384).
    pnBottom->setGeometry(8, 240 - 8 - 33, 400 - 16, 33);
    setFixedSize(400, 240);

    // Tab follows what the eye reads: top to bottom, then the buttons.
    QWidget *chain[] = {dbTitle, dbOrder, rbLeft, rbTop, dbItems, dbGroup, dbColumns, dbBold, dbItalic, btnOK,
                        btnCancel};
    // Links each widget to the next one in the chain: 11 widgets give 10 setTabOrder calls, from
    // dbTitle → dbOrder up to btnOK → btnCancel.
    for (size_t i = 1; i < std::size(chain); ++i)
        setTabOrder(chain[i - 1], chain[i]);
}

void TfrmTCSDesignProperties::fill(const screens::DesignProperties &p)
{
    // The same thing and type in read yield the same rows, so fill and read agree on which widgets
    // count.
    const screens::PropertyRows rows = screens::propertyRows(p.thing, p.type);
    setWindowTitle(screens::propertiesCaption(p.thing, p.type));
    dbTitle->setText(p.title);

    laOrder->setVisible(rows.tabOrder);
    dbOrder->setVisible(rows.tabOrder);
    // The range is set before the value, so a tab order the previous range would have clamped is
    // kept whenever it lies within 0..highestTabOrder.
    dbOrder->setRange(0, screens::highestTabOrder(p.controlCount));
    dbOrder->setValue(p.tabOrder);

    laLabel->setVisible(rows.labelPosition);
    dbLabel->setVisible(rows.labelPosition);
    // A label position of 0 means top and any other value means left; read writes 1 back for left.
    rbLeft->setChecked(p.labelPosition != 0);
    rbTop->setChecked(p.labelPosition == 0);

    laItems->setVisible(rows.items);
    dbItems->setVisible(rows.items);
    // One item per line; read splits the text again with screens::parseItemList.
    dbItems->setPlainText(p.items.join(QLatin1Char('\n')));

    laColumns->setVisible(rows.columns);
    dbColumns->setVisible(rows.columns);
    // The value passes through screens::boundedColumns first, and the spin box clamps it to
    // MinColumns..MaxColumns in any case.
    dbColumns->setValue(screens::boundedColumns(p.columns));
    laGroup->setVisible(rows.group);
    dbGroup->setVisible(rows.group);
    dbGroup->setValue(screens::boundedGroup(p.groupIndex));

    dbBold->setVisible(rows.fontStyle);
    dbItalic->setVisible(rows.fontStyle);
    dbBold->setChecked(p.bold);
    dbItalic->setChecked(p.italic);
    dbTitle->setFocus();
}

void TfrmTCSDesignProperties::read(screens::DesignProperties &p) const
{
    // The rows are computed from the fields of `p`, so `p` must carry the thing and type that fill
    // was given. The title is written back in every case.
    const screens::PropertyRows rows = screens::propertyRows(p.thing, p.type);
    p.title = dbTitle->text();
    if (rows.tabOrder)
        p.tabOrder = dbOrder->value();
    if (rows.labelPosition)
        p.labelPosition = rbTop->isChecked() ? 0 : 1;
    if (rows.fontStyle) {
        p.bold = dbBold->isChecked();
        p.italic = dbItalic->isChecked();
    }
    if (rows.items)
        p.items = screens::parseItemList(dbItems->toPlainText());
    if (rows.columns)
        p.columns = dbColumns->value();
    if (rows.group)
        p.groupIndex = dbGroup->value();
}

bool TfrmTCSDesignProperties::EditProperties(screens::DesignProperties &properties)
{
    fill(properties);
    // Cancel returns before read, so `properties` keeps what the caller passed in.
    if (platform::execModal(*this) != QDialog::Accepted)
        return false;
    read(properties);
    return true;
}

bool ShowTCSDesignProperties(screens::DesignProperties &properties, QWidget *parent)
{
    TfrmTCSDesignProperties dialog(parent);
    return dialog.EditProperties(properties);
}
