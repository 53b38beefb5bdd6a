#include "dialog_recorder.h"
#include "dialogs.h"
#include "pg_server.h"
#include "process.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <gtest/gtest.h>

using namespace platform;
using testing_support::ExitTrap;
using testing_support::RecordingDialogs;

TEST(DialogSeam, RecordsEveryBoxAndAnswersFromTheScript)
{
    RecordingDialogs rec;
    rec.answers = {Answer::No};
    EXPECT_EQ(messageBox("要删除吗?", "提示", Icon::Question, Buttons::YesNo), Answer::No);
    // Script used up: the default button answers.
    EXPECT_EQ(messageBox("保存成功!", "提示", Icon::Information), Answer::Ok);
    ASSERT_EQ(rec.boxes.size(), 2u);
    EXPECT_EQ(rec.boxes[0].title, "提示");
    EXPECT_EQ(rec.boxes[0].icon, Icon::Question);
    EXPECT_EQ(rec.last().text, "保存成功!");
}

TEST(DialogSeam, DefaultAnswerFollowsTheDefaultButton)
{
    EXPECT_EQ(defaultAnswer(Buttons::YesNo, 1), Answer::Yes);
    EXPECT_EQ(defaultAnswer(Buttons::YesNo, 2), Answer::No);
    EXPECT_EQ(defaultAnswer(Buttons::YesNoCancel, 3), Answer::Cancel);
    EXPECT_EQ(defaultAnswer(Buttons::Ok, 3), Answer::Ok);
}

TEST(DialogSeam, RecorderRestoresTheServiceItReplaced)
{
    DialogService *outer = &dialogs();
    {
        RecordingDialogs rec;
        EXPECT_EQ(&dialogs(), &rec);
    }
    EXPECT_EQ(&dialogs(), outer);
}

TEST(ExitSeam, TrapObservesTheCodeAndStopsTheCaller)
{
    ExitTrap trap;
    bool after = false;
    try {
        exitProcess(3);
        after = true;
    } catch (const ProcessExit &e) {
        EXPECT_EQ(e.code, 3);
    }
    EXPECT_FALSE(after);
    EXPECT_EQ(trap.codes, std::vector<int>{3});
}

TEST(PrivatePostgres, ServesADatabaseOfItsOwnOverScram)
{
    const auto s = testing_support::pgServer();
    ASSERT_TRUE(s) << "the private PostgreSQL server did not start";
    const QString name = testing_support::createPgDatabase("seam");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", "seam");
        db.setHostName(s->host);
        db.setPort(s->port);
        db.setUserName(s->user);
        db.setPassword(s->password);
        db.setDatabaseName(name);
        ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("SELECT current_setting('server_encoding'), current_setting('password_encryption')"));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toString(), "UTF8");
        EXPECT_EQ(q.value(1).toString(), "scram-sha-256");
        db.close();

        db.setPassword("wrong");
        EXPECT_FALSE(db.open());
    }
    QSqlDatabase::removeDatabase("seam");
    testing_support::dropPgDatabase(name);
}
