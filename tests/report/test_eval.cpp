#include "evaluator.h"
#include "mask.h"
#include "money.h"
#include "recordsource.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <iostream>
#include <pthread.h>
#include <sched.h>
#include <thread>
#include <vector>

using namespace report;

namespace {
QVariant money(const char *text) { return QVariant::fromValue(*Money::parse(text)); }
} // namespace

TEST(Mask, FormatsValuesAsThePictureSays)
{
    struct Case { QVariant value; const char *mask; const char *expected; Align align = Align::Auto; };
    const Case cases[] = {
        // numeric pictures: places, groups, rounding half away from zero
        {money("1234.5"), "999,999.99", "  1,234.50"},
        {money("12.5"), "999,999.99", "     12.50"},
        {money("-12.5"), "999,999.99", "    -12.50"},
        {money("0.5"), "999.99", "  0.50"},
        {money("2.675"), "9.99", "2.68"},
        {money("-2.675"), "99.99", "-2.68"},
        {money("0.005"), "9.99", "0.01"},
        {money("-0.004"), "99.99", " 0.00"},
        {2.675, "9.99", "2.68"},          // the double 2.67499999... still rounds up
        {1.005, "9.99", "1.01"},
        {0.1 + 0.2, "9.9", "0.3"},
        {qlonglong(1234567), "999,999", "*******"},   // too wide: stars
        {money("999.995"), "999.99", "******"},       // rounding makes it too wide
        {money("99.5"), "99", "**"},
        {7, "999", "  7"},
        {money("-5"), "9", "*"},                     // no place for the sign
        {money("1234.5678"), "99999999999.99", "       1234.57"},   // the grid's keyword mask
        // functions
        {money("12.5"), "@B999,999.99", "12.50", Align::Left},
        {money("-12.5"), "@B 999.99", "-12.50", Align::Left},
        {money("12.5"), "@J 999.99", " 12.50", Align::Right},
        {money("12.5"), "@J", "12.5", Align::Right},
        {money("12.5"), "@I", "12.5", Align::Center},
        {money("0"), "@Z 999.99", ""},
        {money("0.001"), "@Z 999.99", ""},           // zero at the picture's decimals
        {money("0.01"), "@Z 999.99", "  0.01"},
        {money("0"), "@Z", ""},
        {money("-12.5"), "@( 9999.99", " (12.50)"},
        {42, "@L 99999", "00042"},
        {money("12.5"), "@T 999.99", "12.50"},
        {QString("abc"), "@!", "ABC"},
        // texts in text pictures, literals shown
        {QString("13812345678"), "@R 999-9999-9999", "138-1234-5678"},
        {QString("ab"), "XXXX", "ab  "},
        {QString("abcdef"), "XXX", "abc"},
        {QString("abc"), "!XX", "Abc"},
        // a number held as text takes a numeric picture
        {QString("12.5"), "999.99", " 12.50"},
        {QString(" 3 "), "@B 9.99", "3.00", Align::Left},
        // plain forms
        {money("12.50"), "", "12.5"},
        {money("-0.0001"), "", "-0.0001"},
        {money("3"), "", "3"},
        {1e20, "", "100000000000000000000"},
        {0.30000000000000004, "", "0.3"},
        {QString("  收银员  "), "", "  收银员  "},
        {QVariant(), "999.99", ""},
        {QDate(2026, 1, 5), "", "2026/01/05"},
        {QDateTime(QDate(2026, 1, 5), QTime(8, 3, 9)), "", "2026/01/05 08:03:09"},
        {true, "", "是"},
        // the currency sign before the digits, taking the blank in front of them
        {money("12.5"), "@$ 999.99", "￥12.50"},
        {money("12.5"), "@$", "￥12.5"},
        {money("-12.5"), "@$ 99999.99", " -￥12.50"},
        {money("-12.5"), "@$( 9999.99", "(￥12.50)"},
        {money("1234.5"), "@$ 9,999.99", "￥1,234.50"},   // no blank: the text grows
        {money("12.5"), "@$B 999.99", "￥12.50", Align::Left},
        {money("0"), "@$Z 999.99", ""},
        {QString("12.5"), "@$ 9999.99", " ￥12.50"},       // a number held as text
        {QString("可乐"), "@$", "可乐"},                  // texts take no sign
    };
    for (const Case &c : cases) {
        const Formatted f = formatValue(c.value, QString::fromUtf8(c.mask));
        EXPECT_EQ(f.text.toStdString(), c.expected) << "mask " << c.mask << " value "
                                                    << c.value.toString().toStdString();
        EXPECT_EQ(f.align, c.align) << "mask " << c.mask;
    }
}

