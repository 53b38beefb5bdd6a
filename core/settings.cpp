/*
 * Keeps the program's settings as key and text rows of TabSetting and moves them to and from
 * AppState. The table kDefs ties each key to an AppState member, a conversion and a default, and
 * the loops over it do the loading, defaulting and saving. ReadSettings fills in placeholders
 * without the database; loadSettings then reads the rows, adds missing ones and assigns the
 * members, and writeSettings goes the other way. Functions returning Status or Result leave errors
 * to the caller, while wrappers such as GetValue pass them to DataErr. nextId draws running
 * numbers from the same table.
 */
#include "settings.h"

#include "appstate.h"
#include "dialect.h"
#include "errors.h"
#include "mask.h"
#include "transaction.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QThread>
#include <QSettings>
#include <QSqlQuery>
#include <QSqlRecord>

namespace core {

namespace {

// Empty until setPosFactory is called. ReadSettings uses it, so a factory set after that call has
// no effect on s.Pos until ReadSettings runs again.
PosFactory g_posFactory;

using Conv = SettingKey::Conv;

// Plain concatenation: lmainpath must bring its own trailing slash.
QString startSysbak(const AppState &s) { return s.lmainpath + QStringLiteral("sysbak/"); }

// Exactly one of text, number and flag is set in a row, and it must suit conv: AsStored and Text
// need text, Whole needs number, YesNo needs flag. assign picks the member by conv without a null
// check, so a mismatched row would dereference a null member pointer.
struct Def {
    const char *key;
    Conv conv;
    QString AppState::*text;
    int AppState::*number;
    bool AppState::*flag;
    const char *def;   // nullptr: computed (BackupDir)
};

// A new row here is enough to have a setting loaded, defaulted and saved. The default is stored as
// written but still goes through conv on loading: the two blanks of POS默认仓库 are inserted as two
// blanks, and assign trims them to an empty text.
const Def kDefs[] = {
    {"收银台", Conv::AsStored, &AppState::syt, nullptr, nullptr, "Pellmore软件公司POS零售系统"},
    {"名称", Conv::AsStored, &AppState::mc, nullptr, nullptr, "Pellmore软件有限公司"},
    {"负责人", Conv::AsStored, &AppState::fzr, nullptr, nullptr, "Kelderwick软件"},
    {"邮编", Conv::AsStored, &AppState::yb, nullptr, nullptr, "100000"},
    {"地址", Conv::AsStored, &AppState::dz, nullptr, nullptr, ""},
    {"电话", Conv::AsStored, &AppState::dh, nullptr, nullptr, "010-88886666"},
    {"传真", Conv::AsStored, &AppState::cz, nullptr, nullptr, "010-88886666"},
    {"开户行", Conv::AsStored, &AppState::khh, nullptr, nullptr, "中国银行"},
    {"帐号", Conv::AsStored, &AppState::zh, nullptr, nullptr, "XXXXXXXXXXXXXXXXXX"},
    {"税号", Conv::AsStored, &AppState::sh, nullptr, nullptr, "税号"},
    {"介绍", Conv::AsStored, &AppState::js, nullptr, nullptr,
     "    Pellmore软件致力于商业用户信息化解决方案。\r\u3000\u3000更多选择，更多惊喜！"},
    {"导航条风格", Conv::Whole, nullptr, &AppState::DeskType, nullptr, "3"},
    {"屏幕背景色", Conv::Whole, nullptr, &AppState::BackColor, nullptr, "8421504"},
    {"背景图", Conv::AsStored, &AppState::BackPicture, nullptr, nullptr, ""},
    {"允许零价格出入库", Conv::Text, &AppState::Ljgrk, nullptr, nullptr, "否"},
    {"货币符号", Conv::Text, &AppState::HBFH, nullptr, nullptr, "￥"},
    {"是否允许修改折扣", Conv::Text, &AppState::xgzk, nullptr, nullptr, "否"},
    {"是否允许前台修改参考售价", Conv::Text, &AppState::xgcksj, nullptr, nullptr, "否"},
    {"默认参考售价", Conv::Text, &AppState::cksj, nullptr, nullptr, "售价1"},
    {"是否允许欠款销售", Conv::Text, &AppState::qkxs, nullptr, nullptr, "否"},
    {"是否允许负库存销售", Conv::Text, &AppState::fkcxs, nullptr, nullptr, "是"},
    {"是否自动备份", Conv::YesNo, nullptr, nullptr, &AppState::AutoBackup, "否"},
    {"备份路径", Conv::Text, &AppState::BackupDir, nullptr, nullptr, nullptr},
    {"数量小数位数", Conv::Whole, nullptr, &AppState::AmountDec, nullptr, "0"},
    {"价格小数位数", Conv::Whole, nullptr, &AppState::PriceDec, nullptr, "2"},
    {"自动备份次数", Conv::Whole, nullptr, &AppState::BackupTimes, nullptr, "99"},
    {"允许重复商品名称", Conv::Text, &AppState::cfspmc, nullptr, nullptr, "是"},
    {"允许重复条码", Conv::Text, &AppState::cftm, nullptr, nullptr, "否"},
    {"黑白屏幕", Conv::Text, &AppState::hbpm, nullptr, nullptr, "否"},
    {"自动启动POS", Conv::Text, &AppState::RunPOS, nullptr, nullptr, "否"},
    {"POS默认仓库", Conv::Text, &AppState::posmrck, nullptr, nullptr, "  "},
    {"税率", Conv::Text, &AppState::slv, nullptr, nullptr, "0.00"},
    {"提前预警", Conv::Text, &AppState::tqyj, nullptr, nullptr, "0"},
    {"特价商品不打折", Conv::Text, &AppState::tjdz, nullptr, nullptr, "否"},
    {"特价商品不积分", Conv::Text, &AppState::tjjf, nullptr, nullptr, "否"},
    {"允许扫描累加", Conv::Text, &AppState::smlj, nullptr, nullptr, "是"},
    {"允许促销商品积分", Conv::Text, &AppState::cxjf, nullptr, nullptr, "否"},
};

using platform::DbError;
using platform::Result;
using platform::Status;

using platform::run;

// One statement for the key's row, as the dialect writes it: concurrent writers of one
// key never both insert.
Status upsert(const QSqlDatabase &db, const QString &key, const QString &value, platform::Dialect::OnConflict onConflict)
{
    QSqlQuery q(db);
    return run(q, platform::dialectOf(db).upsertSql(QStringLiteral("TabSetting"), {QStringLiteral("SettingId")},
                                                    {QStringLiteral("SettingValue")}, onConflict),
               {key, value});
}

// The procedures of the settings store report a failed step themselves.
template <class T>
std::optional<T> reported(Result<T> r)
{
    // The error is shown here, so a caller that gets nullopt only has to stop and need not report
    // it again.
    if (!r) {
        DataErr(r.error());
        return std::nullopt;
    }
    return std::move(r).value();
}

bool reported(const Status &r)
{
    if (!r)
        DataErr(r.error());
    return r.ok();
}

QString text(const QVariant &v)
{
    // Fifteen significant digits hide binary rounding: 0.1 + 0.2 is stored as 0.3, not as
    // 0.30000000000000004.
    if (v.metaType().id() == QMetaType::Double)
        return QString::number(v.toDouble(), 'g', 15);
    return v.toString();
}

// Inserts the key with the value unless a row exists (a concurrent insert is not an error).
Status insertMissing(const QSqlDatabase &db, const QString &key, const QString &value)
{
    return upsert(db, key, value, platform::Dialect::OnConflict::Keep);
}

void assign(AppState &s, const Def &d, const QString &stored)
{
    switch (d.conv) {
    case Conv::AsStored:
        s.*(d.text) = stored;
        break;
    case Conv::Text:
        s.*(d.text) = stored.trimmed();
        break;
    case Conv::Whole:
        s.*(d.number) = int(wholeNumber(stored));
        break;
    case Conv::YesNo:
        s.*(d.flag) = yesNo(stored);
        break;
    }
}

// The reverse of assign. A flag is written as 是 or 否, which yesNo reads back to the same value; a
// Text setting goes back in its trimmed form.
QString valueOf(const AppState &s, const Def &d)
{
    if (d.text)
        return s.*(d.text);
    if (d.number)
        return QString::number(s.*(d.number));
    return s.*(d.flag) ? QStringLiteral("是") : QStringLiteral("否");
}

QString defaultFor(const Def &d, const AppState &s)
{
    return d.def ? QString::fromUtf8(d.def) : startSysbak(s);
}

} // namespace

const std::vector<SettingKey> &settingKeys()
{
    // Built once, on the first call, in the order of kDefs; later calls return the same vector.
    static const std::vector<SettingKey> keys = [] {
        std::vector<SettingKey> v;
        for (const Def &d : kDefs) {
            SettingKey k{QString::fromUtf8(d.key), d.conv};
            k.text = d.text;
            k.number = d.number;
            k.flag = d.flag;
            v.push_back(k);
        }
        return v;
    }();
    return keys;
}

// The key must match exactly; an unknown one gives an empty text. The backup folder is worked out
// from s, so its default depends on lmainpath.
QString settingDefault(const SettingKey &k, const AppState &s)
{
    for (const Def &d : kDefs)
        if (k.key == QString::fromUtf8(d.key))
            return defaultFor(d, s);
    return {};
}

// Reads the leading whole number and ignores what follows: " -12abc" gives -12, "2.75" gives 2.
// Without a digit after the optional sign, as in "", "+" or "abc", the result is 0.
qint64 wholeNumber(const QString &text)
{
    const QString t = text.trimmed();
    int i = 0;
    bool neg = false;
    if (i < t.size() && (t[i] == QLatin1Char('-') || t[i] == QLatin1Char('+'))) {
        neg = t[i] == QLatin1Char('-');
        ++i;
    }
    qint64 n = 0;
    const int start = i;
    for (; i < t.size() && t[i] >= QLatin1Char('0') && t[i] <= QLatin1Char('9'); ++i) {
        // Stops before n * 10 + 9 could pass the largest qint64. Further digits are dropped, not
        // reported: twenty nines come back as eighteen.
        if (n > (std::numeric_limits<qint64>::max() - 9) / 10)
            break;
        n = n * 10 + (t[i].unicode() - '0');
    }
    if (i == start)
        return 0;
    return neg ? -n : n;
}

// Only a text that begins with 否 means no. An empty text counts as yes, and so does " 否", because
// nothing is trimmed here.
bool yesNo(const QString &text) { return !text.startsWith(QStringLiteral("否")); }

// Reading can write: a key without a row is inserted with the default. An existing row wins even
// when its value is empty, and the value comes back untrimmed.
Result<QString> readValue(const QSqlDatabase &db, const QString &key, const QVariant &defaultValue)
{
    QSqlQuery q(db);
    if (const Status read = run(q, QStringLiteral("SELECT SettingValue FROM TabSetting WHERE SettingId = ?"), {key}); !read)
        return read.error();
    if (q.next())
        return q.value(0).toString();
    const QString def = text(defaultValue);
    if (const Status added = insertMissing(db, key, def); !added)
        return added.error();
    return def;
}

Status writeValue(const QSqlDatabase &db, const QString &key, const QVariant &value)
{
    return upsert(db, key, text(value), platform::Dialect::OnConflict::Replace);
}

Result<qint64> nextId(const QSqlDatabase &db, const QString &key)
{
    // One statement: the row lock of the upsert separates concurrent draws.
    const platform::Dialect &dialect = platform::dialectOf(db);
    const QString sql = dialect.counterSql(QStringLiteral("TabSetting"), QStringLiteral("SettingId"), QStringLiteral("SettingValue"));
    QSqlQuery q(db);
    // Prepared once and executed again on each try; the bound key stays in place between
    // executions.
    if (!q.prepare(sql))
        return DbError::of(q);
    q.addBindValue(key);
    // SQLite's busy handler can let one till starve while others draw in a tight loop;
    // a locked database is tried again for a while before it counts as a failure.
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        if (q.exec() && q.next()) {
            const qint64 n = q.value(0).toString().toLongLong();
            // SQLite commits the increment only when the statement runs to its end; a commit
            // that cannot get the write lock rolls it back. The number counts once that end
            // is reached without an error, never from the returned row alone.
            q.next();
            if (!q.lastError().isValid()) {
                q.finish();
                return n;
            }
        }
        // The error is copied before finish() ends the statement. No error at this point means
        // that the statement ran but returned no row, which trying again would not be expected to
        // cure.
        const QSqlError failed = q.lastError();
        q.finish();
        if (!failed.isValid())
            return DbError::message(QStringLiteral("单据编号未能取得"));
        // Only a busy database is worth another try; other errors return at once. The limit of 30
        // seconds is tested after an attempt, so at least one is always made.
        if (!dialect.isBusy(failed) || waited.elapsed() > 30000)
            return DbError::of(failed, db);
        // Waits 5 to 24 ms. The random part keeps tills that collided from coming back in step.
        QThread::msleep(5 + QRandomGenerator::global()->bounded(20));
    }
}

