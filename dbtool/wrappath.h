#pragma once
// Long paths in the progress list: pieces of at most a line's width in GB18030 bytes.

#include <QString>
#include <QStringList>

namespace dbtool {

inline constexpr int kListLineBytes = 36;

// The path cut into lines of at most `bytes` bytes. A cut never splits a double-byte
// character (it moves before it); each piece after a cut is trimmed, and an empty last
// piece is dropped.
QStringList wrapPath(const QString &path, int bytes = kListLineBytes);

} // namespace dbtool
