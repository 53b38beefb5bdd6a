/*
 * Provides a percentage bar, a draggable splitter, a date-range chooser and a warehouse list. The
 * bar works out its geometry and caption in one method after a change of value, maximum or size.
 * The splitter keeps the drag position between mouse events and resizes the registered controls by
 * the distance moved. The two choosers turn a combo box entry into a result for the window: a pair
 * of dates with a signal and a button click, or a window property holding the warehouse code.
 */
#include "smallclasses.h"

#include "formenv.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QSqlQuery>

#include <cmath>

namespace xp {

// ---- xpprogressbar

xpprogressbar::xpprogressbar(QWidget *parent)
    : QWidget(parent), bar_(new QFrame(this)), label_(new QLabel(this)), inverse_(new QLabel(bar_))
{
    bar_->setAutoFillBackground(true);
    QPalette p = bar_->palette();
    p.setColor(QPalette::Window, palette().color(QPalette::Highlight));
    bar_->setPalette(p);
    QPalette ip = inverse_->palette();
    ip.setColor(QPalette::WindowText, palette().color(QPalette::HighlightedText));
    inverse_->setPalette(ip);
    label_->setAlignment(Qt::AlignCenter);
    // Left alignment keeps the letters in place while the label's width is cut to the covered part
    // of the caption.
    inverse_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The plain caption lies beneath the bar, which hides the covered part; the inverse label, a
    // child of the bar, draws that part again.
    label_->lower();
    bar_->setGeometry(1, 1, 0, std::max(0, height() - 2));
    resize(202, 20);
}

int xpprogressbar::barWidth() const { return bar_->width(); }

QString xpprogressbar::caption() const { return label_->text(); }

void xpprogressbar::setMaxvalue(double m)
{
    // A floor of 1 keeps zero and negative maximums out of the division in apply.
    max_ = m < 1 ? 1 : m;
    apply();
}

void xpprogressbar::setValue(const QVariant &v)
{
    bool ok = false;
    const double d = v.toDouble(&ok);
    // Strings are refused even when they hold a number. A refused value leaves the last one stored
    // and on show.
    if (!ok || !v.isValid() || v.typeId() == QMetaType::QString || std::isnan(d) || d < 0)
        return;
    value_ = d;
    apply();
}

void xpprogressbar::apply()
{
    // Two pixels are left for the border: at width 202 and maximum 10, a value of 5 gives 100.
    const int w = int(value_ / max_ * (width() - 2));
    // A value too far past the maximum stays stored but is not drawn: 11 of 10 at width 202 gives
    // 220, and the bar and caption remain as they were.
    if (w < 0 || w > width())
        return;
    bar_->setGeometry(1, 1, w, std::max(0, height() - 2));
    const QString text = value_ >= max_ ? QStringLiteral("100%")
                                        : QStringLiteral("%1%").arg(int(double(w) / width() * 100));
    label_->setText(text);
    const QSize hint = label_->sizeHint();
    label_->setGeometry((width() - hint.width()) / 2, (height() - hint.height()) / 2 + 1, hint.width(), hint.height());
    // The part of the caption that lies over the bar, in the bar's colours.
    const int over = bar_->x() + w - label_->x();
    // At width 202, with w 100 and a caption 30 wide at x 86, over is 1 + 100 - 86 = 15, so the
    // left 15 pixels appear inverse.
    inverse_->setText(text);
    if (over <= 0) {
        inverse_->hide();
    } else {
        // The inverse label is placed in the bar's coordinates, hence the subtraction of the bar's
        // position.
        inverse_->setGeometry(label_->x() - bar_->x(), label_->y() - bar_->y(), std::min(over, hint.width()), hint.height());
        inverse_->show();
    }
}

void xpprogressbar::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    // The height is set here as well because apply can return before it touches the bar.
    bar_->resize(bar_->width(), std::max(0, height() - 2));
    apply();
}

// ---- splitter

