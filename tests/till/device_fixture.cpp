/*
 * Gives each device test a temporary working folder and fills its Config.ini. SetUp moves the
 * process there before a test body can write settings, and TearDown moves it back. mapPort and
 * connectSaleDevices both write through ini(), so a port mapping is just another section of the
 * same file.
 */
#include "device_fixture.h"

#include "jpw.h"

#include <QDir>
#include <QFile>

namespace till_test {

void DeviceTest::SetUp()
{
    ASSERT_TRUE(dir_.isValid());
    previous_ = QDir::currentPath();
    QDir::setCurrent(dir_.path());
    QString error;
    // The library stays loaded from one test to the next, as TearDown does not unload it; only the
    // first test in the process needs to load it.
    if (!jpw::isLoaded())
        ASSERT_TRUE(jpw::load(qEnvironmentVariable("TILL_STAGE_DIR"), &error)) << error.toStdString();
}

void DeviceTest::TearDown()
{
    QDir::setCurrent(previous_);
}

void DeviceTest::ini(const QString &section, const QList<std::pair<QString, QString>> &keys)
{
    // iniWrite takes only a key and a value, so file and section have to be selected first, on
    // every call.
    jpw::iniSetFileName(QStringLiteral("Config.ini"));
    jpw::iniSetSection(section);
    for (const auto &[key, value] : keys)
        ASSERT_TRUE(jpw::iniWrite(key, value));
}

void DeviceTest::mapPort(const QString &port, const Pty &pty)
{
    ini(QStringLiteral("端口映射"), {{port, pty.device()}});
}

void DeviceTest::connectSaleDevices(const Pty &printer, const Pty &display, const Pty &drawer)
{
    const QString stage = qEnvironmentVariable("TILL_STAGE_DIR") + QStringLiteral("/report/");
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("report"))));
    // QFile::copy neither creates folders nor overwrites, so the folder is made first and a second
    // call within one test would fail here.
    for (const char *name : {"pos.json", "xsck.json"})
        ASSERT_TRUE(QFile::copy(stage + QString::fromLatin1(name), path(QStringLiteral("report/") + QString::fromLatin1(name))));
    mapPort(QStringLiteral("COM1"), printer);
    mapPort(QStringLiteral("COM2"), display);
    mapPort(QStringLiteral("COM3"), drawer);
    ini(QStringLiteral("小票打印机"), {{QStringLiteral("启用"), QStringLiteral("是")}, {QStringLiteral("接口类型"), QStringLiteral("串口(COM)")},
                                  {QStringLiteral("端口"), QStringLiteral("COM1")}, {QStringLiteral("配置"), QStringLiteral("9600,N,8,1")}});
    ini(QStringLiteral("顾客显示屏"), {{QStringLiteral("启用"), QStringLiteral("是")}, {QStringLiteral("接口类型"), QStringLiteral("串口(COM)")},
                                  {QStringLiteral("端口"), QStringLiteral("COM2")}, {QStringLiteral("配置"), QStringLiteral("2400,N,8,1")},
                                  {QStringLiteral("指令"), QStringLiteral("27,81,65,$,13")}});
    ini(QStringLiteral("钱箱"), {{QStringLiteral("启用"), QStringLiteral("是")}, {QStringLiteral("接口类型"), QStringLiteral("串口(COM)")},
                              {QStringLiteral("端口"), QStringLiteral("COM3")}, {QStringLiteral("配置"), QStringLiteral("9600,N,8,1")},
                              {QStringLiteral("指令"), QStringLiteral("27,112,0,50,250")}});
}

} // namespace till_test
