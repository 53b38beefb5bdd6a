// One till of the several-process settlement tests: settles bills in a loop on a shared
// database and writes one line per settlement. It says "ready" and waits for a line on
// its input, so the tills start at the same moment. A settlement that fails is confirmed
// again, as a cashier would, up to 1,000 times.
// Usage: sale_settle_worker <database spec> <till 0|1> <count> <output file> [busy ms]
//   sale <number> | card <number> | card-refused | new <number> | failed <what> <text>
#include "bill.h"
#include "busywait.h"
#include "cursor.h"
#include "database.h"
#include "dialog_recorder.h"
#include "settlement.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

Money m(const char *text) { return *Money::parse(QString::fromLatin1(text)); }

qint64 idOf(QSqlDatabase &db, const char *code)
{
    return testing_support::scalar(db, QStringLiteral("SELECT goodsId FROM TabGoods WHERE goodsCode = ?"), {QString::fromLatin1(code)})
        .toLongLong();
}

void line(sale::Bill &bill, qint64 goods, const char *qty, const char *price, int costMethod = 0)
{
    cursor::Cursor *l = bill.lines();
    const qint64 r = l->append();
    l->setValue(r, sale::line::GoodsId, goods);
    l->setValue(r, sale::line::Unit, QStringLiteral("个"));
    l->setValue(r, sale::line::RefPrice, QVariant::fromValue(m(price)));
    l->setValue(r, sale::line::Price, QVariant::fromValue(m(price)));
    l->setValue(r, sale::line::Quantity, QVariant::fromValue(m(qty)));
    l->setValue(r, sale::line::Amount, QVariant::fromValue(m(qty) * m(price)));
    l->setValue(r, sale::line::Cost, QVariant::fromValue(m("2")));
    l->setValue(r, sale::line::CostMethod, costMethod);
}

void pay(sale::Bill &bill, int payId, const char *amount)
{
    cursor::Cursor *p = bill.pays();
    const qint64 r = p->append();
    p->setValue(r, sale::pay::PayId, payId);
    p->setValue(r, sale::pay::Amount, QVariant::fromValue(m(amount)));
}

sale::SettlementSettings settings(const char *warehouse, const char *fkcxs)
{
    sale::SettlementSettings s;
    s.warehouse = QString::fromLatin1(warehouse);
    s.fkcxs = QString::fromUtf8(fkcxs);
    s.operatorId = 1;
    return s;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5 && args.size() != 6) {
        std::fprintf(stderr, "usage: sale_settle_worker <database spec> <till 0|1> <count> <output file> [busy ms]\n");
        return 2;
    }
    QSqlDatabase db = testing_support::openSpec(args[1], QStringLiteral("till"));
    if (!db.isOpen())
        return 1;
    if (args.size() == 6)
        platform::installBusyWait(db, args[5].toInt());
    QFile file(args[4]);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return 1;
    QTextStream out(&file);
    const int till = args[2].toInt();
    const int count = args[3].toInt();
    const qint64 a = idOf(db, "A"), b = idOf(db, "G"), c = idOf(db, "C");

    testing_support::RecordingDialogs boxes;   // a failed draw's box goes nowhere
    std::cout << "ready" << std::endl;
    std::string go;
    std::getline(std::cin, go);

    sale::Bill bill(100 + till, 0, 2);
    auto settle = [&](const char *what, const sale::SettlementSettings &s) {
        for (int tries = 0; tries < 1000; ++tries) {
            // The checks of the payment window read the stock of every line first.
            for (qint64 r : bill.lines()->rowIds())
                testing_support::scalar(db, QStringLiteral("SELECT stockqty FROM goodsstock WHERE goodsid = ? AND cwhcode = ?"),
                                        {bill.lines()->value(r, sale::line::GoodsId), s.warehouse});
            sale::Settlement settlement(bill, s, db);
            const platform::Result<QString> n = settlement.settle();
            if (n)
                out << what << ' ' << *n << '\n';
            else if (settlement.refusal() == sale::Refusal::CardBalance)
                out << what << "-refused\n";
            else
                out << "failed " << what << ' ' << n.error().text() << '\n';
            out.flush();
            if (n || settlement.refusal() != sale::Refusal::None)
                return;
        }
    };
    for (int i = 0; i < count; ++i) {
        if (i == 0) {
            // The first sale of C in a warehouse that has no stock rows yet.
            bill.createtable(1, 0, 2);
            line(bill, c, "1", "3.00");
            pay(bill, -1, "3.00");
            settle("new", settings("09", "是"));
        }
        if (i == count / 2) {
            // 40 of a card balance of 50, on both tills.
            bill.createtable(1, 0, 2);
            line(bill, a, "1", "40.00");
            pay(bill, -2, "40.00");
            bill.custcode = QStringLiteral("M1");
            settle("card", settings("01", "否"));
        }
        // A and the batch goods G, in opposite order on the two tills.
        bill.createtable(1, 0, 2);
        if (till == 0) {
            line(bill, a, "1", "10.00");
            line(bill, b, "1", "10.00", 2);
        } else {
            line(bill, b, "1", "10.00", 2);
            line(bill, a, "1", "10.00");
        }
        pay(bill, -1, "20.00");
        settle("sale", settings("01", "否"));
    }
    out.flush();
    return file.error() == QFile::NoError ? 0 : 1;
}
