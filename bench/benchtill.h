#pragma once
// A till over a data set for the benchmarks: its shared state, set up by the benchmark
// before the start-up cache is filled as at start-up.

#include "appstate.h"
#include "connection.h"
#include "formenv.h"
#include "promotion.h"
#include "tables.h"

#include <QSqlDatabase>

#include <functional>

namespace benchsets {

struct Till {
    core::AppState state;
    explicit Till(QSqlDatabase &db, const std::function<void(core::AppState &)> &configure = {})
    {
        core::setApp(&state);
        state.connectionName = db.connectionName();
        state.ODBCConn = core::adoptConnection(db.connectionName());
        if (configure)
            configure(state);
        if (!OpenData())
            qFatal("OpenData failed");
    }
    ~Till()
    {
        sale::dropPromoList();
        xp::setEnvironment({});
        state.clearAdapters();
        core::setApp(nullptr);
    }
};

} // namespace benchsets
