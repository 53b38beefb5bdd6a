/*
 * Shows what the current operator has taken during the shift, prints it, and starts the two ways
 * of ending that shift. init() sums the shift once and keeps the rows; the table and the printout
 * both come from those rows, and the cash row also goes into ActMoney. With the argument "C" the
 * window serves a handover: printing then leads through the float dialog to the next login, while
 * the other button closes the shift and ends the program. Both ways rely on the ActMoney that
 * init() stored.
 */
#include "sprsyrb.h"

#include "appstate.h"
#include "buttons.h"
#include "dialogs.h"
#include "errors.h"
#include "formenv.h"
#include "layout.h"
#include "pos.h"
#include "process.h"
#include "recordsource.h"
#include "session.h"
#include "sprlogin.h"
#include "wait.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableWidget>
#include <QVBoxLayout>

namespace till {

// "C" while the last report window constructed was a handover one, otherwise empty. Closing the
// window does not reset it.
QString gType;

namespace {

// Operator 0 is the administrator and is answered without a query. A failed query or a missing row
// gives an empty name and no message, so the report still prints.
QString operatorName(int uid)
{
    if (uid == 0)
        return QStringLiteral("系统管理员");
    QSqlQuery q(core::app().db());
    q.prepare(QStringLiteral("SELECT userName FROM TabUser WHERE userId = ?"));
    q.addBindValue(uid);
    if (q.exec() && q.next())
        return q.value(0).toString().trimmed();
    return {};
}

} // namespace

// Fills the named values for the printed report. It has to run before RunReport(), and again for
// each printout, since the operator may have changed since the last one.
void setShiftReportVariables()
{
    core::AppState &app = core::app();
    auto &v = app.reportVariables;
    v[QStringLiteral("标题")] = QStringLiteral("  前台日报   \r\n") + app.mc + QStringLiteral("\r\n");
    v[QStringLiteral("收银员")] = app.UserName;
    v[QStringLiteral("操作员")] = operatorName(app.uid);
}

// Only the exact text "C" selects the handover form; an invalid argument converts to an empty
// string and gives the plain report.
sprsyrb::sprsyrb(const QVariant &argument, QWidget *parent)
    : xp::xpform(parent), handover_(argument.toString() == QLatin1String("C"))
{
    gType = handover_ ? QStringLiteral("C") : QString();
    setObjectName(QStringLiteral("sprsyrb"));
    setWindowTitle(QStringLiteral("当前报表"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint);
    setModal(true);
    resize(420, 480);

    auto *caption = new QLabel(handover_ ? QStringLiteral("今日收银情况如下：（请先打印收银日报进行交接班）")
                                         : QStringLiteral("当前操作员收银情况如下："), this);
    caption->setObjectName(QStringLiteral("caption"));
    list_ = new QTableWidget(0, 2, this);
    list_->setObjectName(QStringLiteral("list"));
    list_->setHorizontalHeaderLabels({QStringLiteral("分类汇总"), QStringLiteral("金额")});
    list_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    list_->verticalHeader()->hide();
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setAlternatingRowColors(true);
    list_->setStyleSheet(QStringLiteral("QTableWidget { background: white; alternate-background-color: #ececec; }"));
    // The table holds the focus and would receive the keys first, so Enter and plus are caught
    // through the filter.
    list_->installEventFilter(this);

    print_ = new xp::xpbutton(handover_ ? QStringLiteral("打印再交接班(\\<P)") : QStringLiteral("打印(\\<P)"),
                              QStringLiteral("print"), QString(), this);
    print_->setObjectName(QStringLiteral("printButton"));
    back_ = new xp::xpbutton(QStringLiteral("返回(\\<C)"), QStringLiteral("undo"), QString(), this);
    back_->setObjectName(QStringLiteral("backButton"));
    close_ = new xp::xpbutton(QStringLiteral("交班退出系统(\\<X)"), QStringLiteral("file_exit"), QString(), this);
    close_->setObjectName(QStringLiteral("closeShiftButton"));
    close_->setVisible(handover_);
    for (QPushButton *b : {print_, back_, close_})
        b->setAutoDefault(false);
    connect(print_, &QPushButton::clicked, this, &sprsyrb::print);
    connect(back_, &QPushButton::clicked, this, &sprsyrb::reject);
    connect(close_, &QPushButton::clicked, this, &sprsyrb::closeShift);

    auto *keys = new QHBoxLayout;
    keys->addWidget(new QLabel(QStringLiteral("+号：打印")));
    keys->addWidget(new QLabel(QStringLiteral("回车：退出")));
    keys->addStretch();
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(print_);
    buttons->addWidget(close_);
    buttons->addStretch();
    buttons->addWidget(back_);
    auto *all = new QVBoxLayout(this);
    all->addWidget(caption);
    all->addWidget(list_);
    all->addLayout(keys);
    all->addLayout(buttons);
}

sprsyrb::~sprsyrb() = default;

bool sprsyrb::init()
{
    // No function right; the sums are read afresh at each opening.
    core::AppState &app = core::app();
    core::win::ShowWait(QStringLiteral("正在汇总数据，请稍候..."));
    // Reads only: a session lost under it is reopened and the report read again.
    const Result<std::vector<ReportLine>> r = platform::readAgainOnLostSession<std::vector<ReportLine>>(
        app.connectionName, [&](QSqlDatabase db) -> Result<std::vector<ReportLine>> {
            // The end of the period is read on the same connection as the sums, and read again if
            // the whole step is repeated. A failure here is passed on as the failure of the
            // report.
            const auto now = databaseNow(db);
            if (!now)
                return now.error();
            // The values are matched by position: start, end, operator, warehouse, float. Changing
            // the order of the fields in ShiftReportInput would mix up the texts without a compile
            // error.
            return shiftReport(db, {app.SBdate, *now, app.uid, app.posmrck.trimmed(), app.POSiniMoney});
        });
    // Cleared before the result is examined, so the wait notice does not remain over an error
    // message.
    core::win::ClearWait();
    if (!r) {
        core::DataErr(r.error());
        return false;
    }
    lines_ = *r;
    // The cash row is found by its label and not by its position; the label must match exactly,
    // without trimming. If it is missing the window does not open, because there would be no
    // amount to close the shift with.
    const auto cash = std::find_if(lines_.begin(), lines_.end(),
                                   [](const ReportLine &l) { return l.label == QStringLiteral("实收金额"); });
    if (cash == lines_.end()) {
        platform::messageBox(QStringLiteral("列印错误，请重新打开！"), QStringLiteral("错误"),
                             platform::Icon::Stop, platform::Buttons::Ok, this);
        return false;
    }
    // Handed on to closeShift() below and, at a handover, to sprlogin::login() as the cash of the
    // outgoing operator.
    app.ActMoney = cash->amount;

    const int decimals = xp::priceDecimals().value_or(2);
    list_->setRowCount(int(lines_.size()));
    for (int i = 0; i < int(lines_.size()); ++i) {
        list_->setItem(i, 0, new QTableWidgetItem(lines_[i].label.trimmed()));
        auto *amount = new QTableWidgetItem(lines_[i].amount.toString(decimals));
        amount->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        list_->setItem(i, 1, amount);
    }
    list_->setCurrentCell(0, 0);
    list_->setFocus();
    return true;
}

// Prints the rows read at opening, so paper and screen agree even if sales were added since.
void sprsyrb::print()
{
    setShiftReportVariables();
    core::AppState &app = core::app();
    report::TableSource rows({QStringLiteral("分类汇总"), QStringLiteral("金额")}, {});
    for (const auto &l : lines_)
        rows.addRow({l.label.trimmed(), QVariant::fromValue(l.amount)});
    // Without a Pos object nothing is printed, but a handover still goes on.
    if (app.Pos)
        app.Pos->Printer.RunReport(xp::startPath(QStringLiteral("report/syrb")), rows);
    if (!handover_)
        return;
    // The null QVariant selects the handover form of the dialog, which opens the login itself.
    // When it returns, this window closes whatever the outcome; the plain report has already
    // returned above and stays open.
    perposinimoney dialog(QVariant(), this);
    dialog.openModal();
    accept();
}

void sprsyrb::closeShift()
{
    core::AppState &app = core::app();
    const QSqlDatabase db = app.db();
    const QString mid = tillName();
    // Only the success of this read counts: if the database cannot answer, the error appears
    // before any question is asked. A till without a shift passes, because the outer result is
    // then still good.
    const auto last = lastShift(db, mid);
    if (!last) {
        core::DataErr(last.error());
        return;
    }
    // Parked sales are lost with the program: say so before the question.
    const int parked = std::max(0, app.OpenCount - 1);
    if (parked > 0 &&
        platform::messageBox(QStringLiteral("还有%1张挂单没有结算，交班退出后将不再保留，是否继续？").arg(parked),
                             QStringLiteral("系统提示"), platform::Icon::Exclamation,
                             platform::Buttons::YesNo, this) != platform::Answer::Yes)
        return;
    if (platform::messageBox(QStringLiteral("您交班退出系统？"), QStringLiteral("系统提示"),
                             platform::Icon::Question, platform::Buttons::YesNo, this) != platform::Answer::Yes) {
        // Declining here closes the report, whereas declining the question about parked sales
        // leaves it open. In neither case has anything been written.
        reject();
        return;
    }
    // The qualifier is needed because the member of the same name hides the free function. The
    // shift is written before the program ends; on an error the window stays and the program goes
    // on.
    const auto closed = till::closeShift(db, mid, app.uid, app.ActMoney);
    if (!closed) {
        core::DataErr(closed.error());
        return;
    }
    accept();
    platform::exitProcess(0);
}

// Enter leaves and plus prints; both return before the base class sees them, so the dialog's own
// handling of Enter does not come into play.
void sprsyrb::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        reject();
        return;
    }
    if (e->key() == Qt::Key_Plus) {
        print();
        return;
    }
    xp::xpform::keyPressEvent(e);
}

bool sprsyrb::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == list_ && e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter || k->key() == Qt::Key_Plus) {
            // Passed on by a direct call, and true keeps the table from handling the key as well.
            // Other keys, such as the arrows, still reach the table.
            keyPressEvent(k);
            return true;
        }
    }
    return xp::xpform::eventFilter(watched, e);
}

} // namespace till
