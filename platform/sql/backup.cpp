/*
 * Writes a database into a single SQLite backup file, checks such files, and puts their contents
 * back into a database or into a new database file. A SQLite source or target is copied whole
 * through SQLite's backup interface, while a server is copied table by table as the schema
 * describes it, inside one transaction. New files are built under a temporary name in the target's
 * folder and get their final name last, so a failed run leaves an existing file as it was. The
 * same check runs on a fresh backup before it is put in place and on a backup before it is used.
 * Errors travel up as text through the error pointer, and the outer functions put their own
 * context in front.
 */
#include "backup.h"

#include <algorithm>

#include "batchinsert.h"

#include "dialect.h"
#include "pgrows.h"
#include "session.h"
#include "transaction.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QTemporaryFile>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

QString sqliteText(sqlite3 *h) { return QString::fromUtf8(sqlite3_errmsg(h)); }

// A raw SQLite connection of this module (the backup file side).
struct File {
    // Owned by this object, which is why copying is disabled: two copies would close the same
    // connection twice.
    sqlite3 *h = nullptr;
    File() = default;
    File(const File &) = delete;
    File &operator=(const File &) = delete;
    ~File() { close(); }
    void close()
    {
        if (h)
            sqlite3_close_v2(h);
        h = nullptr;
    }
    bool open(const QString &path, bool writable, QString *error)
    {
        const int flags = writable ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READONLY;
        // A failed open can still leave a handle behind. It carries the error text, so the message
        // is built before close() releases it.
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &h, flags, nullptr) == SQLITE_OK) {
            // Makes SQLite wait up to 10 s for another program's lock before it reports the file
            // as busy.
            sqlite3_busy_timeout(h, 10000);
            return true;
        }
        *error = QStringLiteral("无法打开文件 %1：%2").arg(QDir::toNativeSeparators(path), h ? sqliteText(h) : QString());
        close();
        return false;
    }
    bool exec(const QString &sql, QString *error)
    {
        char *msg = nullptr;
        // sqlite3_exec runs each statement of a text separated by semicolons, which markAsBackup()
        // relies on.
        if (sqlite3_exec(h, sql.toUtf8().constData(), nullptr, nullptr, &msg) == SQLITE_OK)
            return true;
        *error = QString::fromUtf8(msg ? msg : sqlite3_errmsg(h));
        // The message is allocated by SQLite and must be released with its own function; a null
        // pointer is accepted.
        sqlite3_free(msg);
        return false;
    }
};

// Finalizes the prepared statement at the end of its scope. Prepare once per object: a second
// prepare would overwrite the pointer and leave the first statement unfinalized.
struct Statement {
    sqlite3_stmt *s = nullptr;
    ~Statement() { sqlite3_finalize(s); }
    bool prepare(sqlite3 *h, const QString &sql)
    {
        return sqlite3_prepare_v2(h, sql.toUtf8().constData(), -1, &s, nullptr) == SQLITE_OK;
    }
};

// The first value of a one-row pragma; nullopt with the error when it cannot be read.
std::optional<QString> pragma(sqlite3 *h, const char *sql, QString *error)
{
    Statement st;
    if (!st.prepare(h, QString::fromUtf8(sql))) {
        *error = sqliteText(h);
        return std::nullopt;
    }
    const int rc = sqlite3_step(st.s);
    if (rc == SQLITE_ROW)
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st.s, 0)));
    if (rc == SQLITE_DONE)
        return QString();
    *error = sqliteText(h);
    return std::nullopt;
}

// Null means that the connection is not a SQLite one. The callers use this to choose between the
// whole-file copy and the copy table by table.
sqlite3 *handleOf(QSqlDatabase &db)
{
    const QVariant v = db.driver() ? db.driver()->handle() : QVariant();
    if (v.isValid() && qstrcmp(v.typeName(), "sqlite3*") == 0)
        return *static_cast<sqlite3 *const *>(v.constData());
    return nullptr;
}

