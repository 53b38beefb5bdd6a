/*
 * Warns when a till on a shared server database runs under a name that already has shifts there.
 * The cheaper checks come first: a closed or embedded database, a configured TillName, or a name
 * already noted in Config.ini ends the work before any query runs.
 */
#include "tillname.h"

#include "dialect.h"
#include "dialogs.h"
#include "jpw.h"
#include "settings.h"
#include "shift.h"

#include <QDir>
#include <QSqlQuery>

namespace till {

namespace {
const QString kSection = QStringLiteral("本机");
const QString kKey = QStringLiteral("收银机名称");
} // namespace

bool noticeSharedTillName(const QSqlDatabase &db, const QString &startFolder, QWidget *parent)
{
    // One file, one till: the embedded database is never shared.
    if (!db.isOpen() || platform::dialectOf(db).is(platform::Engine::Sqlite))
        return false;
    if (!core::installationSetting(startFolder, QStringLiteral("TillName")).trimmed().isEmpty())
        return false;
    const QString name = tillName();
    const QString config = QDir(startFolder).filePath(QStringLiteral("Config.ini"));
    jpw::iniSet(kSection, config);
    if (jpw::iniRead(kKey).trimmed() == name)
        return false;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT COUNT(*) FROM TabShift WHERE mid = ?"));
    q.addBindValue(name);
    const bool taken = q.exec() && q.next() && q.value(0).toLongLong() > 0;
    q.finish();
    jpw::iniSet(kSection, config);
    // Stored before the notice and whether or not the name is taken, so a later start under the
    // same name ends at the comparison above, while a changed name is checked again.
    jpw::iniWrite(kKey, name);
    if (!taken)
        return false;
    platform::messageBox(QStringLiteral("本机没有设置收银机名称，使用的是计算机名称“%1”，服务器上已有这个名称的收银机班次。\n"
                                        "同名的收银机共用一个班次：请在setup.ini的[Installation]中用TillName给每台收银机"
                                        "设置不同的名称，然后重新启动。")
                             .arg(name),
                         QStringLiteral("提示"), platform::Icon::Exclamation, platform::Buttons::Ok, parent);
    return true;
}

} // namespace till
