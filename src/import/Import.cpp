/*
 * Runs the Import command from the user's choice of file to the practice import. It looks up the
 * database identifier of the chosen file on the practice server, derives the credentials from it,
 * connects, and hands both connections to practiceimport::importPractice under a modal progress
 * dialog. Each step that fails shows a message and returns. Exceptions from connecting or
 * importing go to the application's handler. A flag stops a second call from starting while one
 * runs.
 */
#include "import/Import.h"

#include "import/PracticeImport.h"

#include "app/shell/MessageBoxes.h"
#include "db/Credentials.h"
#include "db/DatabaseId.h"
#include "db/Settings.h"
#include "fbclient/Connection.h"
#include "platform/Application.h"
#include "platform/Messages.h"
#include "platform/WaitCursor.h"

#include <QApplication>
#include <QFileDialog>
#include <QProgressDialog>

#include <exception>

namespace {

PracticeFileChooser &fileChooser()
{
    // The chooser is kept in a function-local static, so the test hook and the dialog path share
    // one chooser.
    static PracticeFileChooser chooser;
    return chooser;
}

QString choosePracticeFile(QWidget *parent)
{
    // A chooser set by tests takes the place of the dialog; an empty chooser falls through to the
    // dialog.
    if (fileChooser())
        return fileChooser()(parent);
    QFileDialog dialog(parent);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(QStringLiteral("Database (*.fdb *.FDB)"));
    dialog.setDefaultSuffix(QStringLiteral("fdb"));
    // A cancelled dialog, or one that returns no file, gives an empty text, which the caller takes
    // as a cancel.
    return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty() ? dialog.selectedFiles().front()
                                                                                   : QString();
}

// The hourglass for as long as the import runs, whichever way it ends.
bool running = false;

} // namespace

void SetPracticeFileChooserForTests(PracticeFileChooser chooser)
{
    fileChooser() = std::move(chooser);
}

void ImportPracticeDatabase(const AppSettings &settings, fb::Connection &group, QWidget *parent)
{
    if (running)
        return;
    running = true;
    // Done clears the flag on every way out of the function, including each early return below.
    struct Done
    {
        ~Done() { running = false; }
    } done;

    const QString file = choosePracticeFile(parent);
    if (file.isEmpty())
        return;

    platform::WaitCursor wait;
    const QString host = settings.practiceHost();
    const int port = settings.practicePort();
    QString id;
    // The identifier is looked up on the practice server named by host and port; when it is
    // missing no credentials can be derived, so the import stops here.
    if (!databaseid::GetDatabaseID(practiceimport::practiceServerName(host, port), file, id, settings)) {
        ShowMessageBox(QStringLiteral("GetDatabaseID"), platform::mb::IconWarning);
        return;
    }
    QByteArray user, password;
    if (!credentials::DeriveDatabaseCredentials(id, user, password)) {
        ShowMessageBox(QStringLiteral("DUP"), platform::mb::IconWarning);
        return;
    }

    try {
        fb::Connection practice;
        practice.setParams(practiceimport::practiceConnectionParams(host, port, file, user, password));
        practice.open();
        if (!practice.isOpen()) {
            ShowMessageBox(QStringLiteral("Sorry, service unavailable, please try again later"),
                           platform::mb::IconWarning);
            return;
        }

        // An empty cancel text leaves the dialog without a Cancel button, so the import cannot be
        // cut short. Auto-close is off, and the dialog goes away when its scope ends.
        QProgressDialog progress(QStringLiteral("Importing the practice database..."), QString(), 0, 100, parent);
        progress.setWindowTitle(platform::applicationTitle());
        progress.setWindowModality(Qt::ApplicationModal);
        progress.setMinimumDuration(0);
        progress.setAutoClose(false);
        progress.setValue(0);
        practiceimport::ImportOptions options;
        options.progress = [&progress](qint64 copied, qint64 total) {
            // Shows the percentage of rows copied, e.g. 250 of 1000 rows shows 25, and a total of
            // 0 shows 100. Events are processed without user input, so the dialog repaints while
            // the import holds the thread.
            progress.setValue(total > 0 ? static_cast<int>(copied * 100 / total) : 100);
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        };
        practiceimport::importPractice(practice, group, options);
        practice.close();
    } catch (...) {
        platform::handleException(std::current_exception());
    }
}
