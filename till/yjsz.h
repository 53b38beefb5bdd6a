#pragma once
// The hardware settings form "硬件设置": the device sections of Config.ini on five pages
// (scanner, display, drawer, receipt printer, label scale), a test for each device through
// the device object, and the save. Leaving without saving reloads the saved settings, so a
// test's values never stay in force.

#include "xpform.h"

#include <QList>
#include <QVariant>

class POS;
class QLabel;
class QRadioButton;
class QStackedWidget;
class QTabWidget;

namespace xp {
class xpcheckbox;
class xpcombo;
class xpspinner;
class xptext;
} // namespace xp

namespace till {

class yjsz : public xp::xpform {
    Q_OBJECT
public:
    // The argument the callers pass has no effect.
    explicit yjsz(POS &pos, const QVariant &argument = {}, QWidget *parent = nullptr);
    ~yjsz() override;

    static const QString TestText;   // what the printer tests print

protected:
    bool init() override;
    void done(int r) override;

private:
    // A page with a type list over one inner page per type.
    struct TypedPage {
        xp::xpcheckbox *enabled = nullptr;
        QWidget *area = nullptr;          // everything the check box enables
        xp::xpcombo *type = nullptr;
        QStackedWidget *inner = nullptr;
    };

    QWidget *buildScannerPage();
    QWidget *buildDisplayPage();
    QWidget *buildDrawerPage();
    QWidget *buildPrinterPage();
    QWidget *buildScalePage();
    QWidget *pageFrame(const QString &picture, const QString &heading, const QString &text,
                       QWidget *body, QWidget *check);
    void makeTypedPage(TypedPage &page, const QString &prefix, const QString &device,
                       const QStringList &types, const QList<QWidget *> &innerPages);

    void loadSettings();
    void applyScaleEnabling();
    void chooseAmount(bool on);
    void recolourSample();
    bool save();

    void testDisplay(bool serial);
    void testDrawer(int innerPage);
    void testPrinter(int innerPage);
    void chooseOpener();

    POS &pos_;
    bool saved_ = false;
    bool loading_ = false;
    QTabWidget *tabs_ = nullptr;

    xp::xpcheckbox *scannerEnabled_ = nullptr;
    QLabel *scannerTypeLabel_ = nullptr;
    xp::xpcombo *scannerType_ = nullptr;

    TypedPage display_;
    xp::xpcombo *displayComPort_ = nullptr, *displayLptPort_ = nullptr;
    xp::xptext *displayComSettings_ = nullptr, *displayComCommand_ = nullptr, *displayLptCommand_ = nullptr;
    xp::xpspinner *displayComNumber_ = nullptr, *displayLptNumber_ = nullptr;

    TypedPage drawer_;
    xp::xpcombo *drawerComPort_ = nullptr, *drawerLptPort_ = nullptr;
    xp::xptext *drawerComSettings_ = nullptr, *drawerComCommand_ = nullptr, *drawerLptCommand_ = nullptr;
    xp::xptext *drawerCardPath_ = nullptr, *drawerPrinterCommand_ = nullptr;

    TypedPage printer_;
    xp::xpcombo *printerComPort_ = nullptr, *printerLptPort_ = nullptr;
    xp::xptext *printerComSettings_ = nullptr;

    xp::xpcheckbox *scaleEnabled_ = nullptr;
    QWidget *scaleArea_ = nullptr;
    xp::xpspinner *flagBegin_ = nullptr, *flagEnd_ = nullptr;
    xp::xptext *flagText_ = nullptr;
    xp::xpspinner *codeBegin_ = nullptr, *codeEnd_ = nullptr;
    QRadioButton *byQuantity_ = nullptr, *byAmount_ = nullptr;
    QList<xp::xpspinner *> quantityBoxes_, amountBoxes_;
    QList<QLabel *> quantityLabels_, amountLabels_;
    QList<QLabel *> sample_;
    QLabel *flagSwatch_ = nullptr, *codeSwatch_ = nullptr, *valueSwatch_ = nullptr;
};

// Opens the form modally over the till's device object, as the sale screens do with F9.
void openHardwareSettings(const QVariant &argument = {}, QWidget *parent = nullptr);

} // namespace till
