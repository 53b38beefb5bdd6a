#include "startup_common.h"

#include "schema.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QMainWindow>

#include <cstdio>
#include <cstring>

namespace {

// dbkeeper --create-embedded: the embedded database of the working folder from the
// shipped backup, when it is missing; no window.
int createEmbedded(int argc, char **argv)
{
    QCoreApplication a(argc, argv);
    QString error;
    if (core::createEmbeddedDatabase(QDir::currentPath(), &error))
        return 0;
    std::fprintf(stderr, "dbkeeper: %s\n", error.toLocal8Bit().constData());
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--create-embedded") == 0)
        return createEmbedded(argc, argv);
    QApplication a(argc, argv);
    app::installChineseTexts(a);
    app::requireOutsideLibrary();
    QMainWindow w;
    w.setWindowTitle(QStringLiteral("dbkeeper"));
    auto *l = new QLabel(QStringLiteral("此程序尚未完成。"));
    l->setAlignment(Qt::AlignCenter);
    w.setCentralWidget(l);
    w.resize(800, 600);
    w.show();
    return a.exec();
}
