#pragma once
// The sale screen's windows on the offscreen platform over the small shop: the form
// library's environment over the shared state, the sale windows in the window table, and
// the windows the scanning window opens by name recorded instead of opened.

#include "salefixture.h"

#include "perpos2.h"

#include <QMap>
#include <QStringList>
#include <QVariant>

#include <deque>
#include <memory>

namespace sale_test {

class SaleWindows {
public:
    explicit SaleWindows(platform::Engine engine = platform::Engine::Sqlite);
    ~SaleWindows();

    SaleShop shop;
    // "name|arg|arg" of every window the sale screen asked for by name.
    QStringList opened;
    // What the customer picker "xzkh" (a customerId) and the salesperson picker "xzdgy"
    // (its text) answer, in turn; with none left they answer as when cancelled.
    QMap<QString, std::deque<QVariant>> pickerAnswers;

    // The one sale window on screen (a test failure when there is not exactly one).
    sale::perpos2 *shown() const;
    // Closes every sale window left, without the question.
    void closeAll();
};

// Presses a key on the focused widget of the window (as the keyboard would).
void press(QWidget *w, int key, const QString &text = QString(), Qt::KeyboardModifiers mods = Qt::NoModifier);

} // namespace sale_test
