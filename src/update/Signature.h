#pragma once

#include <QByteArray>
#include <QString>

// Ed25519 signatures of program files (OpenSSL). A release is signed with a
// private key that stays with whoever publishes; the program holds only the
// public key, as base64 of its 32 raw bytes (Update/PublicKey).
namespace update {

struct KeyPair
{
    QByteArray privateKeyPem; // PKCS#8 PEM, as `openssl genpkey -algorithm ed25519` writes it
    QString publicKey;        // base64 of the raw public key
};

// A new key pair. Throws std::runtime_error when OpenSSL cannot make one.
KeyPair GenerateKeyPair();

// The public key (base64) of a PEM private key; throws when it is not an
// Ed25519 private key.
QString PublicKeyOf(const QByteArray &privateKeyPem);

// The detached signature of `data`: 64 raw bytes. Throws when the key is not
// an Ed25519 private key.
QByteArray Sign(const QByteArray &data, const QByteArray &privateKeyPem);

// Whether `signature` is a valid signature of `data` under `publicKey`
// (base64). A malformed key or signature is simply not valid.
bool Verify(const QByteArray &data, const QByteArray &signature, const QString &publicKey);

} // namespace update
