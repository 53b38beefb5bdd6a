#pragma once
// The library's edit controls: one look and one way of typing for every window. A focused
// control shows a green border on white; off focus, a light grey background and a grey
// border. Text boxes select their whole value on entry, so typing replaces it.

#include "money.h"
#include "numericmask.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTimeEdit>
#include <QToolButton>

#include <functional>

namespace xp {

// The focus look as a style sheet for a control of that kind ("QLineEdit"...).
QString focusStyle(const char *kind, bool focused, QColor offBorder);

class xplabel : public QLabel {
    Q_OBJECT
public:
    explicit xplabel(QWidget *parent = nullptr);
    explicit xplabel(const QString &caption, QWidget *parent = nullptr);
    // Centres the label horizontally in its parent when the parent is more than 4 pixels wider.
    void gocenter();
};

class xptext : public QLineEdit {
    Q_OBJECT
public:
    explicit xptext(QWidget *parent = nullptr);

protected:
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;
};

class xpcombo : public QComboBox {
    Q_OBJECT
public:
    explicit xpcombo(QWidget *parent = nullptr);

protected:
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;
};

class xpspinner : public QDoubleSpinBox {
    Q_OBJECT
public:
    explicit xpspinner(QWidget *parent = nullptr);

protected:
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;
};

class xpedit : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit xpedit(QWidget *parent = nullptr);

protected:
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;
};

// A text box holding a number, its places set once from its width and a decimals setting.
class NumberBox : public xptext {
    Q_OBJECT
public:
    Money value() const;
    void setValue(Money v);
    const NumericMask &mask() const { return mask_; }

protected:
    NumberBox(NumericMask mask, QWidget *parent);
    void focusOutEvent(QFocusEvent *e) override;

private:
    NumericMask mask_;
};

// Quantities: places from the width and AmountDec.
class amount : public NumberBox {
    Q_OBJECT
public:
    explicit amount(QWidget *parent = nullptr, int widthPixels = 100);
};

// Prices: places from the width (at most 15) and PriceDec.
class price : public NumberBox {
    Q_OBJECT
public:
    explicit price(QWidget *parent = nullptr, int widthPixels = 100);
};

// A label that behaves like a link: hand pointer, underlined under the mouse; a click
// opens its caption with the desktop unless the window gave it a click of its own.
class xplabelhyperlink : public QLabel {
    Q_OBJECT
public:
    explicit xplabelhyperlink(QWidget *parent = nullptr);
    void setClickHandler(std::function<void()> handler) { click_ = std::move(handler); }

signals:
    void clicked();

protected:
    void enterEvent(QEnterEvent *e) override;
    void leaveEvent(QEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    std::function<void()> click_;
};

// A whole-number box: n digit places from its width, focus look, no menu.
class int_ : public QLineEdit {
    Q_OBJECT
public:
    explicit int_(QWidget *parent = nullptr, int widthPixels = 100);
    const NumericMask &mask() const { return mask_; }

protected:
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;

private:
    NumericMask mask_;
};

// An editable combo box with the focus look, no menu.
class dw : public QComboBox {
    Q_OBJECT
public:
    explicit dw(QWidget *parent = nullptr);

protected:
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
};

// A text box with a "..." button kept at its right edge.
class barcode : public QWidget {
    Q_OBJECT
public:
    explicit barcode(QWidget *parent = nullptr);
    xptext *text() const { return text_; }
    QToolButton *button() const { return button_; }

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    xptext *text_;
    QToolButton *button_;
};

class xpcheckbox : public QCheckBox {
    Q_OBJECT
public:
    explicit xpcheckbox(QWidget *parent = nullptr);
};

class xplist : public QListWidget {
    Q_OBJECT
public:
    using QListWidget::QListWidget;
};

class date : public QDateEdit {
    Q_OBJECT
public:
    using QDateEdit::QDateEdit;
    void refresh() {}
};

class time : public QTimeEdit {
    Q_OBJECT
public:
    using QTimeEdit::QTimeEdit;
};

} // namespace xp
