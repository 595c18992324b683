#pragma once

// Screen import files: an XML file with root "tcs" holding a screen, its
// fields and its controls, the definitions URL-encoded. An import is checked
// whole before anything is written, then written in one transaction.

#include "screens/ScreenDefinition.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <stdexcept>
#include <vector>

namespace fb {
class Connection;
class Transaction;
}

namespace screens {

// Why a file was refused; what() is a one-line message for the user.
class ImportError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A file as read, texts already URL-decoded; an absent element is empty.
struct ImportFile
{
    struct Field
    {
        QString id; // as written in the file
        std::optional<int> type;
        std::optional<QString> name;
        std::optional<QString> items;
    };
    struct Item
    {
        int field = 0; // the file's field ID
        std::optional<int> type, order;
        std::optional<QString> caption, items, control;
    };

    QString name;
    int version = 0;
    std::optional<QString> control;
    std::vector<Field> fields;
    std::vector<Item> items;
};

// Column lengths of NAME and CAPTION, in characters.
constexpr int MaxNameLength = 64;

// Parses, decodes and checks a file: well-formed, no DOCTYPE, root "tcs" in
// any case, every "%" code valid, UTF-8 after decoding, names and captions
// within their columns, every definition readable. Throws ImportError.
ImportFile parseImportFile(const QByteArray &bytes);
ImportFile readImportFile(const QString &path); // also refuses a missing or huge file

struct ImportResult
{
    int id = 0;
    QString name;
};

// Stores a parsed file as a new screen under a free name (name, name_1,
// name_2, ...) with its fields renumbered, in one transaction of its own:
// all or nothing. Throws ImportError (a name too long with its suffix, a
// clash with a screen stored meanwhile) or fb::Error.
ImportResult importScreen(fb::Connection &connection, const ImportFile &file);

// The first name among name, name_1, name_2, ... that no screen has,
// compared by the server's UPPER.
QString freeScreenName(fb::Connection &connection, const QString &name, fb::Transaction *transaction = nullptr);

// A screen in the import format; importing it gives the same screen.
QByteArray exportScreen(const Screen &screen);
// Reads screen `id` in a read-only snapshot and writes it to `file` in the
// import format; the file is replaced only once all of it is written.
// Throws ImportError when the file cannot be written.
void exportScreenToFile(fb::Connection &connection, int id, const QString &file);

} // namespace screens