// A missing ADMIN row is not an error: it gives an empty text, the same as an empty stored value.
Result<QString> adminPassword(const QSqlDatabase &db)
{
    QSqlQuery q(db);
    if (const Status read = run(q, QStringLiteral("SELECT SettingValue FROM TabSetting WHERE SettingId = 'ADMIN'")); !read)
        return read.error();
    return q.next() ? q.value(0).toString().trimmed() : QString();
}

// `replaced` is compared with the trimmed column, so pass the text as adminPassword returned it;
// one with outer blanks would match nothing.
Status replaceAdminPassword(const QSqlDatabase &db, const QString &stored, const QString &replaced)
{
    // Only over the form that was read: a password set meanwhile on another till stays.
    QSqlQuery q(db);
    if (const Status written = run(q, QStringLiteral("UPDATE TabSetting SET SettingValue = ? "
                                                     "WHERE SettingId = ? AND TRIM(SettingValue) = ?"),
                                   {stored, QStringLiteral("ADMIN"), replaced});
        !written)
        return written;
    // An UPDATE that matches no row succeeds in SQL, so the count is what tells a lost race from a
    // change. A missing ADMIN row ends here as well.
    if (q.numRowsAffected() != 1)
        return DbError::message(QStringLiteral("管理员密码已在别处修改"));
    return {};
}

