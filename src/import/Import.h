#pragma once

#include <QString>

#include <functional>

class AppSettings;
class QWidget;

namespace fb {
class Connection;
}

// The developer's Import button: asks for a practice database file, opens
// it with the credentials derived from its identifier and replaces the
// group's master data with its own (practiceimport::importPractice), with
// the progress shown. Nothing is shown on success; every failure is a
// message and leaves the group database as it was. One import at a time.
void ImportPracticeDatabase(const AppSettings &settings, fb::Connection &group, QWidget *parent = nullptr);

// The file the user picks; an empty text is a cancelled dialog. Tests put
// their own in place of the file dialog (an empty function restores it).
using PracticeFileChooser = std::function<QString(QWidget *parent)>;
void SetPracticeFileChooserForTests(PracticeFileChooser chooser);
