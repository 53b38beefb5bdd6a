/*
 * Checks the settings kept as text rows in TabSetting and their way into and out of an AppState.
 * ReadSettings fills the state without a database, RefreshSettings then reads each row, inserts
 * the default where the row is missing and converts the text to the field's kind, and
 * WriteSettings turns the fields back into text. The capitalised procedures report a failure in
 * dialogs, while the lower-case steps such as readValue return the error and show nothing. Most
 * tests run once for each driver.
 */
#include "appstate.h"
#include "dbfixture.h"
#include "dialog_recorder.h"
#include "settings.h"

#include <QProcess>
#include <QSet>

using namespace coretest;

class Settings : public ::testing::TestWithParam<Engine> {
protected:
    TestDb t{GetParam()};
    // Reads the row with plain SQL, because GetValue would insert a default for a missing key and
    // so change what is being checked.
    QString value(const QString &key)
    {
        return scalar(t.db, QStringLiteral("SELECT SettingValue FROM TabSetting WHERE SettingId = ?"), {key});
    }
    int rows()
    {
        return scalar(t.db, QStringLiteral("SELECT COUNT(*) FROM TabSetting")).toInt();
    }
};

INSTANTIATE_FOR_DRIVERS(Settings);

TEST_P(Settings, GetValueInsertsTheDefaultAsTextAndReadsAsStored)
{
    // The number 99 is the default for a missing row: it is stored as text, and the same text is
    // returned.
    EXPECT_EQ(core::GetValue(t.db, QStringLiteral("自动备份次数"), 99), QStringLiteral("99"));
    EXPECT_EQ(value(QStringLiteral("自动备份次数")), QStringLiteral("99"));
    ASSERT_TRUE(core::WriteValue(t.db, QStringLiteral("名称"), QStringLiteral("  店 ")));
    EXPECT_EQ(core::GetValue(t.db, QStringLiteral("名称"), QStringLiteral("x")), QStringLiteral("  店 "));
    // A second write to the same key replaces its row, so the table ends with two rows and not
    // three.
    ASSERT_TRUE(core::WriteValue(t.db, QStringLiteral("名称"), 12));
    EXPECT_EQ(value(QStringLiteral("名称")), QStringLiteral("12"));
    EXPECT_EQ(rows(), 2);
}

TEST_P(Settings, GetNextIdCountsFromTheStoredWholeNumber)
{
    struct Case { const char *stored; qint64 next; };
    // A missing row counts as 0. Otherwise leading blanks are skipped and the digits are read up
    // to the first other character: '12abc' gives 12 and so 13 next. Text with no leading digit,
    // such as 三, counts as 0 and gives 1.
    const Case cases[] = {{nullptr, 1}, {"9", 10}, {" 41", 42}, {"12abc", 13}, {"三", 1}};
    int i = 0;
    for (const Case &c : cases) {
        // Each case gets its own key, K0 to K4, so that no counter carries on from another.
        const QString key = QStringLiteral("K%1").arg(i++);
        if (c.stored)
            ASSERT_TRUE(core::WriteValue(t.db, key, QString::fromUtf8(c.stored)));
        EXPECT_EQ(core::GetNextId(t.db, key), c.next) << (c.stored ? c.stored : "missing");
        // The number returned is also the one stored, so the next call counts on from it.
        EXPECT_EQ(value(key), QString::number(c.next));
    }
}

TEST_P(Settings, GetAdminPwdIsTrimmedAndEmptyWithoutTheRow)
{
    // A missing row gives an empty string and not nullopt, which stands for a failed query.
    EXPECT_EQ(core::GetAdminPwd(t.db), QString());
    core::WriteValue(t.db, QStringLiteral("ADMIN"), QStringLiteral(" MTIz "));
    EXPECT_EQ(core::GetAdminPwd(t.db), QStringLiteral("MTIz"));
}

TEST_P(Settings, AFailedStatementIsReportedAndAbandoned)
{
    // With the table gone each statement below fails on the server, although the connection itself
    // is still good.
    exec(t.db, QStringLiteral("DROP TABLE TabSetting"));
    testing_support::RecordingDialogs rec;
    EXPECT_EQ(core::GetValue(t.db, QStringLiteral("名称"), QString()), std::nullopt);
    EXPECT_FALSE(core::WriteValue(t.db, QStringLiteral("名称"), QString()));
    EXPECT_EQ(core::GetNextId(t.db, QStringLiteral("LS")), std::nullopt);
    EXPECT_EQ(core::GetAdminPwd(t.db), std::nullopt);
    core::AppState s;
    s.mc = QStringLiteral("旧");
    // The text set just above must survive: a failed refresh does not replace it with a default.
    EXPECT_FALSE(core::RefreshSettings(s, t.db));
    EXPECT_EQ(s.mc, QStringLiteral("旧"));
    ASSERT_EQ(rec.boxes.size(), 10u);   // two boxes for each of the five
    EXPECT_EQ(rec.boxes[0].text, QStringLiteral("连接数据库出现问题，请重启电脑！如果不行，请联系维护人员！"));
    EXPECT_EQ(rec.boxes[0].title, QStringLiteral("Hoskwa软件"));
    EXPECT_TRUE(rec.boxes[1].text.startsWith(QStringLiteral("读取数据发生错误！错误信息为：\n")));
    EXPECT_TRUE(rec.boxes[1].text.toLower().contains(QStringLiteral("tabsetting"))) << rec.boxes[1].text.toStdString();
    EXPECT_EQ(rec.boxes[1].title, QStringLiteral("发生错误"));
    EXPECT_EQ(rec.boxes[1].icon, platform::Icon::Stop);
}

