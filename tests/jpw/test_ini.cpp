// INI files through the loaded library: Chinese names, values byte for byte, empty versus
// missing keys, and writes that touch one line and replace the file in one step.
#include "jpw_fixture.h"

#include <QFileInfo>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace jpwtest;

namespace {

class Ini : public InWorkFolder {};

// Files in the folder besides the named ones (a temporary file left behind shows here).
QStringList strayFiles(const QString &folder, const QStringList &expected)
{
    QStringList out;
    for (const QString &f : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (!expected.contains(f))
            out << f;
    return out;
}

} // namespace

TEST_F(Ini, ChineseNamesAndValuesReadBackByteForByte)
{
    const QStringList values = {
        "27,112,0,50,250",           // a device command: commas are plain
        "a;b;c ; d",                  // semicolons inside a value are no comment
        "C:\\pos\\report\\pos",       // backslashes stay single
        "合计:$ 元",                  // "$" is plain, Chinese kept
        "key=value=more",             // only the first "=" splits
        "  前后有空格  ",             // blanks at both ends survive a round trip
        "\"已加引号\"",                // so do quotes around the whole value
        "\"",
        "",
    };
    jpw::iniSet("顾客显示屏", "Config.ini");
    for (int i = 0; i < values.size(); ++i)
        ASSERT_TRUE(jpw::iniWrite(QString("指令%1").arg(i), values[i])) << i;
    for (int i = 0; i < values.size(); ++i)
        EXPECT_EQ(jpw::iniRead(QString("指令%1").arg(i), "缺省"), values[i]) << i;

    const QByteArray bytes = readBytes(file("Config.ini"));
    EXPECT_TRUE(bytes.startsWith("[顾客显示屏]\n指令0=27,112,0,50,250\n指令1=a;b;c ; d\n"
                                 "指令2=C:\\pos\\report\\pos\n指令3=合计:$ 元\n"))
        << bytes.toStdString();
}

TEST_F(Ini, PresentButEmptyKeyIsEmptyAndMissingKeyGivesTheDefault)
{
    writeBytes(file("Config.ini"), "[小票打印机]\n启用=\n端口 = COM1 \n[钱箱]\n接口类型=串口\n");
    jpw::iniSetFileName("Config.ini");
    jpw::iniSetSection("小票打印机");
    EXPECT_EQ(jpw::iniRead("启用", "是"), "");
    EXPECT_EQ(jpw::iniRead("端口", "LPT1"), "COM1");
    EXPECT_EQ(jpw::iniRead("接口类型", "并口"), "并口"); // another section's key
    EXPECT_EQ(jpw::iniRead("接口类型"), "");
    jpw::iniSet("钱箱");
    EXPECT_EQ(jpw::iniRead("接口类型", "并口"), "串口");
    jpw::iniSet("没有这一节");
    EXPECT_EQ(jpw::iniRead("接口类型", "并口"), "并口");
}

TEST_F(Ini, AsciiNamesMatchWithoutRegardToCase)
{
    writeBytes(file("netConfig.ini"), "[Settings]\nServer=(local)\n");
    jpw::iniSet("settings", "netConfig.ini");
    EXPECT_EQ(jpw::iniRead("SERVER"), "(local)");
    ASSERT_TRUE(jpw::iniWrite("server", "tills:5432"));
    EXPECT_EQ(readBytes(file("netConfig.ini")), QByteArray("[Settings]\nServer=tills:5432\n"));
}

TEST_F(Ini, MissingFileReadsAsMissingKeysAndAWriteCreatesIt)
{
    jpw::iniSet("设备", ".\\Config.ini"); // the Windows way of naming the working folder
    EXPECT_EQ(jpw::iniRead("端口", "COM1"), "COM1");
    EXPECT_EQ(jpw::iniRead("端口"), "");
    EXPECT_FALSE(QFileInfo::exists(file("Config.ini")));

    ASSERT_TRUE(jpw::iniWrite("端口", "COM2"));
    EXPECT_EQ(readBytes(file("Config.ini")), QByteArray("[设备]\n端口=COM2\n"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(file("Config.ini")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u) << "settings files may hold scrambled passwords";
    EXPECT_EQ(jpw::iniRead("端口", "COM1"), "COM2");
}

TEST_F(Ini, RelativePathIsTakenFromTheWorkingFolderWhenSelected)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir("sub"));
    jpw::iniSet("节", "sub\\a.ini");
    ASSERT_TRUE(jpw::iniWrite("键", "值"));
    EXPECT_EQ(readBytes(file("sub/a.ini")), QByteArray("[节]\n键=值\n"));
}

TEST_F(Ini, WriteChangesOnlyItsKeyAndKeepsEveryOtherLine)
{
    // CR LF line ends, a byte-order mark, comments, blank lines, the same key in another
    // section and a last line without its line end.
    const QByteArray before = "\xEF\xBB\xBF; 设备设置\r\n"
                              "[顾客显示屏]\r\n"
                              "启用=是\r\n"
                              "  指令 = 27,81,65,$,13  \r\n"
                              "# 注释 = 不是键\r\n"
                              "\r\n"
                              "[钱箱]\r\n"
                              "指令=27,112,0\r\n"
                              "端口=COM1";
    writeBytes(file("Config.ini"), before);
    jpw::iniSet("顾客显示屏", "Config.ini");

    struct Case {
        const char *section, *key, *value;
        QByteArray after;
    } cases[] = {
        // An existing key: its value changes, its own spacing before the value stays.
        {"顾客显示屏", "指令", "27,81,66,$,13",
         QByteArray(before).replace("  指令 = 27,81,65,$,13  \r\n", "  指令 = 27,81,66,$,13\r\n")},
        // A new key goes after the last key of its section, with the file's line end.
        {"顾客显示屏", "端口", "COM3",
         QByteArray(before).replace("  指令 = 27,81,65,$,13  \r\n", "  指令 = 27,81,65,$,13  \r\n端口=COM3\r\n")},
        // A new key in the last section ends the unterminated last line first.
        {"钱箱", "启用", "否", before + "\r\n启用=否\r\n"},
        // A new section is added at the end.
        {"小票打印机", "配置", "9600,S,8,1", before + "\r\n[小票打印机]\r\n配置=9600,S,8,1\r\n"},
        // The comment that looks like a key is not one.
        {"顾客显示屏", "# 注释", "x", QByteArray()},
    };
    for (const Case &c : cases) {
        writeBytes(file("Config.ini"), before);
        jpw::iniSetSection(c.section);
        bool ok = jpw::iniWrite(c.key, c.value);
        if (c.after.isEmpty()) {
            EXPECT_FALSE(ok) << c.key;
            EXPECT_EQ(readBytes(file("Config.ini")), before) << c.key;
            continue;
        }
        ASSERT_TRUE(ok) << c.section << "/" << c.key;
        EXPECT_EQ(readBytes(file("Config.ini")), c.after) << c.section << "/" << c.key;
        EXPECT_EQ(jpw::iniRead(c.key), c.value);
    }
}

TEST_F(Ini, TextThatWouldBreakTheLineIsRefusedAndNothingChanges)
{
    const QByteArray before = "[设备]\n端口=COM1\n";
    writeBytes(file("Config.ini"), before);
    jpw::iniSet("设备", "Config.ini");
    EXPECT_FALSE(jpw::iniWrite("端口", "COM2\n[注入]\n口令=1"));
    EXPECT_FALSE(jpw::iniWrite("端口", "COM2\r"));
    EXPECT_FALSE(jpw::iniWrite("新=键", "1"));
    EXPECT_FALSE(jpw::iniWrite("", "1"));
    jpw::iniSetSection("坏]节");
    EXPECT_FALSE(jpw::iniWrite("键", "1"));
    EXPECT_EQ(readBytes(file("Config.ini")), before);
}

TEST_F(Ini, WriteReplacesTheFileThroughARenameAndKeepsItsPermissions)
{
    writeBytes(file("netConfig.ini"), "[Settings]\nServer=(local)\n");
    ASSERT_EQ(::chmod(QFile::encodeName(file("netConfig.ini")).constData(), 0600), 0);
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(file("netConfig.ini")).constData(), &before), 0);

    jpw::iniSet("Settings", "netConfig.ini");
    ASSERT_TRUE(jpw::iniWrite("Database", "KRNPOSCS"));

    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(file("netConfig.ini")).constData(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino) << "written in place, not renamed over";
    EXPECT_EQ(after.st_mode & 07777, 0600u);
    EXPECT_EQ(readBytes(file("netConfig.ini")), QByteArray("[Settings]\nServer=(local)\nDatabase=KRNPOSCS\n"));
    EXPECT_EQ(strayFiles(dir.path(), {"netConfig.ini"}), QStringList());
}

