#pragma once
// The login window: start-up mode (1) ties an operator to a new or resumed shift, handover
// mode (0) closes the outgoing operator's shift and opens the next one.

#include "shift.h"
#include "xpform.h"

class QLabel;
class QPushButton;

namespace xp {
class xpcombo;
class xptext;
class price;
} // namespace xp

namespace till {

class sprlogin : public xp::xpform {
    Q_OBJECT
public:
    explicit sprlogin(int type = 1, QWidget *parent = nullptr);
    ~sprlogin() override;

    // 1 start-up, 0 handover.
    int Type = 1;
    LoginMode mode() const { return Type == 0 ? LoginMode::Handover : LoginMode::Startup; }

    void login();

protected:
    void load() override;
    bool init() override;
    void reject() override;

private:
    void focusOn(Focus f);

    xp::xpcombo *operatorBox_ = nullptr;
    xp::xptext *passwordBox_ = nullptr;
    QLabel *warehouse_ = nullptr;
    QPushButton *loginButton_ = nullptr;
    QPushButton *cancelButton_ = nullptr;
};

// The float of a new shift. With an argument (the login passes "登录") it asks the float
// of a shift opened at start-up; without one it is the handover dialog of the shift
// report and opens the login in handover mode itself. The amount is left in posjb.
class perposinimoney : public xp::xpform {
    Q_OBJECT
public:
    explicit perposinimoney(const QVariant &argument = {}, QWidget *parent = nullptr);
    bool handover() const { return handover_; }
    void confirm();
    void leave();

protected:
    bool init() override;
    void reject() override;

private:
    bool handover_ = false;
    xp::price *amount_ = nullptr;
};

} // namespace till
