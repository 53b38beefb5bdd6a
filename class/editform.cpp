/*
 * Runs a list window that is either browsing or editing. Button clicks reach the action methods,
 * which check that their button is enabled, change the adapter's cursor, and switch state through
 * browseMode and editMode. Edits stay pending in the cursor until Over writes them in a
 * transaction or Cancel reverts them. A delete made while browsing is written at once, in a
 * transaction of its own.
 */
#include "editform.h"

#include "adapter.h"
#include "buttons.h"
#include "controls.h"
#include "dialogs.h"
#include "formenv.h"
#include "keystroke.h"
#include "transaction.h"
#include "xpgrid.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace xp {

editform::editform(cursor::Adapter *source, QWidget *parent) : xpform(parent), grid_(new xpgrid(this))
{
    setObjectName(QStringLiteral("editform"));
    setMinimumSize(450, 300);
    grid_->setObjectName(QStringLiteral("grid1"));
    grid_->setRecordMark(true);

    auto *note = new xplabel(QStringLiteral("说明"), this);
    auto *text1 = new xplabel(QStringLiteral("参考单位是指此类货品一般所使用的单位，它将自动出现在新增货品时的单位栏中，省却手工输入的麻烦。"), this);
    auto *text2 = new xplabel(QStringLiteral("参考上限和参考下限指的是本类货品的一般合理库存量。同上，它也是为了方便输入所设置的字段。"), this);
    text1->setWordWrap(true);
    text2->setWordWrap(true);

    // The buttons sit on the window itself, where the rights check finds them.
    const std::pair<xpbutton *, const char *> buttons[] = {
        {new add(this), "Add"},     {new edit(this), "Edit"},   {new delete_(this), "Delete"}, {new over(this), "Over"},
        {new cancel(this), "Cancel"}, {new excel(this), "Excel"}, {new printer(this), "Printer"}, {new exit(this), "Exit"},
    };
    auto *row = new QHBoxLayout;
    // The names must be set before the connect calls below, because button() finds each button by
    // its object name.
    for (const auto &[b, name] : buttons) {
        b->setObjectName(QString::fromLatin1(name));
        row->addWidget(b);
    }
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(grid_, 1);
    layout->addWidget(note);
    layout->addWidget(text1);
    layout->addWidget(text2);
    layout->addLayout(row);

    connect(button("Add"), &QPushButton::clicked, this, &editform::Add);
    connect(button("Edit"), &QPushButton::clicked, this, &editform::Edit);
    connect(button("Delete"), &QPushButton::clicked, this, &editform::Delete);
    connect(button("Over"), &QPushButton::clicked, this, &editform::Over);
    connect(button("Cancel"), &QPushButton::clicked, this, &editform::Cancel);
    connect(button("Exit"), &QPushButton::clicked, this, &editform::Exit);
    setRecordSource(source);
}

QPushButton *editform::button(const char *name) const
{
    // Searches direct children only, so a button moved into a nested container is no longer found
    // and this returns null. The match is case-sensitive.
    return findChild<QPushButton *>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
}

bool editform::enabled(const char *name) const
{
    QPushButton *b = button(name);
    return b && b->isEnabled();
}

void editform::setRecordSource(cursor::Adapter *source)
{
    // The adapter is borrowed: this class does not delete it, so it must stay alive while set
    // here. Null detaches the grid.
    source_ = source;
    grid_->setRecordSource(source ? source->cursor() : nullptr);
}

void editform::load()
{
    // The base form's own refresh, unchanged.
    xpform::load();
}

bool editform::init()
{
    // Deleted records are never shown by the cursor engine.
    browseMode(false);
    // Enlarges but never shrinks: 400 by 500 becomes 450 by 500.
    resize(std::max(width(), 450), std::max(height(), 300));
    return xpform::init();
}

void editform::unload()
{
    xpform::unload();
}

// With touchEdit false the Edit button keeps its present state, so opening the window does not
// enable an Edit that was switched off by right. Save and discard pass true, because editMode
// disabled it.
void editform::browseMode(bool touchEdit)
{
    editing_ = false;
    if (touchEdit)
        button("Edit")->setEnabled(true);
    button("Over")->setEnabled(false);
    button("Cancel")->setEnabled(false);
    button("Exit")->setEnabled(true);
    grid_->setCellSelection(false);
}

