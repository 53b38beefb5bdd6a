/*
 * Turns text into digits and back, and offers database helpers that share one connection number.
 * Password spreads each GB18030 byte over 15 digits, mixing in its position and a random filler;
 * unPassword takes the groups apart and subtracts the position again. getsqldata and writesqldata
 * look up the connection of share_id, work inside a transaction and show a message on failure.
 * incepterror stands apart and writes to a local SQLite file.
 */
#include "scrambler.h"

#include "adapter.h"
#include "connection.h"
#include "dialect.h"
#include "dialogs.h"
#include "gb18030.h"
#include "startup.h"
#include "transaction.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

namespace {

// Each of the five characters as three digits: a digit d as "00d", a blank as "032".
void appendChar(QString &out, QChar c)
{
    if (c == QLatin1Char(' '))
        out += QLatin1String("032");
    else
        out += QLatin1String("00") + c;
}

} // namespace

QString Password(const QString &text)
{
    const QByteArray bytes = platform::toGb18030(text);
    QString out;
    out.reserve(bytes.size() * 15);
    for (int i = 0; i < bytes.size(); ++i) {
        const int c = static_cast<unsigned char>(bytes[i]);
        const int filler = int(QRandomGenerator::system()->bounded(100));
        // Example: 'A' (65) at i = 0 with filler 7 gives the sum 66 and the five characters " 66
        // 7", which become 032006006032007. The widths pad with blanks, so a sum below 1000 makes
        // exactly five characters.
        const QString five = QStringLiteral("%1%2").arg(c + i + 1, 3).arg(filler, 2);
        for (QChar ch : five)
            appendChar(out, ch);
    }
    return out;
}

QString unPassword(const QString &digits)
{
    if (digits.size() % 15 != 0)
        return {};
    QByteArray bytes;
    bytes.reserve(digits.size() / 15);
    for (int g = 0; g < digits.size() / 15; ++g) {
        QString five;
        for (int k = 0; k < 5; ++k) {
            bool ok = false;
            const int code = QStringView(digits).mid(g * 15 + k * 3, 3).toInt(&ok);
            // toInt alone would also take a sign, so "+09" would pass as 9; this test lets in
            // digits only.
            for (QChar d : QStringView(digits).mid(g * 15 + k * 3, 3))
                if (!d.isDigit())
                    ok = false;
            if (!ok)
                return {};
            if (code == 32)
                five += QLatin1Char(' ');
            else if (code >= 0 && code <= 9)
                five += QChar(u'0' + code);
            else
                return {};
        }
        // The last two characters are the filler: checked above, but without a value.
        const QString number = five.left(3);
        int byte;
        if (number.trimmed().isEmpty()) {
            byte = ' ';
        } else {
            bool ok = false;
            // Undoes the sum made in Password: " 66" in group 0 gives 66 - 1 = 65. A result
            // outside 0 to 255 is no byte, and the whole text is refused.
            byte = number.trimmed().toInt(&ok) - (g + 1);
            if (!ok || byte < 0 || byte > 255)
                return {};
        }
        bytes.append(char(byte));
    }
    return platform::fromGb18030(bytes);
}

namespace scrambler {

// The tightest case is the byte 255 at position 744: the sum 999 still has three digits. A fourth
// digit would make 18 digits of that byte and break the grouping by 15.
bool fits(const QString &text) { return platform::gbWidth(text) <= kMaxBytes; }

} // namespace scrambler

// ------------------------------------------------------- the module's other procedures

namespace core {

namespace {

void remoteError(const QString &what, const QString &table)
{
    platform::messageBox(what + table + QStringLiteral("时出错,请检查是否有重复的记录或与管理员联系"), QStringLiteral("提示"),
                         platform::Icon::Exclamation);
    ClearWait();
}

} // namespace

int &share_id()
{
    static int id = 0;
    return id;
}

void sqlerrorread(const QString &table) { remoteError(QStringLiteral("在读取远程数据"), table); }

void sqlerrorwrite(const QString &table) { remoteError(QStringLiteral("在写入远程数据"), table); }

bool getsqldata(ca &into, const QString &table)
{
    into.setConnection(share_id());
    QSqlDatabase db = connectionOf(share_id());
    bool ok = false;
    if (db.isValid() && db.isOpen()) {
        // The steps stop at the first failure, so a commit is tried only after a complete fill.
        // The transaction object ends with this block, before the message box waits for the user.
        platform::Transaction tx(db);
        ok = tx.isActive() && into.fill() && tx.commit();
    }
    if (!ok)
        sqlerrorread(table);
    return ok;
}

bool writesqldata(const QString &statement, const QVariantList &values, const QString &table)
{
    QSqlDatabase db = connectionOf(share_id());
    bool ok = false;
    if (db.isValid() && db.isOpen()) {
        platform::Transaction tx(db);
        ok = tx.isActive() && platform::execSql(db, statement, values) && tx.commit();
    }
    if (!ok)
        sqlerrorwrite(table);
    return ok;
}

QString incepterrorFile() { return QDir(QDir::tempPath()).filePath(QStringLiteral("errorcmd.db")); }

bool incepterror(const QString &statement, const QString &local)
{
    const QString file = incepterrorFile();
    // A shared temporary folder: never follow a link someone else put there.
    if (QFileInfo(file).isSymLink())
        return false;
    const QString name = QStringLiteral("incepterror");
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        if (db.open()) {
            QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            // The first failure is recorded too, not only the table made.
            ok = platform::execSql(db, QStringLiteral("CREATE TABLE IF NOT EXISTS errorcmd "
                                                      "(cerrorsql TEXT, cerrorlcl TEXT, ddate TEXT)"))
                 && platform::execSql(db, QStringLiteral("INSERT INTO errorcmd (cerrorsql, cerrorlcl, ddate) VALUES (?, ?, ?)"),
                                      {statement, local,
                                       platform::Dialect::dateTimeText(QDateTime::currentDateTime())});
            db.close();
        }
    }
    // Qt wants no QSqlDatabase object left on a connection that is removed; the inner block has
    // ended db by now.
    QSqlDatabase::removeDatabase(name);
    return ok;
}

} // namespace core
