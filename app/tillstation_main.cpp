// tillstation: the checkout program. main() fills the table of windows and the hooks of
// the start-up, then runs the start-up in the working folder.

#include "startup_common.h"

#include "appstate.h"
#include "loginwindows.h"
#include "mainscreen.h"
#include "perpos2.h"
#include "pos.h"
#include "procedures.h"
#include "recordwindows.h"
#include "settings.h"
#include "startup.h"
#include "windowtable.h"
#include "xzsp11.h"
#include "yjsz.h"

#include <QApplication>
#include <QDir>

namespace {

void installDevices()
{
    core::setPosFactory([](core::AppState &) { return std::make_shared<POS>(); });
    core::setCodeAndHeight([](QString &code, Money &value, int &mode) {
        return core::hasApp() && core::app().Pos && core::app().Pos->DigitalScales.GetCodeAndHeight(code, value, mode);
    });
}

// The windows of the sale screen, and the hardware settings form that its F9 opens.
void installSaleWindows()
{
    sale::registerSaleWindows();
    platform::registerWindow(QStringLiteral("yjsz"), [](const QVariantList &args) {
        if (!core::hasApp() || !core::app().Pos)
            return QVariant();
        QWidget *parent = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : QApplication::activeWindow();
        till::yjsz w(*core::app().Pos, args.isEmpty() ? QVariant() : args.first(), parent);
        w.openModal();
        return QVariant();
    });
}

} // namespace

int main(int argc, char **argv)
{
    core::win::TillApplication a(argc, argv);
    app::installChineseTexts(a);
    core::win::installCoreWindows();
    till::registerTillWindows();
    sale::registerPickerWindows();
    records::registerRecordWindows();
    installSaleWindows();
    installDevices();
    return core::runTillstation(QDir::currentPath());
}