// Copies a whole SQLite database with the backup interface: one consistent snapshot of
// the source, written into the destination as one transaction.
bool copyDatabase(sqlite3 *from, sqlite3 *to, QString *error)
{
    // The destination comes first in this call, and errors of the backup are reported on the
    // destination connection, hence sqliteText(to) below.
    sqlite3_backup *b = sqlite3_backup_init(to, "main", from, "main");
    if (!b) {
        *error = sqliteText(to);
        return false;
    }
    int rc;
    int waited = 0;
    // With -1 one step copies all remaining pages. Busy and locked are the two results worth
    // retrying, with at most 200 pauses of 50 ms (10000 / 50); other results end the loop.
    while ((rc = sqlite3_backup_step(b, -1)) == SQLITE_BUSY || rc == SQLITE_LOCKED) {
        if (waited >= 10000)
            break;
        sqlite3_sleep(50);
        waited += 50;
    }
    // Needed after success and failure alike: it frees the backup object and, if the copy did not
    // complete, rolls back what was written to the destination.
    const int done = sqlite3_backup_finish(b);
    if (rc == SQLITE_DONE && done == SQLITE_OK)
        return true;
    *error = rc == SQLITE_BUSY || rc == SQLITE_LOCKED ? QStringLiteral("数据库正被其他程序使用：%1").arg(sqliteText(to))
                                                      : sqliteText(to);
    // "not an error" is SQLite's text when the connection has no error recorded; the text for the
    // step's result code says more.
    if (error->isEmpty() || *error == QLatin1String("not an error"))
        *error = QString::fromUtf8(sqlite3_errstr(rc));
    return false;
}

// Must run after the contents are copied, because copying a SQLite database also replaces the
// header fields in which these two numbers are kept.
bool markAsBackup(File &f, QString *error)
{
    return f.exec(QStringLiteral("PRAGMA application_id = %1; PRAGMA user_version = %2")
                      .arg(BackupApplicationId).arg(BackupFormatVersion), error);
}

// A file name beside `target` that nobody else uses; removed unless kept.
class TempBeside {
public:
    ~TempBeside()
    {
        if (path_.isEmpty() || kept_)
            return;
        // SQLite may have left side files next to the database, so they are removed with it. The
        // File using the path has to be closed before this runs, which the callers ensure by
        // opening it in an inner scope.
        for (const char *suffix : {"", "-journal", "-wal", "-shm"})
            QFile::remove(path_ + QLatin1String(suffix));
    }
    bool create(const QString &target, QString *error)
    {
        const QFileInfo fi(target);
        QDir dir = fi.absoluteDir();
        if (!dir.exists() && !QDir().mkpath(dir.absolutePath())) {
            *error = QStringLiteral("无法建立文件夹 %1").arg(QDir::toNativeSeparators(dir.absolutePath()));
            return false;
        }
        // The same folder means the same file system, which rename() and link() need. For a target
        // "shop.bak" the name is ".shop.bak." followed by six generated characters.
        QTemporaryFile f(dir.filePath(QLatin1Char('.') + fi.fileName() + QStringLiteral(".XXXXXX")));
        // The Qt object ends with this function and would delete the file. The empty file has to
        // stay: it reserves the name, and SQLite treats a file of zero length as a new database.
        f.setAutoRemove(false);
        if (!f.open()) {
            *error = QStringLiteral("无法在文件夹 %1 中写入：%2").arg(QDir::toNativeSeparators(dir.absolutePath()), f.errorString());
            return false;
        }
        path_ = f.fileName();
        return true;
    }
    const QString &path() const { return path_; }
    void keep() { kept_ = true; }

private:
    QString path_;
    bool kept_ = false;
};

