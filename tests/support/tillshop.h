#pragma once
// A shop of one test's own for the till's windows: a database on SQLite or the private
// PostgreSQL server with the shop's schema, a start folder with the pictures, the till's
// shared state over it (the run's connection, the cached adapters once filled), the form
// library's environment of the till, and every message box recorded.

#include "appstate.h"
#include "database.h"
#include "dialog_recorder.h"

#include <QSqlDatabase>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>

namespace testing_support {

class TillShop {
public:
    // `name` names the test database.
    TillShop(Engine e, const QString &name);
    ~TillShop();
    TillShop(const TillShop &) = delete;
    TillShop &operator=(const TillShop &) = delete;

    QSqlDatabase db() const { return base.db(); }
    // Statements with values bound in order; a failure fails the test.
    bool exec(const QString &sql, const QVariantList &values = {}) const { return base.exec(sql, values); }
    QVariant scalar(const QString &sql, const QVariantList &values = {}) const { return base.scalar(sql, values); }
    void setting(const QString &key, const QString &value);
    // Fills the start-up cache (OpenData).
    void openData();

    Database base;
    core::AppState app;
    RecordingDialogs rec;
    QTemporaryDir folder;

private:
    core::AppState *previous_ = nullptr;
    QString oldCwd_;
};

} // namespace testing_support
