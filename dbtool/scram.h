#pragma once
// PostgreSQL's stored form of a password (SCRAM-SHA-256), computed here so that a login's
// password reaches the server only as this verifier, never in the clear.

#include <QByteArray>
#include <QString>

namespace dbtool {

// "SCRAM-SHA-256$<iterations>:<salt>$<StoredKey>:<ServerKey>" (Base64 parts) for the
// password's UTF-8 bytes, with a fresh random salt. Empty when the crypto library failed.
QString scramVerifier(const QString &password, int iterations = 4096);
// The same with a given salt (to compare with a known verifier).
QString scramVerifier(const QString &password, const QByteArray &salt, int iterations);

} // namespace dbtool
