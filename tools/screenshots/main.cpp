// pellavin-screenshots: takes the pictures in docs/screenshots from a running
// demo group (scripts/screenshots starts one). It opens the real main window,
// logs on through the logon page as a user does, visits every tab that shows
// a list, opens each list's dialog for a new row and for an existing one, and
// shows the refusal a second user gets for a row that is being edited. On the
// products' Item tab it types a search, opens the product dialog on a product
// of each kind and the procedure's dialogs from it, and opens the product
// picker as a procedure's stage does.
//
//   pellavin-screenshots [--size WxH] DIR
//
// Reads PELLAVIN_SETTINGS (the program's settings), PELLAVIN_DEMO_USER and
// PELLAVIN_DEMO_PASSWORD (the logon). Writes DIR/NAME.png and lists each file.

#include "app/Main.h"
#include "app/StartSequence.h"
#include "components/KivFrame.h"
#include "db/DataModules.h"
#include "db/Provisioning.h"
#include "db/Settings.h"
#include "fbclient/Connection.h"
#include "fbclient/Statement.h"
#include "components/combobox/ComboBox.h"
#include "fees/FeeCopyPreview.h"
#include "fees/ProductPrice.h"
#include "fees/ProductPriceListCopy.h"
#include "fees/ProductStock.h"
#include "components/resizer/SelectionTool.h"
#include "screens/TCS.h"
#include "update/Updater.h"
#include "app/shell/ShellHelpers.h"
#include "screens/ScreenPreview.h"
#include "screens/TCSDesign.h"
#include "screens/TCSProperties.h"
#include "masterdata/ListFrame.h"
#include "masterdata/ProductItem.h"
#include "masterdata/ProductItemProperties.h"
#include "masterdata/ProductProcedureProperties.h"
#include "masterdata/ProductSelect.h"
#include "platform/Action.h"
#include "platform/Application.h"
#include "platform/QtMessageService.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QtTest/QTest>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <map>
#include <stdexcept>

namespace {

// A run that hangs (a server that stopped answering) must not hold a script
// for ever.
constexpr int GiveUpAfterMs = 180000;

[[noreturn]] void fail(const QString &message)
{
    throw std::runtime_error(message.toStdString());
}

// What a list tab's pictures are called and which rows they show. Tabs not
// listed get names from their captions and show their first row.
struct ListPictures
{
    QString list;
    QString dialog;
    QString editRow;     // the NAME of the row opened with Edit
    QString newName;     // typed into the new row's name
    QString lockedTable; // when set: the table and the row that a second
    QString lockedRow;   // user holds ("record-in-use")
};

// How grabModal takes a modal window: `prepare` acts in it first, the shot
// is of it alone or over the main window as the screen shows them, a message
// box counts as a failure unless one is expected, and `afterShot` acts in it
// once it is taken (opens a dialog of its own) before it is closed.
struct Grab
{
    std::function<void(QWidget *)> prepare;
    bool overWindow = false;
    bool messageBox = false;
    std::function<void(QWidget *)> afterShot;
};

class Screenshots
{
public:
    Screenshots(TfrmMain &window, const QString &folder)
        : m_window(window)
        , m_folder(folder)
    {
        // Anything modal that nobody asked for (an error box, also one over a
        // dialog being taken) is noted and closed, so that the run ends with
        // the message instead of waiting.
        m_watch.setInterval(100);
        QObject::connect(&m_watch, &QTimer::timeout, [this] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal || m_awaited > 0 || m_taking.contains(modal))
                return;
            auto *box = qobject_cast<QMessageBox *>(modal);
            m_unexpected.append(box ? box->text() : modal->windowTitle());
            close(modal);
        });
        m_watch.start();
    }

    void run(const QString &user, const QString &password, const std::map<QWidget *, ListPictures> &lists)
    {
        settle();
        logOn(user, password);
        visitTabs(m_window.pc, lists);
        if (!m_unexpected.isEmpty())
            fail(QStringLiteral("unexpected messages: ") + m_unexpected.join(QStringLiteral(" | ")));
        m_window.AutoClose = true;
        m_window.close();
    }

    const QStringList &written() const { return m_written; }

