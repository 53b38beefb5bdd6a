#pragma once
// The device object: receipt printer, customer display, cash drawer and the layout of
// label-scale barcodes, configured from the device sections of Config.ini. One instance per
// run of the till. Everything is synchronous and single-threaded; no write blocks longer
// than a bounded time (the serial library's and the parallel timeout below).

#include "money.h"
#include "pos_device.h"
#include "printer.h"

#include <QByteArray>
#include <QMap>
#include <QString>

namespace till {

// The pole display that shows one amount.
class CustomerDisplay : public PortDevice {
public:
    explicit CustomerDisplay(POS &pos);
    // False when disabled; otherwise sends the command with "$" as the amount, two decimals.
    bool OutPut(Money amount);
    // False when disabled or the mode is not 0-9; otherwise sends ESC "s" and the digit.
    bool SetMode(int mode);
};

// The cash drawer, opened by its type: a port, its opener program, or the printer.
class CashDrawer : public PortDevice {
public:
    explicit CashDrawer(POS &pos);
    // False when disabled.
    bool Open();
};

// Where the flag, goods code and value sit in a label scale's barcode (positions from 1).
class LabelScale {
public:
    bool enabled = false;
    int bbegin = 0, bend = 0;
    QString sign = QStringLiteral("2");
    int cbegin = 0, cend = 0;
    int opt = 1;                       // 1: the value is a quantity (weight), 2: an amount
    int hbegin = 0, hend = 0, hlen = 0;
    int mbegin = 0, mend = 0, mlen = 0;

    void Set(int bbegin, int bend, const QString &sign, int cbegin, int cend, int opt,
             int hbegin, int hend, int hlen, int mbegin, int mend, int mlen);
    // True when `code` carries the flag: it becomes the goods code, `value` the quantity or
    // amount, `mode` 1 or 2. False, everything unchanged, otherwise (and when disabled).
    bool GetCodeAndHeight(QString &code, Money &value, int &mode) const;
};

} // namespace till

// Global, as the till's shared state names it.
class POS {
public:
    // How long a write to a parallel device waits for a printer that takes nothing, so a
    // printer that is off cannot hang the till.
    static constexpr int ParallelTimeoutMs = 2000;

    POS();          // loads the settings
    ~POS();         // closes the ports
    POS(const POS &) = delete;
    POS &operator=(const POS &) = delete;

    // Open serial handles by upper-case port name, shared by every member: the first
    // opener's settings stay until ClearPorts.
    QMap<QString, QString> Ports;
    till::ReceiptPrinter Printer;
    till::CustomerDisplay CustMonitor;
    till::CashDrawer MoneyBox;
    till::LabelScale DigitalScales;

    void Init();
    // Closes every port and re-reads the device sections of Config.ini.
    void LoadSetting();
    // Closes every port; the members' faults are forgotten, so each is said again.
    void ClearPorts();
    // False when the port cannot be opened or the write fails, with the reason in *why; a
    // failed handle is closed and forgotten, so the next write opens the port again.
    bool WriteCOM(const QString &port, const QString &settings, const QByteArray &bytes, QString *why = nullptr);
    // Writes to the existing character device behind the port name, never creating or
    // truncating a file. False when there is none or the write failed or timed out, with
    // the reason in *why.
    bool WriteLPT(const QString &port, const QByteArray &bytes, QString *why = nullptr);
};