TEST_F(Ini, WriteThatCannotFinishLeavesTheOldFileWhole)
{
    // The file may grow no further than it is: writing the temporary copy fails part way,
    // as on a full disk. (Works for root too, unlike a read-only folder.)
    QByteArray before = "[设备]\n";
    for (int i = 0; i < 200; ++i)
        before += QByteArray("键") + QByteArray::number(i) + "=" + QByteArray(20, 'x') + "\n";
    writeBytes(file("Config.ini"), before);
    jpw::iniSet("设备", "Config.ini");

    void (*oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = rlim_t(before.size());
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    bool ok = jpw::iniWrite("键0", "一个更长的值,使文件变大");
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(ok);
    EXPECT_EQ(readBytes(file("Config.ini")), before);
    EXPECT_EQ(strayFiles(dir.path(), {"Config.ini"}), QStringList());
}

TEST_F(Ini, ReadOnlyFolderMakesTheWriteFailAndKeepsTheOldFile)
{
    const QByteArray before = "[设备]\n端口=COM1\n";
    writeBytes(file("Config.ini"), before);
    const QByteArray folder = QFile::encodeName(dir.path());
    ASSERT_EQ(::chmod(folder.constData(), 0555), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(file("Config.ini")).constData(), 0666), 0);

    // Root writes into any folder: the write then runs in a child as an ordinary user.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(2);
        jpw::iniSet("设备", "Config.ini");
        ::_exit(jpw::iniWrite("端口", "COM2") ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::chmod(folder.constData(), 0700);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the write succeeded, 2: could not drop root";
    EXPECT_EQ(readBytes(file("Config.ini")), before);
    EXPECT_EQ(strayFiles(dir.path(), {"Config.ini"}), QStringList());
}

TEST_F(Ini, FileThatCannotBeReadIsNeverOverwritten)
{
    // A folder where the file should be stands for any file that exists but cannot be read.
    ASSERT_TRUE(QDir(dir.path()).mkdir("Config.ini"));
    jpw::iniSet("设备", "Config.ini");
    EXPECT_EQ(jpw::iniRead("端口", "COM1"), "COM1");
    EXPECT_FALSE(jpw::iniWrite("端口", "COM2"));
    EXPECT_TRUE(QFileInfo(file("Config.ini")).isDir());
}

TEST_F(Ini, ProgramsWritingOneFileAtOnceLoseNoKey)
{
    writeBytes(file("Config.ini"), "; 共用\n[并发]\n");
    constexpr int kWriters = 6, kKeys = 25;
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            jpw::iniSet("并发", "Config.ini");
            bool ok = true;
            for (int k = 0; k < kKeys; ++k)
                ok = jpw::iniWrite(QString("程序%1键%2").arg(w).arg(k), QString::number(w * 100 + k)) && ok;
            ::_exit(ok ? 0 : 1);
        }
        children.push_back(child);
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    jpw::iniSet("并发", "Config.ini");
    for (int w = 0; w < kWriters; ++w)
        for (int k = 0; k < kKeys; ++k)
            EXPECT_EQ(jpw::iniRead(QString("程序%1键%2").arg(w).arg(k)), QString::number(w * 100 + k)) << w << "/" << k;
    EXPECT_TRUE(readBytes(file("Config.ini")).startsWith("; 共用\n[并发]\n"));
    EXPECT_EQ(strayFiles(dir.path(), {"Config.ini"}), QStringList());
}
