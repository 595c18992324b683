#pragma once

#include <QByteArray>
#include <QString>

// Logon passwords are kept only as salted PBKDF2-HMAC-SHA256 records:
//   pbkdf2-sha256$<iterations>$<salt, hex>$<derived key, hex>
namespace groupserver {

constexpr int DefaultIterations = 100000;

// A record for `password` (its UTF-8 bytes) with a fresh random 16-byte salt.
// Throws std::runtime_error when the system has no random bytes to give.
QString hashPassword(const QByteArray &password, int iterations = DefaultIterations);

// Whether `record` is well formed (it says nothing about any password).
bool isPasswordRecord(const QString &record);

// Whether `password` derives the key in `record`; false for a malformed
// record. Compares in constant time.
bool verifyPassword(const QByteArray &password, const QString &record);

} // namespace groupserver