// Makes the new directory entry itself durable, so that the name survives a power loss. It is best
// effort: a folder that cannot be opened or synced does not turn the finished write into a
// failure.
void syncFolder(const QString &file)
{
    const int fd = ::open(QFile::encodeName(QFileInfo(file).absolutePath()).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Puts the finished temporary file in place: over `target` or, with `replace` false, only
// when no such file exists.
bool putInPlace(TempBeside &tmp, const QString &target, bool replace, QString *error)
{
    const QByteArray from = QFile::encodeName(tmp.path()), to = QFile::encodeName(target);
    int rc;
    if (replace) {
        // Rename swaps the file in one step, so others see either the old backup or the complete
        // new one.
        rc = ::rename(from.constData(), to.constData());
    } else {
        // Unlike rename, link fails when the target exists, so a file that appeared after the
        // caller's own check is not overwritten. The temporary name goes once the second name is
        // there.
        rc = ::link(from.constData(), to.constData());
        if (rc == 0)
            ::unlink(from.constData());
    }
    if (rc != 0) {
        *error = QStringLiteral("无法写入文件 %1：%2").arg(QDir::toNativeSeparators(target), QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // The temporary name is no longer this object's to delete.
    tmp.keep();
    syncFolder(target);
    return true;
}

// ---- values between a server and the file

void bindToFile(sqlite3_stmt *st, int i, const Column &c, const QVariant &v, const Dialect &d)
{
    if (v.isNull() || !v.isValid()) {
        sqlite3_bind_null(st, i);
        return;
    }
    switch (c.type) {
    case ColumnType::Integer:
    case ColumnType::Bit:
        sqlite3_bind_int64(st, i, v.typeId() == QMetaType::QString ? v.toString().toLongLong() : v.toLongLong());
        return;
    case ColumnType::Money:
    case ColumnType::Decimal:
        // Amounts are stored as whole units in an integer column, never as floating point, so they
        // come back exactly through Money::fromUnits().
        sqlite3_bind_int64(st, i, d.readMoney(v).units());
        return;
    case ColumnType::Double:
        sqlite3_bind_double(st, i, v.toDouble());
        return;
    case ColumnType::Text: {
        const QByteArray u = v.toString().toUtf8();
        // The byte array ends with this block, before the statement is stepped, so SQLite has to
        // take its own copy.
        sqlite3_bind_text(st, i, u.constData(), int(u.size()), SQLITE_TRANSIENT);
        return;
    }
    case ColumnType::DateTime:
    case ColumnType::Date: {
        const QDateTime dt = d.readDateTime(v);
        // A value that cannot be read as a date is stored as null.
        if (!dt.isValid()) {
            sqlite3_bind_null(st, i);
            return;
        }
        const QByteArray u = (c.type == ColumnType::Date ? dt.date().toString(QLatin1String(Dialect::DateFormat))
                                                         : Dialect::dateTimeText(dt)).toUtf8();
        sqlite3_bind_text(st, i, u.constData(), int(u.size()), SQLITE_TRANSIENT);
        return;
    }
    }
}

// The reverse of bindToFile(): it turns a stored value into what the target's dialect binds. Dates
// are handed on as the text in the file.
QVariant readFromFile(sqlite3_stmt *st, int i, const Column &c, const Dialect &d)
{
    if (sqlite3_column_type(st, i) == SQLITE_NULL)
        return QVariant();
    switch (c.type) {
    case ColumnType::Integer:
    case ColumnType::Bit:
        return QVariant::fromValue<qlonglong>(sqlite3_column_int64(st, i));
    case ColumnType::Money:
    case ColumnType::Decimal:
        return d.bindMoney(Money::fromUnits(sqlite3_column_int64(st, i)));
    case ColumnType::Double:
        return sqlite3_column_double(st, i);
    case ColumnType::Text:
    case ColumnType::DateTime:
    case ColumnType::Date:
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, i)), sqlite3_column_bytes(st, i));
    }
    return QVariant();
}

// Keeps the order of columnsAt(). The copy loops match names, columns and values by position, so
// both lists must come from the same version.
QStringList columnNames(const Table &t, SchemaVersion v)
{
    QStringList out;
    for (const Column *c : t.columnsAt(v))
        out << c->name;
    return out;
}

// Copies every table from a server connection inside its open snapshot into the file.
bool copyServerToFile(QSqlDatabase &source, const Schema &schema, File &dst, QString *error)
{
    const Dialect &sd = dialectOf(source);
    const Dialect &fileDialect = dialectFor(Engine::Sqlite);
    // One transaction around everything saves a sync to disk for each inserted row.
    if (!dst.exec(QStringLiteral("BEGIN"), error))
        return false;
    for (const QString &sql : fileDialect.createSchema(schema, schema.current))
        if (!dst.exec(sql, error))
            return false;
    for (const Table *t : schema.tablesAt(schema.current)) {
        const auto cols = t->columnsAt(schema.current);
        const QStringList names = columnNames(*t, schema.current);
        QSqlQuery q(source);
        // The rows are read once from front to back, so the result need not be kept for moving
        // backwards.
        q.setForwardOnly(true);
        Dialect::prepareQuery(q);
        if (!q.exec(QStringLiteral("SELECT %1 FROM %2").arg(names.join(QStringLiteral(", ")), t->name))) {
            *error = QStringLiteral("读取表 %1 失败：%2").arg(t->name, errorText(q.lastError()));
            return false;
        }
        QStringList marks;
        for (qsizetype i = 0; i < names.size(); ++i)
            marks << QStringLiteral("?");
        Statement ins;
        if (!ins.prepare(dst.h, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(t->name, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))))) {
            *error = sqliteText(dst.h);
            return false;
        }
        while (q.next()) {
            for (int i = 0; i < int(cols.size()); ++i)
                bindToFile(ins.s, i + 1, *cols[size_t(i)], q.value(i), sd);
            if (sqlite3_step(ins.s) != SQLITE_DONE) {
                *error = QStringLiteral("写入表 %1 失败：%2").arg(t->name, sqliteText(dst.h));
                return false;
            }
            // A stepped statement must be reset before new values can be bound to it.
            sqlite3_reset(ins.s);
        }
        // next() returns false both at the end and on an error. Without this test a connection
        // lost halfway would pass as a complete but shorter table.
        if (q.lastError().isValid()) {
            *error = QStringLiteral("读取表 %1 失败：%2").arg(t->name, errorText(q.lastError()));
            return false;
        }
    }
    return dst.exec(QStringLiteral("COMMIT"), error);
}