// The steps under the procedures show nothing: the caller gets the server's error.
TEST_P(Settings, TheDataStepsReturnTheirErrorAndShowNothing)
{
    exec(t.db, QStringLiteral("DROP TABLE TabSetting"));
    testing_support::RecordingDialogs rec;
    const auto read = core::readValue(t.db, QStringLiteral("名称"), QString());
    ASSERT_FALSE(read);
    EXPECT_TRUE(read.error().text().toLower().contains(QStringLiteral("tabsetting"))) << read.error().text().toStdString();
    // A missing table is an error of the statement, so the caller must not take it for a lost
    // connection.
    EXPECT_FALSE(read.error().isConnectionLost());
    EXPECT_FALSE(core::writeValue(t.db, QStringLiteral("名称"), QString()));
    EXPECT_FALSE(core::nextId(t.db, QStringLiteral("LS")));
    EXPECT_FALSE(core::adminPassword(t.db));
    core::AppState s;
    s.mc = QStringLiteral("旧");
    EXPECT_FALSE(core::loadSettings(s, t.db));
    EXPECT_EQ(s.mc, QStringLiteral("旧"));
    EXPECT_TRUE(rec.boxes.empty()) << rec.texts().join(u'|').toStdString();
}

// Another till set the password after this one read it: the old form is not written over it.
TEST_P(Settings, TheAdministratorPasswordIsReplacedOnlyOverTheFormThatWasRead)
{
    // The stored form ends in a blank and the expected form below does not. They must still match,
    // since GetAdminPwd hands out the trimmed form.
    ASSERT_TRUE(core::WriteValue(t.db, QStringLiteral("ADMIN"), QStringLiteral("old ")));
    EXPECT_TRUE(core::replaceAdminPassword(t.db, QStringLiteral("new"), QStringLiteral("old")));
    EXPECT_EQ(value(QStringLiteral("ADMIN")), QStringLiteral("new"));
    // The row now holds the new form, so the old one no longer matches: the call returns false and
    // writes nothing.
    EXPECT_FALSE(core::replaceAdminPassword(t.db, QStringLiteral("newer"), QStringLiteral("old")));
    EXPECT_EQ(value(QStringLiteral("ADMIN")), QStringLiteral("new"));
}

TEST_P(Settings, RefreshSettingsOnAnEmptyTableInsertsEveryDefault)
{
    core::AppState s;
    // Set before ReadSettings, which appends sysbak/ to it for the backup folder; the path must
    // therefore end with a slash.
    s.lmainpath = QStringLiteral("/shop/");
    core::ReadSettings(s);
    EXPECT_EQ(s.mc, QStringLiteral("名称"));
    EXPECT_EQ(s.BackupDir, QStringLiteral("/shop/sysbak/"));
    int looks = 0;
    // Counts the calls of the main window hook; one refresh must call it once and not once for
    // each setting.
    s.applyMainWindowLook = [&](const core::AppState &) { ++looks; };
    ASSERT_TRUE(core::RefreshSettings(s, t.db));
    EXPECT_EQ(rows(), 37);
    EXPECT_EQ(looks, 1);
    EXPECT_EQ(value(QStringLiteral("备份路径")), QStringLiteral("/shop/sysbak/"));
    EXPECT_EQ(value(QStringLiteral("POS默认仓库")), QStringLiteral("  "));
    EXPECT_EQ(value(QStringLiteral("屏幕背景色")), QStringLiteral("8421504"));
    EXPECT_EQ(value(QStringLiteral("帐号")), QString(18, QLatin1Char('X')));
    // The default stored for this setting is two blanks; the row keeps them while the field gets
    // the trimmed text.
    EXPECT_EQ(s.posmrck, QString());
    EXPECT_EQ(s.syt, QStringLiteral("Pellmore软件公司POS零售系统"));
    EXPECT_EQ(s.BackColor, 8421504);
    EXPECT_EQ(s.BackupTimes, 99);
    EXPECT_EQ(s.PriceDec, 2);
    EXPECT_FALSE(s.AutoBackup);
    EXPECT_EQ(s.HBFH, QStringLiteral("￥"));
    EXPECT_EQ(s.js, QStringLiteral("    Pellmore软件致力于商业用户信息化解决方案。\r\u3000\u3000更多选择，更多惊喜！"));
    // The refresh also copies the values that reports refer to by name.
    EXPECT_EQ(s.reportVariables.value(QStringLiteral("公司名称")), s.mc);
    EXPECT_EQ(s.reportVariables.value(QStringLiteral("公司介绍")), s.js);
    // 积分设置 is the start-up's alone.
    EXPECT_EQ(scalar(t.db, QStringLiteral("SELECT COUNT(*) FROM TabSetting WHERE SettingId = ?"), {QStringLiteral("积分设置")}), QStringLiteral("0"));
    // A second run inserts nothing.
    ASSERT_TRUE(core::RefreshSettings(s, t.db));
    EXPECT_EQ(rows(), 37);
}

