#pragma once
// A pseudo-terminal standing in for a serial or parallel device: the program under test
// writes to the device file, the test reads the exact bytes at the master.
//
// The program is given a link to the terminal in a folder of the terminal's own, never
// /dev/pts/N itself: the kernel hands N to the next terminal opened anywhere on the
// machine, so a test that unplugs its device and lets the program open the port again
// would otherwise write into another test's terminal. Unplugging removes the link first,
// as a USB adapter's device file goes when it is pulled out.

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <termios.h>

namespace testing_support {

class Pty {
public:
    // Fails the test when no terminal can be had (isValid() is false then).
    Pty();
    ~Pty();
    Pty(const Pty &) = delete;
    Pty &operator=(const Pty &) = delete;

    bool isValid() const { return master_ >= 0 && slaveFd_ >= 0 && !device_.isEmpty(); }
    // The device file to map a port to.
    const QString &device() const { return device_; }

    // Waits until `count` bytes arrived or the deadline passed, and gives all that came
    // (more than `count` when more was there). The test keeps the slave open, so bytes of
    // a port the program has closed are still read.
    QByteArray read(int count, int timeoutMs = 10000);
    // Everything written to the device before this call and nothing later: a marker the
    // test writes through the slave comes behind whatever the program's finished writes
    // queued, and is read up to and taken off. For checking that nothing was sent.
    QByteArray written(int timeoutMs = 10000);

    // The terminal's settings as the program set them.
    termios settings() const;
    unsigned outputSpeed() const;

    // Unplugs the device: the link goes, then both ends close; a port the program holds
    // fails its next write, and opening the port again finds no device.
    void hangUp();

private:
    QTemporaryDir folder_;
    int master_ = -1;
    int slaveFd_ = -1;
    QString device_;
};

} // namespace testing_support
