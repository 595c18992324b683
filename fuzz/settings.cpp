// The settings file, which anyone who can write it may fill with anything:
// every reading of it gives a value or the error that names what is
// missing, and the enciphered values decode to bytes whatever they hold.

#include "FuzzSupport.h"

#include "db/Cypher.h"
#include "db/Settings.h"

#include <stdexcept>

namespace {

template <typename Read>
void tryRead(Read read)
{
    try {
        read();
    } catch (const std::runtime_error &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = fuzz::bytes(data, size);
    const QString path = fuzz::scratchFile(input);
    {
        const AppSettings settings(path);
        tryRead([&] { settings.requireGroupServerHost(); });
        fuzz::expect(settings.groupServerPort() > 0, "the group server port is a port");
        settings.downloadPath();
        settings.databasePort();
        fuzz::expect(settings.connectTimeoutMs() > 0 && settings.timeoutMs() > 0, "time-outs are positive");
        settings.updatePublicKey();
        settings.practiceHost();
        settings.practicePort();
        tryRead([&] { settings.cipherKey(); });
        tryRead([&] { settings.groupDatabaseUserName(); });
        tryRead([&] { settings.groupDatabasePassword(); });
        tryRead([&] { settings.developerUserName(); });
        tryRead([&] { settings.developerPassword(); });
        tryRead([&] { settings.publishDestination(); });
        tryRead([&] { settings.publishUserName(); });
        tryRead([&] { settings.publishPassword(); });
    }
    fuzz::removeScratchFile(path);

    // The cipher on its own: any text decodes, and what is enciphered
    // deciphers back.
    const uint16_t key = size >= 2 ? uint16_t(data[0] | data[1] << 8) : 0;
    const QString text = QString::fromUtf8(input);
    const QByteArray plain = cypher::CypherDecode(text, key);
    fuzz::expect(plain.size() <= text.toLatin1().size(), "a decoded value is no longer than its text");
    fuzz::expect(cypher::CypherDecode(cypher::CypherEncode(input, key), key) == input, "the cipher round-trips");
    return 0;
}
