#pragma once
// The registry routine over the tool's registry store: a small file (registry.ini in the
// start folder, readable and writable by its owner only) that holds keys by their full
// path ("HKEY_LOCAL_MACHINE\SOFTWARE\...") with typed values:
//
//   [HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\MSSQLServer\MSSQLServer]
//   LoginMode=sz:2
//
// Values are "sz:<text>" (a string value) or "dword:<number>". A store that does not exist
// yet is created holding the key of the database server with its installed LoginMode
// (a number), as a server's installation leaves it.

#include <QString>
#include <QVariant>

namespace dbtool {

inline constexpr const char *kServerKey = "SOFTWARE\\Microsoft\\MSSQLServer\\MSSQLServer";

// The store in use; the start folder's registry.ini unless set (tests).
QString registryFile();
void setRegistryFile(const QString &path);

// type 0: creates `key` under HKEY_LOCAL_MACHINE; true, or a null when it cannot be written.
// type 1: writes `value` as the string value `valueName` of the existing `key` under
//         HKEY_LOCAL_MACHINE; true, or a null when the key is missing or the store cannot
//         be written. It never creates the key.
// type 2: reads the value `valueName` of `key` as text, as a 256-byte string buffer reads
//         it: empty when the key or value is missing, longer than the buffer or shorter
//         than 2 bytes; a number's bytes read as characters.
// type 3: deletes `key` (and the keys below it) under HKEY_CLASSES_ROOT; true or a null.
QVariant qmt_regedit(int type, const QString &key, const QString &valueName = {},
                     const QString &value = {});

} // namespace dbtool