std::optional<QString> GetValue(const QSqlDatabase &db, const QString &key, const QVariant &defaultValue)
{
    return reported(readValue(db, key, defaultValue));
}

bool WriteValue(const QSqlDatabase &db, const QString &key, const QVariant &value)
{
    return reported(writeValue(db, key, value));
}

std::optional<qint64> GetNextId(const QSqlDatabase &db, const QString &key)
{
    return reported(nextId(db, key));
}

std::optional<QString> GetAdminPwd(const QSqlDatabase &db)
{
    return reported(adminPassword(db));
}

void setPosFactory(PosFactory factory) { g_posFactory = std::move(factory); }

QString installationSetting(const QString &startFolder, const QString &key)
{
    QSettings ini(QDir(startFolder).absoluteFilePath(QStringLiteral("setup.ini")), QSettings::IniFormat);
    return ini.value(QStringLiteral("Installation/") + key).toString();
}

// Needs lmainpath set beforehand: the backup folder and the place of setup.ini both come from it.
// Until the real values are loaded, an AsStored setting holds its own key as its text, for example
// mc holds 名称.
void ReadSettings(AppState &s)
{
    // Placeholders that RefreshSettings replaces before any screen reads them.
    for (const Def &d : kDefs) {
        if (d.text) {
            if (d.conv == Conv::AsStored)
                s.*(d.text) = QString::fromUtf8(d.key);
            else
                s.*(d.text) = d.def ? QString::fromUtf8(d.def) : QString();
        }
    }
    // These must follow the loop, which has already given the text members their defaults: slv
    // goes from "0.00" to "0", and BackupDir, left empty for want of a fixed default, gets its
    // folder.
    s.slv = QStringLiteral("0");
    s.tqyj = QStringLiteral("0");
    s.AmountDec = 0;
    s.PriceDec = 2;
    s.BackupTimes = 99;
    s.DeskType = 1;
    s.BackupDir = startSysbak(s);
    s.posmrck = QStringLiteral("  ");
    s.AutoBackup = false;

    s.UserLoginTime = QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
    s.uid = -1;
    s.UserName = QStringLiteral("未登录");
    // The pre-login unlock code is the installation's (stored password form); none: empty.
    s.UserPassword = installationSetting(s.lmainpath, QStringLiteral("UnlockCode")).trimmed();
    // Last, so that the factory sees the placeholders and the login fields already filled.
    if (g_posFactory)
        s.Pos = g_posFactory(s);
}

