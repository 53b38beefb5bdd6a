#include "xpgridset.h"

#include "buttons.h"
#include "controls.h"
#include "cursor.h"
#include "xpgrid.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>

namespace xp {

xpgridset::xpgridset(QWidget *parent)
    : QDialog(parent), list_(new xpgrid(this)), ok_(new over(this)), cancel_(new cancel(this))
{
    setWindowTitle(QStringLiteral("表格设置"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);
    if (QWidget *main = parent ? parent->window() : nullptr)
        setWindowIcon(main->windowIcon());
    list_->setObjectName(QStringLiteral("grid1"));
    list_->autosavesetting = false;
    list_->setCellSelection(true);
    list_->setSettingsMenu(false);
    list_->addColumn(QStringLiteral("ColName"), QStringLiteral("列名"), 180);
    list_->column(0).readOnly = true;
    list_->addColumn(QStringLiteral("ColShow"), QStringLiteral("是否显示"), 70);
    list_->column(1).checkBox = true;
    list_->horizontalHeader()->setStretchLastSection(true);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new xplabel(QStringLiteral("设置表格某列是否显示："), this));
    layout->addWidget(list_, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    layout->addLayout(buttons);
    connect(ok_, &QPushButton::clicked, this, &xpgridset::confirm);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    resize(330, 360);
}

xpgridset::~xpgridset()
{
    // The list lets go of the working cursor before it closes.
    list_->setRecordSource(nullptr);
}

void xpgridset::SetGrid(xpgrid *grid)
{
    grid_ = grid;
    list_->setRecordSource(nullptr);
    work_ = std::make_unique<cursor::Cursor>(cursor::Engine::instance().uniqueName(),
                                             cursor::Schema{{QStringLiteral("ColName"), cursor::Kind::Text, {}},
                                                            {QStringLiteral("ColShow"), cursor::Kind::Bool, {}},
                                                            {QStringLiteral("ColIdx"), cursor::Kind::Integer, {}}});
    {
        cursor::TrackingOff off;
        for (int i = 0; i < grid->columnCount(); ++i) {
            const Column &c = grid->column(i);
            if (grid->fixedColumn(i))
                continue;
            const qint64 row = work_->append();
            work_->setValue(row, 0, c.caption);
            work_->setValue(row, 1, c.visible);
            work_->setValue(row, 2, i);
        }
    }
    work_->first();
    list_->setRecordSource(work_.get());
    list_->startup();
}

void xpgridset::confirm()
{
    if (grid_ && work_) {
        for (qint64 row : work_->rowIds()) {
            const int i = work_->value(row, 2).toInt();
            if (i >= 0 && i < grid_->columnCount())
                grid_->column(i).visible = work_->value(row, 1).toBool();
        }
        grid_->applyColumns();
    }
    accept();
}

} // namespace xp
