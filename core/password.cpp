/*
 * Makes and checks stored passwords. hash() derives a PBKDF2 key with a new random salt and joins
 * scheme, iteration count, salt and key with "$" into one text. verify() knows that form by its
 * prefix and repeats the derivation with the stored salt and count; other texts it compares with
 * legacyForm(). The password is trimmed on both sides, and this must stay so or stored values stop
 * matching.
 */
#include "password.h"

#include "gb18030.h"

#include <QStringList>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <stdexcept>

namespace password {
namespace {

constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;
constexpr auto kB64 = QByteArray::Base64Encoding | QByteArray::OmitTrailingEquals;

QByteArray derive(const QByteArray &secret, const QByteArray &salt, int iterations)
{
    QByteArray out(kHashBytes, Qt::Uninitialized);
    if (PKCS5_PBKDF2_HMAC(secret.constData(), int(secret.size()),
                          reinterpret_cast<const unsigned char *>(salt.constData()),
                          int(salt.size()), iterations, EVP_sha256(), kHashBytes,
                          reinterpret_cast<unsigned char *>(out.data())) != 1)
        throw std::runtime_error("PBKDF2 failed");
    return out;
}

bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    // The lengths are compared first because CRYPTO_memcmp reads the same count from both. Its
    // running time does not depend on where the bytes differ.
    return a.size() == b.size() && CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

} // namespace

QByteArray gb18030(const QString &text)
{
    return platform::toGb18030(text);
}

QString legacyForm(const QString &plain)
{
    return QString::fromLatin1(gb18030(plain.trimmed()).toBase64());
}

QString hash(const QString &plain)
{
    QByteArray salt(kSaltBytes, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char *>(salt.data()), kSaltBytes) != 1)
        throw std::runtime_error("no random bytes for a salt");
    const QByteArray h = derive(plain.trimmed().toUtf8(), salt, kIterations);
    return QStringLiteral("%1$%2$%3$%4")
        .arg(kScheme, QString::number(kIterations), QString::fromLatin1(salt.toBase64(kB64)),
             QString::fromLatin1(h.toBase64(kB64)));
}

bool isHashed(const QString &stored)
{
    return stored.trimmed().startsWith(kScheme.toString() + QLatin1Char('$'));
}

Check verify(const QString &plain, const QString &stored)
{
    const QString s = stored.trimmed();
    const QString p = plain.trimmed();
    // A stored "0" matches no input, not even "0".
    if (s == u"0")
        return {};
    if (s.isEmpty())
        return {p.isEmpty(), false};
    if (!isHashed(s)) {
        QByteArray given;
        try {
            given = legacyForm(p).toLatin1();
        } catch (const std::runtime_error &) {
            return {};
        }
        const bool ok = sameBytes(given, s.toLatin1());
        // The second value is true after a match with the older form; further down it marks a
        // match whose iteration count is below kIterations.
        return {ok, ok};
    }
    const QStringList parts = s.split(u'$');
    if (parts.size() != 4)
        return {};
    bool numeric = false;
    const int iterations = parts[1].toInt(&numeric);
    // The count comes from the stored text, so it is bounded before it decides how long derive()
    // works.
    if (!numeric || iterations < 1 || iterations > 10'000'000)
        return {};
    const auto salt = QByteArray::fromBase64Encoding(parts[2].toLatin1(), kB64);
    const auto want = QByteArray::fromBase64Encoding(parts[3].toLatin1(), kB64);
    if (!salt || !want || want.decoded.size() != kHashBytes)
        return {};
    const bool ok = sameBytes(derive(p.toUtf8(), salt.decoded, iterations), want.decoded);
    return {ok, ok && iterations < kIterations};
}

} // namespace password
