#pragma once
// The goods record form: a new goods (or, in edit mode, an existing one) on two pages,
// checked and saved through records::GoodsRecord. The form never puts its row into the
// shared goods cursor: the save writes the server, and the cursor is re-read when the
// form goes away, so a row whose save rolled back can never stay in it.

#include "goodsrecord.h"
#include "xpform.h"

#include <QVariantList>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QRadioButton;
class QTabWidget;

namespace xp {
class amount;
class price;
class xpcombo;
class xpspinner;
class xptext;
class over;
class cancel;
}

namespace records {

class spzl : public xp::xpform {
    Q_OBJECT
public:
    // nType −1 add mode, else edit mode; nSort the category to preselect (−1 none, 0 the
    // first); nId the goods to edit. A missing or non-number argument takes its default.
    explicit spzl(const QVariantList &args = {}, QWidget *parent = nullptr);
    ~spzl() override;

    bool isAddMode() const;
    GoodsRecord record() const;
    void setRecord(const GoodsRecord &g);
    // Empties the form for the next goods; category, small unit and limits stay.
    void cleardata();
    QTabWidget *pages() const { return pages_; }

protected:
    bool init() override;
    void unload() override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void build();
    void save();
    void chooseCategory();
    void categoryPicked(int index);
    void selectCategory(qint64 id, bool copyDefaults);
    void fillCategories();
    void fillUnits(QComboBox *box);
    void fillSites();
    void costMethodClicked(int method);
    void fillOpeningStock();
    QWidget *widgetOf(GoodsField f) const;
    void refuse(const Refusal &r);

    int nType_ = -1;
    qint64 nSort_ = -1;
    qint64 nId_ = 0;
    int calcost_ = 1;
    // The opening stock per warehouse that a click on "当前库存" prepares; none while closed.
    std::optional<std::vector<OpeningStock>> tmpinit_;
    bool stockPosted_ = false;

    QTabWidget *pages_ = nullptr;
    QComboBox *sort_ = nullptr;
    xp::xptext *name_ = nullptr, *code_ = nullptr, *barcode_ = nullptr, *pinyin_ = nullptr;
    xp::price *referPrice_ = nullptr, *calcPrice_ = nullptr;
    xp::price *prices_[4] = {};
    xp::amount *storageDown_ = nullptr, *storageUp_ = nullptr, *stock_ = nullptr;
    xp::xpspinner *points_ = nullptr;
    xp::xpcombo *units_ = nullptr, *assUnits_ = nullptr, *site_ = nullptr;
    xp::xptext *conversion_ = nullptr, *spec_ = nullptr, *keepDate_ = nullptr, *memo_ = nullptr;
    xp::xptext *properties_[4] = {};
    QCheckBox *special_ = nullptr;
    QRadioButton *average_ = nullptr, *fifo_ = nullptr;
    QGroupBox *active_ = nullptr;
    QRadioButton *activeOn_ = nullptr, *activeOff_ = nullptr;
    QCheckBox *autoAdd_ = nullptr, *clearAfterAdd_ = nullptr;
    xp::over *ok_ = nullptr;
    xp::cancel *cancel_ = nullptr;
};

} // namespace records
