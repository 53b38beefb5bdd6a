#pragma once
// The payment window `sk` of a sale window: shown modal by "+", F4 or "收款 F4"; hidden by
// Esc or its close box, the bill untouched. It works on the bill of its form set.

#include <QDialog>
#include <QString>

namespace xp {
class price;
} // namespace xp

namespace sale {

class perpos2;

// The black-and-white scheme of the sale windows (monochrome screens).
const QString &blackWhiteSheet();

class sk : public QDialog {
    Q_OBJECT
public:
    explicit sk(perpos2 &set, QWidget *parent);
    ~sk() override;

    perpos2 &formSet() const { return set_; }
    xp::price *receivedBox() const { return sdje_; }
    virtual void applyBlackAndWhite();
    // Shows the window modally until it is hidden.
    virtual void showModal();

protected:
    void closeEvent(QCloseEvent *e) override;

private:
    perpos2 &set_;
    xp::price *sdje_ = nullptr;
};

} // namespace sale
