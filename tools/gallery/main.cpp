// pellavin-gallery: every control of the program's component library in one
// window, in its states (enabled, disabled, focused, data-aware), to look at
// them side by side. Built with the program, never installed for users.
//
//   pellavin-gallery                 shows the window
//   pellavin-gallery --picture FILE  writes a picture of it (PNG) and exits

#include "components/ImageList.h"
#include "components/combobox/ColorSelector.h"
#include "components/combobox/ComboBox.h"
#include "components/combobox/DBComboBox.h"
#include "components/dateedit/DateEdit.h"
#include "components/daterange/DateRange.h"
#include "components/dbcontrols/DBControls.h"
#include "components/grid/DBGrid.h"
#include "components/pagearray/PageArray.h"
#include "components/resizer/SelectionTool.h"
#include "components/styles/Styles.h"
#include "dataset/DataSource.h"
#include "dataset/Query.h"
#include "fbclient/Connection.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

namespace {

// A few products, held by the program: the data-aware controls need rows.
void openSample(dataset::Query &q)
{
    using dataset::FieldType;
    // The first list gives each column a name, a type and, for text, a length; each row then lists
    // its values in that column order, so a new column needs a value in all four rows. ACTIVE
    // holds "1" or "0" as one-character text, and an empty QString leaves NOTES blank for a row.
    q.openLocal({{QStringLiteral("ID"), FieldType::Integer},
                 {QStringLiteral("ACTIVE"), FieldType::Text, 1},
                 {QStringLiteral("ITEM"), FieldType::Text, 20},
                 {QStringLiteral("DESCRIPTION"), FieldType::Text, 60},
                 {QStringLiteral("TYPE"), FieldType::Integer},
                 {QStringLiteral("PRICE"), FieldType::Float},
                 {QStringLiteral("FROM_DATE"), FieldType::Date},
                 {QStringLiteral("NOTES"), FieldType::Text, 200}},
                {
                    {1, QStringLiteral("1"), QStringLiteral("CROWN-PFM"), QStringLiteral("Crown, porcelain fused to metal"),
                     1, 612.0, QDate(2026, 4, 1), QStringLiteral("Band 3. Laboratory fee included.")},
                    {2, QStringLiteral("1"), QStringLiteral("EXAM-ROUTINE"), QStringLiteral("Examination, routine"), 2,
                     27.5, QDate(2026, 4, 1), QString()},
                    {3, QStringLiteral("0"), QStringLiteral("SCALE-POLISH"), QStringLiteral("Scale and polish"), 2, 45.0,
                     QDate(2025, 4, 1), QStringLiteral("Retired: see the periodontal treatments.")},
                    {4, QStringLiteral("1"), QStringLiteral("TB-MANUAL-SOFT"), QStringLiteral("Toothbrush, manual, soft"),
                     50, 3.2, QDate(2026, 4, 1), QString()},
                });
}

// The group box belongs to parent, so Qt deletes it with the form; each caller installs its own
// layout on it.
QGroupBox *section(const QString &title, QWidget *parent)
{
    auto *box = new QGroupBox(title, parent);
    return box;
}

// A shared minimum width, so the caption columns of the separate sections start equally wide.
QLabel *caption(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setMinimumWidth(70);
    return label;
}

// Each scheme name gets a value counted up from 1 in array order, so "Practice plan" has 5,
// together with an image index into the shared image list. The list is attached after the items
// are added, and the first entry is shown.
void fillSchemes(TkivCustomComboBox &combo)
{
    const std::pair<const char *, int> schemes[] = {
        {"NHS", 140}, {"Private", 180}, {"Denplan", 200}, {"Children", 230}, {"Practice plan", 260}};
    int value = 1;
    for (const auto &[name, image] : schemes)
        combo.ItemsEx().AddItem(QString::fromLatin1(name), value++, image);
    combo.setImages(&ImageList::shared());
    combo.setItemIndex(0);
}

// Four rows of sections in a two-column grid; every data-aware control in them reads the rows of
// sample through source.
class Gallery : public TStyledForm
{
public:
    Gallery()
    {
        setWindowTitle(QStringLiteral("Pellavin component gallery"));
        // The dataset is opened and attached to source before any section is built, so each
        // control bound to source meets an open dataset.
        openSample(sample);
        source.setDataSet(&sample);
        auto *grid = new QGridLayout(this);
        grid->setContentsMargins(8, 8, 8, 8);
        grid->setSpacing(8);
        // The grid section spans both columns of the first row; the other six sections fill rows 1
        // to 3 in pairs.
        grid->addWidget(gridSection(), 0, 0, 1, 2);
        grid->addWidget(comboSection(), 1, 0);
        grid->addWidget(dateSection(), 1, 1);
        grid->addWidget(dataAwareSection(), 2, 0);
        grid->addWidget(rangeSection(), 2, 1);
        grid->addWidget(pagesSection(), 3, 0);
        grid->addWidget(selectionSection(), 3, 1);
        // Equal stretch, so the two columns share any spare width evenly.
        grid->setColumnStretch(0, 1);
        grid->setColumnStretch(1, 1);
    }

