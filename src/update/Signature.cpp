/*
 * Wraps OpenSSL's Ed25519 operations for signing and checking update files. Private keys travel as
 * PEM text, public keys as base64 of their 32 raw bytes, and signatures as 64 raw bytes. Every
 * OpenSSL object is held in a unique_ptr with its free function, so early throws and returns
 * release it. Generating a key pair, deriving a public key and signing throw std::runtime_error on
 * any failure, while Verify only returns false.
 */
#include "update/Signature.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>
#include <stdexcept>

namespace update {

namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using DigestContext = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;
using Bio = std::unique_ptr<BIO, decltype(&BIO_free)>;

constexpr size_t PublicKeySize = 32;
constexpr size_t SignatureSize = 64;

Key readPrivateKey(const QByteArray &pem)
{
    // A read-only memory BIO over the PEM text, whose size is cast to int. A null BIO gives a null
    // key and so the same error as bad PEM.
    Bio bio(BIO_new_mem_buf(pem.constData(), static_cast<int>(pem.size())), BIO_free);
    Key key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr, EVP_PKEY_free);
    // A valid private key of any other type is refused as well.
    if (!key || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519)
        throw std::runtime_error("The private key is not an Ed25519 key in PEM form.");
    return key;
}

QString publicKeyText(EVP_PKEY *key)
{
    unsigned char raw[PublicKeySize];
    // length goes in as the buffer size and comes back as the number of bytes written; anything
    // other than 32 is an error.
    size_t length = sizeof raw;
    if (EVP_PKEY_get_raw_public_key(key, raw, &length) != 1 || length != PublicKeySize)
        throw std::runtime_error("The public key cannot be read from the key pair.");
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(raw), PublicKeySize).toBase64());
}

} // namespace

KeyPair GenerateKeyPair()
{
    // The null library context and properties select OpenSSL's defaults.
    Key key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), EVP_PKEY_free);
    if (!key)
        throw std::runtime_error("No Ed25519 key pair could be made.");
    Bio bio(BIO_new(BIO_s_mem()), BIO_free);
    // No cipher and no passphrase are given, so the PEM is written unencrypted.
    if (!bio || PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
        throw std::runtime_error("The private key cannot be written.");
    char *data = nullptr;
    // data points into the BIO's buffer; the QByteArray copies those bytes before bio is freed at
    // return.
    const long length = BIO_get_mem_data(bio.get(), &data);
    return {QByteArray(data, length), publicKeyText(key.get())};
}

QString PublicKeyOf(const QByteArray &privateKeyPem)
{
    return publicKeyText(readPrivateKey(privateKeyPem).get());
}

QByteArray Sign(const QByteArray &data, const QByteArray &privateKeyPem)
{
    const Key key = readPrivateKey(privateKeyPem);
    DigestContext context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    QByteArray signature(SignatureSize, '\0');
    size_t length = SignatureSize;
    // Ed25519 signs the message itself, so no digest is named and the whole of data goes through a
    // single EVP_DigestSign call.
    if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1
        || EVP_DigestSign(context.get(), reinterpret_cast<unsigned char *>(signature.data()), &length,
                          reinterpret_cast<const unsigned char *>(data.constData()), static_cast<size_t>(data.size()))
               != 1
        || length != SignatureSize)
        throw std::runtime_error("The file cannot be signed.");
    return signature;
}

bool Verify(const QByteArray &data, const QByteArray &signature, const QString &publicKey)
{
    // Surrounding spaces are trimmed, and any invalid base64 character makes decoding fail.
    const auto decoded = QByteArray::fromBase64Encoding(publicKey.trimmed().toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    // A wrong key or signature length is refused before OpenSSL sees it.
    if (!decoded || decoded.decoded.size() != qsizetype(PublicKeySize) || signature.size() != qsizetype(SignatureSize))
        return false;
    Key key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                        reinterpret_cast<const unsigned char *>(decoded.decoded.constData()),
                                        PublicKeySize),
            EVP_PKEY_free);
    DigestContext context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    return key && context && EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) == 1
        && EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char *>(signature.constData()),
                            SignatureSize, reinterpret_cast<const unsigned char *>(data.constData()),
                            static_cast<size_t>(data.size()))
               == 1;
}

} // namespace update
