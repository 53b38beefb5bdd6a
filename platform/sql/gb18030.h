#pragma once
// Text in the Chinese code page (GB18030): the widths of the database's text columns and
// the bytes that receipt printers and customer displays receive.

#include <QByteArray>
#include <QString>

namespace platform {

// The number of bytes `text` takes in GB18030 (a Chinese character two, ASCII one).
int gbWidth(const QString &text);

QByteArray toGb18030(const QString &text);
// Bytes that are not valid GB18030 become U+FFFD.
QString fromGb18030(const QByteArray &bytes);

// The longest prefix of `text` that takes at most `bytes` bytes, never splitting a character.
QString gbLeft(const QString &text, int bytes);

} // namespace platform
