#pragma once
// The shift report: what the logged-in operator took since the shift began, by category
// and pay method; printed on the receipt printer, then (handover mode, "C") handed over
// to the next operator, or the shift closed and the program ended.

#include "shift.h"
#include "xpform.h"

class QLabel;
class QPushButton;
class QTableWidget;

namespace till {

// "C" in handover mode, empty in view mode.
extern QString gType;

class sprsyrb : public xp::xpform {
    Q_OBJECT
public:
    explicit sprsyrb(const QVariant &argument = {}, QWidget *parent = nullptr);
    ~sprsyrb() override;

    bool handover() const { return handover_; }
    const std::vector<ReportLine> &lines() const { return lines_; }

    void print();
    void closeShift();

protected:
    bool init() override;
    void keyPressEvent(QKeyEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    bool handover_ = false;
    std::vector<ReportLine> lines_;
    QTableWidget *list_ = nullptr;
    QPushButton *print_ = nullptr;
    QPushButton *back_ = nullptr;
    QPushButton *close_ = nullptr;
};

// The report variables of the shift report for the layout.
void setShiftReportVariables();

} // namespace till
