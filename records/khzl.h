#pragma once
// The customer record form: a new customer (or, in edit mode, an existing one) on two
// pages, checked and saved through records::CustomerRecord. The form never puts its row
// into the shared customer cursors: the save writes the server, and the cached customers
// are re-read once a customer was saved, so a row whose save rolled back never stays in
// them.

#include "customerrecord.h"
#include "xpform.h"

#include <QHash>
#include <QVariantList>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QRadioButton;
class QTabWidget;

namespace xp {
class int_;
class price;
class xpcombo;
class xptext;
class over;
class cancel;
}

namespace records {

class khzl : public xp::xpform {
    Q_OBJECT
public:
    // nId below 0 add mode, else the customerId to edit; nJf and nJe the points and the
    // spending shown in edit mode; nSort the category of a new customer. A missing or
    // non-number argument takes −1 (nSort 0).
    explicit khzl(const QVariantList &args = {}, QWidget *parent = nullptr);
    ~khzl() override;

    bool isAddMode() const;
    CustomerRecord record() const;
    void setRecord(const CustomerRecord &c);
    // The key of the customer this form saved; 0 until one was saved.
    qint64 savedId() const { return savedId_; }
    QTabWidget *pages() const { return pages_; }

protected:
    bool init() override;
    void unload() override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void build();
    void save();
    bool fillCategories();
    void fillSites();
    void selectCategory(qint64 id);
    QWidget *widgetOf(const CustomerRefusal &r) const;
    void refuse(const CustomerRefusal &r);
    bool birthdayReadable() const;

    qint64 nId_ = -1;
    qint64 nJf_ = -1;
    qint64 nJe_ = -1;
    qint64 nSort_ = 0;
    qint64 savedId_ = 0;
    bool reportingBargin_ = false;
    QHash<QString, QWidget *> byLabel_;   // the boxes by their labels

    QTabWidget *pages_ = nullptr;
    xp::xptext *code_ = nullptr, *name_ = nullptr, *pinyin_ = nullptr, *bargin_ = nullptr;
    QComboBox *sort_ = nullptr, *price_ = nullptr, *sex_ = nullptr;
    xp::price *countMoney_ = nullptr, *balance_ = nullptr, *moneyIn_ = nullptr, *credit_ = nullptr;
    xp::int_ *points_ = nullptr, *oweDays_ = nullptr;
    xp::xpcombo *site_ = nullptr;
    xp::xptext *address_ = nullptr, *relatUser_ = nullptr, *jurPerson_ = nullptr, *memo_ = nullptr;
    QGroupBox *active_ = nullptr;
    QRadioButton *activeOn_ = nullptr, *activeOff_ = nullptr;
    xp::xptext *birthday_ = nullptr, *tel_ = nullptr, *identity_ = nullptr, *contPerson_ = nullptr,
               *spareTel_ = nullptr, *tax_ = nullptr, *mobile_ = nullptr, *email_ = nullptr, *qq_ = nullptr;
    xp::over *ok_ = nullptr;
    xp::cancel *cancel_ = nullptr;
};

} // namespace records
