#include "StartSequence.h"

#include "IcebergStyle.h"
#include "components/DeveloperTrace.h"
#include "Main.h"
#include "app/shell/ShellHelpers.h"
#include "db/DataModules.h"
#include "db/Provisioning.h"
#include "db/Settings.h"
#include "platform/Application.h"
#include "platform/QtMessageService.h"
#include "platform/QuitOnSignal.h"
#include "platform/SingleInstance.h"

#include <cstdio>
#include "update/Updater.h"

bool CheckForUpdate()
{
    return update::CheckForUpdate();
}

namespace start {

bool CheckPrevious()
{
    return platform::SingleInstance::CheckPrevious(0, 1, ProgramPath());
}

void ApplyTitleAndStyle()
{
    platform::setApplicationTitle(QStringLiteral("Quillmark - Personalization"));
    QApplication::setApplicationName(QStringLiteral("Quillmark - Personalization"));
    QApplication::setApplicationDisplayName(QString());
    if (!ApplyVisualStyle())
        platform::messages().messageBox(QStringLiteral("The visual style cannot be applied."),
                                        platform::applicationTitle(), platform::mb::IconError);
}

std::unique_ptr<QObject> CreateDataModule()
{
    return std::make_unique<TfrmDataModules>();
}

int RunMainWindow()
{
    AppSettings settings;
    // The client library is loaded by now and has caught SIGTERM and SIGINT.
    platform::QuitOnSignal quitOnSignal;
    TfrmMain frmMain(settings);
    frmMain.ProvisionSchema = [] {
        SchemaProvisioner(frmDataModules->FDConnection(), frmDataModules->tr()).ProvisionSchema();
    };
    frmMain.show();
    return QApplication::exec();
}

} // namespace start

int RunStartSequence(const QStringList &arguments, const StartSteps &steps)
{
    // Under a debugger, controls trace the handlers a developer asks about
    // to the console (stderr), as a debugger's event log would show them.
    components::SetDeveloperTrace([](const char *handler) {
        if (IsDeveloperMode())
            std::fprintf(stderr, "trace: %s\n", handler);
    });
    if (!HasRestartSwitch(arguments)) {
        bool endNow = false;
        try {
            endNow = steps.checkForUpdate();
        } catch (...) {
            // A failed update check ends silently; the running version starts.
        }
        if (endNow)
            return 0;
        bool previous = false;
        if (!platform::guarded([&] { previous = steps.checkPrevious(); }))
            return 1;
        if (previous)
            return 0;
    }

    // A style that cannot be applied leaves the default look.
    platform::guarded([&] { steps.applyTitleAndStyle(); });

    std::unique_ptr<QObject> dataModules;
    if (!platform::guarded([&] { dataModules = steps.createDataModule(); }))
        return 1;

    int result = 1;
    platform::guarded([&] { result = steps.runMainWindow(); });
    // The data module goes on the way out, after the main window.
    return result;
}

int RunProgram(int argc, char **argv)
{
    platform::Application app(argc, argv);
    platform::QtMessageService messageService;
    struct ServiceInstalled
    {
        platform::QtMessageService &service;
        explicit ServiceInstalled(platform::QtMessageService &s)
            : service(s)
        {
            platform::setMessageService(&service);
        }
        ~ServiceInstalled() { platform::setMessageService(nullptr); }
    } installed(messageService);

    return RunStartSequence(QCoreApplication::arguments());
}
