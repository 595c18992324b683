#include "StartSequence.h"

#include "IcebergStyle.h"
#include "Main.h"
#include "app/shell/ShellHelpers.h"
#include "db/DataModules.h"
#include "db/Provisioning.h"
#include "db/Settings.h"
#include "platform/Application.h"
#include "platform/QtMessageService.h"
#include "platform/QuitOnSignal.h"
#include "platform/SingleInstance.h"

#include <unistd.h>

bool CheckForUpdate()
{
    // Releases are not published to the group server yet: nothing to fetch.
    return false;
}

int RunProgram(int argc, char **argv)
{
    // 1. The application object.
    platform::Application app(argc, argv);
    platform::QtMessageService messageService;
    platform::setMessageService(&messageService);

    // 2. Update check and single instance, unless restarted by the update.
    if (!HasRestartSwitch(QCoreApplication::arguments())) {
        if (CheckForUpdate())
            return 0;
        bool previous = false;
        if (!platform::guarded([&] { previous = platform::SingleInstance::CheckPrevious(getpid(), 1, ProgramPath()); }))
            return 1;
        if (previous)
            return 0;
    }

    // 3. - 4. Title and visual style.
    platform::setApplicationTitle(QStringLiteral("Quillmark - Personalization"));
    QApplication::setApplicationName(QStringLiteral("Quillmark - Personalization"));
    QApplication::setApplicationDisplayName(QString());
    if (!ApplyVisualStyle())
        platform::messages().messageBox(QStringLiteral("The visual style cannot be applied."),
                                        platform::applicationTitle(), 16);

    // 5. The data module.
    TfrmDataModules dataModules;
    AppSettings settings;
    platform::QuitOnSignal quitOnSignal;

    // 6. The main window and the message loop.
    int result = 0;
    {
        TfrmMain frmMain(settings);
        frmMain.ProvisionSchema = [] {
            SchemaProvisioner(frmDataModules->FDConnection(), frmDataModules->tr()).ProvisionSchema();
        };
        frmMain.show();
        result = app.exec();
    }
    platform::setMessageService(nullptr);
    // 7. The data module goes on the way out.
    return result;
}