private:
    // Each tab in turn, and the tabs of a tab that holds tabs.
    void visitTabs(QTabWidget *pages, const std::map<QWidget *, ListPictures> &lists)
    {
        for (int i = 0; i < pages->count(); ++i) {
            QWidget *tab = pages->widget(i);
            if (tab == m_window.tsHome)
                continue; // the main page as it opens, taken at the logon
            openTab(pages, i);
            const QString name = caption(pages, i).toLower().remove(QLatin1Char(' '));
            if (auto *inner = tab->findChild<QTabWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
                save(grabWindow(), name); // as it opens, on its current inner tab
                visitTabs(inner, lists);
                continue;
            }
            TkivFrame *frame = m_window.frame(tab);
            if (!frame) {
                std::printf("skipped tab %s: nothing on it yet\n", qPrintable(caption(pages, i)));
                continue;
            }
            if (auto *items = dynamic_cast<TfrmProductItem *>(frame)) {
                productPictures(*items);
                continue;
            }
            if (auto *prices = dynamic_cast<TfrmProductPrice *>(frame)) {
                pricePictures(*prices);
                continue;
            }
            if (auto *stock = dynamic_cast<TfrmProductStock *>(frame)) {
                stockPictures(*stock);
                continue;
            }
            if (auto *tcs = dynamic_cast<TfrmTCS *>(frame)) {
                screenPictures(*tcs);
                continue;
            }
            const auto known = lists.find(tab);
            ListPictures pictures = known != lists.end() ? known->second : ListPictures{};
            if (pictures.list.isEmpty()) {
                pictures.list = name;
                pictures.dialog = name + QStringLiteral("-dialog");
            }
            if (auto *list = dynamic_cast<TkivListFrame *>(frame))
                listPictures(*list, pictures);
            else
                save(grabWindow(), pictures.list);
        }
    }

    static QString caption(QTabWidget *pages, int index)
    {
        return pages->tabText(index).remove(QLatin1Char('&'));
    }

    // Lets every pending event, layout and paint happen.
    static void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        QTest::qWait(100);
    }

    void logOn(const QString &user, const QString &password)
    {
        if (m_window.nb->currentIndex() != 0)
            fail(QStringLiteral("the main window did not open on its logon page"));
        // Typed key by key, as a user does.
        m_window.dbUsername->setFocus();
        QTest::keyClicks(m_window.dbUsername, user);
        m_window.dbPassword->setFocus();
        QTest::keyClicks(m_window.dbPassword, password);
        settle();
        save(grabWindow(), QStringLiteral("logon"));
        m_window.ActionOK->trigger();
        settle();
        if (m_window.nb->currentIndex() != 1)
            fail(QStringLiteral("the logon failed: ") + m_unexpected.join(QStringLiteral(" | ")));
        save(grabWindow(), QStringLiteral("main"));
    }

    void openTab(QTabWidget *pages, int index)
    {
        QTabBar *bar = pages->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
        settle();
        if (pages->currentIndex() != index)
            fail(QStringLiteral("tab %1 did not open").arg(caption(pages, index)));
    }

    void listPictures(TkivListFrame &frame, const ListPictures &pictures)
    {
        dataset::Query &query = *frame.qr;
        if (!pictures.editRow.isEmpty() && !query.locate(QStringLiteral("NAME"), pictures.editRow))
            fail(QStringLiteral("no row %1 in the list of %2").arg(pictures.editRow, pictures.list));
        settle();
        save(grabWindow(), pictures.list);
        if (query.hasCurrentRecord())
            save(grabModal([&] { QTest::mouseClick(frame.btnEdit, Qt::LeftButton); }), pictures.dialog);
        Grab typeName;
        typeName.prepare = [&](QWidget *dialog) {
            if (auto *name = qobject_cast<QLineEdit *>(dialog->focusWidget()); name && !pictures.newName.isEmpty())
                QTest::keyClicks(name, pictures.newName);
        };
        save(grabModal([&] { QTest::mouseClick(frame.btnNew, Qt::LeftButton); }, typeName),
             pictures.dialog + QStringLiteral("-new"));
        if (!pictures.lockedRow.isEmpty())
            recordInUse(frame, pictures.lockedTable, pictures.lockedRow);
    }

    // A second user holds the row's lock in an open transaction; Edit here
    // is then refused at once.
    void recordInUse(TkivListFrame &frame, const QString &table, const QString &row)
    {
        fb::Connection &shared = frmDataModules->FDConnection();
        fb::Connection other;
        other.setParams(shared.params());
        other.params().password = QString::fromUtf8(AppSettings().groupDatabasePassword());
        other.open();
        fb::Transaction lock(other, fb::TransactionOptions{fb::Isolation::ReadCommitted, false});
        lock.start();
        fb::Statement select(other, QStringLiteral("SELECT ID FROM %1 WHERE NAME = :NAME WITH LOCK").arg(table));
        select.setParam(QStringLiteral("NAME"), row);
        select.open(lock);
        if (!select.fetch())
            fail(QStringLiteral("no row %1 in %2 to lock").arg(row, table));
        select.close();

        if (!frame.qr->locate(QStringLiteral("NAME"), row))
            fail(QStringLiteral("no row %1 in the list").arg(row));
        settle();
        QString text;
        Grab refusal;
        refusal.prepare = [&](QWidget *modal) {
            if (auto *box = qobject_cast<QMessageBox *>(modal))
                text = box->text();
        };
        refusal.messageBox = true;
        refusal.overWindow = true;
        const QPixmap shot = grabModal([&] { QTest::mouseClick(frame.btnEdit, Qt::LeftButton); }, refusal);
        lock.rollback();
        other.close();
        if (text != QStringLiteral("Unable to edit, record in use"))
            fail(QStringLiteral("a locked row gave \"%1\" instead of the refusal").arg(text));
        save(shot, QStringLiteral("record-in-use"));
    }

    // The products' Item tab: the list, the list after a search typed key by
    // key, the product dialog on a product of each kind (the procedure's
    // dialogs opened from a procedure's), and the product picker.
    void productPictures(TfrmProductItem &frame)
    {
        settle();
        save(grabWindow(), QStringLiteral("products-item"));
        frame.dbSearch->setFocus();
        QTest::keyClicks(frame.dbSearch, QStringLiteral("crown"));
        settle();
        if (!frame.qr->hasCurrentRecord())
            fail(QStringLiteral("the search \"crown\" found no product"));
        save(grabWindow(), QStringLiteral("products-item-search"));
        // Emptied again as a user does, so that every product can be found.
        QTest::keyClick(frame.dbSearch, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(frame.dbSearch, Qt::Key_Backspace);
        settle();

        productDialog(frame, QStringLiteral("CROWN-PBM"), QStringLiteral("product-dialog-tooth"));
        productDialog(frame, QStringLiteral("EXAM-NEW"), QStringLiteral("product-dialog-course"));
        productDialog(frame, QStringLiteral("TP-5000"), QStringLiteral("product-dialog-stock"));
        // The procedure's stages through its Procedure button, and the last
        // stage's items (products and an NHS code) through the stage list's
        // Edit; Close and the product dialog's Cancel undo what they post.
        Grab stages;
        stages.afterShot = [this](QWidget *dialog) {
            auto *product = qobject_cast<TfrmProductItemProperties *>(dialog);
            if (!product || !product->btnProcedure->isVisible())
                fail(QStringLiteral("the product dialog of a procedure has no Procedure button"));
            Grab lastStage;
            lastStage.afterShot = [this](QWidget *window) {
                auto *procedure = qobject_cast<TfrmProductProcedureProperties *>(window);
                if (!procedure)
                    fail(QStringLiteral("the Procedure button opened \"%1\"").arg(window->windowTitle()));
                if (!procedure->qrProcedure->locate(QStringLiteral("VISIT"), 4))
                    fail(QStringLiteral("the procedure has no stage 4"));
                settle();
                save(grabModal([&] { QTest::mouseClick(procedure->btnEdit, Qt::LeftButton); }),
                     QStringLiteral("stage-dialog"));
            };
            save(grabModal([&] { QTest::mouseClick(product->btnProcedure, Qt::LeftButton); }, lastStage),
                 QStringLiteral("procedure-dialog"));
        };
        const int procedure = productDialog(frame, QStringLiteral("PROC-DENT-FULL"),
                                            QStringLiteral("product-dialog-procedure"), stages);

        // What a stage of that procedure may hold: a treatment other than a
        // procedure, and not the procedure itself.
        const ProductCondition stageItems = ProductCondition().typeBelow(10).active().idNot(procedure).typeNot(4);
        Grab search;
        search.prepare = [](QWidget *picker) {
            auto *box = picker->findChild<QLineEdit *>(QStringLiteral("dbSearch"));
            if (!box)
                fail(QStringLiteral("the product picker has no search box"));
            box->setFocus();
            QTest::keyClicks(box, QStringLiteral("acrylic"));
        };
        save(grabModal([&] { SelectProduct(frmDataModules->FDConnection(), stageItems); }, search),
             QStringLiteral("product-picker"));
    }

    // The Prices tab on the Private scheme: a crown priced by location with
    // its earlier fees, an extraction priced by range, the fee dialog on the
    // crown's current fee and the copy dialog of the whole scale.
    void pricePictures(TfrmProductPrice &frame)
    {
        if (!frame.qrScheme->locate(QStringLiteral("NAME"), QStringLiteral("Private")))
            fail(QStringLiteral("no Private scheme on the Prices tab"));
        const auto showProduct = [&](const QString &item) {
            if (!frame.qrProductItem->locate(QStringLiteral("ITEM"), item))
                fail(QStringLiteral("no product %1 on the Prices tab").arg(item));
            settle();
            if (frame.qrProductPrice->isEmpty())
                fail(QStringLiteral("%1 has no fees under Private").arg(item));
        };
        showProduct(QStringLiteral("EXT-SIMPLE"));
        save(grabWindow(), QStringLiteral("products-prices-range"));
        showProduct(QStringLiteral("CROWN-PBM"));
        save(grabWindow(), QStringLiteral("products-prices"));
        save(grabModal([&] { QTest::mouseClick(frame.btnEdit, Qt::LeftButton); }), QStringLiteral("fee-dialog"));
        save(grabModal([&] { QTest::mouseClick(frame.btnCopyList, Qt::LeftButton); }),
             QStringLiteral("fee-copy-dialog"));
        feeToolPictures(frame);
    }

    // The fee tools on the Private scheme: the preview of a copy onto
    // Practice Plan at 95 %, the Copies window with the demo's fee rise, and
    // the history of the crown's fee that the rise ended.
    void feeToolPictures(TfrmProductPrice &frame)
    {
        Grab copy;
        copy.prepare = [&](QWidget *modal) {
            auto *dialog = qobject_cast<TfrmProductPriceListCopy *>(modal);
            if (!dialog)
                fail(QStringLiteral("the copy dialog did not open"));
            const int target = dialog->dbScheme2->ItemsEx().IndexOf(QStringLiteral("Practice Plan"));
            if (target < 0)
                fail(QStringLiteral("no Practice Plan scheme to copy onto"));
            dialog->dbScheme2->setItemIndex(target);
            dialog->dbPercentage->setText(QStringLiteral("95.00"));
            Grab preview;
            preview.prepare = [](QWidget *window) {
                if (auto *p = dynamic_cast<TfrmFeeCopyPreview *>(window))
                    p->grPlan->selectRow(0);
            };
            save(grabModal([&] { QTest::mouseClick(dialog->btnPreview, Qt::LeftButton); }, preview),
                 QStringLiteral("fee-copy-preview"));
        };
        grabModal([&] { QTest::mouseClick(frame.btnCopyList, Qt::LeftButton); }, copy);
        save(grabModal([&] { QTest::mouseClick(frame.btnCopies, Qt::LeftButton); }), QStringLiteral("fee-copies"));

        // The crown's fee the rise ended: its new end, and how it began.
        if (!frame.qrProductItem->locate(QStringLiteral("ITEM"), QStringLiteral("CROWN-PBM")))
            fail(QStringLiteral("no product CROWN-PBM on the Prices tab"));
        settle();
        frame.qrProductPrice->first();
        frame.qrProductPrice->next();
        settle();
        save(grabModal([&] { QTest::mouseClick(frame.btnHistory, Qt::LeftButton); }), QStringLiteral("fee-history"));
    }

    // The TCS tab after the demo's screen file was imported through it.
    void screenPictures(TfrmTCS &frame)
    {
        frame.ImportScreen(QStringLiteral(PELLAVIN_DEMO_SCREEN));
        settle();
        if (!frame.qr->hasCurrentRecord() || frame.qr->field(QStringLiteral("ID")).asInteger() <= 0)
            fail(QStringLiteral("the demo screen was not imported"));
        save(grabWindow(), QStringLiteral("tcs"));

        // The designer on that screen with its first control selected, the
        // control's properties and the field picker opened from it.
        Grab designer;
        designer.prepare = [this](QWidget *modal) {
            auto *dialog = qobject_cast<TfrmTCSProperties *>(modal);
            if (!dialog)
                fail(QStringLiteral("the screen designer did not open"));
            TfrmTCSDesign &design = *dialog->frmTCSDesign;
            const screens::Design &d = design.Document().design();
            if (d.controls.empty())
                fail(QStringLiteral("the demo screen has no controls"));
            QWidget *first = design.ControlWidget(d.controls.front().key);
            design.FormActivate();
            design.cyResizer->AddToSelection(first);
            settle();
            save(grabModal([&] { design.EditControl(first); }), QStringLiteral("tcs-control-properties"));
            save(grabModal([&] { dialog->ActionComboBox->execute(); }), QStringLiteral("tcs-field-picker"));
            design.FormActivate();
            design.cyResizer->AddToSelection(first);
        };
        save(grabModal([&] { QTest::mouseClick(frame.btnEdit, Qt::LeftButton); }, designer),
             QStringLiteral("tcs-designer"));

        // The demo group's own screen, its second page: the other kinds of control.
        if (!frame.qr->locate(QStringLiteral("NAME"), QStringLiteral("Implant Consultation")))
            fail(QStringLiteral("the demo group has no Implant Consultation screen"));
        Grab secondPage;
        secondPage.prepare = [this](QWidget *modal) {
            auto *dialog = qobject_cast<TfrmTCSProperties *>(modal);
            if (!dialog)
                fail(QStringLiteral("the screen designer did not open"));
            dialog->frmTCSDesign->Document().setCurrentPage(1);
            settle();
        };
        save(grabModal([&] { QTest::mouseClick(frame.btnEdit, Qt::LeftButton); }, secondPage),
             QStringLiteral("tcs-designer-plan"));
        designerToolPictures(frame);
    }

    // The designer's tools on the Implant Consultation screen: three controls
    // selected (and copied), the tab-order view, the live preview.
    void designerToolPictures(TfrmTCS &frame)
    {
        if (!frame.qr->locate(QStringLiteral("NAME"), QStringLiteral("Implant Consultation")))
            fail(QStringLiteral("the demo group has no Implant Consultation screen"));
        Grab tools;
        tools.prepare = [](QWidget *modal) {
            auto *dialog = qobject_cast<TfrmTCSProperties *>(modal);
            if (!dialog)
                fail(QStringLiteral("the screen designer did not open"));
            TfrmTCSDesign &design = *dialog->frmTCSDesign;
            design.FormActivate();
            const QList<int> keys = design.Document().tabOrderKeys(design.Document().currentSurface());
            if (keys.size() < 3)
                fail(QStringLiteral("the demo screen's first page has fewer than three controls"));
            design.SelectKeys(keys.mid(0, 3));
            design.CopySelection();
        };
        tools.afterShot = [this](QWidget *modal) {
            auto *dialog = qobject_cast<TfrmTCSProperties *>(modal);
            TfrmTCSDesign &design = *dialog->frmTCSDesign;
            // Part way through setting the order by clicks: two controls so far.
            design.SetTabOrderMode(true);
            const QList<int> keys = design.Document().tabOrderKeys(design.Document().currentSurface());
            for (const int key : {keys.value(3), keys.value(1)})
                if (QWidget *control = design.ControlWidget(key))
                    design.cyResizer->OnTabOrderClick(control);
            settle();
            save(modal->grab(), QStringLiteral("tcs-designer-taborder"));
            design.SetTabOrderMode(false);
            dialog->ActionPreview->execute();
            settle();
            if (!dialog->Preview())
                fail(QStringLiteral("the preview did not open"));
            save(dialog->Preview()->grab(), QStringLiteral("tcs-preview"));
        };
        save(grabModal([&] { QTest::mouseClick(frame.btnEdit, Qt::LeftButton); }, tools),
             QStringLiteral("tcs-designer-multiselect"));
    }

    // The Stock tab on a toothbrush and its price.
    void stockPictures(TfrmProductStock &frame)
    {
        if (!frame.qrProductItem->locate(QStringLiteral("ITEM"), QStringLiteral("TB-MANUAL-SOFT")))
            fail(QStringLiteral("no toothbrush on the Stock tab"));
        settle();
        save(grabWindow(), QStringLiteral("products-stock"));
    }

    // The product dialog on the product `item`, opened with Edit and closed
    // with Cancel. Returns the product's ID.
    int productDialog(TfrmProductItem &frame, const QString &item, const QString &name, const Grab &how = {})
    {
        dataset::Query &query = *frame.qr;
        if (!query.locate(QStringLiteral("ITEM"), item))
            fail(QStringLiteral("no product %1 in the Item tab's list").arg(item));
        const int id = query.field(QStringLiteral("ID")).asInteger();
        settle();
        save(grabModal([&] { QTest::mouseClick(frame.btnEdit, Qt::LeftButton); }, how), name);
        return id;
    }

    QPixmap grabWindow()
    {
        return m_window.grab();
    }

    // Runs `open`, which shows a modal window and returns once it is closed,
    // and grabs that window while it is open. A modal window opened from
    // another one is found as well: the one that was open before is not
    // taken for it. A failure inside the window closes it and is raised once
    // `open` has returned (no exception may cross Qt's event loop).
    QPixmap grabModal(const std::function<void()> &open, const Grab &how = {})
    {
        QPixmap shot;
        bool seen = false;
        std::exception_ptr error;
        const QPointer<QWidget> before(QApplication::activeModalWidget());
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal || modal == before || seen)
                return;
            seen = true;
            poll.stop();
            --m_awaited;
            m_taking.append(modal);
            QPointer<QWidget> guard(modal);
            try {
                if (auto *box = qobject_cast<QMessageBox *>(modal); box && !how.messageBox)
                    fail(QStringLiteral("a message instead of a dialog: ") + box->text());
                if (!QTest::qWaitForWindowExposed(modal))
                    std::fprintf(stderr, "pellavin-screenshots: %s was not exposed\n",
                                 qPrintable(modal->windowTitle()));
                // Active, so that it looks as it does in use (focus frame,
                // caret); without a window manager that is not guaranteed,
                // and not needed.
                modal->activateWindow();
                static_cast<void>(QTest::qWaitForWindowActive(modal));
                if (how.prepare)
                    how.prepare(modal);
                settle();
                if (guard) {
                    shot = how.overWindow ? overWindow(modal) : modal->grab();
                    if (how.afterShot) {
                        how.afterShot(modal);
                        settle();
                    }
                }
            } catch (...) {
                error = std::current_exception();
            }
            m_taking.removeAll(modal);
            if (guard)
                close(modal);
        });
        ++m_awaited;
        poll.start();
        open();
        poll.stop();
        if (!seen)
            --m_awaited;
        if (error)
            std::rethrow_exception(error);
        if (!seen)
            fail(QStringLiteral("no dialog opened"));
        settle();
        return shot;
    }

    // The window with the modal one over it where the screen shows it. A
    // virtual display has no window manager to draw frames: an outline and
    // a shadow stand in for them.
    QPixmap overWindow(QWidget *modal)
    {
        QPixmap shot = m_window.grab();
        const QRect at(m_window.mapFromGlobal(modal->mapToGlobal(QPoint(0, 0))), modal->size());
        QPainter painter(&shot);
        for (int i = 1; i <= 4; ++i)
            painter.fillRect(at.translated(i, i), QColor(0, 0, 0, 18));
        painter.drawPixmap(at.topLeft(), modal->grab());
        painter.setPen(QColor(0x7A, 0x8A, 0x99));
        painter.drawRect(at.adjusted(-1, -1, 0, 0));
        return shot;
    }

    // As a user closes it: Cancel on a dialog, OK on a message box.
    static void close(QWidget *modal)
    {
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            QAbstractButton *button = box->defaultButton() ? box->defaultButton() : box->buttons().value(0);
            if (button) {
                button->click();
                return;
            }
        }
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
        else
            modal->close();
    }

    void save(const QPixmap &shot, const QString &name)
    {
        if (shot.isNull())
            fail(QStringLiteral("no picture for ") + name);
        const QString path = m_folder + QLatin1Char('/') + name + QStringLiteral(".png");
        if (!shot.save(path, "PNG"))
            fail(QStringLiteral("cannot write ") + path);
        m_written.append(path);
        std::printf("wrote %s (%dx%d)\n", qPrintable(path), shot.width(), shot.height());
        std::fflush(stdout);
    }

    TfrmMain &m_window;
    QString m_folder;
    QTimer m_watch;
    int m_awaited = 0;         // grabModal calls whose window has not opened yet
    QList<QWidget *> m_taking; // the modal windows being taken
    QStringList m_unexpected;
    QStringList m_written;
};

