#include "device_fixture.h"

#include "jpw.h"

#include <QDir>
#include <QElapsedTimer>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace till_test {

Pty::Pty()
{
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
        throw std::runtime_error("no pseudo-terminal");
    slave_ = QString::fromLocal8Bit(::ptsname(master_));
    slaveFd_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
}

Pty::~Pty()
{
    hangUp();
}

void Pty::hangUp()
{
    if (slaveFd_ >= 0)
        ::close(slaveFd_);
    if (master_ >= 0)
        ::close(master_);
    slaveFd_ = master_ = -1;
}

QByteArray Pty::read(int count)
{
    QByteArray got;
    QElapsedTimer clock;
    clock.start();
    while (got.size() < count && clock.elapsed() < 3000) {
        pollfd p{master_, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0)
            continue;
        char buf[4096];
        const ssize_t n = ::read(master_, buf, sizeof buf);
        if (n > 0)
            got.append(buf, n);
    }
    return got;
}

QByteArray Pty::readNothing()
{
    QByteArray got;
    pollfd p{master_, POLLIN, 0};
    while (::poll(&p, 1, 200) > 0) {
        char buf[4096];
        const ssize_t n = ::read(master_, buf, sizeof buf);
        if (n <= 0)
            break;
        got.append(buf, n);
    }
    return got;
}

unsigned Pty::speed() const
{
    termios t {};
    ::tcgetattr(slaveFd_, &t);
    return unsigned(cfgetospeed(&t));
}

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
    ini(QStringLiteral("端口映射"), {{port, pty.slavePath()}});
}

} // namespace till_test
