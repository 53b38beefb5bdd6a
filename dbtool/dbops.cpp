#include "dbops.h"

#include "backup.h"
#include "dialect.h"
#include "dialogs.h"
#include "pgadmin.h"
#include "regedit.h"
#include "schema.h"
#include "wrappath.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QTemporaryFile>
#include <QUuid>

#include <exception>
#include <vector>

namespace dbtool {

using platform::Answer;
using platform::Buttons;
using platform::Icon;

namespace {

const QString kLoginModeValue = QStringLiteral("LoginMode");

QString newConnectionName()
{
    return QStringLiteral("dbkeeper-") + QUuid::createUuid().toString(QUuid::Id128);
}

void closeConnection(const QString &name)
{
    if (!QSqlDatabase::contains(name))
        return;
    QSqlDatabase::database(name, false).close();
    QSqlDatabase::removeDatabase(name);
}

// A host[:port] as netConfig.ini names a PostgreSQL server.
pg::Endpoint parseServer(const QString &server)
{
    pg::Endpoint at;
    QString host = server.trimmed();
    const int colon = host.lastIndexOf(u':');
    if (colon > 0 && host.count(u':') == 1) {
        bool ok = false;
        const int port = host.mid(colon + 1).toInt(&ok);
        if (ok) {
            at.port = port;
            host = host.left(colon);
        }
    }
    at.host = host;
    return at;
}

bool holdsTwo(const QString &text)
{
    static const QRegularExpression leadingNumber(QStringLiteral("^\\s*(\\d+)"));
    const auto m = leadingNumber.match(text);
    return m.hasMatch() && m.captured(1).toInt() == 2;
}

QString withDetail(const QString &message, const QString &detail)
{
    return detail.isEmpty() ? message : message + QStringLiteral("\n\n") + detail;
}

// Opens the embedded database file (which must exist) as the connection `name`.
platform::Status openEmbedded(const QString &name, const QString &file, int timeoutSeconds, bool readOnly)
{
    if (!QFileInfo(file).isFile())
        return platform::DbError(QSqlError(QStringLiteral("数据库不存在"), file, QSqlError::ConnectionError));
    platform::Status opened;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        const platform::Dialect &d = platform::dialectFor(platform::Engine::Sqlite);
        d.prepareConnection(db, timeoutSeconds);
        if (readOnly)
            db.setConnectOptions(db.connectOptions() + QStringLiteral(";QSQLITE_OPEN_READONLY"));
        QSqlError e;
        if (!db.open() || !d.configureConnection(db, &e))
            opened = platform::DbError(db.lastError().isValid() ? db.lastError() : e);
        db.close();
    }
    if (!opened)
        QSqlDatabase::removeDatabase(name);
    else
        QSqlDatabase::database(name).open();
    return opened;
}

// Fails when another program holds the embedded file so that the lock cannot be had
// within the time-out (a reader or writer in the middle of a transaction).
platform::Status lockEmbedded(const QString &file, int timeoutSeconds)
{
    const QString name = newConnectionName();
    if (const platform::Status opened = openEmbedded(name, file, timeoutSeconds, false); !opened)
        return opened;
    platform::Status locked;
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        QSqlError e;
        if (platform::execSql(db, QStringLiteral("BEGIN EXCLUSIVE"), {}, &e))
            platform::execSql(db, QStringLiteral("ROLLBACK"));
        else
            locked = platform::DbError::of(e, db);
    }
    closeConnection(name);
    return locked;
}

// The restore routine of the embedded database: the backup interface into the live file
// when it exists, else a new file made from the backup (no file is left on failure).
platform::Status restoreEmbedded(const QString &backupFile, const QString &file, int timeoutSeconds)
{
    QString error;
    if (!QFileInfo::exists(file)) {
        if (!platform::createDatabaseFromBackup(backupFile, core::schema(), file, &error))
            return platform::DbError::message(error);
        return {};
    }
    const QString name = newConnectionName();
    if (const platform::Status opened = openEmbedded(name, file, timeoutSeconds, false); !opened)
        return opened;
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        ok = platform::restoreBackup(db, core::schema(), backupFile, &error);
    }
    closeConnection(name);
    if (!ok)
        return platform::DbError::message(error);
    return {};
}

