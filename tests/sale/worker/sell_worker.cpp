// Another till on the server of a test whose till loses its network: its connection set up
// as a till's (the till's session limits), it says "ready", waits for a line on its input,
// sells one unit of one goods (10.00 in cash) and writes one line:
//   sale <number> <ms>  |  failed <ms> <lost|refused|error> <text>
// where <ms> is how long the settlement took.
// Usage: sale_sell_worker <database spec> <till> <goods code> <output file>
#include "bill.h"
#include "connection.h"
#include "cursor.h"
#include "database.h"
#include "dialog_recorder.h"
#include "session.h"
#include "settlement.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>

#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5) {
        std::fprintf(stderr, "usage: sale_sell_worker <database spec> <till> <goods code> <output file>\n");
        return 2;
    }
    const QString name = QStringLiteral("till");
    platform::setSessionLimits(name, core::kTillSessionLimits);
    QSqlDatabase db = testing_support::openSpec(args[1], name);
    if (!db.isOpen())
        return 1;
    QFile file(args[4]);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return 1;
    QTextStream out(&file);
    const qint64 goods =
        testing_support::scalar(db, QStringLiteral("SELECT goodsId FROM TabGoods WHERE goodsCode = ?"), {args[3]}).toLongLong();
    const Money price = *Money::parse(QStringLiteral("10.00"));

    testing_support::RecordingDialogs boxes;   // a failed draw's box goes nowhere
    std::cout << "ready" << std::endl;
    std::string go;
    std::getline(std::cin, go);

    sale::Bill bill(200 + args[2].toInt(), 0, 2);
    bill.createtable(1, 0, 2);
    cursor::Cursor *l = bill.lines();
    const qint64 r = l->append();
    l->setValue(r, sale::line::GoodsId, goods);
    l->setValue(r, sale::line::Unit, QStringLiteral("个"));
    l->setValue(r, sale::line::RefPrice, QVariant::fromValue(price));
    l->setValue(r, sale::line::Price, QVariant::fromValue(price));
    l->setValue(r, sale::line::Quantity, QVariant::fromValue(*Money::parse(QStringLiteral("1"))));
    l->setValue(r, sale::line::Amount, QVariant::fromValue(price));
    cursor::Cursor *p = bill.pays();
    const qint64 row = p->append();
    p->setValue(row, sale::pay::PayId, -1);
    p->setValue(row, sale::pay::Amount, QVariant::fromValue(price));

    sale::SettlementSettings settings;
    settings.warehouse = QStringLiteral("01");
    settings.fkcxs = QStringLiteral("是");
    settings.operatorId = 1;
    QElapsedTimer took;
    took.start();
    sale::Settlement settlement(bill, settings, db);
    const platform::Result<QString> n = settlement.settle();
    const qint64 ms = took.elapsed();
    if (n)
        out << "sale " << *n << ' ' << ms << '\n';
    else
        out << "failed " << ms << ' '
            << (n.error().isConnectionLost() ? "lost" : settlement.refusal() != sale::Refusal::None ? "refused" : "error") << ' '
            << n.error().text() << '\n';
    out.flush();
    return file.error() == QFile::NoError ? 0 : 1;
}