// One value of a PostgreSQL row into the file, from the server's text, exactly as the
// schema's type keeps it; false when the text is not one that type can keep exactly.
bool bindServerText(sqlite3_stmt *st, int i, ColumnType type, const pg::Value &v)
{
    if (v.isNull())
        return sqlite3_bind_null(st, i) == SQLITE_OK;
    switch (type) {
    case ColumnType::Integer:
    case ColumnType::Bit:
        // The optional is empty when the text is not an integer the helper accepts, and then the
        // one-letter boolean forms get their turn.
        if (const auto n = pg::integerValue(v))
            return sqlite3_bind_int64(st, i, *n) == SQLITE_OK;
        // A boolean column of another program's making.
        if (v.size == 1 && (v.data[0] == 't' || v.data[0] == 'f'))
            return sqlite3_bind_int64(st, i, v.data[0] == 't' ? 1 : 0) == SQLITE_OK;
        return false;
    case ColumnType::Money:
    case ColumnType::Decimal:
        if (const auto units = pg::moneyUnits(v))
            return sqlite3_bind_int64(st, i, *units) == SQLITE_OK;
        return false;
    case ColumnType::Double: {
        char *end = nullptr;
        const double d = std::strtod(v.data, &end);
        // NaN has no place in a SQLite REAL (it would be stored as NULL).
        if (end != v.data + v.size || v.size == 0 || d != d)
            return false;
        return sqlite3_bind_double(st, i, d) == SQLITE_OK;
    }
    case ColumnType::Text:
        // The row's buffer outlives the insert.
        return sqlite3_bind_text(st, i, v.data, v.size, SQLITE_STATIC) == SQLITE_OK;
    case ColumnType::DateTime:
    case ColumnType::Date: {
        QByteArray t = pg::dateTimeText(v);
        if (t.isEmpty())
            return false;
        // Keeps the ten characters of the form yyyy-MM-dd and drops the time of day.
        if (type == ColumnType::Date)
            t.truncate(10);
        return sqlite3_bind_text(st, i, t.constData(), int(t.size()), SQLITE_TRANSIENT) == SQLITE_OK;
    }
    }
    return false;
}

// Copies every table from a PostgreSQL connection inside its open snapshot into the file:
// the rows by COPY, bound straight from the server's texts, and each table's indexes made
// after its rows (one sort each, where keeping them as the rows arrive costs a search and
// an insert per row and index).
bool copyPostgresToFile(PGconn *pg, const Schema &schema, File &dst, QString *error)
{
    const Dialect &fileDialect = dialectFor(Engine::Sqlite);
    // Enough pages for the sorts that build the indexes and the upper levels of each tree.
    if (!dst.exec(QStringLiteral("PRAGMA cache_size = -65536"), error))
        return false;
    if (!dst.exec(QStringLiteral("BEGIN"), error))
        return false;
    for (const Table *t : schema.tablesAt(schema.current)) {
        // The first statement has to create the table itself; the rest run after the rows are in.
        const QStringList ddl = fileDialect.createTable(*t, schema.current);
        if (!dst.exec(ddl.first(), error))
            return false;
        const auto cols = t->columnsAt(schema.current);
        const QStringList names = columnNames(*t, schema.current);
        QStringList marks;
        std::vector<ColumnType> types;
        for (const Column *c : cols) {
            marks << QStringLiteral("?");
            types.push_back(c->type);
        }
        Statement ins;
        if (!ins.prepare(dst.h, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(t->name, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))))) {
            *error = sqliteText(dst.h);
            return false;
        }
        // Holds the reason when the row handler stops the read. If it is still empty after a
        // failed read, the server side failed and its error is reported instead.
        QString failed;
        auto row = [&](const pg::Value *values) {
            for (int i = 0; i < int(types.size()); ++i)
                if (!bindServerText(ins.s, i + 1, types[size_t(i)], values[i])) {
                    failed = QStringLiteral("表 %1 的列 %2 有无法原样写入备份的值：%3")
                                 .arg(t->name, names[i], QString::fromUtf8(values[i].data, values[i].size));
                    return false;
                }
            if (sqlite3_step(ins.s) != SQLITE_DONE) {
                failed = QStringLiteral("写入表 %1 失败：%2").arg(t->name, sqliteText(dst.h));
                return false;
            }
            sqlite3_reset(ins.s);
            return true;
        };
        QSqlError se;
        const QByteArray select = QStringLiteral("SELECT %1 FROM %2").arg(names.join(QStringLiteral(", ")), t->name).toUtf8();
        // The handler gets one pointer to all values of a row, so the column count passed here
        // must equal the number of selected names.
        if (!pg::readRows(pg, select, {}, int(types.size()), row, &se)) {
            *error = !failed.isEmpty() ? failed : QStringLiteral("读取表 %1 失败：%2").arg(t->name, errorText(se));
            return false;
        }
        for (qsizetype k = 1; k < ddl.size(); ++k)
            if (!dst.exec(ddl[k], error))
                return false;
    }
    return dst.exec(QStringLiteral("COMMIT"), error);
}

