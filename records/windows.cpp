#include "recordwindows.h"
#include "spzl.h"
#include "xzsp.h"

#include "windowtable.h"

#include <QApplication>

namespace records {

namespace {

QWidget *opener() { return QApplication::activeModalWidget() ? QApplication::activeModalWidget() : QApplication::activeWindow(); }

} // namespace

void registerRecordWindows()
{
    platform::registerWindow(QStringLiteral("spzl"), [](const QVariantList &args) {
        spzl w(args, opener());
        w.openModal();
        return QVariant();
    });
    platform::registerWindow(QStringLiteral("xzsp"), [](const QVariantList &args) {
        xzsp w(args, opener());
        w.openModal();
        return QVariant(w.id());
    });
}

} // namespace records
