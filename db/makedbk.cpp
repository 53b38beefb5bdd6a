// Builds the shipped database KRNPOSCS.DBK from the rows in db/data, and the
// netConfig.ini of a new installation (the embedded database).
//
//   makedbk <data folder> <KRNPOSCS.DBK> <netConfig.ini>

#include "backup.h"
#include "dialect.h"
#include "gb18030.h"
#include "schema.h"
#include "scrambler.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSqlDatabase>
#include <QSqlError>

#include <cstdio>

namespace {

[[noreturn]] void fail(const QString &why)
{
    std::fprintf(stderr, "makedbk: %s\n", why.toLocal8Bit().constData());
    std::exit(1);
}

QString unescape(const QString &field)
{
    QString out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const QChar c = field[i];
        if (c != QLatin1Char('\\') || i + 1 == field.size()) {
            out += c;
            continue;
        }
        const QChar n = field[++i];
        if (n == QLatin1Char('t')) out += QLatin1Char('\t');
        else if (n == QLatin1Char('n')) out += QLatin1Char('\n');
        else if (n == QLatin1Char('r')) out += QLatin1Char('\r');
        else out += n;
    }
    return out;
}

// One field as the value to bind for its column, checked against the column.
QVariant valueFor(const platform::Table &t, const platform::Column &c, const QString &raw, const QString &where)
{
    if (raw == QLatin1String("\\N"))
        return QVariant();
    const QString v = unescape(raw);
    const platform::Dialect &d = platform::dialectFor(platform::Engine::Sqlite);
    bool ok = true;
    switch (c.type) {
    case platform::ColumnType::Integer:
    case platform::ColumnType::Bit: {
        const qlonglong n = v.trimmed().toLongLong(&ok);
        if (!ok)
            fail(where + QStringLiteral(": %1 is not a whole number").arg(c.name));
        return n;
    }
    case platform::ColumnType::Money:
    case platform::ColumnType::Decimal: {
        const auto m = Money::parse(v);
        if (!m)
            fail(where + QStringLiteral(": %1 is not an amount").arg(c.name));
        return d.bindMoney(*m);
    }
    case platform::ColumnType::Double: {
        const double x = v.trimmed().toDouble(&ok);
        if (!ok)
            fail(where + QStringLiteral(": %1 is not a number").arg(c.name));
        return x;
    }
    case platform::ColumnType::Text:
        if (!platform::fitsWidth(c, v))
            fail(where + QStringLiteral(": %1 takes %2 bytes, the column %3").arg(c.name).arg(platform::gbWidth(v)).arg(c.width));
        return v;
    case platform::ColumnType::DateTime:
    case platform::ColumnType::Date: {
        const QDateTime dt = d.readDateTime(v);
        if (!dt.isValid())
            fail(where + QStringLiteral(": %1 is not a date").arg(c.name));
        return c.type == platform::ColumnType::Date ? d.bindDate(dt.date()) : d.bindDateTime(dt);
    }
    }
    Q_UNUSED(t);
    return v;
}

void loadTable(QSqlDatabase &db, const QString &file)
{
    const QString name = QFileInfo(file).completeBaseName();
    const platform::Table *t = core::schemaTable(name);
    if (!t)
        fail(QStringLiteral("%1: no table %2 in the schema").arg(file, name));
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        fail(QStringLiteral("%1: %2").arg(file, f.errorString()));
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    if (lines.isEmpty() || lines.first().trimmed().isEmpty())
        fail(file + QStringLiteral(": the first line names the columns"));
    const QStringList header = lines.first().split(QLatin1Char('\t'));
    std::vector<const platform::Column *> cols;
    for (const QString &h : header) {
        const platform::Column *c = t->column(h.trimmed());
        if (!c)
            fail(QStringLiteral("%1: no column %2 in %3").arg(file, h, t->name));
        cols.push_back(c);
    }
    QStringList names, marks;
    for (const auto *c : cols) {
        names << c->name;
        marks << QStringLiteral("?");
    }
    const QString insert = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(t->name, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (lines[i].isEmpty())
            continue;
        const QString where = QStringLiteral("%1:%2").arg(file).arg(i + 1);
        const QStringList fields = lines[i].split(QLatin1Char('\t'));
        if (fields.size() != header.size())
            fail(where + QStringLiteral(": %1 fields, the header names %2").arg(fields.size()).arg(header.size()));
        QVariantList values;
        for (qsizetype k = 0; k < fields.size(); ++k)
            values << valueFor(*t, *cols[size_t(k)], fields[k], where);
        QSqlError e;
        if (!platform::execSql(db, insert, values, &e))
            fail(where + QStringLiteral(": ") + platform::errorText(e));
    }
}

void writeNetConfig(const QString &file)
{
    // The embedded database: no server, no login; the values are scrambled as the
    // connection expects them.
    const QString text = QStringLiteral("[Settings]\nServer=\nUID=%1\nPwd=%2\nDatabase=%3\n")
                             .arg(Password(QString()), Password(QString()), Password(QStringLiteral("KRNPOSCS")));
    QSaveFile f(file);
    if (!f.open(QIODevice::WriteOnly))
        fail(QStringLiteral("%1: %2").arg(file, f.errorString()));
    f.write(text.toUtf8());
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (!f.commit())
        fail(QStringLiteral("%1: %2").arg(file, f.errorString()));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4)
        fail(QStringLiteral("usage: makedbk <data folder> <KRNPOSCS.DBK> <netConfig.ini>"));
    const QString dataDir = QString::fromLocal8Bit(argv[1]);
    const QString target = QString::fromLocal8Bit(argv[2]);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("makedbk"));
        db.setDatabaseName(QStringLiteral(":memory:"));
        if (!db.open())
            fail(db.lastError().text());
        QSqlError e;
        if (!core::createSchema(db, &e))
            fail(platform::errorText(e));
        const QStringList files = QDir(dataDir).entryList({QStringLiteral("*.tsv")}, QDir::Files, QDir::Name);
        if (files.isEmpty())
            fail(dataDir + QStringLiteral(": no rows"));
        for (const QString &f : files)
            loadTable(db, QDir(dataDir).filePath(f));
        QString error;
        if (!platform::writeBackup(db, core::schema(), target, &error))
            fail(error);
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("makedbk"));
    writeNetConfig(QString::fromLocal8Bit(argv[3]));
    return 0;
}
