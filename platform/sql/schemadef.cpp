/*
 * Turns version texts into comparable integers and back, looks up the tables and columns that
 * exist at a version, and measures text against column widths. The lookups return pointers into
 * the schema's own vectors, so they hold only while those vectors are neither changed nor
 * destroyed. A null pointer or an empty optional means that nothing was found, or that nothing was
 * too wide.
 */
#include "schemadef.h"

#include "gb18030.h"

namespace platform {

std::optional<SchemaVersion> parseSchemaVersion(const QString &text)
{
    const QString t = text.trimmed();
    const qsizetype dot = t.indexOf(QLatin1Char('.'));
    bool ok = false;
    // Without a dot the whole text is the major part, so "2" gives 200.
    const int major = (dot < 0 ? t : t.left(dot)).toInt(&ok);
    if (!ok || major < 0)
        return std::nullopt;
    int minor = 0;
    if (dot >= 0) {
        QString frac = t.mid(dot + 1);
        if (frac.isEmpty())
            frac = QStringLiteral("0");
        // Checked digit by digit because toInt would also take a sign: "2.-5" has to be refused,
        // not read as a negative minor.
        for (QChar c : frac)
            if (!c.isDigit())
                return std::nullopt;
        // Read as a decimal number: "3" is .30, "31" is .31, "315" is .31 (cut).
        frac = (frac + QStringLiteral("00")).left(2);
        minor = frac.toInt();
    }
    return major * 100 + minor;
}

QString schemaVersionText(SchemaVersion v)
{
    const int major = v / 100, minor = v % 100;
    if (minor == 0)
        return QStringLiteral("%1.0").arg(major);
    if (minor % 10 == 0)
        return QStringLiteral("%1.%2").arg(major).arg(minor / 10);
    // The zero is kept so that the text parses back to the same number: 205 becomes "2.05", while
    // "2.5" would be read as 250.
    return QStringLiteral("%1.%2").arg(major).arg(minor, 2, 10, QLatin1Char('0'));
}

const Column *Table::column(const QString &n, SchemaVersion v) const
{
    // The version test lets a replaced column and its successor share a name: each version finds
    // its own.
    for (const Column &c : columns)
        if (c.existsAt(v) && c.name.compare(n, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

std::vector<const Column *> Table::columnsAt(SchemaVersion v) const
{
    std::vector<const Column *> out;
    for (const Column &c : columns)
        if (c.existsAt(v))
            out.push_back(&c);
    return out;
}

const Column *Table::identityColumn(SchemaVersion v) const
{
    for (const Column &c : columns)
        if (c.identity && c.existsAt(v))
            return &c;
    return nullptr;
}

const Table *Schema::table(const QString &n) const
{
    for (const Table &t : tables)
        if (t.name.compare(n, Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

std::vector<const Table *> Schema::tablesAt(SchemaVersion v) const
{
    std::vector<const Table *> out;
    for (const Table &t : tables)
        if (t.existsAt(v))
            out.push_back(&t);
    return out;
}

QString WidthError::message() const
{
    return QStringLiteral("%1.%2 最多%3个字节（汉字占两个），输入的内容有%4个字节。")
        .arg(table, column).arg(width).arg(bytes);
}

bool fitsWidth(const Column &column, const QString &value)
{
    // A text column with no positive width counts as unlimited here.
    if (column.type != ColumnType::Text || column.width <= 0)
        return true;
    return gbWidth(value) <= column.width;
}

std::optional<WidthError> checkWidths(const Table &table, const QVariantMap &row)
{
    // QVariantMap iterates in key order, so the error reported is the first by column name, not by
    // position in the table.
    for (auto it = row.constBegin(); it != row.constEnd(); ++it) {
        const Column *c = table.column(it.key());
        if (!c || c->type != ColumnType::Text || it.value().isNull())
            continue;
        const QString text = it.value().toString();
        // Bytes are counted, not characters: "商品A" takes 2 + 2 + 1 = 5 and does not fit a width of
        // 4.
        const int bytes = gbWidth(text);
        if (bytes > c->width)
            return WidthError{table.name, c->name, c->width, bytes};
    }
    return std::nullopt;
}

} // namespace platform
