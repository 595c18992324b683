#pragma once

#include <functional>

class QDialog;

// Modal dialogs run through one seam, so that tests can drive a dialog
// (fill it in, press its buttons) without a real modal loop.
namespace platform {

using DialogRunner = std::function<int(QDialog &)>;

// Shows `dialog` modally and returns its result.
int execModal(QDialog &dialog);
// Replaces the runner (an empty function restores QDialog::exec); returns the previous one.
DialogRunner setDialogRunner(DialogRunner runner);

} // namespace platform
