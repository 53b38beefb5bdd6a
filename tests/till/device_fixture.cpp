#include "device_fixture.h"

#include "jpw.h"

#include <QDir>

namespace till_test {

void DeviceTest::SetUp()
{
    ASSERT_TRUE(dir_.isValid());
    previous_ = QDir::currentPath();
    QDir::setCurrent(dir_.path());
    QString error;
    if (!jpw::isLoaded())
        ASSERT_TRUE(jpw::load(qEnvironmentVariable("TILL_STAGE_DIR"), &error)) << error.toStdString();
}

void DeviceTest::TearDown()
{
    QDir::setCurrent(previous_);
}

void DeviceTest::ini(const QString &section, const QList<std::pair<QString, QString>> &keys)
{
    jpw::iniSetFileName(QStringLiteral("Config.ini"));
    jpw::iniSetSection(section);
    for (const auto &[key, value] : keys)
        ASSERT_TRUE(jpw::iniWrite(key, value));
}

void DeviceTest::mapPort(const QString &port, const Pty &pty)
{
    ini(QStringLiteral("端口映射"), {{port, pty.device()}});
}

} // namespace till_test
