/*
 * Exercises the shared procedures: amounts in capital numerals, pinyin initials, the scale code
 * hook, document numbers and the Excel export. The number tests carry the most weight, since a
 * number may be handed out once only: each draw raises a counter row in TabSetting, keyed by
 * prefix and day, and the number is built from the new count. They check this on one connection,
 * between two processes, and on SQLite while a reader blocks the commit. Dialogs are recorded
 * instead of shown, so their texts can be compared.
 */
#include "dbfixture.h"
#include "busywait.h"
#include "dialog_recorder.h"
#include "faults.h"
#include "procedures.h"
#include "settings.h"

#include <QProcess>
#include <QSet>
#include <QStandardItemModel>

using namespace coretest;

TEST(Numtomoney, ReadsAmountsInCapitals)
{
    struct Case { const char *amount; const char *text; };
    // Digits are read in groups of four, closed by 万 and 亿. A gap inside or before a group is read
    // as one 零: 1000001 is 100 万 and 0001, so 壹佰万零壹元. An empty group is left out: 100010000 gives
    // 壹亿零壹万元. Amounts are rounded to the fen first, so 0.004 gives an empty text and 0.005 gives
    // 零壹分.
    const Case cases[] = {
        {"12.34", "壹拾贰元叁角肆分"}, {"10.05", "壹拾元零伍分"}, {"101", "壹佰零壹元"},
        {"1010", "壹仟零壹拾元"}, {"105000", "壹拾万伍仟元"}, {"0.5", "伍角"}, {"0.05", "零伍分"},
        {"3.07", "叁元零柒分"}, {"0", ""}, {"0.004", ""}, {"0.005", "零壹分"}, {"1", "壹元"},
        {"10", "壹拾元"}, {"100000", "壹拾万元"}, {"1000001", "壹佰万零壹元"},
        {"99999999.99", "玖仟玖佰玖拾玖万玖仟玖佰玖拾玖元玖角玖分"},
        // beyond the bill totals the steps were written for
        {"-5", "负伍元"}, {"-12.34", "负壹拾贰元叁角肆分"},
        {"100000000", "壹亿元"}, {"100000001", "壹亿零壹元"}, {"100010000", "壹亿零壹万元"},
        {"1200000000", "壹拾贰亿元"}, {"1000000000000", "壹万亿元"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(core::numtomoney(*Money::parse(QString::fromUtf8(c.amount))), QString::fromUtf8(c.text))
            << c.amount;
}

TEST(Numtomoney, TakesNumbersAndRefusesText)
{
    EXPECT_EQ(core::numtomoney(QVariant(12)), QStringLiteral("壹拾贰元"));
    EXPECT_EQ(core::numtomoney(QVariant(0.5)), QStringLiteral("伍角"));
    EXPECT_EQ(core::numtomoney(QVariant::fromValue(*Money::parse(QStringLiteral("3.07")))), QStringLiteral("叁元零柒分"));
    // Text is refused even when it spells a number, and so is a null value. The refusal comes back
    // as the result text, so a caller that prints the result prints it too.
    EXPECT_EQ(core::numtomoney(QVariant(QStringLiteral("12"))), QStringLiteral("不是数值！"));
    EXPECT_EQ(core::numtomoney(QVariant()), QStringLiteral("不是数值！"));
}

TEST(Topy, GivesPinyinInitials)
{
    struct Case { const char *text; const char *initials; };
    // Characters that are not Chinese pass through unchanged, including full-width brackets and ×.
    // 啊 and 座 are the first and last of the GB2312 characters sorted by pinyin; 亍 comes from the
    // second part, which is sorted by radical, so its initial cannot be found from its position.
    const Case cases[] = {
        {"可口可乐", "KKKL"}, {"农夫山泉550ml", "NFSQ550ml"}, {"欧洲", "OZ"}, {"张三", "ZS"},
        {"（大）", "（D）"}, {"西瓜", "XG"}, {"鸭蛋", "YD"}, {"机油", "JY"}, {"鑫", "X"},
        {"啊", "A"}, {"阿", "A"}, {"芭", "B"}, {"廓", "K"}, {"啪", "P"}, {"蛾", "E"}, {"昔", "X"},
        {"匝", "Z"}, {"座", "Z"}, {"亍", "C"}, {"琰", "Y"}, {"Coca-Cola 2L", "Coca-Cola 2L"},
        {"", ""}, {"★特价", "★TJ"}, {"矿泉水500ML×24", "KQS500ML×24"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(core::TOPY(QString::fromUtf8(c.text)), QString::fromUtf8(c.initials)) << c.text;
}

TEST(GetCodeAndHeight, DelegatesToTheDeviceObject)
{
    QString code = QStringLiteral("2012345001000");
    Money v = Money::fromInt(-1);
    int mode = -1;
    // With no function installed the call returns false and leaves mode as it was.
    EXPECT_FALSE(core::GetCodeAndHeight(code, v, mode));
    EXPECT_EQ(mode, -1);
    core::setCodeAndHeight([](QString &c, Money &value, int &m) {
        c = QStringLiteral("12345");
        value = Money::fromInt(1);
        m = 1;
        return true;
    });
    EXPECT_TRUE(core::GetCodeAndHeight(code, v, mode));
    EXPECT_EQ(code, QStringLiteral("12345"));
    EXPECT_EQ(mode, 1);
    // The installed function is held for the whole process; an empty one takes it out again.
    core::setCodeAndHeight({});
}

class CodeNumbers : public ::testing::TestWithParam<Engine> {
protected:
    TestDb t{GetParam()};
};

INSTANTIATE_FOR_DRIVERS(CodeNumbers);

TEST_P(CodeNumbers, DrawTheDaysCounter)
{
    // A fixed day keeps the expected numbers constant: 2026-12-21 becomes 261221 in both the
    // number and the counter's key.
    const QDate day(2026, 12, 21);
    EXPECT_EQ(core::GetCodeNumber(t.db, QStringLiteral("LS"), day), QStringLiteral("LS26122100001"));
    // The counter is stored as a plain count without leading zeros; the padding is added only in
    // the number.
    EXPECT_EQ(scalar(t.db, QStringLiteral("SELECT SettingValue FROM TabSetting WHERE SettingId = 'LS261221'")),
              QStringLiteral("1"));
    EXPECT_EQ(core::GetCodeNumber(t.db, QStringLiteral("LS"), day), QStringLiteral("LS26122100002"));
    EXPECT_EQ(core::GetCodeNumber(t.db, QStringLiteral("XS"), day), QStringLiteral("XS26122100001"));
    EXPECT_EQ(core::GetCodeNumber(t.db, QStringLiteral("LS"), day.addDays(1)), QStringLiteral("LS26122200001"));
    // KH numbers have three counter digits where LS and XS have five.
    EXPECT_EQ(core::GetCodeNumber(t.db, QStringLiteral("KH"), day), QStringLiteral("KH261221001"));
    // LS, T1, the year's last digit 6, the day 1221 and four counter digits again make 13
    // characters.
    EXPECT_EQ(core::GetCodeNumberOffline(t.db, QStringLiteral("LS"), QStringLiteral("T1"), day),
              QStringLiteral("LST161221") + QStringLiteral("0001"));
}

TEST_P(CodeNumbers, ACounterBeyondItsWidthIsRefused)
{
    const QDate day(2026, 12, 21);
    // One below the limit, so LS has exactly one number left, 99999. KH starts at its limit of 999
    // and is refused at the first draw.
    core::WriteValue(t.db, QStringLiteral("LS261221"), QStringLiteral("99998"));
    core::WriteValue(t.db, QStringLiteral("KH261221"), QStringLiteral("999"));
    testing_support::RecordingDialogs rec;
    EXPECT_EQ(core::GetCodeNumber(t.db, QStringLiteral("LS"), day), QStringLiteral("LS26122199999"));
    EXPECT_EQ(core::GetCodeNumber(t.db, QStringLiteral("LS"), day), std::nullopt);
    EXPECT_EQ(core::GetCodeNumber(t.db, QStringLiteral("KH"), day), std::nullopt);
    // Only the two refusals show a box; the draw of the last number shows none.
    ASSERT_EQ(rec.boxes.size(), 2u);
    EXPECT_EQ(rec.boxes[0].text, QStringLiteral("今日LS单据编号已用完（最多99999个），无法生成新的单据编号！"));
    EXPECT_EQ(rec.boxes[0].title, QStringLiteral("错误"));
    EXPECT_EQ(rec.boxes[0].icon, platform::Icon::Stop);
    EXPECT_EQ(rec.boxes[1].text, QStringLiteral("今日KH单据编号已用完（最多999个），无法生成新的单据编号！"));
}

TEST_P(CodeNumbers, DrawsOfTwoProcessesAreDistinct)
{
    QList<QProcess *> workers;
    QStringList outs;
    // Both workers are started before either is waited for, so that their draws overlap.
    for (int w = 0; w < 2; ++w) {
        auto *p = new QProcess;
        outs << t.file(QStringLiteral("draw%1.txt").arg(w));
        p->setProcessChannelMode(QProcess::MergedChannels);
        // The worker program beside this one: the same database, 1,000 draws.
        p->start(QStringLiteral(CORE_DRAW_WORKER), {t.spec, QStringLiteral("1000"), outs.back()});
        workers << p;
    }
    for (QProcess *p : workers) {
        ASSERT_TRUE(p->waitForFinished(240000));
        EXPECT_EQ(p->exitCode(), 0) << p->readAll().toStdString();
        delete p;
    }
    QSet<QString> numbers;
    int lines = 0;
    for (const QString &o : outs) {
        QFile f(o);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        for (const QByteArray &l : f.readAll().split('\n'))
            if (!l.isEmpty()) {
                // The set drops duplicates while lines counts each draw, so a number handed out
                // twice would make the two differ.
                numbers.insert(QString::fromUtf8(l));
                ++lines;
            }
    }
    EXPECT_EQ(lines, 2000);
    EXPECT_EQ(numbers.size(), 2000);
    // 2000 different numbers with a final count of 2000 mean that no number was skipped either.
    EXPECT_TRUE(numbers.contains(QStringLiteral("LS26122102000")));
    EXPECT_EQ(scalar(t.db, QStringLiteral("SELECT SettingValue FROM TabSetting WHERE SettingId = 'LS261221'")),
              QStringLiteral("2000"));
}

TEST(ToExcel, WritesAWorkbookUnderTheChosenName)
{
    QTemporaryDir dir;
    QStandardItemModel m(2, 2);
    m.setHorizontalHeaderLabels({QStringLiteral("编码"), QStringLiteral("金额")});
    m.setData(m.index(0, 0), QStringLiteral("001"));
    m.setData(m.index(0, 1), 12.5);
    m.setData(m.index(1, 0), QStringLiteral("002"));
    m.setData(m.index(1, 1), 1.25);
    testing_support::RecordingDialogs rec;
    const QString path = dir.filePath(QStringLiteral("goods.xlsx"));
    // The recorder answers the file dialog with this path.
    rec.files = {path};
    ASSERT_TRUE(core::toExcel(QStringLiteral("goods"), m, {{0}, {1, true}}, true));
    EXPECT_EQ(rec.fileRequests.at(0).fileName, QStringLiteral("goods.xlsx"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // An xlsx workbook is a ZIP archive, whose first two bytes are PK.
    EXPECT_EQ(f.read(2), QByteArray("PK"));
    // Hidden files are listed too, so a temporary file left beside the workbook would show up
    // here.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("goods.xlsx")});
    EXPECT_EQ(rec.last().text, QStringLiteral("当前内容已保存为Excel格式文件，文件存放位置及文件名为 \n") + path);
    EXPECT_EQ(rec.last().title, QStringLiteral("提示"));
}

TEST(ToExcel, AFolderThatCannotBeWrittenIsAFailure)
{
    QStandardItemModel m(1, 1);
    testing_support::RecordingDialogs rec;
    rec.files = {QStringLiteral("/nonexistent-folder/x.xlsx")};
    EXPECT_FALSE(core::toExcel(QStringLiteral("x"), m, {{0}}, false));
    EXPECT_EQ(rec.last().title, QStringLiteral("错误"));
    EXPECT_EQ(rec.last().icon, platform::Icon::Stop);
}

// A draw whose commit must wait for another connection's read transaction on SQLite: the
// number counts only once the counter holds it, so a draw whose wait timed out is tried
// again, and the number handed out is always the one stored.
TEST(CodeNumbersOnSqlite, ADrawWaitingForAReaderHandsOutOnlyTheNumberItStored)
{
    TestDb t{Engine::Sqlite};
    // A short time-out lets the draw give up one wait and try again quickly.
    platform::installBusyWait(t.db, 200);
    const QDate day(2026, 12, 21);
    // The counter row exists before the reader starts, so the draw under test only has to raise it
    // from 1 to 2.
    ASSERT_EQ(core::GetCodeNumber(t.db, QStringLiteral("LS"), day), QStringLiteral("LS26122100001"));
    testing_support::RecordingDialogs rec;
    {
        testing_support::SqliteReadHold reader(t.database.location());
        ASSERT_TRUE(reader.holding());
        // Held across one whole busy time-out of the draw and into its next try.
        const int before = platform::busyWaitsBegun();
        reader.releaseWhen([before] { return platform::busyWaitsBegun() >= before + 2; });
        EXPECT_EQ(core::GetCodeNumber(t.db, QStringLiteral("LS"), day), QStringLiteral("LS26122100002"));
        EXPECT_GE(platform::busyWaitsBegun(), before + 2) << "the draw never had to wait";
    }
    // The draw was tried more than once but the counter rose by one only, so the next number is 3.
    EXPECT_EQ(scalar(t.db, QStringLiteral("SELECT SettingValue FROM TabSetting WHERE SettingId = 'LS261221'")),
              QStringLiteral("2"));
    EXPECT_EQ(core::GetCodeNumber(t.db, QStringLiteral("LS"), day), QStringLiteral("LS26122100003"));
    EXPECT_TRUE(rec.boxes.empty());
}
