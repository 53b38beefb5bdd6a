#pragma once
// What the device tests stand on: a start folder of their own with the real outside
// function library loaded, and pseudo-terminals standing in for serial and parallel ports.

#include "dialog_recorder.h"
#include "pos_rawprint.h"
#include "pty.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace till_test {

using testing_support::Pty;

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
    // Every box a device says, since a port that fails says so (a test may keep its own).
    testing_support::RecordingDialogs dialogs;
    // A selling till's devices, each on a pseudo-terminal: the receipt printer on COM1, the
    // customer display on COM2, the cash drawer on COM3; the shipped receipt and delivery-
    // note layouts in the start folder.
    void connectSaleDevices(const Pty &printer, const Pty &display, const Pty &drawer);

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