std::optional<QString> readAdminSetting(QSqlDatabase &db)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT SettingValue FROM TabSetting WHERE SettingId = ?"));
    q.addBindValue(QStringLiteral("ADMIN"));
    if (!q.exec())
        return std::nullopt;
    return q.next() ? q.value(0).toString().trimmed() : QString();
}

} // namespace

void ProgressList::appendPath(const QString &path)
{
    for (const QString &line : wrapPath(path))
        append(line);
}

// The server an operation reached, and every connection it opened (closed at its end).
struct Operations::Server {
    platform::Engine kind = platform::Engine::Sqlite;
    pg::Endpoint at;
    QString serverConnection;   // PostgreSQL: on the database postgres
    bool exists = false;        // the shop database was there when the operation began
    bool instance = false;      // the local instance, which netConfig.ini now names
    std::vector<QString> opened;

    ~Server()
    {
        for (auto it = opened.rbegin(); it != opened.rend(); ++it)
            closeConnection(*it);
    }
    QSqlDatabase server() const { return QSqlDatabase::database(serverConnection, false); }
    QString track(QString name)
    {
        opened.push_back(name);
        return name;
    }
};

Operations::Operations(ToolSettings settings, ProgressList &list, OperationHooks hooks)
    : s_(std::move(settings)), list_(list), hooks_(std::move(hooks))
{
    setRegistryFile(QDir(s_.startFolder).filePath(QStringLiteral("registry.ini")));
}

Operations::~Operations() = default;

std::unique_ptr<Operations::Server> Operations::connectServer(bool writes)
{
    list_.append(QStringLiteral("正在连接后台数据库......."));
    auto server = std::make_unique<Server>();
    server->kind = s_.engine();
    bool connected = false;
    if (server->kind == platform::Engine::Sqlite) {
        const QString folder = QDir(s_.startFolder).filePath(QStringLiteral("data"));
        connected = QDir().mkpath(folder) && QFileInfo(folder).isWritable();
    } else if (server->kind == platform::Engine::Postgres) {
        auto local = [&](int port) {
            pg::Endpoint at;
            at.host = s_.pgAdminUser.isEmpty() ? QString() : QStringLiteral("127.0.0.1");
            at.port = port;
            return at;
        };
        std::vector<std::pair<pg::Endpoint, bool>> attempts;   // endpoint, is the named instance
        attempts.emplace_back(local(0), false);
        if (s_.net && !s_.netOrEmpty().server.isEmpty())
            attempts.emplace_back(parseServer(s_.netOrEmpty().server), false);
        if (s_.instancePort > 0)
            attempts.emplace_back(local(s_.instancePort), true);
        for (auto &[at, instance] : attempts) {
            at.user = s_.pgAdminUser;
            at.password = s_.pgAdminPassword;
            const QString name = newConnectionName();
            if (!pg::open(name, at, QStringLiteral("postgres"), s_.timeoutSeconds))
                continue;
            server->at = at;
            server->serverConnection = server->track(name);
            connected = true;
            server->instance = instance;
            if (instance && s_.net) {
                // The till finds this server too from now on.
                core::NetConfig cfg = *s_.net;
                cfg.server = QStringLiteral("127.0.0.1:") + QString::number(at.port);
                core::writeNetConfig(s_.startFolder, cfg);
            }
            break;
        }
    }
    // SQL Server's own database operations are not provided by this tool.
    if (!connected) {
        list_.append(QStringLiteral("无法连接服务器!请检查服务器连接并保存!"));
        if (hooks_.openSettingsAtStart)
            hooks_.openSettingsAtStart();
        return nullptr;
    }
    if (writes && isOtherThanTheTills(*server)) {
        // A different PostgreSQL on this computer could accept the superuser and receive the
        // shop database while the tills look for it elsewhere.
        const QString tills = parseServer(s_.netOrEmpty().server).serverText();
        const QString reached = server->at.serverText();
        const auto answer = platform::messageBox(
            QStringLiteral("netConfig.ini中收银机使用的服务器是%1，但现在连接到的是%2。\n确定要在%2上操作数据库吗？").arg(tills, reached),
            QStringLiteral("提示"), Icon::Question, Buttons::YesNo, hooks_.parent);
        if (answer != platform::Answer::Yes) {
            list_.appendPath(QStringLiteral("没有在%1上操作数据库。").arg(reached));
            return nullptr;
        }
        list_.appendPath(QStringLiteral("使用的服务器：%1").arg(reached));
    }
    list_.append(QStringLiteral("连接成功开始创建数据库......."));
    return server;
}