TEST(Mask, ItemTextTrimsAsReceiptsPrint)
{
    EXPECT_EQ(itemText(money("12.5"), " 999.99 "), "12.50");
    EXPECT_EQ(itemText(QString("  可乐  "), ""), "  可乐");   // a text keeps its leading blanks
    EXPECT_EQ(itemText(QString("ab"), "XXXX"), "ab");
    EXPECT_EQ(itemText(7, ""), "7");
}

TEST(Evaluator, FieldsAndVariablesByChineseNames)
{
    TableSource src({"商品名称", "数量", "单价", "goodsName"},
                    {{QString("可乐"), money("3"), money("2.5"), QString("Cola")}});
    src.rewind();
    ASSERT_TRUE(src.next());
    Evaluator ev;
    ev.setVariables({{"收银员", QString("张三")}, {"单价", QString("variable")}, {"折扣", 0.9}});
    ev.setRecord(src);

    EXPECT_EQ(ev.evaluate("商品名称 + ' x' + 数量").value.toString(), "可乐 x3");
    EXPECT_DOUBLE_EQ(ev.evaluate("数量 * 单价 * 折扣").value.toDouble(), 6.75);
    EXPECT_EQ(ev.evaluate("'收银员:' + 收银员").value.toString(), "收银员:张三");
    // A plain name gives the exact value, fields before variables, letter case ignored.
    const QVariant price = ev.evaluate(" 单价 ").value;
    ASSERT_EQ(price.metaType(), QMetaType::fromType<Money>());
    EXPECT_EQ(price.value<Money>(), *Money::parse("2.5"));
    EXPECT_EQ(ev.evaluate("GOODSNAME").value.toString(), "Cola");
    EXPECT_EQ(ev.evaluate("goodsname.toUpperCase()").value.toString(), "COLA");
    EXPECT_EQ(ev.evaluate("ALLTRIM('  a ') + IIF(数量 > 2, '多', '少')").value.toString(), "a多");
    EXPECT_EQ(ev.evaluate("STR(3.14159, 6, 2)").value.toString(), "  3.14");
    EXPECT_TRUE(ev.evaluate("DATETIME()").value.toString().contains(QDate::currentDate().toString("yyyy/MM/dd")));
    // Nothing of an unknown name, a bad expression or a call of something missing.
    for (const char *bad : {"无此字段", "1 +", "foo()", "商品名称.x.y"}) {
        const auto r = ev.evaluate(bad);
        EXPECT_FALSE(r.ok()) << bad;
        EXPECT_FALSE(r.value.isValid()) << bad;
    }
}

