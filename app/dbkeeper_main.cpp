#include "startup_common.h"

#include "dbops.h"
#include "formenv.h"
#include "netconfig.h"
#include "sysrestore1.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>
#include <cstring>

namespace {

// --create-embedded: the embedded database of a new installation from its shipped
// backup, with the create operation's restore routine; no window.
int createEmbedded(int argc, char **argv)
{
    QCoreApplication a(argc, argv);
    if (const platform::Status made = dbtool::createEmbeddedDatabase(QDir::currentPath()); !made) {
        std::fprintf(stderr, "dbkeeper: %s\n", made.error().text().toLocal8Bit().constData());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--create-embedded") == 0)
            return createEmbedded(argc, argv);

    QApplication a(argc, argv);
    app::installChineseTexts(a);
    app::requireOutsideLibrary();
    // The database tool's forms have neither the settings refresh nor the keystroke discard.
    xp::environment().formSteps = false;
    core::win::registerNetconfigWindow(core::win::netconfig::Variant::DbTool);
    dbtool::sysrestore1 w(QDir::currentPath(), dbtool::openToolSettings);
    w.show();
    return a.exec();
}