// Both forms give all the SELECTs of a backup the same moment of the data, so rows in different
// tables fit together even while others write. SQL Server accepts snapshot isolation only where
// the database allows it.
QString snapshotBegin(const Dialect &d)
{
    if (d.is(Engine::SqlServer))
        return QStringLiteral("SET TRANSACTION ISOLATION LEVEL SNAPSHOT; BEGIN TRANSACTION");
    return QStringLiteral("BEGIN TRANSACTION ISOLATION LEVEL REPEATABLE READ READ ONLY");
}

// PostgreSQL takes a whole column of rows as one array parameter: one statement per
// ten thousand rows, where a multi-row VALUES list is several times slower.
QString pgArrayType(const Column &c)
{
    switch (c.type) {
    case ColumnType::Integer: return QStringLiteral("integer[]");
    case ColumnType::Bit: return QStringLiteral("smallint[]");
    case ColumnType::Money: case ColumnType::Decimal: return QStringLiteral("numeric[]");
    case ColumnType::Double: return QStringLiteral("double precision[]");
    case ColumnType::DateTime: return QStringLiteral("timestamp(3)[]");
    case ColumnType::Date: return QStringLiteral("date[]");
    case ColumnType::Text: return QStringLiteral("text[]");
    }
    return QStringLiteral("text[]");
}

// One element of an array literal: quoted, with '"' and '\\' escaped; NULL for none.
void appendElement(QString &array, sqlite3_stmt *st, int i, const Column &c)
{
    // The array starts as "{", so a size above 1 means that an element is already there. The
    // values 5, null and 7 build "{5,NULL,7", and send() adds the closing brace.
    if (array.size() > 1)
        array += QLatin1Char(',');
    if (sqlite3_column_type(st, i) == SQLITE_NULL) {
        // Unquoted, this is a null element; a text that happens to read NULL is quoted below and
        // stays a text.
        array += QStringLiteral("NULL");
        return;
    }
    switch (c.type) {
    case ColumnType::Integer:
    case ColumnType::Bit:
        array += QString::number(sqlite3_column_int64(st, i));
        return;
    case ColumnType::Money:
    case ColumnType::Decimal:
        array += Money::fromUnits(sqlite3_column_int64(st, i)).toString(4);
        return;
    case ColumnType::Double:
        // Seventeen significant digits are enough for any double to be read back as the same
        // value.
        array += QString::number(sqlite3_column_double(st, i), 'g', 17);
        return;
    default: {
        QString v = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, i)), sqlite3_column_bytes(st, i));
        // Backslashes are doubled first. In the other order, the ones added in front of quotes
        // would be doubled too, and the quotes would end the element early.
        v.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('"'), QLatin1String("\\\""));
        array += QLatin1Char('"') + v + QLatin1Char('"');
        return;
    }
    }
}

// Inserts the rows of sel through one prepared statement with one array per column. unnest() sets
// the arrays side by side, so the n-th elements form the n-th row, and each array must hold the
// same number of elements.
bool copyTableToPostgres(sqlite3_stmt *sel, const Table &t, const std::vector<const Column *> &cols, QSqlDatabase &target,
                         QString *error)
{
    QStringList names, arrays;
    for (const Column *c : cols) {
        names << c->name;
        arrays << QStringLiteral("CAST(? AS %1)").arg(pgArrayType(*c));
    }
    QSqlQuery ins(target);
    if (!ins.prepare(QStringLiteral("INSERT INTO %1 (%2) SELECT * FROM unnest(%3)")
                         .arg(t.name, names.join(QStringLiteral(", ")), arrays.join(QStringLiteral(", "))))) {
        *error = QStringLiteral("写入表 %1 失败：%2").arg(t.name, errorText(ins.lastError()));
        return false;
    }
    std::vector<QString> columns(cols.size());
    int rows = 0;
    auto send = [&]() -> bool {
        // Nothing is pending when the table is empty or its row count is an exact multiple of the
        // batch size.
        if (rows == 0)
            return true;
        for (size_t k = 0; k < columns.size(); ++k)
            ins.bindValue(int(k), columns[k] + QLatin1Char('}'));
        if (!ins.exec()) {
            *error = QStringLiteral("写入表 %1 失败：%2").arg(t.name, errorText(ins.lastError()));
            return false;
        }
        rows = 0;
        return true;
    };
    int rc;
    while (true) {
        // True at the start and after each sent batch, so the arrays begin anew without send()
        // having to clear them.
        if (rows == 0)
            for (QString &c : columns)
                c = QStringLiteral("{");
        rc = sqlite3_step(sel);
        if (rc != SQLITE_ROW)
            break;
        for (size_t k = 0; k < cols.size(); ++k)
            appendElement(columns[k], sel, int(k), *cols[k]);
        // 25000 rows go out as 10000, 10000 and, by the send() after the loop, 5000.
        if (++rows == 10000 && !send())
            return false;
    }
    // The loop also ends on a read error; the rows still pending are then not sent and the copy
    // fails.
    if (rc != SQLITE_DONE) {
        *error = QStringLiteral("读取备份文件的表 %1 失败：%2").arg(t.name, QString::fromUtf8(sqlite3_errstr(rc)));
        return false;
    }
    return send();
}

