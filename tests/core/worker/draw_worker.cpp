// Draws document numbers for the two-process test of GetCodeNumber, one per line.
// Usage: core_draw_worker <database spec> <count> <output file>
#include "dbfixture.h"
#include "dialog_recorder.h"
#include "procedures.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The program's own name is the first entry, so three arguments make four.
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: core_draw_worker <database spec> <count> <output file>\n");
        return 2;
    }
    QSqlDatabase db = testing_support::openSpec(args[1], QStringLiteral("worker"));
    if (!db.isOpen()) {
        std::fprintf(stderr, "cannot open the database: %s\n", db.lastError().text().toLocal8Bit().constData());
        return 1;
    }
    QFile out(args[3]);
    if (!out.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "cannot write %s\n", args[3].toLocal8Bit().constData());
        return 1;
    }
    // Records the dialogs instead of showing them, so no box can hold up a worker that nobody
    // watches; after a refusal their texts go to stderr.
    testing_support::RecordingDialogs rec;
    const int count = args[2].toInt();
    for (int i = 0; i < count; ++i) {
        // The same prefix and day in each worker, so that all of them draw from the one counter
        // LS261221.
        const auto n = core::GetCodeNumber(db, QStringLiteral("LS"), QDate(2026, 12, 21));
        if (!n) {
            for (const QString &t : rec.texts())
                std::fprintf(stderr, "%s\n", t.toLocal8Bit().constData());
            return 1;
        }
        out.write(n->toUtf8() + '\n');
    }
    // Lines still in the buffer may fail to reach the disk; the exit code tells the test so.
    return out.flush() ? 0 : 1;
}