TEST_P(Settings, RefreshSettingsConvertsEachKind)
{
    struct Case { const char *key; const char *stored; std::function<QString(const core::AppState &)> got; const char *want; };
    // A yes/no setting is no only when its text begins with 否; an empty or unknown text counts as
    // yes. Whole numbers are cut and not rounded, ' 7.9' giving 7, and text without digits gives
    // 0. The default warehouse is trimmed, while the name keeps its blanks.
    const std::vector<Case> cases = {
        {"是否自动备份", "否", [](auto &s) { return QString::number(s.AutoBackup); }, "0"},
        {"是否自动备份", "否则", [](auto &s) { return QString::number(s.AutoBackup); }, "0"},
        {"是否自动备份", "是", [](auto &s) { return QString::number(s.AutoBackup); }, "1"},
        {"是否自动备份", "", [](auto &s) { return QString::number(s.AutoBackup); }, "1"},
        {"是否自动备份", "随便", [](auto &s) { return QString::number(s.AutoBackup); }, "1"},
        {"数量小数位数", "3", [](auto &s) { return QString::number(s.AmountDec); }, "3"},
        {"数量小数位数", "三", [](auto &s) { return QString::number(s.AmountDec); }, "0"},
        {"自动备份次数", " 7.9", [](auto &s) { return QString::number(s.BackupTimes); }, "7"},
        {"POS默认仓库", " 01 ", [](auto &s) { return s.posmrck; }, "01"},
        {"名称", " 店 ", [](auto &s) { return s.mc; }, " 店 "},
    };
    for (const Case &c : cases) {
        // A new state for each case, so that a value left over from the case before cannot pass
        // for a converted one.
        core::AppState s;
        ASSERT_TRUE(core::WriteValue(t.db, QString::fromUtf8(c.key), QString::fromUtf8(c.stored)));
        ASSERT_TRUE(core::RefreshSettings(s, t.db));
        EXPECT_EQ(c.got(s), QString::fromUtf8(c.want)) << c.key << " = '" << c.stored << "'";
    }
}

TEST_P(Settings, WriteSettingsWritesEveryValueBack)
{
    core::AppState s;
    ASSERT_TRUE(core::RefreshSettings(s, t.db));
    s.AutoBackup = true;
    s.BackupTimes = 5;
    s.posmrck = QStringLiteral("02");
    // The conversions run the other way: true is written as 是 and the count 5 as plain digits.
    ASSERT_TRUE(core::WriteSettings(s, t.db));
    EXPECT_EQ(value(QStringLiteral("是否自动备份")), QStringLiteral("是"));
    EXPECT_EQ(value(QStringLiteral("自动备份次数")), QStringLiteral("5"));
    EXPECT_EQ(value(QStringLiteral("POS默认仓库")), QStringLiteral("02"));
}

TEST(SettingsConversions, GetNumberPadsToThirteen)
{
    // The prefix counts towards the 13 characters: LS leaves 11 for the number. A prefix that is a
    // number is dropped, so 5 and 7 give 13 digits ending in 7. A value that is not a number
    // counts as 0.
    EXPECT_EQ(core::GetNumber(QStringLiteral("LS"), 7), QStringLiteral("LS00000000007"));
    EXPECT_EQ(core::GetNumber(5, 7), QStringLiteral("0000000000007"));
    EXPECT_EQ(core::GetNumber(QStringLiteral("XS"), QStringLiteral("x")), QStringLiteral("XS00000000000"));
    EXPECT_EQ(core::wholeNumber(QStringLiteral("  12.7kg")), 12);
    EXPECT_EQ(core::wholeNumber(QStringLiteral("kg")), 0);
    EXPECT_TRUE(core::yesNo(QString()));
    EXPECT_FALSE(core::yesNo(QStringLiteral("否")));
}

TEST(SettingsInstallation, UnlockCodeComesFromSetupIni)
{
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("setup.ini")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Installation]\nUnlockCode=pbkdf2-sha256$x\n");
    f.close();
    core::AppState s;
    // The file name is appended straight to this path, hence the slash at its end.
    s.lmainpath = dir.path() + QLatin1Char('/');
    core::ReadSettings(s);
    EXPECT_EQ(s.UserPassword, QStringLiteral("pbkdf2-sha256$x"));
    // Reading the installation file logs nobody in: the user fields keep their first values.
    EXPECT_EQ(s.uid, -1);
    EXPECT_EQ(s.UserName, QStringLiteral("未登录"));
}