// The schema version a backup was written at: its own "updatever" setting, as the stored
// text reads ("2.52 ..." is 252). A backup taken before a later upgrade step lacks that
// step's tables and columns and is still a whole backup of its version. A file without
// the setting is held to the current schema.
SchemaVersion backupVersion(sqlite3 *h, const Schema &schema)
{
    Statement st;
    if (!st.prepare(h, QStringLiteral("SELECT SettingValue FROM TabSetting WHERE SettingId = 'updatever'"))
        || sqlite3_step(st.s) != SQLITE_ROW)
        return schema.current;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st.s, 0))).trimmed();
    qsizetype end = 0;
    bool dot = false;
    // Takes the leading digits with at most one dot: "2.52 beta" gives "2.52", and so does
    // "2.52.1".
    while (end < text.size() && (text[end].isDigit() || (!dot && text[end] == QLatin1Char('.')))) {
        dot = dot || text[end] == QLatin1Char('.');
        ++end;
    }
    const auto v = parseSchemaVersion(text.left(end));
    // A version above the program's own is capped at the current one, since the schema describes
    // nothing later.
    return v ? std::min(*v, schema.current) : schema.current;
}

// Refills every table of a server from the file, in the caller's transaction.
bool copyFileToServer(File &src, const Schema &schema, QSqlDatabase &target, QString *error)
{
    const Dialect &td = dialectOf(target);
    const auto tables = schema.tablesAt(schema.current);
    const SchemaVersion version = backupVersion(src.h, schema);
    QSqlError e;
    if (td.is(Engine::Postgres)) {
        QStringList names;
        for (const Table *t : tables)
            names << t->name;
        // All tables are named in one statement because PostgreSQL refuses to truncate a table
        // that another one references by foreign key unless both are in the same command.
        if (!execSql(target, QStringLiteral("TRUNCATE TABLE ") + names.join(QStringLiteral(", ")), {}, &e)) {
            *error = errorText(e);
            return false;
        }
    } else {
        for (const Table *t : tables)
            if (!execSql(target, QStringLiteral("DELETE FROM ") + t->name, {}, &e)) {
                *error = QStringLiteral("清空表 %1 失败：%2").arg(t->name, errorText(e));
                return false;
            }
    }
    // Tables and columns added after the backup's version stay empty or take their defaults.
    for (const Table *t : schema.tablesAt(version)) {
        const auto cols = t->columnsAt(version);
        const QStringList names = columnNames(*t, version);
        const Column *identity = t->identityColumn(version);
        Statement sel;
        if (!sel.prepare(src.h, QStringLiteral("SELECT %1 FROM %2").arg(names.join(QStringLiteral(", ")), t->name))) {
            *error = sqliteText(src.h);
            return false;
        }
        if (td.is(Engine::Postgres)) {
            if (!copyTableToPostgres(sel.s, *t, cols, target, error))
                return false;
            // The rows came with their own ids, so the counter must be set again or later inserts
            // could draw ids already in use. A table without an identity column gives an empty
            // list.
            for (const QString &sql : identity ? td.resetIdentity(t->name, identity->name) : QStringList())
                if (!execSql(target, sql, {}, &e)) {
                    *error = errorText(e);
                    return false;
                }
            continue;
        }
        // The rows keep their original ids, which the server may accept only after an explicit
        // switch. An empty text means that nothing has to be switched.
        const QString allow = identity ? td.allowExplicitIdentity(t->name, true) : QString();
        if (!allow.isEmpty() && !execSql(target, allow, {}, &e)) {
            *error = errorText(e);
            return false;
        }
        // Rows go in batches: a round trip per row would make a large restore take minutes.
        const int perRow = int(names.size());
        BatchInsert batch(target, t->name, names);
        QVariantList row;
        int rc;
        while ((rc = sqlite3_step(sel.s)) == SQLITE_ROW) {
            row.clear();
            for (int i = 0; i < perRow; ++i)
                row << readFromFile(sel.s, i, *cols[size_t(i)], td);
            if (!batch.add(row)) {
                *error = QStringLiteral("写入表 %1 失败：%2").arg(t->name, errorText(batch.error()));
                return false;
            }
        }
        if (rc != SQLITE_DONE) {
            *error = QStringLiteral("读取备份文件的表 %1 失败：%2").arg(t->name, sqliteText(src.h));
            return false;
        }
        // Sends the rows still waiting in the batch. It has to come before the switch below,
        // because these rows carry explicit ids too.
        if (!batch.flush()) {
            *error = QStringLiteral("写入表 %1 失败：%2").arg(t->name, errorText(batch.error()));
            return false;
        }
        // SQL Server allows explicit ids for one table at a time in a session, so this table has
        // to give the permission up before the next one asks for it.
        if (!allow.isEmpty())
            execSql(target, td.allowExplicitIdentity(t->name, false));
        if (identity)
            for (const QString &sql : td.resetIdentity(t->name, identity->name))
                if (!execSql(target, sql, {}, &e)) {
                    *error = errorText(e);
                    return false;
                }
    }
    return true;
}

} // namespace