splitter::splitter(QWidget *parent, bool vertical) : QFrame(parent), vertical_(vertical)
{
    setFrameShape(QFrame::StyledPanel);
    setVertical(vertical);
}

void splitter::setVertical(bool v)
{
    vertical_ = v;
    setCursor(v ? Qt::SizeHorCursor : Qt::SizeVerCursor);
}

void splitter::addobject(QWidget *w)
{
    // The list does not own the control: a deleted one turns null and moveBy skips it. Its
    // geometry is compared directly with the bar's, so both need the same parent.
    objects_.emplace_back(w);
}

void splitter::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton) {
        // Parent coordinates are used because the bar itself moves under the pointer during the
        // drag.
        const QPoint p = mapToParent(e->position().toPoint());
        downAt_ = vertical_ ? p.x() : p.y();
    }
}

void splitter::mouseMoveEvent(QMouseEvent *e)
{
    // A downAt_ of 0 means that no drag is in progress.
    if (!(e->buttons() & Qt::LeftButton) || downAt_ == 0 || !parentWidget())
        return;
    const QPoint p = mapToParent(e->position().toPoint());
    const int at = vertical_ ? p.x() : p.y();
    const int delta = at - downAt_;
    const int newPos = (vertical_ ? x() : y()) + delta;
    const int extent = vertical_ ? parentWidget()->width() : parentWidget()->height();
    const int size = vertical_ ? width() : height();
    // In a parent 500 wide, a bar 4 wide with minimumsize 100 can stand from 100 to 396. A refused
    // move leaves downAt_ alone, so the distance still counts from the last accepted position.
    if (delta == 0 || newPos < minimumsize || newPos + size > extent - minimumsize)
        return;
    moveBy(delta);
    downAt_ = at;
}

// Each control's side is judged by the bar's position before the move. Updates are off for the
// whole window meanwhile, so the steps in between are not painted.
void splitter::moveBy(int delta)
{
    QWidget *top = window();
    top->setUpdatesEnabled(false);
    const int edge = vertical_ ? x() : y();
    for (const QPointer<QWidget> &w : objects_) {
        if (!w || w == this)
            continue;
        QRect g = w->geometry();
        if (vertical_) {
            if (g.left() < edge) {
                // A control that starts left of the bar but reaches more than 2 pixels past its
                // left edge, such as one spanning both sides, keeps its size.
                if (g.right() + 1 <= edge + 2)
                    g.setWidth(std::max(0, g.width() + delta));
            } else {
                // The right edge stays put: with delta 30, a control at 204 and 296 wide moves to
                // 234 and becomes 266 wide, still ending at 500.
                const int left = std::max(0, g.left() + delta);
                g = QRect(left, g.top(), std::max(0, g.width() - delta), g.height());
            }
        } else {
            if (g.top() <= edge) {
                if (g.bottom() + 1 <= edge - 2)
                    g.setHeight(std::max(0, g.height() + delta));
            } else {
                const int top2 = std::max(0, g.top() + delta);
                g = QRect(g.left(), top2, g.width(), std::max(0, g.height() - delta));
            }
        }
        w->setGeometry(g);
    }
    move(vertical_ ? QPoint(x() + delta, y()) : QPoint(x(), y() + delta));
    top->setUpdatesEnabled(true);
}

void splitter::mouseReleaseEvent(QMouseEvent *) { downAt_ = 0; }

void splitter::leaveEvent(QEvent *) { downAt_ = 0; }

// ---- my_date

