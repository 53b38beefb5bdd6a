/*
 * Offers the operators in a searchable list and hands the choice back as one text. pickSalesperson
 * opens the form modally; init() reads TabUser, copies the rows with a search key into list_ and
 * shows that list in the grid. The base form calls take() on a choice or a cancel, and take()
 * leaves the text that chosen() returns.
 */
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

xzdgy::xzdgy(QWidget *parent)
    // The customer picker's words, for a salesperson.
    : PickerForm(QStringLiteral("xzdgy"), QStringLiteral("选择导购员"), QStringLiteral("没有选择导购员,是否退出?"), parent),
      result_(nothingChosen())
{
    // The id has no column of its own, but it is part of the search key, so typing it finds the
    // operator too.
    grid_->addColumn(QStringLiteral("list.名称"), QStringLiteral("名称"), 150);
    auto *all = new QVBoxLayout(this);
    all->addLayout(searchRow(QStringLiteral("快速查询")));
    all->addWidget(grid_, 1);
    all->addLayout(buttonRow({}));
    resize(260, 360);
}

xzdgy::~xzdgy() = default;

QString xzdgy::nothingChosen() { return QStringLiteral("-1\r\n "); }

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
    // Both halves of the union use the key expression, so the inner SELECT gives the Admin row the
    // same column names. Its key becomes 0, char(1), ADMIN; typing adm matches, as the search text
    // is upper-cased too.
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

void xzdgy::take(qint64 row)
{
    // Row 0 means a cancel. Otherwise both parts are trimmed: id 7 with the name "Li " gives 7, CR
    // LF, Li.
    result_ = row == 0 ? nothingChosen()
                       : list_->value(row, QStringLiteral("编码")).toString().trimmed() + QStringLiteral("\r\n")
            + list_->value(row, QStringLiteral("名称")).toString().trimmed();
}

std::optional<QString> pickSalesperson(QWidget *parent)
{
    xzdgy w(parent);
    // A cancel still returns a text, that of nothingChosen(); nullopt is kept for a picker that
    // did not open.
    if (!w.openModal())
        return std::nullopt;
    return w.chosen();
}

} // namespace sale
