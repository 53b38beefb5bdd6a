#include "spzl.h"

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
}

} // namespace records