    // Set by dateSection to the date edit that should show the focused state; main gives it focus
    // once the window is shown.
    QWidget *focused = nullptr;

private:
    QWidget *gridSection()
    {
        auto *box = section(QStringLiteral("Data grid (a check-box column, two records selected; disabled on the right)"), this);
        auto *row = new QHBoxLayout(box);
        auto *g = new TkivDBGrid(box);
        g->setDataSource(&source);
        // Add takes a field name and a width in pixels and returns the new column, so its kind or
        // alignment can be set in the same statement.
        TColumn &active = g->Columns().Add(QStringLiteral("ACTIVE"), 22);
        active.setKind(TColumnKind::ckCheckBox);
        g->Columns().Add(QStringLiteral("ITEM"), 120);
        g->Columns().Add(QStringLiteral("DESCRIPTION"), 240);
        g->Columns().Add(QStringLiteral("PRICE"), 70).setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Column index in Add order: 0 ACTIVE, 1 ITEM, 2 DESCRIPTION, 3 PRICE, so DESCRIPTION
        // takes the spare width.
        g->setStretchColumn(2);
        g->setMinimumHeight(118);
        // Several records selected at once (Ctrl+click, Shift+click).
        g->setOptions(g->Options() | TDBGridOption::dgMultiSelect);
        // Marks rows in SelectedRows, which only makes sense with dgMultiSelect already set.
        g->SelectedRows().setRowSelected(1, true);
        g->SelectedRows().setRowSelected(3, true);
        // Stretch factors 3 and 1: the enabled grid gets three quarters of the row's width.
        row->addWidget(g, 3);
        auto *disabled = new TkivDBGrid(box);
        disabled->setDataSource(&source);
        disabled->Columns().Add(QStringLiteral("ITEM"), 120);
        disabled->Columns().Add(QStringLiteral("PRICE"), 70);
        // Index 0 is ITEM, the first column added to this grid.
        disabled->setStretchColumn(0);
        disabled->setEnabled(false);
        row->addWidget(disabled, 1);
        return box;
    }

    QWidget *comboSection()
    {
        auto *box = section(QStringLiteral("Value combo box and colour selector"), this);
        auto *form = new QGridLayout(box);
        auto *schemes = new TkivComboBox(box);
        fillSchemes(*schemes);
        // Filled separately from schemes, since each combo box holds its own items; the second
        // entry is picked so the disabled box shows a different one.
        auto *off = new TkivComboBox(box);
        fillSchemes(*off);
        off->setItemIndex(1);
        off->setEnabled(false);
        auto *bound = new TkivDBComboBox(box);
        // The values 1, 2 and 50 are the TYPE values in the sample rows, so each row's TYPE
        // matches one of these items.
        bound->ItemsEx().AddItem(QStringLiteral("Tooth treatment"), 1);
        bound->ItemsEx().AddItem(QStringLiteral("Course of treatment"), 2);
        bound->ItemsEx().AddItem(QStringLiteral("Stock item"), 50);
        bound->setDataSource(&source);
        bound->setDataField(QStringLiteral("TYPE"));
        auto *pictures = new TkivComboBox(box);
        FillImageChooser(*pictures, ImageList::shared());
        pictures->setItemIndex(471);
        form->addWidget(caption(QStringLiteral("Enabled"), box), 0, 0);
        form->addWidget(schemes, 0, 1);
        form->addWidget(caption(QStringLiteral("Disabled"), box), 1, 0);
        form->addWidget(off, 1, 1);
        form->addWidget(caption(QStringLiteral("Data-aware"), box), 2, 0);
        form->addWidget(bound, 2, 1);
        form->addWidget(caption(QStringLiteral("Pictures"), box), 3, 0);
        form->addWidget(pictures, 3, 1);
        auto *colours = new QHBoxLayout;
        // One selector per value; clNone is included alongside the three colours.
        for (TColor c : {TColor(0x00D7EBFA), TColor(0x0080C0FF), TColor(0x00C08040), clNone}) {
            auto *selector = new TkivColorSelector(box);
            selector->setColor(c);
            colours->addWidget(selector);
        }
        auto *textColour = new TkivTextColorSelector(box);
        textColour->setColor(0x00800000);
        colours->addWidget(textColour);
        auto *offColour = new TkivColorSelector(box);
        offColour->setColor(0x000000FF);
        offColour->setEnabled(false);
        colours->addWidget(offColour);
        colours->addStretch();
        form->addWidget(caption(QStringLiteral("Colours"), box), 4, 0);
        form->addLayout(colours, 4, 1);
        form->setColumnStretch(1, 1);
        return box;
    }

