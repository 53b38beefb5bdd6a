#pragma once
// What the device tests stand on: a start folder of their own with the real outside
// function library loaded, and pseudo-terminals standing in for serial and parallel ports.

#include "pos_rawprint.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace till_test {

// A pseudo-terminal: the test reads at the master what the program writes to the slave.
// The test keeps the slave open too, so a port the program closes stays readable.
class Pty {
public:
    Pty();
    ~Pty();
    Pty(const Pty &) = delete;
    Pty &operator=(const Pty &) = delete;

    QString slavePath() const { return slave_; }
    // Waits until `count` bytes arrived (or 3 s passed) and gives what came.
    QByteArray read(int count);
    // Whatever arrives within a short wait: for checking that nothing was sent.
    QByteArray readNothing();
    // The output speed the port is set to now (a termios speed constant).
    unsigned speed() const;
    // Takes the port away: the program's next write fails.
    void hangUp();

private:
    int master_ = -1;
    int slaveFd_ = -1;
    QString slave_;
};

// The test's own working folder as the start folder, with Config.ini written through the
// outside library; the working folder is restored afterwards.
class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes keys of a section of Config.ini.
    void ini(const QString &section, const QList<std::pair<QString, QString>> &keys);
    // Maps a port name ("COM1", "LPT1") to a pseudo-terminal.
    void mapPort(const QString &port, const Pty &pty);
    QString path(const QString &name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
    QString previous_;
};

// Records what would go raw to the default printer.
class RecordingRawPrinter final : public till::RawPrinter {
public:
    RecordingRawPrinter() { previous_ = till::setRawPrinter(this); }
    ~RecordingRawPrinter() override { till::setRawPrinter(previous_); }
    bool send(const QByteArray &bytes, const QString &title) override
    {
        jobs.append(bytes);
        titles.append(title);
        return true;
    }
    QList<QByteArray> jobs;
    QStringList titles;

private:
    till::RawPrinter *previous_ = nullptr;
};

inline QByteArray hex(const char *h) { return QByteArray::fromHex(h); }

} // namespace till_test
