/*
 * Turns a password into a text record "pbkdf2-sha256$iterations$salt$key" and checks passwords
 * against such records. hashPassword draws a random salt, derive runs PBKDF2-HMAC-SHA256, and both
 * values are stored as hex. parse is the only reader of records, used by both isPasswordRecord and
 * verifyPassword, so the two accept exactly the same records. verifyPassword derives again with
 * the stored salt and count and compares against the stored key.
 */
#include "PasswordHash.h"

#include <QRegularExpression>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <optional>
#include <stdexcept>

namespace groupserver {

namespace {

constexpr int SaltBytes = 16;
constexpr int KeyBytes = 32;
// Bounds for records read from a file: a huge count would let one logon
// request tie up a worker thread for minutes.
constexpr int MaxIterations = 10'000'000;

struct Record
{
    int iterations = 0;
    QByteArray salt;
    QByteArray key;
};

std::optional<Record> parse(const QString &text)
{
    // Built once and shared by all calls. The count has 1 to 8 digits and no leading zero. The
    // salt has 4 to 64 bytes and the key 16 to 64, each as whole hex pairs, so fromHex never meets
    // an odd digit.
    static const QRegularExpression pattern(
        QStringLiteral(R"(^pbkdf2-sha256\$([1-9][0-9]{0,7})\$((?:[0-9a-fA-F]{2}){4,64})\$((?:[0-9a-fA-F]{2}){16,64})$)"));
    const auto match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    Record r;
    r.iterations = match.captured(1).toInt();
    // The pattern still lets through counts up to 99,999,999, so this cap is what enforces
    // MaxIterations.
    if (r.iterations > MaxIterations)
        return std::nullopt;
    r.salt = QByteArray::fromHex(match.captured(2).toLatin1());
    r.key = QByteArray::fromHex(match.captured(3).toLatin1());
    return r;
}

QByteArray derive(const QByteArray &password, const QByteArray &salt, int iterations, int length)
{
    // Zero-filled buffer of `length` bytes that PBKDF2 writes the key into.
    QByteArray key(length, '\0');
    if (PKCS5_PBKDF2_HMAC(password.constData(), static_cast<int>(password.size()),
                          reinterpret_cast<const unsigned char *>(salt.constData()), static_cast<int>(salt.size()),
                          iterations, EVP_sha256(), length, reinterpret_cast<unsigned char *>(key.data()))
        != 1)
        throw std::runtime_error("PBKDF2 failed");
    return key;
}

} // namespace

QString hashPassword(const QByteArray &password, int iterations)
{
    // This is the same range parse accepts, so every record written here can be read back.
    if (iterations < 1 || iterations > MaxIterations)
        throw std::invalid_argument("iteration count out of range");
    QByteArray salt(SaltBytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char *>(salt.data()), SaltBytes) != 1)
        throw std::runtime_error("no random bytes for a salt");
    const QByteArray key = derive(password, salt, iterations, KeyBytes);
    // With 100000 iterations this gives "pbkdf2-sha256$100000$", then 32 hex digits of salt, "$"
    // and 64 hex digits of key.
    return QStringLiteral("pbkdf2-sha256$%1$%2$%3")
        .arg(iterations)
        .arg(QString::fromLatin1(salt.toHex()), QString::fromLatin1(key.toHex()));
}

bool isPasswordRecord(const QString &record)
{
    return parse(record).has_value();
}

bool verifyPassword(const QByteArray &password, const QString &record)
{
    const std::optional<Record> r = parse(record);
    if (!r)
        return false;
    // Deriving exactly as many bytes as the stored key holds makes both buffers the same size, so
    // the constant-time compare covers the whole key.
    const QByteArray key = derive(password, r->salt, r->iterations, static_cast<int>(r->key.size()));
    return CRYPTO_memcmp(key.constData(), r->key.constData(), static_cast<size_t>(key.size())) == 0;
}

} // namespace groupserver