void editform::editMode()
{
    editing_ = true;
    button("Edit")->setEnabled(false);
    button("Over")->setEnabled(true);
    button("Cancel")->setEnabled(true);
    button("Exit")->setEnabled(false);
    grid_->setCellSelection(true);
    grid_->viewport()->update();
    grid_->setFocus();
}

void editform::Edit()
{
    if (!enabled("Edit"))
        return;
    // The cursor buffers any number of changed rows until they are saved or discarded.
    editMode();
}

void editform::Add()
{
    if (!enabled("Add"))
        return;
    // When already editing, Edit() returns at once because its button is disabled, and editing_ is
    // still true, so another row can be added. The message below appears only when editing could
    // not start.
    Edit();
    if (!editing_) {
        platform::messageBox(QStringLiteral("你没有此权限!"), QStringLiteral("错误"), platform::Icon::Stop,
                             platform::Buttons::Ok, this);
        return;
    }
    if (!source_ || !source_->cursor())
        return;
    const qint64 row = source_->cursor()->append();
    update();
    // append() gives a row id, not a grid position. A negative result means the grid does not show
    // the row, and the current cell is left alone.
    const int shown = grid_->gridModel()->rowOf(row);
    if (shown >= 0)
        grid_->setCurrentIndex(grid_->model()->index(shown, 0));
    grid_->setFocus();
}

void editform::Over()
{
    if (!enabled("Over") || !source_)
        return;
    // Kept so that the adapter's own matching rule is back in place before either way out of this
    // method.
    const cursor::RowMatch before = source_->rowMatch;
    // Match the values as read, so a row another till changed meanwhile is not overwritten.
    source_->rowMatch = cursor::RowMatch::KeyAndModified;
    platform::Transaction tx(source_->server());
    // If the transaction did not start, its begin status is taken as the result and no row is
    // written. The commit below is attempted only after a successful write.
    const platform::Status written = tx.isActive() ? source_->writeBack() : tx.begun();
    const platform::Status saved = written ? tx.commit() : written;
    source_->rowMatch = before;
    if (!saved) {
        if (!written)
            tx.rollback();
        // Returning without browseMode leaves the window in edit mode with its changes still
        // pending, so the user can correct them and save again.
        reportDataError(saved.error().sqlError());
        return;
    }
    browseMode(true);
}

void editform::Cancel()
{
    if (!enabled("Cancel"))
        return;
    if (source_)
        source_->revert();
    browseMode(true);
}

void editform::Delete()
{
    if (!enabled("Delete") || !source_ || !source_->cursor())
        return;
    if (platform::messageBox(QStringLiteral("确认要删除此记录吗？"), QStringLiteral("提示"), platform::Icon::Question,
                             platform::Buttons::YesNo, this)
        != platform::Answer::Yes)
        return;
    cursor::Cursor *c = source_->cursor();
    // Zero stands for no record, as when the grid has no current row.
    const qint64 row = grid_->rowId(grid_->currentIndex().row());
    if (!row)
        return;
    c->remove(row);
    if (editing_) {
        // While editing, the delete joins the pending changes: saved with them or discarded.
        grid_->setFocus();
        return;
    }
    platform::Transaction tx(source_->server());
    // Each step runs only if the one before succeeded. Unlike Over, this write uses the adapter's
    // current rowMatch.
    const bool ok = tx.isActive() && source_->writeBack() && tx.commit();
    if (!ok) {
        // The transaction may never have started, in which case there is nothing to roll back.
        if (tx.isActive())
            tx.rollback();
        platform::messageBox(QStringLiteral("删除失败！"), QStringLiteral("错误"), platform::Icon::Stop,
                             platform::Buttons::Ok, this);
        // The row is already marked as removed in the cursor; reverting brings it back so the grid
        // agrees with the database.
        source_->revert();
    }
    grid_->viewport()->update();
    grid_->setFocus();
}

void editform::Exit()
{
    if (!enabled("Exit"))
        return;
    close();
}

void editform::closeEvent(QCloseEvent *e)
{
    // Closing while editing discards the pending changes.
    if (enabled("Over"))
        Cancel();
    xpform::closeEvent(e);
}

} // namespace xp