my_date::my_date(QWidget *parent, QDate today)
    : QWidget(parent), today_(today), combo_(new xpcombo(this)), from_(new QDateEdit(today, this)),
      to_(new QDateEdit(today, this))
{
    combo_->addItems({QStringLiteral("显示当天"), QStringLiteral("显示当月"), QStringLiteral("显示上月"),
                      QStringLiteral("显示当年"), QStringLiteral("显示上年"), QStringLiteral("显示所有")});
    from_->setObjectName(QStringLiteral("dtp1"));
    to_->setObjectName(QStringLiteral("dtp2"));
    combo_->setObjectName(QStringLiteral("Combo1"));
    for (QDateEdit *d : {from_, to_}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    }
    auto *l = new QHBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(new QLabel(QStringLiteral("日期"), this));
    l->addWidget(combo_);
    l->addWidget(new QLabel(QStringLiteral("自"), this));
    l->addWidget(from_);
    l->addWidget(new QLabel(QStringLiteral("至"), this));
    l->addWidget(to_);
    // The activated signal comes from a user's choice, not from setCurrentIndex, so choose does
    // not trigger itself.
    connect(combo_, &QComboBox::activated, this, &my_date::choose);
}

// Ranges count from the day given at construction. Entry 0 and unknown numbers give that day for
// both ends.
void my_date::choose(int entry)
{
    const QDate t = today_;
    QDate from = t, to = t;
    switch (entry) {
    case 1: from = QDate(t.year(), t.month(), 1); break;
    case 2: {
        // Starting from the first of the month lets January step back into the previous year. For
        // 15 March 2024 the range is 1 to 29 February 2024.
        const QDate last = QDate(t.year(), t.month(), 1).addMonths(-1);
        from = last;
        to = QDate(last.year(), last.month(), last.daysInMonth());
        break;
    }
    case 3: from = QDate(t.year(), 1, 1); to = QDate(t.year(), 12, 31); break;
    case 4: from = QDate(t.year() - 1, 1, 1); to = QDate(t.year() - 1, 12, 31); break;
    case 5: from = QDate(2002, 1, 1); to = QDate(t.year(), 12, 31); break;
    default: break;
    }
    if (combo_->currentIndex() != entry)
        combo_->setCurrentIndex(entry);
    from_->setDate(from);
    to_->setDate(to);
    // Both dates are set before the signal and the click, so their handlers read the complete
    // range.
    emit dtp1Changed();
    // Presses the window's summary button when it has one.
    if (auto *b = window()->findChild<QPushButton *>(QStringLiteral("total")))
        b->click();
}

// ---- whcode1, whcode

whcode1::whcode1(QWidget *parent) : whcode1(parent, false) {}

whcode1::whcode1(QWidget *parent, bool withAll) : xpcombo(parent)
{
    setEditable(false);
    const auto &env = environment();
    QSqlDatabase db = env.connection ? env.connection() : QSqlDatabase();
    QSqlQuery q(db);
    // A closed connection or a failed query leaves here with no warehouses added and created_
    // still false.
    if (!db.isOpen() || !q.exec(QStringLiteral("select cWhcode, cwhName from WareHouse order by cWhcode")))
        return;
    while (q.next()) {
        const QString code = q.value(0).toString().trimmed();
        // The trimmed code is kept as item data for code() and findData: name "Main" and code "01"
        // show as "Main[01]" with data "01".
        addItem(q.value(1).toString().trimmed() + u'[' + code + u']', code);
    }
    // For this entry code() returns the word itself and not a warehouse code, so callers have to
    // treat it separately.
    if (withAll)
        addItem(QStringLiteral("所有仓库[所有]"), QStringLiteral("所有"));
    created_ = true;
    const QString home = env.defaultWarehouse ? env.defaultWarehouse().trimmed() : QString();
    const int i = findData(home);
    if (i >= 0)
        setCurrentIndex(i);
    if (QWidget *w = window())
        w->setProperty("whcode", env.defaultWarehouse ? env.defaultWarehouse() : QString());
    // Only a user's choice updates the property afterwards; setCurrentIndex called from code does
    // not. The window is looked up again on each signal.
    connect(this, &QComboBox::activated, this, [this](int) {
        if (QWidget *w = window())
            w->setProperty("whcode", code());
    });
}

QString whcode1::code() const
{
    return currentData().toString().trimmed();
}

whcode::whcode(QWidget *parent) : whcode1(parent, true) {}

} // namespace xp