bool Operations::isOtherThanTheTills(const Server &server) const
{
    if (server.kind != platform::Engine::Postgres || server.instance || !s_.net || s_.netOrEmpty().server.isEmpty())
        return false;
    const pg::Endpoint tills = parseServer(s_.netOrEmpty().server);
    auto local = [](const QString &h) {
        return h.isEmpty() || h == QLatin1String("127.0.0.1") || h.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0
               || h == QLatin1String("::1");
    };
    const bool sameHost = (local(tills.host) && local(server.at.host)) || tills.host.compare(server.at.host, Qt::CaseInsensitive) == 0;
    const int defaultPort = 5432;
    return !sameHost || (tills.port > 0 ? tills.port : defaultPort) != (server.at.port > 0 ? server.at.port : defaultPort);
}

AdminPasswordReader Operations::adminReader(Server &server)
{
    return [this, &server]() -> std::optional<QString> {
        const QString name = newConnectionName();
        std::optional<QString> value;
        bool opened = false;
        if (server.kind == platform::Engine::Postgres)
            opened = pg::open(name, server.at, s_.dbName, s_.timeoutSeconds);
        else
            opened = openEmbedded(name, s_.embeddedFile(), s_.timeoutSeconds, true).ok();
        if (opened) {
            QSqlDatabase db = QSqlDatabase::database(name, false);
            value = readAdminSetting(db);
        }
        closeConnection(name);
        return value;
    };
}

platform::Status Operations::lookUpDatabase(Server &server)
{
    if (server.kind != platform::Engine::Postgres) {
        server.exists = QFileInfo::exists(s_.embeddedFile());
        return {};
    }
    QSqlDatabase db = server.server();
    QSqlError e;
    const auto exists = pg::databaseExists(db, s_.dbName, &e);
    if (!exists)
        return platform::DbError::of(e, db);
    server.exists = *exists;
    return {};
}

// The rebuild question and the administrator password of the database being replaced;
// true when the operation may go on (always, when there is no such database).
bool Operations::confirmReplace(Server &server, Purpose purpose)
{
    if (!server.exists)
        return true;
    if (purpose == Purpose::Create)
        list_.append(QStringLiteral("数据库") + s_.dbName + QStringLiteral("已经存在！"));
    const Answer a = platform::messageBox(
        QStringLiteral("数据库[") + s_.dbName + QStringLiteral("]存在，重建会清除其中所有数据，是否重建数据库？"),
        QStringLiteral("警告"), Icon::Exclamation, Buttons::YesNo, hooks_.parent);
    if (a != Answer::Yes)
        return false;
    AdminPasswordReader reader = adminReader(server);
    return hooks_.askAdminPassword ? hooks_.askAdminPassword(reader) : userpw::ask(reader, hooks_.parent);
}

// Puts the contents of `backupFile` in place of the shop database, creating the database
// (and on PostgreSQL its owning login) when missing. Shows nothing; a failure names its step.
Operations::Replaced Operations::replaceDatabase(Server &server, const QString &backupFile, Purpose purpose)
{
    return server.kind == platform::Engine::Sqlite ? replaceEmbedded(server, backupFile)
                                                   : replacePostgres(server, backupFile, purpose);
}

