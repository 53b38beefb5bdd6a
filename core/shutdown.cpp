#include "shutdown.h"

#include "appstate.h"
#include "backup.h"
#include "schema.h"
#include "dialogs.h"
#include "errors.h"
#include "process.h"
#include "startup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QSqlError>
#include <QSqlQuery>
#include <QSysInfo>
#include <QWidget>

#include <csignal>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace core {

namespace {

BackupWriter g_writer;
bool g_installed = false;
AppState *g_state = nullptr;
int g_sigPipe[2] = {-1, -1};
QSocketNotifier *g_sigNotifier = nullptr;
QMetaObject::Connection g_sessionEnd;

void onSigterm(int)
{
    const char b = 1;
    [[maybe_unused]] ssize_t n = ::write(g_sigPipe[1], &b, 1);
}

} // namespace

void setBackupWriter(BackupWriter writer) { g_writer = std::move(writer); }

bool writeBackup(QSqlDatabase &db, const QString &file, QString *error)
{
    if (g_writer)
        return g_writer(db, file, error);
    return platform::writeBackup(db, schema(), file, error);
}

bool isAutomaticBackupName(const QString &fileName)
{
    static const QRegularExpression re(QStringLiteral("^[0-9]{14}\\.dbk$"), QRegularExpression::CaseInsensitiveOption);
    return re.match(fileName).hasMatch();
}

namespace {

// This computer's name as it may stand in a file name.
QString hostTag()
{
    QString h = QSysInfo::machineHostName();
    h.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9-]")), QStringLiteral("-"));
    return h.isEmpty() ? QStringLiteral("host") : h;
}

// The temporary names a backup is written under: ".<name>.part.<host>.<pid>" and the
// writer's own "..<name>.part.<host>.<pid>.XXXXXX" with its journal files; earlier
// versions wrote ".<name>.part" and "..<name>.part.XXXXXX".
const QRegularExpression &temporaryName()
{
    static const QRegularExpression re(QStringLiteral(
        "^\\.{1,2}[0-9]{14}\\.dbk\\.part(?:\\.([A-Za-z0-9-]+)\\.([0-9]+))?(?:\\.[A-Za-z0-9]{6})?(?:-journal|-wal|-shm)?$"));
    return re;
}

bool processAlive(pid_t pid)
{
    return pid == ::getpid() ? false : (::kill(pid, 0) == 0 || errno == EPERM);
}

// A backup cut off half-way (power lost, the process killed) leaves its temporary files;
// they are removed unless a backup of this computer still writes them. Files of another
// computer sharing the folder are left to it.
void removeLeftoverTemporaries(const QDir &dir)
{
    const QString host = hostTag();
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QRegularExpressionMatch m = temporaryName().match(name);
        if (!m.hasMatch())
            continue;
        if (m.hasCaptured(1) && (m.captured(1) != host || processAlive(pid_t(m.captured(2).toLongLong()))))
            continue;
        QFile::remove(dir.absoluteFilePath(name));
    }
}

// rename(2) that never replaces an existing file, in one step.
int renameNoReplace(const QString &from, const QString &to)
{
    const QByteArray f = QFile::encodeName(from), t = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, f.constData(), AT_FDCWD, t.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return -1;
    // A file system without it: a hard link is just as exclusive.
    if (::link(f.constData(), t.constData()) != 0)
        return -1;
    ::unlink(f.constData());
    return 0;
}

} // namespace

bool backupAndPrune(QSqlDatabase &db, const QString &folder, int keep, const QDateTime &when, QString *error)
{
    const QDir dir(folder);
    removeLeftoverTemporaries(dir);
    const QString stamp = when.toString(QStringLiteral("yyyyMMddHHmmss"));
    const QString temp = dir.absoluteFilePath(QStringLiteral(".%1.dbk.part.%2.%3").arg(stamp, hostTag()).arg(::getpid()));
    if (!writeBackup(db, temp, error)) {
        QFile::remove(temp);
        return false;
    }
    // Another till closing in the same second has the name: the next free second.
    QString name;
    for (int i = 0;; ++i) {
        name = when.addSecs(i).toString(QStringLiteral("yyyyMMddHHmmss")) + QStringLiteral(".dbk");
        if (renameNoReplace(temp, dir.absoluteFilePath(name)) == 0)
            break;
        if (errno != EEXIST || i == 3600) {
            if (error)
                *error = QString::fromLocal8Bit(strerror(errno));
            QFile::remove(temp);
            return false;
        }
    }

    // Only automatic backups are pruned, oldest first, keeping at least the new one.
    QFileInfoList autos;
    for (const QFileInfo &fi : dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot))
        if (isAutomaticBackupName(fi.fileName()))
            autos << fi;
    std::sort(autos.begin(), autos.end(), [](const QFileInfo &a, const QFileInfo &b) {
        if (a.lastModified() != b.lastModified())
            return a.lastModified() < b.lastModified();
        return a.fileName() < b.fileName();
    });
    const int limit = std::max(keep, 1);
    for (int i = 0; i + limit < autos.size(); ++i) {
        if (autos[i].fileName() == name)
            continue;
        // Another till closing at the same time may have removed it already.
        if (!QFile::remove(autos[i].absoluteFilePath()) && QFileInfo::exists(autos[i].absoluteFilePath())) {
            RuntimeError e;
            e.number = 1429;
            e.message = QStringLiteral("无法删除旧备份文件 ") + autos[i].absoluteFilePath();
            appendLoggedError(e);
        }
    }
    return true;
}

