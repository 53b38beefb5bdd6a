/*
 * Holds the one set of application hooks and settings that the windows and controls share. Each
 * reader falls back to a default when its hook is unset, so controls can be created before
 * setEnvironment is called.
 */
#include "formenv.h"

#include "dialogs.h"

#include <QDir>

namespace xp {

namespace {
FormEnvironment &storage()
{
    // Created on first use, so it is ready even for calls made during static initialization.
    static FormEnvironment env;
    return env;
}
} // namespace

FormEnvironment &environment() { return storage(); }

void setEnvironment(FormEnvironment env) { storage() = std::move(env); }

int operatorId()
{
    const auto &f = storage().operatorId;
    return f ? f() : -1;
}

std::optional<int> amountDecimals()
{
    const auto &f = storage().amountDecimals;
    return f ? f() : std::nullopt;
}

std::optional<int> priceDecimals()
{
    const auto &f = storage().priceDecimals;
    return f ? f() : std::nullopt;
}

QString startPath(const QString &relative)
{
    // An empty folder means the working directory at the time of the call. An absolute argument
    // comes back unchanged.
    const QString base = storage().startFolder.isEmpty() ? QDir::currentPath() : storage().startFolder;
    return QDir(base).filePath(relative);
}

void reportDataError(const QSqlError &error)
{
    // A handler replaces both message boxes below.
    if (storage().dataError) {
        storage().dataError(error);
        return;
    }
    platform::messageBox(QStringLiteral("连接数据库出现问题，请重启电脑！如果不行，请联系维护人员！"),
                         QStringLiteral("Hoskwa软件"), platform::Icon::Stop);
    platform::messageBox(QStringLiteral("读取数据发生错误！错误信息为：\n%1\n\n%2")
                             .arg(error.driverText(), error.databaseText()),
                         QStringLiteral("发生错误"), platform::Icon::Stop);
}

} // namespace xp
