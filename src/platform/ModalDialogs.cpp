/*
 * Routes every modal dialog through one swappable runner. execModal calls the installed function
 * when there is one, and QDialog::exec otherwise.
 */
#include "ModalDialogs.h"

#include <QDialog>

namespace platform {

namespace {
DialogRunner runner;
}

int execModal(QDialog &dialog)
{
    if (runner)
        return runner(dialog);
    return dialog.exec();
}

DialogRunner setDialogRunner(DialogRunner newRunner)
{
    DialogRunner previous = std::move(runner);
    runner = std::move(newRunner);
    return previous;
}

} // namespace platform
