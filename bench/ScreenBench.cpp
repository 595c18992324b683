// A screen of 200 controls, each with a definition and items, on three
// pages: reading it (the screen row, its fields and its controls, as the
// screen properties dialog does when it opens) against a bare read of the
// same rows, opening it in the designer (lock, read, and the design form
// built with all its controls), opening its live preview (the finished
// controls built, shown and painted) and the preview following a move, and
// the versioned save after one control moved; and, on the designer with all
// 200 controls on one surface, the selection of all of them moved by one grid
// step with an arrow key and aligned left, each a document step with the
// design form following.
#include "BenchServer.h"
#include "Figures.h"

#include "db/Provisioning.h"
#include "fbclient/Statement.h"
#include "fbclient/Transaction.h"
#include "components/resizer/SelectionTool.h"
#include "platform/Action.h"
#include "screens/ScreenPreview.h"
#include "screens/ScreenStore.h"
#include "screens/TCSDesign.h"

#include <QApplication>
#include <QKeyEvent>

#include <cstdio>
#include <vector>

namespace {

// The count every check below compares against: the screens read, designed and previewed must each
// hold this many controls, and select-all on the flat designer must pick all of them.
constexpr int Controls = 200;

// Builds the benchmark screen from a copy of `start`, so it keeps whatever identity the session
// gave it, and replaces its name, pages, size and controls; `fieldIds` must not be empty, since
// every control takes one of them.
screens::Screen design(const screens::Screen &start, const std::vector<int> &fieldIds)
{
    screens::Screen s = start;
    s.name = QStringLiteral("Implant review");
    s.pages = {QStringLiteral("Assessment"), QStringLiteral("Surgery"), QStringLiteral("Review")};
    s.width = 640;
    s.height = 480;
    const int kinds[] = {screens::Edit, screens::ComboBox, screens::CheckBox, screens::ListBox, screens::Memo,
                         screens::DateEdit, screens::Money, screens::Integer};
    for (int i = 0; i < Controls; ++i) {
        screens::ScreenControl c;
        // Kinds cycle through the eight entries and pages through the three, so control 10 is the
        // third kind (CheckBox) on page 1.
        c.type = kinds[i % 8];
        c.page = i % 3;
        c.caption = QStringLiteral("Finding %1").arg(i);
        // Fields are reused in turn: with 40 fields, control 45 gets the field at index 5.
        c.fieldId = fieldIds[static_cast<size_t>(i % fieldIds.size())];
        if (screens::hasItems(c.type))
            c.items = {QStringLiteral("None"), QStringLiteral("Mild"), QStringLiteral("Moderate"),
                       QStringLiteral("Severe"), QStringLiteral("Caries & bone loss")};
        // Two columns at 144 and 384 pixels, and sixteen rows 24 pixels apart from 8; control 47
        // sits at (384, 368), and control 48 starts the rows again at top 8.
        c.left = 144 + (i % 2) * 240;
        c.top = 8 + 24 * ((i / 3) % 16);
        // Controls 3k, 3k+1 and 3k+2 share tab order k, but they fall on pages 0, 1 and 2, so no
        // page has a tab order twice.
        c.tabOrder = i / 3;
        s.controls.push_back(c);
    }
    return s;
}

} // namespace

