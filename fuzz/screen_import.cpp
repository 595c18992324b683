// The screen import file: XML with URL-coded definitions inside. Whatever
// the bytes, the reader either gives a file or refuses it with
// ImportError; the URL decoding and the definition reader on their own
// either give a value or refuse with DefinitionError.

#include "FuzzSupport.h"

#include "screens/ScreenDefinition.h"
#include "screens/ScreenImport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = fuzz::bytes(data, size);
    try {
        const screens::ImportFile file = screens::parseImportFile(input);
        fuzz::expect(file.name.toUcs4().size() <= screens::MaxNameLength, "an imported name fits its column");
    } catch (const screens::ImportError &) {
    }

    const QString text = QString::fromUtf8(input);
    try {
        const QString decoded = screens::urlDecode(text);
        // What the export writes, the import reads back unchanged.
        fuzz::expect(screens::urlDecode(screens::urlEncode(decoded)) == decoded, "URL coding round-trips");
    } catch (const screens::DefinitionError &) {
    }
    try {
        screens::readScreenDefinition(text);
    } catch (const screens::DefinitionError &) {
    }
    return 0;
}
