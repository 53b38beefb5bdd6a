/*
 * Runs real sale windows for a test, while the windows they request by name are replaced by
 * handlers that note the request and answer at once. The constructor fills the window table before
 * a test opens anything; the destructor closes what is left, then clears the environment.
 */
#include "windowfixture.h"

#include "cursor.h"
#include "loginwindows.h"
#include "windowtable.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace sale_test {

SaleWindows::SaleWindows(platform::Engine engine) : shop(engine)
{
    till::installTillFormEnvironment();
    sale::registerSaleWindows();
    for (const char *name : {"sprsyrb", "yjsz", "lock", "xzsp11"})
        platform::registerWindow(QString::fromLatin1(name), [this, name](const QVariantList &args) {
            QStringList parts{QString::fromLatin1(name)};
            for (const QVariant &a : args)
                parts << a.toString();
            opened << parts.join(QLatin1Char('|'));
            return QVariant(0);
        });
    for (const char *name : {"xzkh", "xzdgy"})
        platform::registerWindow(QString::fromLatin1(name), [this, name](const QVariantList &args) {
            const QString n = QString::fromLatin1(name);
            QStringList parts{n};
            for (const QVariant &a : args)
                parts << a.toString();
            opened << parts.join(QLatin1Char('|'));
            // Indexing creates an empty queue for a picker the test gave no answers, which then
            // counts as cancelled.
            std::deque<QVariant> &answers = pickerAnswers[n];
            if (answers.empty())
                return n == QLatin1String("xzkh") ? QVariant(qlonglong(0)) : QVariant(QStringLiteral("-1\r\n "));
            QVariant a = answers.front();
            answers.pop_front();
            return a;
        });
}

SaleWindows::~SaleWindows()
{
    closeAll();
    xp::setEnvironment({});
}

sale::perpos2 *SaleWindows::shown() const
{
    sale::perpos2 *found = nullptr;
    int visible = 0;
    // Hidden sale windows stay in openSets, so visibility decides; with none visible the result is
    // null after the failed check.
    for (sale::perpos2 *p : sale::perpos2::openSets())
        if (p->pos() && p->pos()->isVisible()) {
            found = p;
            ++visible;
        }
    EXPECT_EQ(visible, 1) << "sale windows on screen";
    return found;
}

void SaleWindows::closeAll()
{
    for (sale::perpos2 *p : sale::perpos2::openSets()) {
        // An empty bill closes without the question, so no recorded answer is used up.
        p->bill().createtable(0);
        p->close();
    }
    // No event loop runs here, so deferred deletions must be delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void press(QWidget *w, int key, const QString &text, Qt::KeyboardModifiers mods)
{
    // Focus may be nowhere or in another window; then w itself gets the key.
    QWidget *target = QApplication::focusWidget();
    if (!target || target->window() != w->window())
        target = w;
    QKeyEvent down(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(target, &down);
    // Same target as the press, even if that moved the focus, as "p" does.
    QKeyEvent up(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(target, &up);
}

} // namespace sale_test
