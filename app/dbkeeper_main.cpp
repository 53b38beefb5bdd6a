#include "startup_common.h"

#include <QLabel>
#include <QMainWindow>

int main(int argc, char **argv)
{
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
