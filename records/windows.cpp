/*
 * Registers three record forms by name, each built on the stack from the caller's arguments, run
 * modally and gone when the call returns.
 */
#include "recordwindows.h"
#include "khzl.h"
#include "spzl.h"
#include "xzsp.h"

#include "windowtable.h"

#include <QApplication>

namespace records {

namespace {

// A modal form is preferred, so a chooser opened from another form gets that form as its parent.
QWidget *opener() { return QApplication::activeModalWidget() ? QApplication::activeModalWidget() : QApplication::activeWindow(); }

} // namespace

void registerRecordWindows()
{
    platform::registerWindow(QStringLiteral("spzl"), [](const QVariantList &args) {
        spzl w(args, opener());
        w.openModal();
        return QVariant();
    });
    // Answers the key of the customer it saved, 0 when none was.
    platform::registerWindow(QStringLiteral("khzl"), [](const QVariantList &args) {
        khzl w(args, opener());
        w.openModal();
        return QVariant(w.savedId());
    });
    // Answers the chosen category or goods id, 0 when none.
    platform::registerWindow(QStringLiteral("xzsp"), [](const QVariantList &args) {
        xzsp w(args, opener());
        w.openModal();
        return QVariant(w.id());
    });
}

} // namespace records
