#pragma once
// The reversible scrambler of netConfig.ini's UID, Pwd and Database: 15 digits for each
// byte of the value's GB18030 text. It only hides the values from a glance; the file's
// mode 0600 is what keeps them from other users.

#include <QString>
#include <QVariant>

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

// The other procedures of the scrambler's module. Nothing in either program calls them.
// They work on a second connection, `share_id`, that nothing opens (0: none).
class ca;

namespace core {

int &share_id();

// "在读取远程数据<table>时出错,..." (exclamation, "提示"), then the wait message goes.
void sqlerrorread(const QString &table);
// The same for a write: "在写入远程数据<table>时出错,...".
void sqlerrorwrite(const QString &table);

// Runs `into`'s select text on share_id in a transaction of its own and fills its cursor;
// on failure sqlerrorread(table) and false.
bool getsqldata(ca &into, const QString &table);
// Runs one statement (values bound) on share_id in a transaction of its own; on failure
// sqlerrorwrite(table) and false.
bool writesqldata(const QString &statement, const QVariantList &values, const QString &table);

// Appends a failed statement with the time to the local table errorcmd (cerrorsql,
// cerrorlcl, ddate) of the file errorcmd.db in the temporary folder, creating the table
// when it is missing. False when the file cannot be written (or is a symbolic link).
bool incepterror(const QString &statement, const QString &local = {});
// Where incepterror writes: errorcmd.db in the temporary folder (TMPDIR).
QString incepterrorFile();

} // namespace core