int main(int argc, char **argv)
{
    // Without a display and without a chosen platform the windows below are created offscreen, so
    // the benchmark runs headless.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    fb::Connection c(fb::ClientLibrary::load());
    createBenchDatabase(c, QStringLiteral("bench-screen"));
    {
        fb::Transaction tr(c);
        SchemaProvisioner(c, tr).ProvisionSchema();
    }

    int id = 0;
    {
        // A new screen: 40 fields of eight kinds are added first, so the design can point its
        // controls at their IDs; the save's returned ID is what every later read, edit and save
        // uses.
        auto session = screens::ScreenSession::create(c);
        std::vector<int> fields;
        const int kinds[] = {screens::Edit, screens::ComboEdit, screens::CheckBox, screens::ListBox, screens::Memo,
                             screens::DateEdit, screens::Money, screens::Integer};
        for (int i = 0; i < 40; ++i)
            fields.push_back(session->addField(kinds[i % 8], QStringLiteral("Field %1").arg(i)));
        id = session->save(design(session->screen(), fields), true).id;
    }

    screens::DesignDocument document;
    {
        // The shared document is loaded once, with the designer's bottom bar and page tab heights;
        // the session is then cancelled because only its screen was needed, and the preview runs
        // below work on this document.
        auto session = screens::ScreenSession::edit(c, id);
        TfrmTCSDesign form;
        document.load(screens::designOf(session->screen(), TfrmTCSDesign::BottomBarHeight, form.PageTabHeight()));
        session->cancel();
    }

    // All 200 controls on the single surface of a designer, all selected.
    TfrmTCSDesign designer;
    {
        // A copy flattened to one surface: pages cleared and every control moved to page 0, so
        // select-all reaches all 200; tab orders are normalized because three controls shared each
        // one across the former pages.
        screens::Design flat = document.design();
        flat.pages.clear();
        flat.currentPage = 0;
        for (screens::DesignControl &dc : flat.controls)
            dc.control.page = 0;
        screens::normalizeTabOrders(flat);
        designer.Document().load(flat);
        designer.show();
        designer.FormActivate();
        QApplication::processEvents();
        designer.cyResizer->SelectAll();
        // Select-all must have picked every control, or the nudge and align timings would measure
        // fewer; the run stops with exit code 1.
        if (designer.cyResizer->SelectionCount() != Controls) {
            std::fprintf(stderr, "selected %d controls\n", designer.cyResizer->SelectionCount());
            return 1;
        }
    }
    // The first layout action is the one run as "aligned left" in each run.
    platform::Action *alignLeft = designer.LayoutActions.front();
    std::vector<double> nudges, aligns;

    std::vector<double> loads, bare, saves, opens, previews, follows;
    // Fifteen runs; each one times a read, the bare read, a designer open, a preview open and its
    // following of a move, four nudges and an alignment, and a save, and each figure reported is
    // the median over the runs.
    for (int run = 0; run < 15; ++run) {
        {
            fb::Transaction tr(c, {fb::Isolation::ReadCommitted, false, true});
            tr.start();
            const auto start = std::chrono::steady_clock::now();
            const screens::Screen s = screens::loadScreen(c, tr, id);
            loads.push_back(secondsSince(start));
            if (static_cast<int>(s.controls.size()) != Controls) {
                std::fprintf(stderr, "read %zu controls\n", s.controls.size());
                return 1;
            }
            tr.commit();
        }
        int rows = 0;
        // The bare read is the sum of three raw fetches of the screen row, its fields and its
        // active items; `rows` is only an output the fetches fill and is not checked.
        double seconds = rawFetch(c, QStringLiteral("SELECT * FROM TCS WHERE ID = %1").arg(id), &rows);
        seconds += rawFetch(c, QStringLiteral("SELECT * FROM TCS_FIELD WHERE TCS_ID = %1").arg(id), &rows);
        seconds += rawFetch(
            c, QStringLiteral("SELECT * FROM TCS_ITEM WHERE TCS_ID = %1 AND \"ACTIVE\" <> 0 ORDER BY \"ORDER\", ID").arg(id),
            &rows);
        bare.push_back(seconds);

        {
            const auto start = std::chrono::steady_clock::now();
            auto session = screens::ScreenSession::edit(c, id);
            // The timed open covers the edit session, building the design form, showing it and
            // processing the events it posts.
            TfrmTCSDesign form;
            form.Document().load(screens::designOf(session->screen(), TfrmTCSDesign::BottomBarHeight,
                                                   form.PageTabHeight()));
            form.show();
            QApplication::processEvents();
            opens.push_back(secondsSince(start));
            if (static_cast<int>(form.Document().design().controls.size()) != Controls) {
                std::fprintf(stderr, "designed %zu controls\n", form.Document().design().controls.size());
                return 1;
            }
            // Cancelled, so the edit session ends without a save before the next step.
            session->cancel();
        }

        {
            const auto start = std::chrono::steady_clock::now();
            TfrmScreenPreview preview(document);
            preview.show();
            QApplication::processEvents();
            previews.push_back(secondsSince(start));
            int shown = 0;
            for (const screens::DesignControl &dc : document.design().controls)
                shown += preview.ControlWidget(dc.key) != nullptr;
            if (shown != Controls) {
                std::fprintf(stderr, "previewed %d controls\n", shown);
                return 1;
            }

            const screens::DesignControl &first = document.design().controls.front();
            QRect moved(first.control.left, first.control.top, first.control.width, first.control.height);
            // The move alternates +8 and -8 pixels, so the first control swings back and forth and
            // never drifts.
            moved.translate(run % 2 == 0 ? 8 : -8, 0);
            const auto moveStart = std::chrono::steady_clock::now();
            // The timing covers the document change and the events it causes; the preview's widget
            // must then stand at the new x, or the run fails.
            document.setGeometries({{first.key, moved}}, QStringLiteral("Move"));
            QApplication::processEvents();
            follows.push_back(secondsSince(moveStart));
            if (preview.ControlWidget(first.key)->x() != moved.x()) {
                std::fprintf(stderr, "the preview did not follow the move\n");
                return 1;
            }
        }

        {
            // Four arrow presses, right and left in turn, then the alignment: each must add
            // exactly one undo step (five in all) and keep all 200 selected.
            const int before = designer.Document().undoStack().index();
            for (int step = 0; step < 4; ++step) {
                QKeyEvent press(QEvent::KeyPress, step % 2 == 0 ? Qt::Key_Right : Qt::Key_Left, Qt::NoModifier);
                const auto start = std::chrono::steady_clock::now();
                QCoreApplication::sendEvent(designer.cyResizer, &press);
                QApplication::processEvents();
                nudges.push_back(secondsSince(start));
            }
            const auto start = std::chrono::steady_clock::now();
            alignLeft->execute();
            QApplication::processEvents();
            aligns.push_back(secondsSince(start));
            if (designer.Document().undoStack().index() != before + 5 ||
                designer.cyResizer->SelectionCount() != Controls) {
                std::fprintf(stderr, "the nudges and the alignment were not one step each\n");
                return 1;
            }
            designer.Document().undoStack().undo(); // the next run aligns again
        }

        auto session = screens::ScreenSession::edit(c, id);
        screens::Screen moved = session->screen();
        // Control 17 moves 8 pixels further on every run, so each save has a change to write; only
        // the save itself is timed.
        moved.controls[17].left += 8;
        const auto start = std::chrono::steady_clock::now();
        session->save(moved, true);
        saves.push_back(secondsSince(start));
    }
    std::printf("screen of %d controls on 3 pages, each with a definition (and items where the kind has them)\n",
                Controls);
    // Each figure is the median of the runs.
    bench::setFigureArea("screens");
    // Goals are in milliseconds except the read ratio, which allows the full read at most twice
    // the bare read.
    bench::figureAtMost("read (screen, fields, controls)", median(loads) * 1000, 100, "ms");
    std::printf("  %-44s %.1f ms\n", "bare read of the same rows (blobs as IDs)", median(bare) * 1000);
    bench::figureAtMost("read / bare read of the same rows", median(loads) / median(bare), 2, "x", 2);
    std::printf("open in the designer: lock, read, design form with its controls shown\n");
    bench::figureAtMost("designer open", median(opens) * 1000, 100, "ms");
    std::printf("open the live preview: finished controls built, shown, painted\n");
    bench::figureAtMost("live preview open", median(previews) * 1000, 100, "ms");
    std::printf("  %-44s %.1f ms\n", "the preview following a move of one control", median(follows) * 1000);
    bench::figureAtMost("save after moving one control", median(saves) * 1000, 150, "ms");
    std::printf("designer, all %d controls selected on one surface\n", Controls);
    bench::figureAtMost("selection moved one grid step (per step)", median(nudges) * 1000, 16, "ms");
    bench::figureAtMost("selection aligned left", median(aligns) * 1000, 50, "ms");
    c.dropDatabase();
    return 0;
}