Operations::Replaced Operations::replaceEmbedded(Server &server, const QString &backupFile)
{
    const QString file = s_.embeddedFile();
    // Another program holds the file beyond the time-out: its session cannot be ended.
    if (server.exists && !lockEmbedded(file, s_.timeoutSeconds))
        return {{}, Failure{Step::Lock, platform::DbError::message(QStringLiteral("中断数据库进程失败！"))}};
    if (const platform::Status restored = restoreEmbedded(backupFile, file, s_.timeoutSeconds); !restored)
        return {{}, Failure{Step::Refill, restored.error()}};
    return {QDir::toNativeSeparators(file), std::nullopt};
}

namespace {

// Refills the shop database on the connection `db` as the owning login: the schema when the
// database has none of it (a new one, or one a shop made by hand), then every table.
platform::Status refillAs(QSqlDatabase &db, const QString &owner, const QString &backupFile)
{
    QSqlError e;
    if (!pg::ownTables(db, owner, &e)
        || !platform::execSql(db, QStringLiteral("SET ROLE %1").arg(db.driver()->escapeIdentifier(owner, QSqlDriver::TableName)),
                              {}, &e))
        return platform::DbError::of(e, db);
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT count(*) FROM pg_tables WHERE schemaname = 'public' AND tablename = 'tabsetting'"))
        || !q.next())
        return platform::DbError::of(q);
    const bool hasSchema = q.value(0).toInt() > 0;
    q.finish();
    if (!hasSchema && !core::createSchema(db, &e))
        return platform::DbError::of(e, db);
    QString error;
    if (!platform::restoreBackup(db, core::schema(), backupFile, &error))
        return platform::DbError::message(error);
    return {};
}

} // namespace

Operations::Replaced Operations::replacePostgres(Server &server, const QString &backupFile, Purpose purpose)
{
    const bool creating = purpose == Purpose::Create;
    auto failed = [](Step step, platform::DbError error) { return Replaced{{}, Failure{step, std::move(error)}}; };
    QSqlDatabase srv = server.server();
    QSqlError e;
    // The login that owns the database comes first: the database is made for it, and
    // the tables are filled as it.
    const auto hasLogin = pg::roleExists(srv, s_.admLogin, &e);
    if (!hasLogin)
        return failed(Step::LoginLookup, platform::DbError::of(e, srv));
    if (!*hasLogin) {
        if (s_.admPassword.isEmpty())
            return failed(Step::NoAdmPassword, platform::DbError::message(QStringLiteral("setup.ini中没有设置AdmPassword！")));
        if (!pg::createLogin(srv, s_.admLogin, s_.admPassword, &e))
            return failed(Step::LoginCreate, platform::DbError::of(e, srv));
    }
    bool created = false;
    if (!server.exists) {
        created = pg::createDatabase(srv, s_.dbName, s_.admLogin, &e);
        // The create goes on to its own checks; a restore has nothing to fill.
        if (!created && !creating)
            return failed(Step::NewDatabase, platform::DbError::of(e, srv));
    } else {
        pg::setDatabaseOwner(srv, s_.dbName, s_.admLogin);
    }
    // A database made here and not filled is dropped again, so a later create is no rebuild.
    auto dropNew = [&]() {
        if (created)
            pg::dropDatabase(srv, s_.dbName);
    };

    QString dataPath;
    if (creating) {
        const auto path = pg::dataFilePath(srv, s_.dbName, server.at);
        if (!path) {
            dropNew();
            return failed(Step::DataPath, platform::DbError::message(QStringLiteral("获取数据库文件路径失败！")));
        }
        dataPath = *path;
    }

    // New sessions are refused first, so none slips in while the others are ended; the
    // tool's own administrator role still gets in.
    struct Reopen {
        QSqlDatabase srv;
        const ToolSettings &s;
        bool armed = false;
        ~Reopen()
        {
            if (armed)
                pg::allowConnections(srv, s.dbName, s.admLogin);
        }
    } reopen{srv, s_};
    if (!pg::refuseConnections(srv, s_.dbName, s_.admLogin, &e)) {
        dropNew();
        return failed(Step::Sessions, platform::DbError::of(e, srv));
    }
    reopen.armed = true;
    const auto sessions = pg::sessionsOn(srv, s_.dbName, &e);
    if (!sessions) {
        dropNew();
        return failed(Step::Sessions, platform::DbError::of(e, srv));
    }
    // A restore skips a session it cannot end; the create stops there.
    for (qint64 pid : *sessions) {
        if (!pg::endSession(srv, pid, &e) && creating) {
            dropNew();
            return failed(Step::EndSession, platform::DbError::of(e, srv));
        }
    }

    const QString name = server.track(newConnectionName());
    if (!pg::open(name, server.at, s_.dbName, s_.timeoutSeconds, &e)) {
        dropNew();
        return failed(Step::Refill, platform::DbError(e));
    }
    platform::Status refilled;
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        refilled = refillAs(db, s_.admLogin, backupFile);
    }
    closeConnection(name);
    if (!refilled) {
        if (created) {
            reopen.armed = false;
            dropNew();
        }
        return failed(Step::Refill, refilled.error());
    }
    return {dataPath, std::nullopt};
}