void closeConnections(AppState &s)
{
    if (dataHooks().disconnect && s.ODBCConn > 0)
        dataHooks().disconnect(s);
    // Whatever the handle table did not know is closed by its name.
    if (!s.connectionName.isEmpty() && QSqlDatabase::contains(s.connectionName)) {
        {
            QSqlDatabase db = QSqlDatabase::database(s.connectionName, false);
            if (db.isOpen())
                db.close();
        }
        QSqlDatabase::removeDatabase(s.connectionName);
    }
    s.connectionName.clear();
    s.ODBCConn = 0;
    s.sql_id = 0;
}

void MyShutDown(AppState &s)
{
    removeShutdownHandler();
    if (!s.AutoBackup || s.skipShutdownBackup) {
        if (s.mainWindow)
            s.mainWindow->hide();
        closeConnections(s);
        platform::exitProcess(0);
    }
    ShowWait(QStringLiteral("正在备份数据……"));
    const QString folder = s.BackupDir.trimmed();
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        ClearWait();
        platform::messageBox(QStringLiteral("默认备份路径不存在"), QStringLiteral("错误"), platform::Icon::Stop);
        closeConnections(s);
        platform::exitProcess(0);
    }
    QSqlDatabase db = s.db();
    if (!db.isOpen() || db.databaseName().isEmpty()) {
        // No database to name: no backup, and the program keeps running.
        ClearWait();
        installShutdownHandler(s);
        return;
    }
    QString error;
    const bool ok = backupAndPrune(db, folder, s.BackupTimes, QDateTime::currentDateTime(), &error);
    ClearWait();
    platform::messageBox(ok ? QStringLiteral("备份成功！") : QStringLiteral("备份没有成功！"), QStringLiteral("提示"),
                         platform::Icon::Information);
    db = QSqlDatabase();
    closeConnections(s);
    platform::exitProcess(0);
}

void installShutdownHandler(AppState &s)
{
    g_state = &s;
    g_installed = true;
    if (g_sigPipe[0] < 0 && ::pipe2(g_sigPipe, O_CLOEXEC | O_NONBLOCK) == 0) {
        g_sigNotifier = new QSocketNotifier(g_sigPipe[0], QSocketNotifier::Read, qApp);
        QObject::connect(g_sigNotifier, &QSocketNotifier::activated, g_sigNotifier, [] {
            char buf[16];
            while (::read(g_sigPipe[0], buf, sizeof buf) > 0) {
            }
            if (g_installed && g_state)
                MyShutDown(*g_state);
            else
                platform::exitProcess(0);
        });
    }
    struct sigaction sa = {};
    sa.sa_handler = onSigterm;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    if (auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance()); gui && !g_sessionEnd) {
        g_sessionEnd = QObject::connect(gui, &QGuiApplication::commitDataRequest, gui, [](QSessionManager &) {
            if (g_installed && g_state)
                MyShutDown(*g_state);
        });
    }
}

void removeShutdownHandler()
{
    g_installed = false;
    if (g_sessionEnd) {
        QObject::disconnect(g_sessionEnd);
        g_sessionEnd = {};
    }
}

bool shutdownHandlerInstalled() { return g_installed; }

void mainWindowClosing(AppState &s)
{
    if (g_installed) {
        MyShutDown(s);
        return;
    }
    // Before the login nothing is backed up.
    closeConnections(s);
    platform::exitProcess(0);
}

} // namespace core
