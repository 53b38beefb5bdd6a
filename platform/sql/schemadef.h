#pragma once
// A database schema described as data: tables, columns and keys, each with the schema
// versions it exists in. The dialect turns a description into the DDL of its engine; the
// backup, the width checks and the upgrade read the same description.

#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>
#include <vector>

namespace platform {

// Schema versions in hundredths: "2.0" is 200, "2.31" is 231, "2.52" is 252.
using SchemaVersion = int;
constexpr SchemaVersion AnyVersion = 0;
constexpr SchemaVersion NoVersion = 100000;   // an "until" that never comes

// "2.31" -> 231; "2.3" -> 230; nullopt when the text is no version number.
std::optional<SchemaVersion> parseSchemaVersion(const QString &text);
// 231 -> "2.31"; 230 -> "2.3"; 200 -> "2.0".
QString schemaVersionText(SchemaVersion v);

enum class ColumnType {
    Integer,   // 32-bit signed
    Text,      // width in bytes of GB18030
    Money,     // exact, four decimals
    Decimal,   // exact, precision and scale (at most four decimals)
    Double,    // binary floating point
    DateTime,  // to the millisecond, local time
    Date,
    Bit,       // 1 true, 0 false
};

struct DefaultValue {
    enum Kind { None, Number, Text, Now };
    Kind kind = None;
    QString value;   // the number's digits, or the text

    static DefaultValue none() { return {}; }
    static DefaultValue number(const QString &digits) { return {Number, digits}; }
    static DefaultValue text(const QString &t) { return {Text, t}; }
    static DefaultValue now() { return {Now, {}}; }
};

struct Column {
    QString name;
    ColumnType type = ColumnType::Integer;
    int width = 0;        // Text: bytes; Decimal: precision
    int scale = 0;        // Decimal only
    bool nullable = true;
    bool identity = false;  // numbered by the server on insert
    DefaultValue defaultValue;
    QString defaultName;   // the name of the default's constraint where the engine names it
    SchemaVersion since = AnyVersion;
    SchemaVersion until = NoVersion;   // gone (replaced) from this version on

    bool existsAt(SchemaVersion v) const { return since <= v && v < until; }
    bool isExact() const { return type == ColumnType::Money || type == ColumnType::Decimal; }
};

struct Index {
    QString name;
    QStringList columns;       // names, or expressions over them (Dialect::folded)
    bool unique = true;
    // A partial index: only rows whose `whereColumn` holds the text `whereText`.
    QString whereColumn;
    QString whereText;
    SchemaVersion since = AnyVersion;
    SchemaVersion until = NoVersion;

    bool existsAt(SchemaVersion v) const { return since <= v && v < until; }
    bool onExpressions() const { return columns.join(QString()).contains(QLatin1Char('(')); }
};

struct Table {
    QString name;
    std::vector<Column> columns;
    QStringList primaryKey;    // empty: none (an identity column is the key by itself)
    std::vector<Index> indexes;
    SchemaVersion since = AnyVersion;

    bool existsAt(SchemaVersion v) const { return since <= v; }
    // Case is ignored, as the servers ignore it.
    const Column *column(const QString &name, SchemaVersion v = NoVersion - 1) const;
    std::vector<const Column *> columnsAt(SchemaVersion v) const;
    // The identity column, or null.
    const Column *identityColumn(SchemaVersion v = NoVersion - 1) const;
};

struct Schema {
    std::vector<Table> tables;
    SchemaVersion current = AnyVersion;

    const Table *table(const QString &name) const;   // case ignored
    std::vector<const Table *> tablesAt(SchemaVersion v) const;
};

// A value too wide for its column, in GB18030 bytes.
struct WidthError {
    QString table;
    QString column;
    int width = 0;   // the column's width
    int bytes = 0;   // the value's width
    QString message() const;   // "商品名称 ... " style text naming column, width and bytes
};

// Checks every text value of `row` (column name -> value, case ignored) against the
// widths of `table`; the first value that does not fit, or nullopt. Columns not in the
// table and non-text values are not checked.
std::optional<WidthError> checkWidths(const Table &table, const QVariantMap &row);
// The same for one column and value.
bool fitsWidth(const Column &column, const QString &value);

} // namespace platform