// Goes from cheap tests to costly ones: the file exists, it opens, it carries the mark, its format
// is known, its pages are sound, and its tables and columns are complete. Additional tables or
// columns are accepted, and column types are not compared.
bool checkBackup(const QString &file, const Schema &schema, QString *error)
{
    QString e;
    const QString shown = QDir::toNativeSeparators(file);
    if (!QFileInfo(file).isFile()) {
        *error = QStringLiteral("找不到备份文件 %1").arg(shown);
        return false;
    }
    File f;
    if (!f.open(file, false, &e)) {
        *error = e;
        return false;
    }
    const auto id = pragma(f.h, "PRAGMA application_id", &e);
    if (!id) {
        if (sqlite3_errcode(f.h) == SQLITE_CORRUPT)
            *error = QStringLiteral("备份文件 %1 已损坏：%2").arg(shown, e);
        else
            *error = QStringLiteral("%1 不是本系统的备份文件：%2").arg(shown, e);
        return false;
    }
    if (id->toInt() != BackupApplicationId) {
        *error = QStringLiteral("%1 不是本系统的备份文件").arg(shown);
        return false;
    }
    const auto format = pragma(f.h, "PRAGMA user_version", &e);
    // Lower format numbers pass; a higher one is refused.
    if (!format || format->toInt() > BackupFormatVersion) {
        *error = QStringLiteral("备份文件 %1 的格式比本程序新，无法恢复").arg(shown);
        return false;
    }
    // Walks through the database and returns the single row "ok" or descriptions of what it found,
    // of which the first is shown. It leaves out comparing index contents with the tables, which
    // makes it faster than a full integrity check.
    const auto check = pragma(f.h, "PRAGMA quick_check", &e);
    if (!check || *check != QLatin1String("ok")) {
        *error = QStringLiteral("备份文件 %1 已损坏：%2").arg(shown, check ? *check : e);
        return false;
    }
    // The file is held to the schema of its own version, so a backup from before an upgrade is not
    // refused for lacking later columns.
    const SchemaVersion version = backupVersion(f.h, schema);
    for (const Table *t : schema.tablesAt(version)) {
        Statement st;
        if (!st.prepare(f.h, QStringLiteral("SELECT name FROM pragma_table_info(?)"))) {
            *error = sqliteText(f.h);
            return false;
        }
        const QByteArray name = t->name.toUtf8();
        sqlite3_bind_text(st.s, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        QSet<QString> present;
        int rc;
        while ((rc = sqlite3_step(st.s)) == SQLITE_ROW)
            present.insert(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st.s, 0))).toLower());
        // Tested before the empty set, so that a read error is reported as damage and not as a
        // missing table.
        if (rc != SQLITE_DONE) {
            *error = QStringLiteral("备份文件 %1 已损坏：%2").arg(shown, sqliteText(f.h));
            return false;
        }
        if (present.isEmpty()) {
            *error = QStringLiteral("备份文件 %1 缺少表 %2").arg(shown, t->name);
            return false;
        }
        for (const Column *c : t->columnsAt(version))
            if (!present.contains(c->name.toLower())) {
                *error = QStringLiteral("备份文件 %1 的表 %2 缺少列 %3").arg(shown, t->name, c->name);
                return false;
            }
    }
    return true;
}

