/*
 * Sets up a shop for one test by pointing process-wide state at it: the current folder, core's
 * application state and the form environment. The destructor puts the former folder and state
 * back, so two shops may nest but not overlap.
 */
#include "tillshop.h"

#include "connection.h"
#include "formenv.h"
#include "loginwindows.h"
#include "tables.h"

#include <QDir>
#include <QFile>

namespace testing_support {

TillShop::TillShop(Engine e, const QString &name) : base(e, name)
{
    base.createSchema();
    // The buttons' pictures, as the start folder has them.
    const QString source = qEnvironmentVariable("TILL_SOURCE_DIR");
    for (const char *sub : {"pic", "images"}) {
        const QDir from(source + '/' + sub);
        const QString to = folder.filePath(QString::fromLatin1(sub));
        QDir().mkpath(to);
        for (const QString &f : from.entryList(QDir::Files))
            QFile::copy(from.filePath(f), to + '/' + f);
    }
    oldCwd_ = QDir::currentPath();
    QDir::setCurrent(folder.path());

    app.connectionName = base.connectionName();
    app.ODBCConn = core::adoptConnection(base.connectionName());
    app.lmainpath = folder.path() + '/';
    app.uid = 0;
    app.UserName = "Admin";
    previous_ = core::setApp(&app);
    till::installTillFormEnvironment();
}

TillShop::~TillShop()
{
    // The environment is emptied, not restored. The adapters are cleared while `app` is still
    // current and base, a member destroyed after this body, still exists.
    xp::setEnvironment({});
    app.clearAdapters();
    core::setApp(previous_);
    QDir::setCurrent(oldCwd_);
}

void TillShop::setting(const QString &key, const QString &value)
{
    // Deleting first makes this work whether or not the key already has a row.
    exec("DELETE FROM TabSetting WHERE SettingId = ?", {key});
    exec("INSERT INTO TabSetting (SettingId, SettingValue) VALUES (?, ?)", {key, value});
}

void TillShop::openData()
{
    // ASSERT_TRUE leaves only this function, so the calling test goes on after a failure.
    ASSERT_TRUE(OpenData());
}

} // namespace testing_support