void Operations::reportFailure(Purpose purpose, const Failure &f)
{
    auto box = [&](const QString &text, const QString &title) {
        platform::messageBox(text, title, Icon::Stop, Buttons::Ok, hooks_.parent);
    };
    // Refusing or listing the sessions: the same box for both operations.
    if (f.step == Step::Sessions) {
        box(QStringLiteral("数据库连接错误！"), QStringLiteral("错误"));
        return;
    }
    if (purpose == Purpose::Restore) {
        // The database list is read before anything is done: a run-time failure of the restore.
        if (f.step != Step::DatabaseList)
            list_.append(QStringLiteral("数据恢复没有成功！"));
        box(f.step == Step::DatabaseList ? QStringLiteral("恢复失败！") : withDetail(QStringLiteral("恢复失败！"), f.error.text()),
            QStringLiteral("提示"));
        return;
    }
    switch (f.step) {
    case Step::DatabaseList:
        list_.append(QStringLiteral("数据库创建失败！"));
        break;
    case Step::Lock:
    case Step::EndSession:
        list_.append(QStringLiteral("中断数据库进程失败！"));
        break;
    case Step::LoginLookup:
        list_.append(QStringLiteral("获取数据库名称错误！"));
        break;
    case Step::NoAdmPassword:
        list_.append(QStringLiteral("新建数据库名称和密码错误！"));
        list_.append(QStringLiteral("setup.ini中没有设置AdmPassword！"));
        break;
    case Step::LoginCreate:
        list_.append(QStringLiteral("新建数据库名称和密码错误！"));
        break;
    case Step::DataPath:
    case Step::NewDatabase:
        list_.append(QStringLiteral("获取数据库文件路径失败！"));
        break;
    case Step::Refill:
        box(withDetail(QStringLiteral("数据库创建失败！"), f.error.text()), QStringLiteral("错误"));
        break;
    case Step::Sessions:
        break;
    }
}

