/*
 * Sends bytes untouched to the default printer through the CUPS spooler. Each send opens its own
 * connection, creates a job, streams one raw document into it and closes the connection again.
 * Callers fetch the output through rawPrinter(), so what setRawPrinter installed last takes effect
 * at their next fetch.
 */
#include "pos_rawprint.h"

#include <cups/cups.h>

namespace till {

namespace {

// Connecting and every exchange with the spooler give up after these, so a hung spooler
// cannot hold the till.
constexpr int ConnectTimeoutMs = 2000;
constexpr double ExchangeTimeoutS = 5.0;

// Returning 0 tells CUPS to stop waiting, so a timeout ends the exchange instead of extending it.
int giveUp(http_t *, void *) { return 0; }

class CupsRawPrinter final : public RawPrinter {
public:
    bool send(const QByteArray &bytes, const QString &title) override
    {
        http_t *http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(),
                                    1, ConnectTimeoutMs, nullptr);
        if (!http)
            return false;
        httpSetTimeout(http, ExchangeTimeoutS, giveUp, nullptr);
        bool ok = false;
        const char *name = cupsGetDefault2(http);
        if (name) {
            const QByteArray printer(name);
            const QByteArray jobTitle = title.toUtf8();
            const int job = cupsCreateJob(http, printer.constData(), jobTitle.constData(), 0, nullptr);
            if (job > 0
                && cupsStartDocument(http, printer.constData(), job, jobTitle.constData(),
                                     CUPS_FORMAT_RAW, 1) == HTTP_STATUS_CONTINUE) {
                ok = cupsWriteRequestData(http, bytes.constData(), size_t(bytes.size()))
                     == HTTP_STATUS_CONTINUE;
                // Called even after a failed write, to end the document; `ok` stands last so that
                // it cannot skip the call.
                ok = cupsFinishDocument(http, printer.constData()) == IPP_STATUS_OK && ok;
            }
        }
        httpClose(http);
        return ok;
    }
};

CupsRawPrinter cups;
RawPrinter *current = &cups;

} // namespace

RawPrinter &rawPrinter() { return *current; }

RawPrinter *setRawPrinter(RawPrinter *printer)
{
    RawPrinter *previous = current;
    current = printer ? printer : &cups;
    // nullptr stands for CUPS, so the result can be passed back to restore it.
    return previous == &cups ? nullptr : previous;
}

} // namespace till
