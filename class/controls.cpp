/*
 * Gives the edit controls a shared look and way of typing by overriding Qt's focus, context menu
 * and resize events. Focus handlers let the base class act first, then restyle the control, select
 * its text or reformat its number. Right clicks that show a menu go through showEditMenu. Number
 * boxes fix their digit places at construction, so the decimals settings must be in place before
 * such a box is created.
 */
#include "controls.h"

#include "editmenu.h"
#include "formenv.h"
#include "process.h"

#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QTimer>

namespace xp {

namespace {
// Line edits use this lighter grey off focus; the combo boxes, the spinner and the multi-line box
// use the darker one below.
const QColor kTextBorder(192, 192, 192);
const QColor kOtherBorder(128, 128, 128);

// True when Tab, Shift+Tab or an access key brought the focus. A mouse click, or setFocus() called
// without a reason, does not count.
bool byKeyboard(const QFocusEvent *e)
{
    return e->reason() == Qt::TabFocusReason || e->reason() == Qt::BacktabFocusReason
        || e->reason() == Qt::ShortcutFocusReason;
}

// Selects the whole value now, and again once a mouse press that gave the focus has
// placed its cursor.
template <class W>
void selectOnEntry(W *w, const QFocusEvent *e)
{
    w->selectAll();
    // The zero timer fires only once control is back in the event loop. Passing w as the context
    // drops the call if the control is destroyed first.
    if (e->reason() == Qt::MouseFocusReason)
        QTimer::singleShot(0, w, [w]() { w->selectAll(); });
}
} // namespace

// kind is a style sheet type selector, which also matches subclasses, so "QLineEdit" styles an
// xptext. With focused false and kTextBorder the result is "QLineEdit { border: 1px solid #c0c0c0;
// background-color: #f0f0f0; }". offBorder has no effect while focused.
QString focusStyle(const char *kind, bool focused, QColor offBorder)
{
    const QColor border = focused ? QColor(0, 128, 0) : offBorder;
    const QColor back = focused ? QColor(255, 255, 255) : QColor(240, 240, 240);
    return QStringLiteral("%1 { border: 1px solid %2; background-color: %3; }")
        .arg(QLatin1String(kind), border.name(), back.name());
}

// ---- xplabel

xplabel::xplabel(QWidget *parent) : xplabel(QStringLiteral("Label1"), parent) {}

xplabel::xplabel(const QString &caption, QWidget *parent) : QLabel(caption, parent) {}

void xplabel::gocenter()
{
    // Works from the current widths, so call it again after either changes. A 100 pixel label in a
    // 300 pixel parent moves to x = 100; in a 104 pixel parent it stays where it is.
    QWidget *p = parentWidget();
    if (p && p->width() - width() > 4)
        move((p->width() - width()) / 2, y());
}

// ---- xptext

xptext::xptext(QWidget *parent) : QLineEdit(parent)
{
    setStyleSheet(focusStyle("QLineEdit", false, kTextBorder));
}

void xptext::focusInEvent(QFocusEvent *e)
{
    QLineEdit::focusInEvent(e);
    setStyleSheet(focusStyle("QLineEdit", true, kTextBorder));
    // Comes last so that this selection replaces whatever the base class chose for the focus
    // reason.
    selectOnEntry(this, e);
}

void xptext::focusOutEvent(QFocusEvent *e)
{
    QLineEdit::focusOutEvent(e);
    setStyleSheet(focusStyle("QLineEdit", false, kTextBorder));
}

void xptext::contextMenuEvent(QContextMenuEvent *e)
{
    showEditMenu(PasswordRule::Apply, e->globalPos(), this);
}

// ---- xpcombo

xpcombo::xpcombo(QWidget *parent) : QComboBox(parent)
{
    setStyleSheet(focusStyle("QComboBox", false, kOtherBorder));
}

void xpcombo::focusInEvent(QFocusEvent *e)
{
    QComboBox::focusInEvent(e);
    setStyleSheet(focusStyle("QComboBox", true, kOtherBorder));
    // lineEdit() is null unless the combo is editable, and it can appear after construction, so
    // the filter is installed on entry. Installing it again does not make eventFilter run twice.
    if (lineEdit()) {
        lineEdit()->installEventFilter(this);
        if (byKeyboard(e))
            lineEdit()->selectAll();
    }
}

void xpcombo::focusOutEvent(QFocusEvent *e)
{
    QComboBox::focusOutEvent(e);
    setStyleSheet(focusStyle("QComboBox", false, kOtherBorder));
    window()->update();
}

void xpcombo::contextMenuEvent(QContextMenuEvent *e)
{
    // A drop-down list shows no menu at all.
    if (isEditable())
        showEditMenu(PasswordRule::Ignore, e->globalPos(), this);
    // An accepted event is not passed on to the parent widget, so a right click on a drop-down
    // list ends here.
    e->accept();
}

bool xpcombo::eventFilter(QObject *o, QEvent *e)
{
    // The line edit is a separate widget and gets its own context menu event. Returning true keeps
    // it from handling that event as well.
    if (o == lineEdit() && e->type() == QEvent::ContextMenu) {
        showEditMenu(PasswordRule::Ignore, static_cast<QContextMenuEvent *>(e)->globalPos(), this);
        return true;
    }
    return QComboBox::eventFilter(o, e);
}

// ---- xpspinner

xpspinner::xpspinner(QWidget *parent) : QDoubleSpinBox(parent)
{
    setDecimals(0);
    setStyleSheet(focusStyle("QDoubleSpinBox", false, kOtherBorder));
}

void xpspinner::focusInEvent(QFocusEvent *e)
{
    QDoubleSpinBox::focusInEvent(e);
    setStyleSheet(focusStyle("QDoubleSpinBox", true, kOtherBorder));
    selectOnEntry(this, e);
}

void xpspinner::focusOutEvent(QFocusEvent *e)
{
    QDoubleSpinBox::focusOutEvent(e);
    setStyleSheet(focusStyle("QDoubleSpinBox", false, kOtherBorder));
}

void xpspinner::contextMenuEvent(QContextMenuEvent *e)
{
    showEditMenu(PasswordRule::Apply, e->globalPos(), this);
}

// ---- xpedit

xpedit::xpedit(QWidget *parent) : QPlainTextEdit(parent)
{
    setStyleSheet(focusStyle("QPlainTextEdit", false, kOtherBorder));
}

void xpedit::focusInEvent(QFocusEvent *e)
{
    QPlainTextEdit::focusInEvent(e);
    setStyleSheet(focusStyle("QPlainTextEdit", true, kOtherBorder));
}

void xpedit::focusOutEvent(QFocusEvent *e)
{
    QPlainTextEdit::focusOutEvent(e);
    setStyleSheet(focusStyle("QPlainTextEdit", false, kOtherBorder));
    window()->update();
}

void xpedit::contextMenuEvent(QContextMenuEvent *e)
{
    showEditMenu(PasswordRule::Apply, e->globalPos(), this);
}

// ---- amount, price

NumberBox::NumberBox(NumericMask mask, QWidget *parent) : xptext(parent), mask_(mask)
{
    setValidator(new NumericValidator(mask_, this));
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setValue(Money());
}

// Text that does not parse counts as a default Money. The result is rounded to the mask's
// decimals, so it can differ from what is on screen until the focus leaves.
Money NumberBox::value() const
{
    return Money::parse(text()).value_or(Money()).rounded(mask_.decimals);
}

void NumberBox::setValue(Money v)
{
    setText(mask_.format(v));
}

void NumberBox::focusOutEvent(QFocusEvent *e)
{
    // The base call emits editingFinished, so a slot on that signal still sees the text as typed;
    // only afterwards is it replaced by the rounded, formatted value.
    xptext::focusOutEvent(e);
    setValue(value());
}

amount::amount(QWidget *parent, int widthPixels)
    : NumberBox(NumericMask::forBox(widthPixels, amountDecimals()), parent)
{
    // The box may still be widened later, by a layout for example, but the mask keeps the places
    // worked out from widthPixels.
    resize(widthPixels, height());
    setMinimumWidth(widthPixels);
}

price::price(QWidget *parent, int widthPixels)
    : NumberBox(NumericMask::forBox(widthPixels, priceDecimals(), 15), parent)
{
    resize(widthPixels, height());
    setMinimumWidth(widthPixels);
}

// ---- xplabelhyperlink

xplabelhyperlink::xplabelhyperlink(QWidget *parent) : QLabel(QStringLiteral("Label1"), parent)
{
    setCursor(Qt::PointingHandCursor);
}

void xplabelhyperlink::enterEvent(QEnterEvent *e)
{
    QFont f = font();
    f.setUnderline(true);
    setFont(f);
    QLabel::enterEvent(e);
}

void xplabelhyperlink::leaveEvent(QEvent *e)
{
    QFont f = font();
    f.setUnderline(false);
    setFont(f);
    QLabel::leaveEvent(e);
}

void xplabelhyperlink::mouseReleaseEvent(QMouseEvent *e)
{
    QLabel::mouseReleaseEvent(e);
    // Only a left button released inside the label counts; dragging off before letting go cancels
    // the click.
    if (!rect().contains(e->position().toPoint()) || e->button() != Qt::LeftButton)
        return;
    // The signal goes out in either case. A click handler replaces only the opening of the
    // caption.
    emit clicked();
    if (click_)
        click_();
    else
        platform::openWithDesktop(text());
}

// ---- int

int_::int_(QWidget *parent, int widthPixels)
    : QLineEdit(parent), mask_(NumericMask::ofPlaces(widthPixels / 7, std::nullopt))
{
    setValidator(new NumericValidator(mask_, this));
    // Qt then leaves a right click to the parent widget.
    setContextMenuPolicy(Qt::NoContextMenu);
    setStyleSheet(focusStyle("QLineEdit", false, kTextBorder));
    resize(widthPixels, height());
    setMinimumWidth(widthPixels);
}

void int_::focusInEvent(QFocusEvent *e)
{
    QLineEdit::focusInEvent(e);
    setStyleSheet(focusStyle("QLineEdit", true, kTextBorder));
    // A mouse click keeps the cursor where it landed, unlike in xptext.
    if (byKeyboard(e))
        selectAll();
}

void int_::focusOutEvent(QFocusEvent *e)
{
    QLineEdit::focusOutEvent(e);
    setStyleSheet(focusStyle("QLineEdit", false, kTextBorder));
}

// ---- dw

dw::dw(QWidget *parent) : QComboBox(parent)
{
    // Must come first: lineEdit() is null until the combo is editable, and it is used two lines
    // below.
    setEditable(true);
    setContextMenuPolicy(Qt::NoContextMenu);
    lineEdit()->setContextMenuPolicy(Qt::NoContextMenu);
    setStyleSheet(focusStyle("QComboBox", false, kOtherBorder));
}

void dw::focusInEvent(QFocusEvent *e)
{
    QComboBox::focusInEvent(e);
    setStyleSheet(focusStyle("QComboBox", true, kOtherBorder));
}

void dw::focusOutEvent(QFocusEvent *e)
{
    QComboBox::focusOutEvent(e);
    setStyleSheet(focusStyle("QComboBox", false, kOtherBorder));
    window()->update();
}

// ---- barcode

barcode::barcode(QWidget *parent) : QWidget(parent), text_(new xptext(this)), button_(new QToolButton(this))
{
    button_->setText(QStringLiteral("..."));
    setFocusProxy(text_);
    resize(120, 24);
}

void barcode::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    // At 120 by 24 the text box takes x 0 to 95 and the button starts at 96, 24 wide. A taller
    // control keeps the 24 pixel button width, and std::max stops the text width from going
    // negative.
    const int bw = std::min(height(), 24);
    text_->setGeometry(0, 0, std::max(0, width() - bw), height());
    button_->setGeometry(text_->geometry().right() + 1, 0, bw, height());
}

// ---- xpcheckbox

xpcheckbox::xpcheckbox(QWidget *parent) : QCheckBox(QStringLiteral("Check1"), parent) {}

} // namespace xp
