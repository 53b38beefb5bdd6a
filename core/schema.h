#pragma once
// The shop database: every table and column, described once. The DDL of each engine,
// the width checks before writes, the backup and the upgrade all read this description.

#include "dialect.h"
#include "schemadef.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QVariantMap>

#include <optional>

namespace core {

// The version a new database is created at (the setting "updatever").
constexpr platform::SchemaVersion CurrentSchemaVersion = 256;
// The version of a database that has no "updatever".
constexpr platform::SchemaVersion BaseSchemaVersion = 200;

const platform::Schema &schema();
// A table of the schema by name (case ignored); null when there is none.
const platform::Table *schemaTable(const QString &name);

// Creates every table of the schema as it stands at `version` on a database that has none
// of them, and records the version in "updatever"; all or nothing. False with the server's
// error.
bool createSchema(QSqlDatabase &db, QSqlError *error = nullptr,
                  platform::SchemaVersion version = CurrentSchemaVersion);

// The shipped database: the backup in the start folder that a new database is made from.
inline constexpr const char *kShippedBackup = "KRNPOSCS.DBK";
inline constexpr const char *kDatabaseName = "KRNPOSCS";

// Creates the embedded database data/KRNPOSCS.db of `startFolder` from the shipped backup
// there, when it is missing (an existing one is never touched). True when the database
// is there afterwards; false with the reason.
bool createEmbeddedDatabase(const QString &startFolder, QString *error);

// The first text value of `row` (column -> value) too wide for its column of `table`, in
// GB18030 bytes; nullopt when all fit or the table is unknown.
std::optional<platform::WidthError> checkRowWidths(const QString &table, const QVariantMap &row);

// Whether a typed text holds a control character (below U+0020; CR and LF pass where the
// box takes line breaks). Not every server takes them: PostgreSQL's driver writes a bound
// text into the statement, which a NUL cuts short. Every text the till saves is checked
// before anything is sent.
bool hasControlCharacters(const QString &text, bool takesLineBreaks = false);
// What the form says of the box `label` whose text holds one.
QString controlCharactersMessage(const QString &label);

} // namespace core
