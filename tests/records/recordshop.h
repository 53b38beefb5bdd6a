#pragma once
// The record forms' shop: the till's shop of the test support with two goods categories,
// and pictures of windows on the screens the till runs on.

#include "tillshop.h"

#include <QString>

class QWidget;

namespace records_test {

// Pictures of a window as it sits in the middle of screens of 1024×768 and 800×600
// (TILL_SCREENSHOT_DIR), named `name`-WxH.png; fails the test when it does not fit.
void screenshotsOnScreens(QWidget *w, const QString &name);

using platform::Engine;

// The till's shop with two goods categories.
class RecordShop : public testing_support::TillShop {
public:
    explicit RecordShop(Engine e);

    qint64 drinks = 0, snacks = 0;   // categories: 饮料 (瓶, 10..100) and 零食 (包, 5..50)
};

} // namespace records_test
