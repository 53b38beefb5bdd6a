#pragma once
// A shop of one test's own for the record forms: a database on SQLite or the private
// PostgreSQL server with the shop's schema and two goods categories, the till's shared
// state over it (the run's connection, the cached adapters filled), the form library's
// environment of the till, and every message box recorded.

#include "appstate.h"
#include "database.h"
#include "dialog_recorder.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

class QWidget;

namespace records_test {

// Pictures of a window as it sits in the middle of screens of 1024×768 and 800×600
// (TILL_SCREENSHOT_DIR), named `name`-WxH.png; fails the test when it does not fit.
void screenshotsOnScreens(QWidget *w, const QString &name);

using platform::Engine;

class RecordShop {
public:
    explicit RecordShop(Engine e);
    ~RecordShop();
    RecordShop(const RecordShop &) = delete;
    RecordShop &operator=(const RecordShop &) = delete;

    QSqlDatabase db() const { return base.db(); }
    bool exec(const QString &sql, const QVariantList &values = {}) const { return base.exec(sql, values); }
    QVariant scalar(const QString &sql, const QVariantList &values = {}) const { return base.scalar(sql, values); }
    void setting(const QString &key, const QString &value);
    // Fills the start-up cache; the settings are read again as each form opens.
    void openData();

    testing_support::Database base;
    core::AppState app;
    testing_support::RecordingDialogs rec;
    QTemporaryDir folder;
    qint64 drinks = 0, snacks = 0;   // categories: 饮料 (瓶, 10..100) and 零食 (包, 5..50)

private:
    core::AppState *previous_ = nullptr;
    QString oldCwd_;
};

} // namespace records_test
