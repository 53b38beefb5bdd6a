/*
 * Opens a pseudo-terminal pair, hands out a symlink to the slave and reads at the master what was
 * written there. A constructor step that fails records a test failure and leaves device_ empty, so
 * isValid() is false. The object's own slave descriptor keeps the line open after the program
 * closes the port, carries the marker of written() and gives access to the settings. Bytes are
 * taken off the master for good, so written() returns only what earlier reads left.
 */
#include "pty.h"

#include <QDeadlineTimer>
#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

namespace testing_support {

namespace {

// A text no program under test sends; a plain byte string, so cooked output leaves it be.
const QByteArray kMarker = QByteArrayLiteral("<pty-marker-7f3a>");

} // namespace

Pty::Pty()
{
    // O_NOCTTY keeps this from becoming the test process's controlling terminal; O_CLOEXEC keeps
    // programs the test starts from inheriting a descriptor that would outlive hangUp().
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
        ADD_FAILURE() << "no pseudo-terminal: " << std::strerror(errno);
        return;
    }
    const char *slave = ::ptsname(master_);
    slaveFd_ = slave ? ::open(slave, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    const QString link = folder_.filePath(QStringLiteral("tty"));
    if (slaveFd_ < 0 || !folder_.isValid() || ::symlink(slave, QFile::encodeName(link).constData()) != 0) {
        ADD_FAILURE() << "no device file for the pseudo-terminal: " << std::strerror(errno);
        return;
    }
    device_ = link;
}

Pty::~Pty() { hangUp(); }

void Pty::hangUp()
{
    // The destructor comes here too, perhaps after a test's own call: the descriptors are -1 by
    // then, and removing a link that is gone merely fails.
    if (!device_.isEmpty())
        QFile::remove(device_);
    if (slaveFd_ >= 0)
        ::close(slaveFd_);
    if (master_ >= 0)
        ::close(master_);
    slaveFd_ = master_ = -1;
}

QByteArray Pty::read(int count, int timeoutMs)
{
    QByteArray got;
    const QDeadlineTimer deadline(timeoutMs);
    while (master_ >= 0 && got.size() < count && !deadline.hasExpired()) {
        pollfd p{master_, POLLIN, 0};
        // At least 1 ms, since a timeout of 0 would make poll() return at once.
        const int r = ::poll(&p, 1, int(std::max<qint64>(1, deadline.remainingTime())));
        if (r < 0 && errno != EINTR)
            break;
        if (r <= 0)
            continue;
        char buf[4096];
        const ssize_t n = ::read(master_, buf, sizeof buf);
        if (n > 0)
            got.append(buf, n);
        else if (n < 0 && errno != EAGAIN && errno != EINTR)
            break;
    }
    return got;
}

QByteArray Pty::written(int timeoutMs)
{
    if (slaveFd_ < 0)
        return {};
    if (::write(slaveFd_, kMarker.constData(), size_t(kMarker.size())) != kMarker.size()) {
        ADD_FAILURE() << "the marker did not go out: " << std::strerror(errno);
        return {};
    }
    QByteArray got;
    const QDeadlineTimer deadline(timeoutMs);
    // Asking for one byte returns as soon as something is there, along with whatever else was
    // waiting. With `AB` queued by the program, got ends as `AB` plus the marker, and chop()
    // leaves `AB`.
    while (!got.endsWith(kMarker) && !deadline.hasExpired())
        got += read(1, int(std::max<qint64>(1, deadline.remainingTime())));
    if (!got.endsWith(kMarker)) {
        ADD_FAILURE() << "the marker did not come back; got " << got.toHex(' ').toStdString();
        return got;
    }
    got.chop(kMarker.size());
    return got;
}

// Settings belong to the terminal, not to a descriptor, so the test's own slave end shows what the
// program set.
termios Pty::settings() const
{
    termios t{};
    EXPECT_EQ(::tcgetattr(slaveFd_, &t), 0) << std::strerror(errno);
    return t;
}

unsigned Pty::outputSpeed() const
{
    const termios t = settings();
    // A speed_t code, to be compared with constants such as B9600 rather than with a number of
    // baud.
    return unsigned(cfgetospeed(&t));
}

} // namespace testing_support