void savePicture(const QPixmap &shot, const QString &folder, const QString &name)
{
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    if (shot.isNull() || !shot.save(path, "PNG"))
        fail(QStringLiteral("cannot write ") + path);
    std::printf("wrote %s (%dx%d)\n", qPrintable(path), shot.width(), shot.height());
}

QSize parseSize(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('x'));
    bool okWidth = false, okHeight = false;
    const QSize size = parts.size() == 2 ? QSize(parts[0].toInt(&okWidth), parts[1].toInt(&okHeight)) : QSize();
    if (!okWidth || !okHeight || size.width() < 640 || size.height() < 520)
        fail(QStringLiteral("--size wants WIDTHxHEIGHT, at least 640x520"));
    return size;
}

QString requiredEnvironment(const char *name)
{
    const QString value = qEnvironmentVariable(name);
    if (value.isEmpty())
        fail(QStringLiteral("%1 is not set (see scripts/demo-servers)").arg(QLatin1String(name)));
    return value;
}

int run(const QStringList &arguments)
{
    QSize size(800, 600);
    QString folder;
    for (int i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--size") && i + 1 < arguments.size())
            size = parseSize(arguments[++i]);
        else if (folder.isEmpty() && !arguments[i].startsWith(QLatin1Char('-')))
            folder = arguments[i];
        else
            fail(QStringLiteral("usage: pellavin-screenshots [--size WxH] DIR"));
    }
    if (folder.isEmpty())
        fail(QStringLiteral("usage: pellavin-screenshots [--size WxH] DIR"));
    if (!QDir().mkpath(folder))
        fail(QStringLiteral("cannot make ") + folder);
    requiredEnvironment("PELLAVIN_SETTINGS");
    const QString user = requiredEnvironment("PELLAVIN_DEMO_USER");
    const QString password = requiredEnvironment("PELLAVIN_DEMO_PASSWORD");

    // The caret stays drawn instead of blinking: the same picture every run.
    QApplication::setCursorFlashTime(0);
    start::ApplyTitleAndStyle();
    TfrmDataModules dataModules;
    AppSettings settings;

    // Under a debugger the logon page carries the Publish panel (and the
    // test log-on); this window is made and dropped before the real one.
    {
        SetDeveloperModeForTests(true);
        TfrmMain developer(settings);
        developer.resize(size);
        developer.show();
        if (!QTest::qWaitForWindowExposed(&developer))
            fail(QStringLiteral("the developer's main window was never shown"));
        QTest::qWait(100);
        savePicture(developer.grab(), folder, QStringLiteral("logon-developer"));
        SetDeveloperModeForTests(std::nullopt);
    }
    // The update window, part way through a download.
    {
        TfrmUpdate update;
        update.IdHTTPWorkBegin(24 * 1024 * 1024);
        update.IdHTTPWork(15 * 1024 * 1024);
        update.show();
        if (!QTest::qWaitForWindowExposed(&update))
            fail(QStringLiteral("the update window was never shown"));
        QTest::qWait(50);
        savePicture(update.grab(), folder, QStringLiteral("update-window"));
    }

    TfrmMain window(settings);
    window.ProvisionSchema = [] {
        SchemaProvisioner(frmDataModules->FDConnection(), frmDataModules->tr()).ProvisionSchema();
    };
    window.resize(size);
    if (QScreen *screen = QGuiApplication::primaryScreen())
        window.move(screen->availableGeometry().center() - window.rect().center());
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        fail(QStringLiteral("the main window was never shown (is there a display?)"));

    const std::map<QWidget *, ListPictures> lists = {
        {window.tsScheme, {QStringLiteral("schemes"), QStringLiteral("scheme-dialog"), QStringLiteral("Denplan Care"),
                           QStringLiteral("Practice Plan Children"), QStringLiteral("SCHEME"),
                           QStringLiteral("NHS")}},
        {window.tsAppointment, {QStringLiteral("appointment"), QStringLiteral("appointment-dialog"),
                                QStringLiteral("Emergency"), QStringLiteral("Sedation Assessment"), {}, {}}},
        {window.tsProductMaterial, {QStringLiteral("materials"), QStringLiteral("material-dialog"),
                                    QStringLiteral("Composite"), QStringLiteral("Nano-Hybrid Composite"), {}, {}}},
        {window.tsProductCategory, {QStringLiteral("categories"), QStringLiteral("category-dialog"),
                                    QStringLiteral("Restorative"), QStringLiteral("Facial Aesthetics"), {}, {}}},
    };
    Screenshots screenshots(window, folder);
    screenshots.run(user, password, lists);
    std::printf("%lld pictures in %s\n", static_cast<long long>(screenshots.written().size()), qPrintable(folder));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    platform::Application app(argc, argv);
    platform::QtMessageService messages;
    platform::setMessageService(&messages);
    QTimer::singleShot(GiveUpAfterMs, [] {
        std::fprintf(stderr, "pellavin-screenshots: gave up after %d s\n", GiveUpAfterMs / 1000);
        std::_Exit(3);
    });
    int result = 1;
    try {
        result = run(QCoreApplication::arguments());
    } catch (const std::exception &e) {
        std::fprintf(stderr, "pellavin-screenshots: error: %s\n", e.what());
    }
    platform::setMessageService(nullptr);
    return result;
}