namespace {

// The stored values of the settings' keys: the first row the server returns for each.
Result<QHash<QString, QString>> storedSettings(const QSqlDatabase &db)
{
    // One mark and one bound key for each row of kDefs, so the two lists always have the same
    // length.
    QStringList marks;
    QVariantList keys;
    for (const Def &d : kDefs) {
        marks << QStringLiteral("?");
        keys << QString::fromUtf8(d.key);
    }
    QSqlQuery q(db);
    if (const Status read = run(q, QStringLiteral("SELECT SettingId, SettingValue FROM TabSetting WHERE SettingId IN (")
                                       + marks.join(QLatin1Char(',')) + QLatin1Char(')'),
                                keys);
        !read)
        return read.error();
    QHash<QString, QString> stored;
    while (q.next()) {
        // Trimmed so that a key padded with blanks by the server still matches its entry in kDefs.
        const QString key = q.value(0).toString().trimmed();
        if (!stored.contains(key))
            stored.insert(key, q.value(1).toString());
    }
    return stored;
}

} // namespace

// s is changed only after the reading and the inserts have succeeded; an error returned earlier
// leaves the old settings whole.
Status loadSettings(AppState &s, const QSqlDatabase &db)
{
    const auto stored = storedSettings(db);
    if (!stored)
        return stored.error();
    // Missing keys get their defaults, together (joining a transaction the caller holds).
    QHash<QString, QString> values = *stored;
    std::vector<std::pair<QString, QString>> missing;
    for (const Def &d : kDefs)
        if (const QString key = QString::fromUtf8(d.key); !stored->contains(key))
            missing.push_back({key, defaultFor(d, s)});
    // With every key present nothing is written and no transaction is asked for. After a row is
    // added to kDefs, the next load finds that one key missing and inserts it.
    if (!missing.empty()) {
        const Status added = platform::inTransaction(db, [&]() -> Status {
            for (const auto &[key, def] : missing)
                if (const Status one = insertMissing(db, key, def); !one)
                    return one;
            return {};
        });
        if (!added)
            return added;
        // The defaults just inserted join the values read, so the loop below finds an entry for
        // each key without a second query.
        for (const auto &[key, def] : missing)
            values.insert(key, def);
    }

    for (const Def &d : kDefs)
        assign(s, d, values.value(QString::fromUtf8(d.key)));

    // Called once all members are assigned, so the callback can rely on the complete new settings.
    // It may be unset.
    if (s.applyMainWindowLook)
        s.applyMainWindowLook(s);
    report::setCurrencySign(s.HBFH);
    // The reports get their own entries, filled from s at this moment. A later change to s.mc does
    // not reach them by itself; loading again does.
    s.reportVariables.insert(QStringLiteral("公司名称"), s.mc);
    s.reportVariables.insert(QStringLiteral("公司电话"), s.dh);
    s.reportVariables.insert(QStringLiteral("公司地址"), s.dz);
    s.reportVariables.insert(QStringLiteral("公司账户"), s.zh);
    s.reportVariables.insert(QStringLiteral("公司开户行"), s.khh);
    s.reportVariables.insert(QStringLiteral("公司传真"), s.cz);
    s.reportVariables.insert(QStringLiteral("公司介绍"), s.js);
    return {};
}

