#pragma once
// The library's remaining classes: a percentage progress bar, a splitter bar, the
// date-range chooser and the warehouse choosers.

#include "controls.h"

#include <QDateEdit>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <vector>

namespace xp {

// A bar filling value / maxvalue of the control, with the percentage centred over it; the
// part of the caption over the bar is shown in the bar's inverse look.
class xpprogressbar : public QWidget {
    Q_OBJECT
public:
    explicit xpprogressbar(QWidget *parent = nullptr);
    double value() const { return value_; }
    double maxvalue() const { return max_; }
    // Values that are negative (or not numbers) are ignored.
    void setValue(const QVariant &v);
    void setMaxvalue(double m);
    int barWidth() const;
    QString caption() const;
    QWidget *bar() const { return bar_; }
    QLabel *label() const { return label_; }
    QLabel *inverseLabel() const { return inverse_; }

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    void apply();
    double value_ = 0;
    double max_ = 10;
    QFrame *bar_;
    QLabel *label_;
    QLabel *inverse_;
};

// A thin bar that, dragged, resizes the controls on either side.
class splitter : public QFrame {
    Q_OBJECT
public:
    explicit splitter(QWidget *parent = nullptr, bool vertical = true);
    bool vertical() const { return vertical_; }
    void setVertical(bool v);
    int minimumsize = 100;
    int mousedownat() const { return downAt_; }
    void addobject(QWidget *w);

protected:
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void leaveEvent(QEvent *e) override;

private:
    void moveBy(int delta);
    bool vertical_;
    int downAt_ = 0;
    std::vector<QPointer<QWidget>> objects_;
};

// The date-range chooser: "日期" [list] "自" [from] "至" [to].
class my_date : public QWidget {
    Q_OBJECT
public:
    explicit my_date(QWidget *parent = nullptr, QDate today = QDate::currentDate());
    QComboBox *Combo1() const { return combo_; }
    QDateEdit *dtp1() const { return from_; }
    QDateEdit *dtp2() const { return to_; }
    // Chooses an entry by its number in the list, as a click would.
    void choose(int entry);

signals:
    // The change handler of dtp1, run after each choice.
    void dtp1Changed();

private:
    QDate today_;
    xpcombo *combo_;
    QDateEdit *from_;
    QDateEdit *to_;
};

// Warehouse choosers: "name[code]" for every warehouse; whcode adds "所有仓库[所有]".
// The window's property "whcode" follows the choice and starts at the default warehouse.
class whcode1 : public xpcombo {
    Q_OBJECT
public:
    explicit whcode1(QWidget *parent = nullptr);
    // False when the warehouse query failed (the control is then not to be used).
    bool created() const { return created_; }
    QString code() const;

protected:
    whcode1(QWidget *parent, bool withAll);

private:
    bool created_ = false;
};

class whcode : public whcode1 {
    Q_OBJECT
public:
    explicit whcode(QWidget *parent = nullptr);
};

} // namespace xp
