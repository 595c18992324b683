#pragma once

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

// The program's start: update check, single instance, title and style, data
// module, main window, message loop. Returns the process's exit code.
int RunProgram(int argc, char **argv);

// Whether the self-update replaced the program and it must end now.
bool CheckForUpdate();

namespace start {
bool CheckPrevious();
void ApplyTitleAndStyle();
// Throws when no Firebird client library can be loaded.
std::unique_ptr<QObject> CreateDataModule();
// Creates the main window and runs the message loop until it closes.
int RunMainWindow();
} // namespace start

// The steps of the start, each replaceable so that their order and the ways
// the start ends early can be followed without a display or a database.
struct StartSteps
{
    std::function<bool()> checkForUpdate = CheckForUpdate;
    std::function<bool()> checkPrevious = start::CheckPrevious;
    std::function<void()> applyTitleAndStyle = start::ApplyTitleAndStyle;
    // The data module lives until the main window has closed.
    std::function<std::unique_ptr<QObject>()> createDataModule = start::CreateDataModule;
    std::function<int()> runMainWindow = start::RunMainWindow;
};

// The start after the application object exists: the update and
// single-instance checks (skipped with the "restart" switch in `arguments`),
// title and style, the data module and the main window. An error that ends
// the start is shown in the standard error box and gives exit code 1.
int RunStartSequence(const QStringList &arguments, const StartSteps &steps = {});