// Stops at the first failure, and each key is a statement of its own. Keys written before the
// failure stay written unless the caller holds a transaction and rolls it back.
Status writeSettings(const AppState &s, const QSqlDatabase &db)
{
    for (const Def &d : kDefs)
        if (const Status written = writeValue(db, QString::fromUtf8(d.key), valueOf(s, d)); !written)
            return written;
    return {};
}

bool RefreshSettings(AppState &s, const QSqlDatabase &db)
{
    return reported(loadSettings(s, db));
}

bool WriteSettings(const AppState &s, const QSqlDatabase &db)
{
    return reported(writeSettings(s, db));
}

void SaveSettings() {}

// Fills up to 13 characters in total: prefix "XS" and number 42 give "XS00000000042", two letters
// and eleven digits. A number too long for the room is kept whole, so the result can be longer. A
// prefix that is not a QString counts as empty, and a number that does not convert counts as 0.
QString GetNumber(const QVariant &prefix, const QVariant &number)
{
    const QString p = prefix.metaType().id() == QMetaType::QString ? prefix.toString() : QString();
    bool ok = false;
    const qint64 n = number.toLongLong(&ok);
    const QString digits = QString::number(ok ? n : 0);
    return p + digits.rightJustified(qMax(0, 13 - int(p.size())), QLatin1Char('0'));
}

} // namespace core
