/*
 * Builds the ready-made push buttons of the windows on one base that applies caption, picture and
 * tooltip. Most subclasses only pass their fixed texts; exit also closes its window, and cancel
 * drops a pending keystroke when it is destroyed.
 */
#include "buttons.h"

#include "editmenu.h"
#include "keystroke.h"
#include "pictures.h"

#include <QPointer>
#include <QTimer>

namespace xp {

xpbutton::xpbutton(const QString &caption, const QString &pic, const QString &toolTip, QWidget *parent)
    : QPushButton(parent)
{
    setCaption(caption);
    if (!pic.isEmpty())
        setIcon(picture(pic));
    if (!toolTip.isEmpty())
        setToolTip(toolTip);
    // In a dialog Qt makes push buttons auto-default, so Enter could press whichever has the
    // focus.
    setAutoDefault(false);
}

// Captions mark their access key with a backslash and a less-than sign; plain setText would show
// those marks.
void xpbutton::setCaption(const QString &caption)
{
    setText(accessText(caption));
}

over::over(QWidget *parent)
    : xpbutton(QStringLiteral("完成(\\<O)"), QStringLiteral("ok"), QStringLiteral("保存当前内容"), parent)
{
}

cancel::cancel(QWidget *parent)
    : xpbutton(QStringLiteral("放弃(\\<C)"), QStringLiteral("undo"), QStringLiteral("放弃当前更改"), parent)
{
}

// Runs whenever the button is destroyed, clicked or not.
cancel::~cancel()
{
    discardPendingKeystroke();
}

add::add(QWidget *parent)
    : xpbutton(QStringLiteral("新增(\\<A)"), QStringLiteral("add"), QStringLiteral("新增一条信息"), parent)
{
}

edit::edit(QWidget *parent)
    : xpbutton(QStringLiteral("编辑(\\<M)"), QStringLiteral("modi"), QStringLiteral("编辑当前信息"), parent)
{
}

delete_::delete_(QWidget *parent)
    : xpbutton(QStringLiteral("删除"), QStringLiteral("delete"), QStringLiteral("删除选定信息"), parent)
{
}

exit::exit(QWidget *parent)
    : xpbutton(QStringLiteral("退出(\\<X)"), QStringLiteral("file_exit"), QStringLiteral("退出当前窗口"), parent)
{
    // Queued, so a window's own handler (the sale windows' bookkeeping) runs first.
    connect(this, &QPushButton::clicked, this, [this]() {
        QPointer<QWidget> w = window();
        // Slots run in connection order and this one is connected first, so closing waits for the
        // event loop. The timer is dropped if the button dies earlier, and the QPointer covers a
        // window already deleted.
        QTimer::singleShot(0, this, [w]() {
            if (w)
                w->close();
        });
    });
}

printer::printer(QWidget *parent)
    : xpbutton(QStringLiteral("打印(\\<P)"), QStringLiteral("print"), QStringLiteral("打印当前信息"), parent)
{
}

excel::excel(QWidget *parent)
    : xpbutton(QStringLiteral("\\<Excel"), QStringLiteral("excel"), QStringLiteral("导出为Excel文件"), parent)
{
}

help::help(QWidget *parent) : xpbutton(QStringLiteral("帮助(\\<H)"), QStringLiteral("help"), QString(), parent) {}

total::total(QWidget *parent) : xpbutton(QStringLiteral("汇总(\\<T)"), QStringLiteral("refresh"), QString(), parent) {}

} // namespace xp
