#pragma once
// Stored form of operator and administrator passwords.
//
// New values are salted PBKDF2-SHA256 hashes that name their scheme:
//   "pbkdf2-sha256$<iterations>$<salt, Base64>$<hash, Base64>"
// Older databases hold the Base64 text of the password's GB18030 bytes; such a value is
// still accepted by verify(), which then asks the caller to store a hash in its place.
// The password is always taken trimmed of leading and trailing blanks.

#include <QString>
#include <QStringList>

namespace password {

// Iterations of a new hash: about 10 ms per check on a till.
inline constexpr int kIterations = 30000;
inline constexpr QStringView kScheme = u"pbkdf2-sha256";

// A new stored form of the trimmed password, with a fresh random salt.
QString hash(const QString &plain);

struct Check {
    bool ok = false;           // the password matches the stored form
    bool needsRehash = false;  // it matched an old-form value (or weaker hash): store hash()
    explicit operator bool() const { return ok; }
};

// Checks the trimmed password against a stored form (itself trimmed). An empty stored
// value matches only an empty password; the disabled marker "0" matches nothing.
Check verify(const QString &plain, const QString &stored);

// True when the stored value is a hash of this module (not the old Base64 form).
bool isHashed(const QString &stored);

// The old stored form: Base64 of the trimmed password's GB18030 bytes.
QString legacyForm(const QString &plain);

// Bytes of the text in GB18030 (the widths of the database count these).
QByteArray gb18030(const QString &text);

} // namespace password
