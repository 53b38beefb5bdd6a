#pragma once
// The payment window `sk` of a sale window: the sale type, the pay rows (one per method,
// Enter replaces), received and change, credit, the printout, the bill's customer (with
// the re-pricing by the customer's level and discount) and salesperson, and the confirm
// action that settles the bill. Shown modal by "+", F4 or "收款 F4"; hidden by Esc, the
// cancel button or its close box, the bill, pay rows, customer and salesperson untouched.

#include "money.h"
#include "numericmask.h"
#include "controls.h"
#include "reprice.h"
#include "save.h"

#include <QDialog>
#include <QString>

#include <memory>

class QCheckBox;
class QLabel;
class QPushButton;

namespace xp {
class xpcombo;
class xpgrid;
} // namespace xp

namespace sale {

class perpos2;

// The black-and-white scheme of the sale windows (monochrome screens).
const QString &blackWhiteSheet();

// The received and the change box: ten places with the price decimals ("9999999.99").
class MoneyBox : public xp::NumberBox {
    Q_OBJECT
public:
    MoneyBox(int priceDec, QWidget *parent);
};

// Where the payment windows of the two sale screens differ.
struct PaymentConfig {
    RepriceRules reprice;
    // The setting "特价商品不打折" (tjdz) "否" puts the discount on every line.
    bool tjdzApplies = true;
    // Clearing the customer asks first.
    bool askBeforeClearing = true;
    // A customer whose prices leave the total as it was still shows it on the display.
    bool showUnchangedTotal = false;
};

// Our own texts (the window's other texts are the system's).
inline const QString kNegativeReceived = QStringLiteral("实收金额不能小于零！请重新输入！");
inline const QString kReprintCaption = QStringLiteral("重打小票 F6");
inline const QString kNothingToReprint = QStringLiteral("没有可以重打的小票：本次启动以来还没有打印过小票。");

class sk : public QDialog {
    Q_OBJECT
public:
    explicit sk(perpos2 &set, QWidget *parent, PaymentConfig config = {});
    ~sk() override;

    perpos2 &formSet() const { return set_; }
    const PaymentConfig &config() const { return config_; }

    xp::xpcombo *saleTypeList() const { return lb_; }
    xp::xpcombo *payMethodList() const { return paymethod_; }
    xp::xpgrid *payGrid() const { return grid1_; }
    MoneyBox *receivedBox() const { return sdje_; }
    MoneyBox *changeBox() const { return zl_; }
    QCheckBox *creditBox() const { return Check1_; }
    QCheckBox *noPrintBox() const { return chkTOPrint_; }
    QCheckBox *deliveryNoteBox() const { return PrintReport_; }
    QLabel *customerLabel() const { return lblCust_; }
    QLabel *salespersonLabel() const { return lblDg_; }

    virtual void applyBlackAndWhite();
    bool blackAndWhite() const { return blackWhite_; }
    // Once per sale window: the credit box by the setting qkxs.
    void initialise();
    // Each showing: the operator as salesperson, a sale, no pay rows, the total received;
    // a customer chosen earlier stays with the prices it gave. Modal until hidden.
    virtual void showModal();
    // A fresh bill (createtable): the first pay method, credit unticked, no customer, the
    // operator as salesperson, a sale.
    void resetForNewBill();

    // The selected pay method.
    int selectedPayId() const;
    QString selectedPayName() const;
    // received + pay rows − the bill total.
    Money change() const;
    // The change box after the program set the received amount.
    void recomputeChange();
    // Enter in the received box: the amount into the selected method's row. False when it
    // was refused (below 0).
    virtual bool takeReceived();
    // Delete: the current pay row.
    void removePayRow();
    void movePayRow(int delta);
    void nextPayMethod();
    void switchSaleType();
    void toggleCredit();

    virtual void chooseCustomer();
    // With the customer's id from the picker: true when a customer was attached.
    virtual bool attachCustomer(qint64 customerId);
    virtual void clearCustomer();
    void chooseSalesperson();
    // The picker's answer ("id" CR LF "name").
    void takeSalesperson(const QString &answer);
    void clearSalesperson();

    // The confirm action; F5 asks for no receipt for this one confirmation.
    virtual void confirm(bool receipt = true);
    // Prints the last settlement's receipt again.
    void reprint();

    // The window's own key handler: true when the key was one of its table.
    virtual bool handleKey(QKeyEvent *e);

    // What the window holds besides the bill, for the settlement.
    PaymentState paymentState() const;

protected:
    // After a committed settlement: the display, the drawer and the printout, then the
    // window is cleared for the next customer.
    virtual void afterSettlement(const SavedSale &saved);

    bool eventFilter(QObject *watched, QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void reject() override;

    // For the payment windows built on this one.
    void clearPayRows();
    void showTotalOnDisplay(Money total);
    // The label's text for the salesperson of that id and name.
    static QString salespersonText(int id, const QString &name);
    // The pay grid and the change after the received amount went into its row.
    void showPayRows();

private:
    void colourOption(QCheckBox *box);

    perpos2 &set_;
    PaymentConfig config_;
    xp::xpcombo *lb_ = nullptr;
    xp::xpcombo *paymethod_ = nullptr;
    xp::xpgrid *grid1_ = nullptr;
    MoneyBox *sdje_ = nullptr;
    MoneyBox *zl_ = nullptr;
    QCheckBox *Check1_ = nullptr;
    QCheckBox *chkTOPrint_ = nullptr;
    QCheckBox *PrintReport_ = nullptr;
    QLabel *lblCust_ = nullptr;
    QLabel *lblDg_ = nullptr;
    QPushButton *custButton_ = nullptr;
    QPushButton *clearCust_ = nullptr;
    QPushButton *dgButton_ = nullptr;
    QPushButton *clearDg_ = nullptr;
    QPushButton *ok_ = nullptr;
    QPushButton *cancel_ = nullptr;
    QPushButton *reprint_ = nullptr;
    bool blackWhite_ = false;
    // Lives with the window: a write that lost its connection is kept for the next confirmation.
    std::unique_ptr<SaleSave> save_;
};

} // namespace sale