void Operations::createDatabase()
{
    auto server = connectServer(true);
    if (!server)
        return;
    const QString shipped = s_.shippedBackup();
    if (!QFileInfo(shipped).isFile()) {
        list_.append(QStringLiteral("数据库文件") + s_.dbName + QStringLiteral(".DBK不存在，数据库创建失败！"));
        return;
    }
    try {
        QString why;
        if (!platform::checkBackup(shipped, core::schema(), &why)) {
            platform::messageBox(withDetail(QStringLiteral("数据库创建失败！"), why), QStringLiteral("错误"), Icon::Stop,
                                 Buttons::Ok, hooks_.parent);
            return;
        }
        if (const platform::Status listed = lookUpDatabase(*server); !listed) {
            reportFailure(Purpose::Create, {Step::DatabaseList, listed.error()});
            return;
        }
        if (!confirmReplace(*server, Purpose::Create))
            return;
        const Replaced done = replaceDatabase(*server, shipped, Purpose::Create);
        if (done.failure) {
            reportFailure(Purpose::Create, *done.failure);
            return;
        }
        list_.append(QStringLiteral("数据库创建成功，数据文件保存到>>"));
        list_.appendPath(done.dataPath);
    } catch (const std::exception &) {
        list_.append(QStringLiteral("数据库创建失败！"));
        return;
    }

    const QString mode = qmt_regedit(2, QString::fromLatin1(kServerKey), kLoginModeValue).toString();
    if (!holdsTwo(mode)) {
        qmt_regedit(1, QString::fromLatin1(kServerKey), kLoginModeValue, QStringLiteral("2"));
        platform::messageBox(QStringLiteral("数据库创建成功，请重启电脑！"), QStringLiteral("提示"), Icon::Stop, Buttons::Ok,
                             hooks_.parent);
    }

    if (server->kind == platform::Engine::Postgres) {
        // Tills that fall back to one computer name share one shift.
        list_.appendPath(QStringLiteral("每台收银机需要自己的名称：请在各收银机的setup.ini的[Installation]中设置不同的TillName"
                                        "（为空时使用计算机名称，同名的收银机共用一个班次）。"));
        checkTillLogin(*server);
    }
}

void Operations::checkTillLogin(Server &server)
{
    // The tills log in as this login over the network, at netConfig.ini's address: that one
    // is tried as well as the one the tool reached, and the server's reason is shown.
    pg::Endpoint reached = server.at;
    if (reached.host.isEmpty())
        reached.host = QStringLiteral("127.0.0.1");
    std::vector<pg::Endpoint> checks{reached};
    if (isOtherThanTheTills(server))
        checks.push_back(parseServer(s_.netOrEmpty().server));
    for (pg::Endpoint at : checks) {
        at.user = s_.admLogin;
        at.password = s_.admPassword;
        QSqlError why;
        const QString name = server.track(newConnectionName());
        if (pg::open(name, at, s_.dbName, s_.timeoutSeconds, &why))
            continue;
        list_.append(QStringLiteral("数据库登录") + s_.admLogin + QStringLiteral("无法通过网络登录，请检查setup.ini中的AdmPassword！"));
        list_.appendPath(QStringLiteral("（服务器%1）也请检查该服务器的pg_hba.conf中是否有允许%2从收银机的地址登录的host行。")
                             .arg(at.serverText(), s_.admLogin));
        list_.appendPath(QStringLiteral("服务器的回答：") + platform::errorText(why));
    }
}

void Operations::backupDatabase()
{
    auto server = connectServer();
    if (!server)
        return;
    platform::FileRequest req;
    req.title = QStringLiteral("文件");
    req.caption = QStringLiteral("文件");
    req.folder = s_.startFolder;
    req.fileName = QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".dbk");
    req.filter = QStringLiteral("备份文件 (*.dbk)");
    req.parent = hooks_.parent;
    const QString chosen = platform::dialogs().saveFile(req).trimmed();
    if (chosen.isEmpty()) {
        list_.clear();
        return;
    }
    const QString path = QFileInfo(chosen).isRelative() ? QDir(s_.startFolder).absoluteFilePath(chosen) : chosen;
    if (QFileInfo::exists(path)) {
        if (platform::messageBox(QStringLiteral("此备份文件已经存在,是否替换?"), QStringLiteral("提示"), Icon::Question,
                                 Buttons::YesNo, hooks_.parent) != Answer::Yes)
            return;
        // The old file stays until the new one is complete; what is checked here is that
        // it can be replaced at all (a file, in a folder we may write).
        QTemporaryFile probe(QFileInfo(path).absolutePath() + QStringLiteral("/.dbkeeper-XXXXXX"));
        if (!QFileInfo(path).isFile() || !probe.open()) {
            platform::messageBox(QStringLiteral("此文件无法覆盖,请换用其他文件!"), QStringLiteral("错误"), Icon::Stop,
                                 Buttons::Ok, hooks_.parent);
            return;
        }
    }

    QString error;
    bool ok = false;
    try {
        const QString name = server->track(newConnectionName());
        QSqlError e;
        const platform::Status opened = server->kind == platform::Engine::Postgres
            ? (pg::open(name, server->at, s_.dbName, s_.timeoutSeconds, &e) ? platform::Status() : platform::DbError(e))
            : openEmbedded(name, s_.embeddedFile(), s_.timeoutSeconds, true);
        if (!opened) {
            error = opened.error().text();
        } else {
            QSqlDatabase db = QSqlDatabase::database(name, false);
            ok = platform::writeBackup(db, core::schema(), path, &error);
        }
        closeConnection(name);
    } catch (const std::exception &) {
        list_.append(QStringLiteral("数据备份没有成功！"));
        return;
    }
    if (!ok) {
        list_.append(QStringLiteral("备份文件字符串太长，数据备份没有成功！"));
        list_.append(QStringLiteral("数据备份没有成功！"));
        if (!error.isEmpty())
            list_.append(error);
        return;
    }
    list_.append(QStringLiteral("数据备份成功，数据保存到>>"));
    list_.appendPath(QDir::toNativeSeparators(path));
}

