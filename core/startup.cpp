#include "startup.h"

#include "adapter.h"
#include "appstate.h"
#include "connection.h"
#include "dialogs.h"
#include "errors.h"
#include "jpw.h"
#include "process.h"
#include "settings.h"
#include "shutdown.h"
#include "tables.h"
#include "windowtable.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QPointer>
#include <QScreen>
#include <QWidget>

namespace core {

DataHooks standardDataHooks();

namespace {
StartupUi g_ui;
DataHooks g_data = standardDataHooks();
QPointer<HotKeys> g_hotKeys;
} // namespace

void setStartupUi(StartupUi ui) { g_ui = std::move(ui); }
const StartupUi &startupUi() { return g_ui; }
void setDataHooks(DataHooks hooks) { g_data = std::move(hooks); }

DataHooks standardDataHooks()
{
    DataHooks h;
    h.connect = [](AppState &s) {
        const int handle = qmt_sqlcreate(s.lmainpath);
        s.connectionName = handle > 0 ? connectionNameOf(handle) : QString();
        return handle;
    };
    h.disconnect = [](AppState &s) {
        s.clearAdapters();
        qmt_sqldelete(s.ODBCConn);
    };
    h.openData = [](AppState &) { return OpenData(); };
    h.refreshTable = [](AppState &s, const QString &table) {
        ca *a = s.adapter(table);
        return a && a->refresh();
    };
    return h;
}

const DataHooks &dataHooks() { return g_data; }

void ShowWait(const QString &message)
{
    if (g_ui.showWait)
        g_ui.showWait(message.isEmpty() ? QStringLiteral("正在汇总数据，请稍候...") : message);
}

void ClearWait()
{
    if (g_ui.showWait)
        g_ui.showWait(QString());
}

bool RefreshCache(AppState &s)
{
    ShowWait(QStringLiteral("正在刷新......"));
    bool ok = static_cast<bool>(g_data.refreshTable);
    // One table that fails to re-read does not keep the others stale.
    if (g_data.refreshTable)
        for (const char *table : {"TabGoods", "TabSortGoods", "TabPayMethod"})
            ok = g_data.refreshTable(s, QString::fromLatin1(table)) && ok;
    const QString text = ok ? QStringLiteral("刷新完成．．．") : QStringLiteral("刷新发错误，请检查网络状态．．．");
    if (g_ui.flashWait)
        g_ui.flashWait(text, 300);
    else
        ClearWait();
    return ok;
}

HotKeys::HotKeys(AppState &s, QObject *parent) : QObject(parent), s_(s) {}

bool HotKeys::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || s_.hotKeysSuspended)
        return QObject::eventFilter(watched, event);
    // However they were opened, the lock and the fatal-error screen keep the keys.
    for (QWidget *w = QApplication::activeModalWidget(); w; w = w->parentWidget())
        if (w->objectName() == QLatin1String("lock") || w->objectName() == QLatin1String("frmerror"))
            return QObject::eventFilter(watched, event);
    // A key event reaches the filter once per widget it travels through; act on the first.
    if (!watched->isWidgetType())
        return QObject::eventFilter(watched, event);
    auto *k = static_cast<QKeyEvent *>(event);
    const auto mods = k->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (k->key() == Qt::Key_F2 && mods == Qt::NoModifier) {
        // The lock takes the keys while it is open.
        s_.hotKeysSuspended = true;
        platform::openWindow(QStringLiteral("lock"));
        s_.hotKeysSuspended = false;
        return true;
    }
    if (k->key() == Qt::Key_F1 && mods == Qt::ControlModifier) {
        s_.hotKeysSuspended = true;
        RefreshCache(s_);
        s_.hotKeysSuspended = false;
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void installHotKeys(AppState &s)
{
    if (g_hotKeys)
        return;
    g_hotKeys = new HotKeys(s, QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(g_hotKeys);
}

void removeHotKeys()
{
    if (g_hotKeys) {
        QCoreApplication::instance()->removeEventFilter(g_hotKeys);
        delete g_hotKeys;
    }
}

namespace {

[[noreturn]] void endStartup(AppState &s, int code)
{
    closeConnections(s);
    platform::exitProcess(code);
}

} // namespace

bool warnSmallScreen(const QSize &size)
{
    if (size.width() >= 800 && size.height() >= 600)
        return false;
    platform::messageBox(QStringLiteral("警告,显示器尺寸 < 800*600 !"), QStringLiteral("系统信息"), platform::Icon::Stop);
    return true;
}

int runTillstation(const QString &startFolder)
{
    // 1. Display conventions, the start folder, the error handler, sql_id.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    QDir::setCurrent(startFolder);
    removeHotKeys();
    removeShutdownHandler();
    static AppState *owned = nullptr;
    delete owned;   // a test may run the routine more than once in one process
    owned = new AppState;
    AppState &s = *owned;
    setApp(&s);
    s.lmainpath = QDir(startFolder).absolutePath() + QLatin1Char('/');
    s.sql_id = 0;
    s.isPromt = 0;

    // 2. The backup folder.
    QDir(s.lmainpath).mkpath(QStringLiteral("sysbak"));

    // 3. The screen.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        warnSmallScreen(screen->size());

    // 4. Shared state (first values set by AppState) and the main window.
    if (g_ui.createMainWindow)
        s.mainWindow = g_ui.createMainWindow(s);

    // 5. The outside function library.
    if (!jpw::load(s.lmainpath)) {
        platform::messageBox(QStringLiteral("程序文件JPW.DLL文件损坏或被移除!"), QStringLiteral("错误"),
                             platform::Icon::Stop);
        endStartup(s, 1);
    }

    // 6. Settings' first values and the device object.
    ReadSettings(s);

    // 7. The connection; without one the settings form is all that runs.
    s.ODBCConn = g_data.connect ? g_data.connect(s) : 0;
    if (s.ODBCConn <= 0) {
        platform::messageBox(QStringLiteral("无法连接服务器!程序不能继续!请重新设置服务器连接!"),
                             QStringLiteral("严重错误"), platform::Icon::Stop);
        platform::openWindow(QStringLiteral("netconfig"), {1});
        // The form ends the program when it closes; make sure nothing else runs.
        endStartup(s, 0);
    }

    // 8. The start-up cache.
    if (g_data.openData && !g_data.openData(s)) {
        platform::messageBox(QStringLiteral("无法连接数据库资料！请重新启动！"), QStringLiteral("严重错误"),
                             platform::Icon::Stop);
        endStartup(s, 1);
    }

    // 9. Settings and the points rule (read here only).
    {
        // A handle kept beyond start-up would outlive the connection at shut-down.
        const QSqlDatabase db = s.db();
        if (!RefreshSettings(s, db))
            endStartup(s, 1);
        const auto jfsz = GetValue(db, QStringLiteral("积分设置"), QStringLiteral("金额"));
        if (!jfsz)
            endStartup(s, 1);
        s.jfsz = jfsz->trimmed();
    }

    // 10. The till's warehouse.
    if (s.posmrck.trimmed().isEmpty()) {
        platform::messageBox(QStringLiteral("没用设置默认仓库，请联系管理员设置默认仓库！"), QStringLiteral("系统提示"),
                             platform::Icon::Question);
        endStartup(s, 0);
    }

    // 11. Hot keys, live on the login already.
    installHotKeys(s);

    // 12. The login; nobody logged in ends the program.
    if (platform::hasWindow(QStringLiteral("sprlogin"))) {
        platform::openWindow(QStringLiteral("sprlogin"), {1});
        if (s.uid < 0)
            endStartup(s, 0);
    } else if (g_ui.placeholder) {
        g_ui.placeholder(s, QStringLiteral("登录窗口尚未完成。"));
    }

    // 13. From here on closing the main window backs up.
    installShutdownHandler(s);

    // 14. The main menu for the rest of the run.
    if (platform::hasWindow(QStringLiteral("sprmain")))
        platform::openWindow(QStringLiteral("sprmain"));
    else if (g_ui.placeholder)
        g_ui.placeholder(s, QStringLiteral("前台主菜单尚未完成。"));
    return QCoreApplication::exec();
}

} // namespace core