bool writeBackup(QSqlDatabase &source, const Schema &schema, const QString &target, QString *error)
{
    QString e;
    // A transaction of its own is begun further down for a server, and it could not start inside
    // one already open.
    if (Transaction::isOpen(source)) {
        *error = QStringLiteral("数据库连接正在事务中，不能备份");
        return false;
    }
    // Declared outside the block below, so the file is closed before its name is removed or moved.
    TempBeside tmp;
    if (!tmp.create(target, &e)) {
        *error = e;
        return false;
    }
    {
        File dst;
        if (!dst.open(tmp.path(), true, &e)) {
            *error = e;
            return false;
        }
        // A SQLite source is copied page by page, including tables the schema does not know. The
        // server branch carries over just the schema's tables.
        if (sqlite3 *src = handleOf(source)) {
            if (!copyDatabase(src, dst.h, &e)) {
                *error = QStringLiteral("备份失败：%1").arg(e);
                return false;
            }
        } else {
            const Dialect &sd = dialectOf(source);
            QSqlError se;
            if (!execSql(source, snapshotBegin(sd), {}, &se)) {
                *error = QStringLiteral("备份失败：%1").arg(errorText(se));
                return false;
            }
            // The till's own backup goes at the pace of the file it writes.
            const WithoutSessionLimits unlimited(source);
            // Without a native PostgreSQL handle, the rows are read through Qt by the general
            // copy.
            PGconn *pg = sd.is(Engine::Postgres) ? pg::handleOf(source) : nullptr;
            const bool ok = pg ? copyPostgresToFile(pg, schema, dst, &e) : copyServerToFile(source, schema, dst, &e);
            // Runs after a failed copy as well, so that the session is not left inside the
            // snapshot. The transaction only read, so there is nothing to undo.
            execSql(source, sd.is(Engine::SqlServer) ? QStringLiteral("COMMIT TRANSACTION") : QStringLiteral("COMMIT"));
            if (!ok) {
                *error = QStringLiteral("备份失败：%1").arg(e);
                return false;
            }
        }
        if (!markAsBackup(dst, &e)) {
            *error = QStringLiteral("备份失败：%1").arg(e);
            return false;
        }
    }
    // The file is opened again and read as a restore would read it. If it fails here, an earlier
    // backup under the target name is still untouched.
    if (!checkBackup(tmp.path(), schema, &e)) {
        *error = QStringLiteral("备份失败：%1").arg(e);
        return false;
    }
    return putInPlace(tmp, target, true, error);
}

bool restoreBackup(QSqlDatabase &target, const Schema &schema, const QString &file, QString *error)
{
    // Comes before anything is changed, so an unsuitable file costs the target nothing.
    if (!checkBackup(file, schema, error))
        return false;
    if (Transaction::isOpen(target)) {
        *error = QStringLiteral("数据库连接正在事务中，不能恢复");
        return false;
    }
    QString e;
    File src;
    if (!src.open(file, false, &e)) {
        *error = e;
        return false;
    }
    // Replaces the whole contents, table definitions included, so the database is then at the
    // backup's version. A server keeps its current tables and has them refilled.
    if (sqlite3 *live = handleOf(target)) {
        if (!copyDatabase(src.h, live, &e)) {
            *error = QStringLiteral("恢复失败：%1").arg(e);
            return false;
        }
        return true;
    }
    // Emptying and refilling happen in one transaction and become final together at the commit.
    Transaction tx(target);
    if (!tx.isActive()) {
        *error = QStringLiteral("恢复失败：%1").arg(tx.error().text());
        return false;
    }
    const WithoutSessionLimits unlimited(target);
    if (!copyFileToServer(src, schema, target, &e)) {
        *error = QStringLiteral("恢复失败：%1").arg(e);
        return false;
    }
    if (!tx.commit()) {
        *error = QStringLiteral("恢复失败：%1").arg(tx.error().text());
        return false;
    }
    return true;
}

bool createDatabaseFromBackup(const QString &backupFile, const Schema &schema, const QString &databaseFile, QString *error)
{
    // Gives a clear message before any work is done. The final link in putInPlace() is what
    // refuses a file created in the meantime.
    if (QFileInfo::exists(databaseFile)) {
        *error = QStringLiteral("数据库文件 %1 已经存在").arg(QDir::toNativeSeparators(databaseFile));
        return false;
    }
    if (!checkBackup(backupFile, schema, error))
        return false;
    QString e;
    TempBeside tmp;
    if (!tmp.create(databaseFile, &e)) {
        *error = e;
        return false;
    }
    {
        // Both connections close at the end of this block, before the new file gets its name. The
        // open calls run from left to right, and the first failure leaves its text in e.
        File src, dst;
        if (!src.open(backupFile, false, &e) || !dst.open(tmp.path(), true, &e) || !copyDatabase(src.h, dst.h, &e)) {
            *error = QStringLiteral("建立数据库失败：%1").arg(e);
            return false;
        }
    }
    // With replace false, an existing database is never overwritten.
    return putInPlace(tmp, databaseFile, false, error);
}

} // namespace platform