TEST(Evaluator, PrintConditions)
{
    Evaluator ev;
    ev.setVariables({{"会员", QString("")}, {"积分", money("0")}, {"卡号", QString("A1")}});
    struct Case { const char *expr; bool expected; };
    const Case cases[] = {
        {"", true}, {"   ", true}, {"true", true}, {"false", false}, {"1 > 2", false},
        {"会员", false}, {"卡号", true}, {"积分", false}, {"积分 == 0", true},
        {"无此变量 == 1", false}, {"while (true) {}", false}, {"(", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ev.condition(c.expr), c.expected) << c.expr;
}

TEST(Evaluator, LoopingExpressionIsStoppedAndTheNextOneRuns)
{
    Evaluator ev(100);
    QElapsedTimer t;
    t.start();
    const auto r = ev.evaluate("(function () { for (;;) {} })()");
    EXPECT_TRUE(r.timedOut);
    EXPECT_FALSE(r.value.isValid());
    EXPECT_LT(t.elapsed(), 5000);
    // The interruption does not leak into the next evaluation.
    const auto next = ev.evaluate("(function () { var s = 0; for (var i = 0; i < 1000; ++i) s += i; return s; })()");
    EXPECT_TRUE(next.ok()) << next.error.toStdString();
    EXPECT_EQ(next.value.toInt(), 499500);
    EXPECT_FALSE(ev.evaluate("while (1) {}").ok());
}

TEST(Evaluator, AnEvaluationWaitingForTheProcessorIsNotCutOff)
{
    // The evaluating thread shares one processor with busy threads, as on a loaded machine:
    // its evaluation takes several times its processor time by the wall clock.
    const int limitMs = 100;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(std::max(0, ::sched_getcpu()), &one);
    std::atomic<bool> stop = false;
    Evaluator::Result result;
    qint64 alone = 0, crowded = 0;
    std::thread evaluating([&] {
        ASSERT_EQ(::pthread_setaffinity_np(::pthread_self(), sizeof one, &one), 0);
        Evaluator ev(limitMs);
        const QString sum = "(function () { var s = 0; for (var i = 0; i < %1; ++i) s += i % 7; return s; })()";
        // A loop of about a third of the limit in processor time, measured alone.
        int n = 100000;
        for (int round = 0; round < 20; ++round) {
            QElapsedTimer t;
            t.start();
            ASSERT_TRUE(ev.evaluate(sum.arg(n)).ok());
            alone = t.elapsed();
            if (alone >= limitMs / 4)
                break;
            n *= 2;
        }
        std::vector<std::thread> busy;
        for (int i = 0; i < 8; ++i)
            busy.emplace_back([&] {
                ::pthread_setaffinity_np(::pthread_self(), sizeof one, &one);
                while (!stop)
                    ;
            });
        QElapsedTimer t;
        t.start();
        result = ev.evaluate(sum.arg(n));
        crowded = t.elapsed();
        stop = true;
        for (std::thread &b : busy)
            b.join();
    });
    evaluating.join();
    EXPECT_TRUE(result.ok()) << result.error.toStdString() << " (alone " << alone << " ms, crowded " << crowded << " ms)";
    EXPECT_FALSE(result.timedOut);
    if (crowded <= limitMs)   // nothing was proven, but nothing is wrong either
        std::cerr << "the busy threads did not hold the evaluation back: " << crowded << " ms\n";
}

TEST(Evaluator, NothingButTheLanguageIsReachable)
{
    Evaluator ev;
    for (const char *name : {"console", "print", "gc", "Qt", "qsTr", "XMLHttpRequest", "require",
                             "process", "QObject"})
        EXPECT_EQ(ev.evaluate(QString("typeof %1").arg(name)).value.toString(), "undefined") << name;
    EXPECT_FALSE(ev.evaluate("import('/etc/passwd')").ok());
    // Helpers cannot be replaced by one expression for the next.
    ev.evaluate("ALLTRIM = null");
    EXPECT_EQ(ev.evaluate("ALLTRIM(' x ')").value.toString(), "x");
}

TEST(Evaluator, MlineBreaksAtLineEndsAndAtTheWidthInBytes)
{
    Evaluator ev;
    ev.setVariable("介绍", QString("Pellmore软件致力于商业用户信息化解决方案。\r\u3000\u3000更多选择，更多惊喜！"));
    const struct { const char *expr; const char *want; } cases[] = {
        {"MLINE(介绍, 1, 36)", "Pellmore软件致力于商业用户信息化解决"},   // 8 + 14 × 2 bytes
        {"MLINE(介绍, 2, 36)", "方案。"},
        {"MLINE(介绍, 3, 36)", "\u3000\u3000更多选择，更多惊喜！"},
        {"MLINE(介绍, 4, 36)", ""},
        {"MLINE(介绍, 0, 36)", ""},
        {"MLINE('ab\\r\\ncd\\nef', 3, 10)", "ef"},
        {"MLINE('abcdef', 2, 4)", "ef"},
        {"MLINE('中文', 1, 1)", "中"},   // a character wider than the line still gets a line
        {"MLINE(null, 1, 10)", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ev.evaluate(QString::fromUtf8(c.expr)).value.toString(), QString::fromUtf8(c.want)) << c.expr;
}
