#include "appstate.h"

#include "connection.h"
#include "session.h"

#include <QtGlobal>

namespace core {

namespace {
AppState *g_state = nullptr;
}

AppState::AppState() = default;
AppState::~AppState()
{
    if (g_state == this)
        g_state = nullptr;
}

QSqlDatabase AppState::db() const
{
    if (connectionName.isEmpty())
        return {};
    // A session the server ended (a restart) is reopened before the step that asks.
    return platform::liveConnection(connectionName, kConnectTimeout);
}

ca *AppState::adapter(const QString &table) const
{
    auto it = adapters_.constFind(table.toLower());
    return it == adapters_.constEnd() ? nullptr : it->get();
}

void AppState::setAdapter(const QString &table, std::shared_ptr<ca> adapter)
{
    adapters_.insert(table.toLower(), std::move(adapter));
}

void AppState::clearAdapters() { adapters_.clear(); }

QStringList AppState::adapterNames() const { return adapters_.keys(); }

QString mainCaption(const AppState &s)
{
    return QStringLiteral("Hoskwa-商业进销存超市版 ") + s.Version;
}

AppState &app()
{
    if (!g_state)
        qFatal("core::app() used before the program installed its state");
    return *g_state;
}

bool hasApp() { return g_state != nullptr; }

AppState *setApp(AppState *state)
{
    AppState *old = g_state;
    g_state = state;
    return old;
}

} // namespace core
