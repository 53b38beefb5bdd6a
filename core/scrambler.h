#pragma once
// The reversible scrambler of netConfig.ini's UID, Pwd and Database: 15 digits for each
// byte of the value's GB18030 text. It only hides the values from a glance; the file's
// mode 0600 is what keeps them from other users.

#include <QString>

// Scrambled digits of `text`, different on every call (random filler); empty for empty.
QString Password(const QString &text);
// The text back; empty for digits that Password did not produce.
QString unPassword(const QString &digits);

namespace scrambler {

// The longest value (in GB18030 bytes) whose scrambled form decodes: byte + position
// must fit in three digits.
inline constexpr int kMaxBytes = 744;
bool fits(const QString &text);

} // namespace scrambler
