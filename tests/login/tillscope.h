#pragma once
// The till's shared state and the form library's environment over a test database, with
// every message box recorded.

#include "appstate.h"
#include "dialog_recorder.h"
#include "testdb.h"

#include <QTemporaryDir>
#include <memory>

namespace login_test {

class TillScope {
public:
    explicit TillScope(Engine d = Engine::Sqlite);
    ~TillScope();
    core::AppState app;
    std::unique_ptr<TestDb> tdb;
    testing_support::RecordingDialogs rec;
    QTemporaryDir folder;     // the start folder (report/, pic/)
    void setAdminPassword(const QString &stored);

private:
    core::AppState *previous_ = nullptr;
    QString oldCwd_;
};

} // namespace login_test
