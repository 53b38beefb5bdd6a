#include "xzdgy.h"

#include "adapter.h"
#include "buttons.h"
#include "controls.h"
#include "cursor.h"
#include "dialogs.h"
#include "errors.h"
#include "sqlite_util.h"
#include "xpgrid.h"
#include "xzsp11.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace sale {

xzdgy::xzdgy(QWidget *parent) : xp::xpform(parent), result_(nothingChosen())
{
    setObjectName(QStringLiteral("xzdgy"));
    setWindowTitle(QStringLiteral("选择导购员"));
    setModal(true);

    search_ = new xp::xptext(this);
    search_->setObjectName(QStringLiteral("search"));
    connect(search_, &QLineEdit::textChanged, this, [this](const QString &t) { picker::quickSearch(grid_, t); });

    grid_ = new xp::xpgrid(this);
    grid_->setObjectName(QStringLiteral("grid1"));
    grid_->addColumn(QStringLiteral("list.名称"), QStringLiteral("名称"), 150);
    connect(grid_, &QAbstractItemView::doubleClicked, this, [this] { choose(); });

    auto *chooseButton = new xp::xpbutton(QStringLiteral("选择(\\<S)"), QStringLiteral("ok"), QString(), this);
    chooseButton->setObjectName(QStringLiteral("chooseButton"));
    chooseButton->setDefault(true);
    connect(chooseButton, &QPushButton::clicked, this, [this] { choose(); });
    auto *cancelButton = new xp::cancel(this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    connect(cancelButton, &QPushButton::clicked, this, [this] {
        result_ = nothingChosen();
        reject();
    });

    auto *searchRow = new QHBoxLayout;
    searchRow->addWidget(new QLabel(QStringLiteral("快速查询"), this));
    searchRow->addWidget(search_, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(chooseButton);
    buttons->addWidget(cancelButton);
    auto *all = new QVBoxLayout(this);
    all->addLayout(searchRow);
    all->addWidget(grid_, 1);
    all->addLayout(buttons);
    resize(260, 360);
}

xzdgy::~xzdgy()
{
    delete grid_;
    grid_ = nullptr;
}

QString xzdgy::nothingChosen() { return QStringLiteral("-1\r\n "); }

cursor::Cursor *xzdgy::list() const { return list_.get(); }

bool xzdgy::init()
{
    // No function right. Operators who cannot log in are listed too.
    ca query;
    query.selectText = QStringLiteral("SELECT userName AS \"名称\", userId AS \"编码\" FROM TabUser ORDER BY userId");
    if (!query.fill()) {
        reportFailure();
        return false;
    }
    if (!list_)
        list_ = std::make_unique<cursor::Cursor>(
            cursor::Engine::instance().uniqueName(),
            cursor::Schema{{QStringLiteral("名称"), cursor::Kind::Text, {}},
                           {QStringLiteral("编码"), cursor::Kind::Integer, {}},
                           {picker::SearchKey, cursor::Kind::Text, {}}});
    // The operators, then the built-in administrator whatever the tables hold.
    const QString key = picker::searchKeyOf({QStringLiteral("CAST(\"编码\" AS TEXT)"), QStringLiteral("trim(\"名称\")")});
    QSqlError error;
    if (!picker::fillLocal(list_.get(),
                           QStringLiteral("INSERT INTO %1 (\"名称\", \"编码\", %2) "
                                          "SELECT \"名称\", \"编码\", %3 FROM %4 "
                                          "UNION ALL SELECT 'Admin', 0, %3 FROM (SELECT 'Admin' AS \"名称\", 0 AS \"编码\")")
                               .arg(cursor::sqlite::quote(list_->name()), cursor::sqlite::quote(picker::SearchKey), key,
                                    cursor::sqlite::quote(query.cursor()->name())),
                           {}, &error)) {
        reportFailure();
        return false;
    }
    grid_->setRecordSource(list_.get());
    grid_->ChangeFilter(QString());
    search_->setFocus();
    return true;
}

void xzdgy::reportFailure()
{
    bool reported = iserr();
    core::DErr(&reported);
    setIserr(reported);
}

void xzdgy::unload() { grid_->setRecordSource(nullptr); }

void xzdgy::choose()
{
    const QModelIndex at = grid_->currentIndex();
    const qint64 row = at.isValid() ? grid_->rowId(at.row()) : 0;
    if (row == 0) {
        // The customer picker's words, for a salesperson.
        if (platform::messageBox(QStringLiteral("没有选择导购员,是否退出?"), QStringLiteral("提示"), platform::Icon::Question,
                                 platform::Buttons::YesNo, this)
            == platform::Answer::Yes) {
            result_ = nothingChosen();
            reject();
        }
        return;
    }
    cursor::Cursor *c = list_.get();
    result_ = c->value(row, QStringLiteral("编码")).toString().trimmed() + QStringLiteral("\r\n")
        + c->value(row, QStringLiteral("名称")).toString().trimmed();
    accept();
}

void xzdgy::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        choose();
        return;
    }
    xp::xpform::keyPressEvent(e);
}

std::optional<QString> pickSalesperson(QWidget *parent)
{
    xzdgy w(parent);
    if (!w.openModal())
        return std::nullopt;
    return w.chosen();
}

} // namespace sale
