#pragma once
// The screen lock: covers the till until the logged-in operator's password (before login:
// the installation's unlock code) or the administrator's is typed.

#include "xpform.h"

class QLabel;
class QLineEdit;

namespace till {

class lock : public xp::xpform {
    Q_OBJECT
public:
    explicit lock(QWidget *parent = nullptr);
    ~lock() override;

    // Tests the typed text, as each change of the box does.
    void check(const QString &text);
    bool unlocked() const { return unlocked_; }

protected:
    bool init() override;
    void reject() override;
    void closeEvent(QCloseEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void changeEvent(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void relayout();
    void finish(const QString &prompt, const QString &notice, int ms);

    QLabel *lockPicture_ = nullptr;
    QLabel *prompt_ = nullptr;
    QLabel *keyPicture_ = nullptr;
    QLineEdit *passwordBox_ = nullptr;
    bool unlocked_ = false;
    bool previousSuspended_ = false;
    QWidget *followed_ = nullptr;
};

} // namespace till