    QWidget *dateSection()
    {
        auto *box = section(QStringLiteral("Date edit"), this);
        auto *form = new QGridLayout(box);
        auto *withDate = new TDateEdit(box);
        withDate->setDate(QDate(2026, 12, 13));
        // Kept for main, which gives this edit focus once the window is shown.
        focused = withDate;
        // No date is ever set on this one.
        auto *empty = new TDateEdit(box);
        auto *off = new TDateEdit(box);
        off->setDate(QDate(2026, 4, 1));
        off->setEnabled(false);
        auto *bound = new TDBDateEdit(box);
        bound->setDataSource(&source);
        bound->setDataField(QStringLiteral("FROM_DATE"));
        // Caption text and control for each form row, laid out in this order.
        const std::pair<const char *, QWidget *> rows[] = {
            {"Focused", withDate}, {"Empty", empty}, {"Disabled", off}, {"Data-aware", bound}};
        int r = 0;
        for (const auto &[text, w] : rows) {
            form->addWidget(caption(QString::fromLatin1(text), box), r, 0);
            // AlignLeft keeps each editor at its own width instead of stretching it across column
            // 1.
            form->addWidget(w, r++, 1, Qt::AlignLeft);
        }
        form->setColumnStretch(1, 1);
        return box;
    }

    QWidget *dataAwareSection()
    {
        auto *box = section(QStringLiteral("Data-aware edit, check box and memo"), this);
        auto *form = new QGridLayout(box);
        auto *item = new TkivDBEdit(box);
        item->setDataSource(&source);
        item->setDataField(QStringLiteral("DESCRIPTION"));
        auto *active = new TkivDBCheckBox(QStringLiteral("Active"), box);
        active->setDataSource(&source);
        active->setDataField(QStringLiteral("ACTIVE"));
        auto *notes = new TkivDBMemo(box);
        notes->setDataSource(&source);
        notes->setDataField(QStringLiteral("NOTES"));
        notes->setFixedHeight(48);
        // A plain QLineEdit, with no data source.
        auto *off = new QLineEdit(QStringLiteral("Disabled"), box);
        off->setEnabled(false);
        form->addWidget(caption(QStringLiteral("Edit"), box), 0, 0);
        form->addWidget(item, 0, 1);
        // No caption in column 0: the check box carries its own text.
        form->addWidget(active, 1, 1);
        form->addWidget(caption(QStringLiteral("Memo"), box), 2, 0);
        form->addWidget(notes, 2, 1);
        form->addWidget(caption(QStringLiteral("Disabled"), box), 3, 0);
        form->addWidget(off, 3, 1);
        form->setColumnStretch(1, 1);
        return box;
    }

    QWidget *rangeSection()
    {
        auto *box = section(QStringLiteral("Date range selector"), this);
        auto *column = new QVBoxLayout(box);
        auto *between = new TDateRange(box);
        // Only this range is given explicit dates; the other three use named periods.
        between->setDateType(daterange::Between);
        between->SetDate1(QDate(2026, 4, 1));
        between->SetDate2(QDate(2027, 3, 31));
        auto *period = new TDateRange(box);
        period->setDateType(daterange::FinancialYear);
        auto *vertical = new TDateRange(box);
        vertical->setOrientation(TGroupOrientation::goVertical);
        vertical->setDateType(daterange::LastMonth);
        auto *off = new TDateRange(box);
        off->setDateType(daterange::CurrentMonth);
        off->setEnabled(false);
        // The casts give the initializer list a single element type, QWidget *.
        for (QWidget *w : {static_cast<QWidget *>(between), static_cast<QWidget *>(period),
                           static_cast<QWidget *>(vertical), static_cast<QWidget *>(off)})
            column->addWidget(w);
        // Keeps the four ranges at the top of the box when it is taller than they need.
        column->addStretch();
        return box;
    }