void Operations::restoreDatabase()
{
    auto server = connectServer(true);
    if (!server)
        return;
    platform::FileRequest req;
    req.title = QStringLiteral("选择文件");
    req.caption = QStringLiteral("选择文件");
    req.acceptText = QStringLiteral("选择");
    req.folder = s_.startFolder;
    req.filter = QStringLiteral("备份文件 (*.dbk)");
    req.parent = hooks_.parent;
    const QString chosen = platform::dialogs().openFile(req).trimmed();
    if (chosen.isEmpty()) {
        list_.clear();
        return;
    }
    const QString path = QFileInfo(chosen).isRelative() ? QDir(s_.startFolder).absoluteFilePath(chosen) : chosen;
    if (!QFileInfo(path).isFile()) {
        platform::messageBox(QStringLiteral("找不到恢复的文件!"), QStringLiteral("错误"), Icon::Stop, Buttons::Ok, hooks_.parent);
        list_.clear();
        return;
    }
    try {
        QString why;
        if (!platform::checkBackup(path, core::schema(), &why)) {
            list_.append(QStringLiteral("数据恢复没有成功！"));
            platform::messageBox(withDetail(QStringLiteral("恢复失败！"), why), QStringLiteral("提示"), Icon::Stop,
                                 Buttons::Ok, hooks_.parent);
            return;
        }
        if (const platform::Status listed = lookUpDatabase(*server); !listed) {
            reportFailure(Purpose::Restore, {Step::DatabaseList, listed.error()});
            return;
        }
        if (!confirmReplace(*server, Purpose::Restore))
            return;
        const Replaced done = replaceDatabase(*server, path, Purpose::Restore);
        if (done.failure) {
            reportFailure(Purpose::Restore, *done.failure);
            return;
        }
    } catch (const std::exception &) {
        platform::messageBox(QStringLiteral("恢复失败！"), QStringLiteral("提示"), Icon::Stop, Buttons::Ok, hooks_.parent);
        return;
    }
    list_.append(QStringLiteral("恢复数据来自>>"));
    list_.appendPath(QDir::toNativeSeparators(path));
    list_.append(QStringLiteral("数据恢复成功"));
}

platform::Status createEmbeddedDatabase(const QString &startFolder)
{
    ToolSettings s;
    s.startFolder = QDir::cleanPath(startFolder);
    const QString file = s.embeddedFile();
    if (QFileInfo::exists(file))
        return {};
    if (!QDir().mkpath(QFileInfo(file).absolutePath()))
        return platform::DbError::message(QStringLiteral("无法创建文件夹 ") + QFileInfo(file).absolutePath());
    return restoreEmbedded(s.shippedBackup(), file, s.timeoutSeconds);
}

} // namespace dbtool
