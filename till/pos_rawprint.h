#pragma once
// Bytes sent as they are to the default printer: a receipt printer with a driver, and a
// drawer plugged into it. Through CUPS; a test puts a recorder in its place, since test
// machines have no printer.

#include <QByteArray>
#include <QString>

namespace till {

class RawPrinter {
public:
    virtual ~RawPrinter() = default;
    // False when there is no default printer or the job failed; callers ignore it.
    virtual bool send(const QByteArray &bytes, const QString &title) = 0;
};

// The raw output in force: CUPS unless a test installed another.
RawPrinter &rawPrinter();
// Installs an output (not owned) and returns the one it replaces; nullptr restores CUPS.
RawPrinter *setRawPrinter(RawPrinter *printer);

} // namespace till