    QWidget *pagesSection()
    {
        auto *box = section(QStringLiteral("Page array with tabs, gradient panels"), this);
        auto *column = new QVBoxLayout(box);
        auto *pages = new TPageArray(box);
        // The image list is attached before the pages take image indexes.
        pages->setImages(&ImageList::shared());
        pages->setTabs(true);
        const std::pair<const char *, int> captions[] = {{"Schemes", 180}, {"Products", 116}, {"Screens", 471}};
        for (const auto &[text, image] : captions) {
            // CreatePage adds each page to pages; the label inside is owned by the page through
            // its layout.
            TPageArrayPage *page = pages->CreatePage();
            page->setCaption(QString::fromLatin1(text));
            page->setImageIndex(image);
            auto *inside = new QVBoxLayout(page);
            inside->addWidget(new QLabel(QStringLiteral("The %1 page").arg(QString::fromLatin1(text)), page));
        }
        // The first page, Schemes, is shown.
        pages->setActivePageIndex(0);
        pages->setMinimumHeight(90);
        column->addWidget(pages);
        auto *panels = new QHBoxLayout;
        auto *styled = new TKivPanel(box);
        styled->setCaption(QStringLiteral("  Styled panel"));
        auto *plain = new TKivPanel(box);
        plain->setStyled(false);
        plain->setCaption(QStringLiteral("  Plain panel"));
        // Both panels get the same fixed height; only plain has setStyled(false).
        for (TKivPanel *p : {styled, plain}) {
            p->setFixedHeight(32);
            panels->addWidget(p);
        }
        column->addLayout(panels);
        return box;
    }

    QWidget *selectionSection()
    {
        auto *box = section(QStringLiteral("Designer selection tool (grid, one control selected)"), this);
        auto *column = new QVBoxLayout(box);
        auto *surface = new QWidget(box);
        // Needed for the Window colour of the palette to be painted behind the children.
        surface->setAutoFillBackground(true);
        QPalette p = surface->palette();
        p.setColor(QPalette::Window, QColor(0xDA, 0xEA, 0xFD));
        surface->setPalette(p);
        surface->setMinimumHeight(120);
        auto *edit = new QLineEdit(QStringLiteral("Pocket depth"), surface);
        // Placed by geometry, not by a layout, so the selection tool's grid shows around controls
        // at fixed positions.
        edit->setGeometry(24, 24, 144, 22);
        auto *check = new QLabel(QStringLiteral("Bleeding on probing"), surface);
        check->setGeometry(24, 64, 160, 20);
        column->addWidget(surface);
        // Only constructed here: the selection is made in selectSample, after main has shown the
        // window and processed its events.
        tool = new TSelectionTool(surface);
        toolSurface = surface;
        toolControl = edit;
        return box;
    }

public:
    // The tool needs its surface laid out before it covers it.
    void selectSample()
    {
        // Activates the tool on the surface, then selects the line edit.
        tool->Activate(toolSurface);
        tool->AddToSelection(toolControl);
    }

private:
    // Declared before sample, whose initializer uses it: members are constructed in declaration
    // order.
    fb::Connection connection; // never opened: the sample rows need no server
    dataset::Query sample{connection};
    dataset::DataSource source;
    TSelectionTool *tool = nullptr;
    QWidget *toolSurface = nullptr;
    QWidget *toolControl = nullptr;
};

} // namespace

// The only accepted argument is --picture followed by a file; given twice, the last file wins.
// Anything else, or --picture with no file after it, prints the usage and exits with 2.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QString picture;
    const QStringList args = QApplication::arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--picture") && i + 1 < args.size()) {
            picture = args[++i];
        } else {
            std::fprintf(stderr, "usage: pellavin-gallery [--picture FILE]\n");
            return 2;
        }
    }
    Gallery gallery;
    // Also the size of the picture written with --picture.
    gallery.resize(1100, 760);
    gallery.show();
    gallery.activateWindow();
    QApplication::processEvents();
    // Called after processEvents has laid out the shown window, since the tool needs its surface
    // laid out.
    gallery.selectSample();
    if (gallery.focused)
        gallery.focused->setFocus();
    // With no picture asked for, the window stays open until the user closes it.
    if (picture.isEmpty())
        return QApplication::exec();
    // A moment for the window to be laid out and painted as it shows.
    QTimer::singleShot(300, &gallery, [&] {
        // grab renders the form into a pixmap; save returns false if the PNG cannot be written,
        // which sets exit status 1.
        const bool ok = gallery.grab().save(picture, "PNG");
        std::printf("%s %s\n", ok ? "wrote" : "cannot write", qPrintable(picture));
        QApplication::exit(ok ? 0 : 1);
    });
    // Returns the code passed to QApplication::exit in the timer: 0 when the picture was written,
    // 1 when not.
    return QApplication::exec();
}
