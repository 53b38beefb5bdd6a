#include "recordshop.h"

#include "connection.h"
#include "formenv.h"
#include "loginwindows.h"
#include "tables.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

namespace records_test {

RecordShop::RecordShop(Engine e) : base(e, QStringLiteral("records"))
{
    base.createSchema();
    // The buttons' pictures, as the start folder has them.
    const QString source = qEnvironmentVariable("TILL_SOURCE_DIR");
    for (const char *sub : {"pic", "images"}) {
        const QDir from(source + '/' + sub);
        QDir().mkpath(folder.filePath(sub));
        for (const QString &f : from.entryList(QDir::Files))
            QFile::copy(from.filePath(f), folder.filePath(QString::fromLatin1(sub) + '/' + f));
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
    exec("INSERT INTO TabSortGoods (goodsId, goodsName, goodsUnits, goodsStorageUp, goodsStorageDown, goodsMeFather) "
         "VALUES (1, '饮料', '瓶', ?, ?, 0), (2, '零食', '包', ?, ?, 0)",
         {base.dialect().bindMoney(Money::fromInt(100)), base.dialect().bindMoney(Money::fromInt(10)),
          base.dialect().bindMoney(Money::fromInt(50)), base.dialect().bindMoney(Money::fromInt(5))});
    drinks = 1;
    snacks = 2;
}

RecordShop::~RecordShop()
{
    xp::setEnvironment({});
    app.clearAdapters();
    core::setApp(previous_);
    QDir::setCurrent(oldCwd_);
}

void RecordShop::setting(const QString &key, const QString &value)
{
    exec("DELETE FROM TabSetting WHERE SettingId = ?", {key});
    exec("INSERT INTO TabSetting (SettingId, SettingValue) VALUES (?, ?)", {key, value});
}

void screenshotsOnScreens(QWidget *w, const QString &name)
{
    QApplication::processEvents();
    const QPixmap shot = w->grab();
    for (const QSize screen : {QSize(1024, 768), QSize(800, 600)}) {
        EXPECT_LE(shot.width(), screen.width()) << name.toStdString();
        EXPECT_LE(shot.height(), screen.height()) << name.toStdString();
        QPixmap canvas(screen);
        canvas.fill(QColor(128, 128, 128));
        QPainter p(&canvas);
        p.drawPixmap((screen.width() - shot.width()) / 2, (screen.height() - shot.height()) / 2, shot);
        p.end();
        const QString file = QStringLiteral("%1/%2-%3x%4.png")
                                 .arg(qEnvironmentVariable("TILL_SCREENSHOT_DIR", QDir::tempPath()), name)
                                 .arg(screen.width())
                                 .arg(screen.height());
        EXPECT_TRUE(canvas.save(file)) << file.toStdString();
    }
}

void RecordShop::openData() { ASSERT_TRUE(OpenData()); }

} // namespace records_test
