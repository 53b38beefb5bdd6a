/*
 * Lets the user pick an active customer from a list joined out of the cached customers and their
 * point totals. buildList() refreshes both caches, then fills list_ with one local INSERT ...
 * SELECT that also computes the search key; init() runs it on opening and addCustomer() runs it
 * again after the record form. take() keeps the chosen id, which pickCustomer returns.
 * buildEditableCustomers() prepares a separate cursor, read by its own query, and must succeed
 * before the record form opens.
 */
#include "xzkh.h"

#include "adapter.h"
#include "appstate.h"
#include "buttons.h"
#include "controls.h"
#include "cursor.h"
#include "dialogs.h"
#include "errors.h"
#include "sqlite_util.h"
#include "windowtable.h"
#include "xpgrid.h"
#include "xzsp11.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace sale {

namespace {

// Each name serves both as the adapter's key in the shared state and as the cursor's name in the
// local engine.
const QString kCustomers = QStringLiteral("tabcustomer");
const QString kMarks = QStringLiteral("tabmarks");

// The kind a cached column holds its values in, so copied values keep their meaning.
cursor::Kind kindOf(const QString &cursorName, const QString &column, cursor::Kind fallback)
{
    // A missing cursor and a missing column both end as -1 and take the fallback, so a schema can
    // be built before the caches exist.
    const cursor::Cursor *c = cursor::Engine::instance().cursor(cursorName);
    const int i = c ? c->columnIndex(column) : -1;
    return i < 0 ? fallback : c->kind(i);
}

// The amount columns take their kinds from the caches at the moment of the call. buildList() calls
// this after refreshing them and only when it creates the list, so the kinds then stay fixed for
// this picker.
cursor::Schema listSchema()
{
    using cursor::Kind;
    const auto money = [](const QString &cursorName, const char *column) {
        return kindOf(cursorName, QString::fromLatin1(column), Kind::Money);
    };
    return {{QStringLiteral("编号"), Kind::Text, {}},
            {QStringLiteral("姓名"), Kind::Text, {}},
            {QStringLiteral("联系人"), Kind::Text, {}},
            {QStringLiteral("性别"), Kind::Text, {}},
            {QStringLiteral("电话"), Kind::Text, {}},
            {QStringLiteral("折扣"), money(kCustomers, "customerBargin"), {}},
            {QStringLiteral("累计消费"), money(kCustomers, "customerCountMoney"), {}},
            {QStringLiteral("商品积分"), money(kMarks, "marks"), {}},
            {QStringLiteral("生日"), Kind::Text, {}},
            {QStringLiteral("地址"), Kind::Text, {}},
            {QStringLiteral("售价"), Kind::Text, {}},
            {QStringLiteral("会员卡金额"), money(kCustomers, "customerBalance"), {}},
            {QStringLiteral("拼音首字"), Kind::Text, {}},
            {QStringLiteral("CustomerId"), Kind::Integer, {}},
            {picker::SearchKey, Kind::Text, {}}};
}

// A cached adapter read again; false when the re-read failed (reported).
bool refreshReported(const QString &table)
{
    // Without an adapter there is nothing to read again, which counts as success: the list is then
    // built from whatever the local engine holds.
    ca *a = core::hasApp() ? core::app().adapter(table) : nullptr;
    if (!a)
        return true;
    if (a->refresh())
        return true;
    core::DataErr(a->lastError());
    return false;
}

} // namespace

xzkh::xzkh(bool withAdd, QWidget *parent)
    : PickerForm(QStringLiteral("xzkh"), QStringLiteral("选择客户"), QStringLiteral("没有选择客户,是否退出?"), parent)
{
    setWindowFlag(Qt::WindowStaysOnTopHint);
    // Each column at least as wide as a long value of its kind, in the grid's own font: the
    // till's customer codes ("KH", the date and a five-digit counter) are 13 characters.
    const struct {
        const char *field, *caption;
        int width;
        const char *mask;
        const char *widest;
    } columns[] = {{"编号", "编号", 80, "", "KH00000000000"},
                   {"姓名", "名称", 90, "", ""},
                   {"会员卡金额", "会员卡金额", 80, "", "99999.99"},
                   {"性别", "性别", 40, "", ""},
                   {"电话", "电话", 100, "", "13800000000"},
                   {"折扣", "折扣", 50, "zk", "0.95"},
                   {"累计消费", "累计消费", 80, "", "9999999.99"},
                   {"商品积分", "商品积分", 70, "", "99999.00"},
                   {"生日", "生日", 80, "", "0000/00/00"},
                   {"地址", "地址", 150, "", ""},
                   {"联系人", "联系人", 70, "", ""},
                   {"售价", "售价", 50, "", "售价1"}};
    // The set width is only a minimum. If a column set to 80 has a widest text of 91 pixels, it
    // gets 91 + 16 = 107; if that text measures 50, it stays at 80.
    const QFontMetrics metrics(grid_->font());
    for (const auto &c : columns) {
        // The cell's own margins and the grid's lines beside the text.
        const int fits = std::max(metrics.horizontalAdvance(QString::fromUtf8(c.widest)),
                                  metrics.horizontalAdvance(QString::fromUtf8(c.caption))) + 16;
        grid_->addColumn(QStringLiteral("list.") + QString::fromUtf8(c.field), QString::fromUtf8(c.caption),
                         std::max(c.width, fits), QString(), QString::fromUtf8(c.mask));
    }
    // The button is created in either case and only hidden without withAdd, so the layout and
    // addButton() can count on it.
    auto *addButton = new xp::add(this);
    addButton->setObjectName(QStringLiteral("addButton"));
    addButton->setCaption(QStringLiteral("新增客户"));
    addButton->setToolTip(QStringLiteral("新增客户"));
    addButton->setVisible(withAdd);
    connect(addButton, &QPushButton::clicked, this, [this] { addCustomer(); });
    add_ = addButton;

    auto *all = new QVBoxLayout(this);
    all->addLayout(searchRow(QStringLiteral("快速查询：")));
    all->addWidget(grid_, 1);
    all->addLayout(buttonRow({addButton}));
    resize(760, 480);
}

xzkh::~xzkh() = default;

bool xzkh::init()
{
    // No function right. A list that cannot be read opens nothing.
    if (!buildList())
        return false;
    search_->setFocus();
    return true;
}

void xzkh::unload()
{
    xp::xpform::unload();
    grid_->setRecordSource(nullptr);
}

bool xzkh::buildList()
{
    // Both reads come before list_ is touched, so a failure here leaves the rows of an earlier
    // build in place. If the customers fail, the points are not read at all.
    if (!refreshReported(kCustomers) || !refreshReported(kMarks))
        return false;
    cursor::Engine &engine = cursor::Engine::instance();
    // One cursor serves every rebuild, because the grid holds a pointer to it as its record
    // source.
    if (!list_)
        list_ = std::make_unique<cursor::Cursor>(engine.uniqueName(), listSchema());
    QSqlError error;
    bool ok = true;
    if (!engine.exists(kCustomers)) {
        // With no customer cache, a statement that yields no rows stands in, so the load still
        // begins and ends in the usual way.
        ok = picker::fillLocal(list_.get(), QStringLiteral("SELECT 1 WHERE 0"), {}, &error);
    } else {
        // A customer without points movements has no row of totals: 0.
        const QString marks = engine.exists(kMarks) ? QStringLiteral("COALESCE(m.marks, 0)") : QStringLiteral("0");
        // This join and the expression above go together: without the points cache the alias m
        // does not exist, and naming it would fail the whole statement. The LEFT JOIN keeps
        // customers without points, and it counts on one points row per customer, since two would
        // list the customer twice.
        const QString join = engine.exists(kMarks)
            ? QStringLiteral("LEFT JOIN tabmarks m ON m.CustomerId = c.customerId") : QString();
        // A birthday of 1985-03-07 00:00:00 is shown as 1985/03/07, while a null or any date in
        // 1900 is shown as blank. The search key also covers the pinyin, which has no grid column.
        // The INSERT names its columns, so the SELECT must keep the same order as that list, not
        // the order of the schema.
        const QString sql = QStringLiteral(
            "INSERT INTO %1 (\"编号\", \"姓名\", \"联系人\", \"性别\", \"电话\", \"折扣\", \"累计消费\", \"商品积分\", "
            "\"生日\", \"地址\", \"售价\", \"会员卡金额\", \"拼音首字\", CustomerId, %2) "
            "SELECT c.customerCode, c.customerName, c.cont_person, c.customerSex, c.customerTel, c.customerBargin, "
            "c.customerCountMoney, %3, "
            "CASE WHEN c.customerBirth IS NULL OR substr(c.customerBirth, 1, 4) = '1900' THEN '' "
            "ELSE replace(substr(c.customerBirth, 1, 10), '-', '/') END, "
            "c.customerAddress, c.CustomerPrice, c.customerBalance, c.customerPinYin, c.customerId, %4 "
            "FROM tabcustomer c %5 WHERE c.isactive = 1 ORDER BY c.customerId")
            .arg(cursor::sqlite::quote(list_->name()), cursor::sqlite::quote(picker::SearchKey), marks,
                 picker::searchKeyOf({QStringLiteral("c.customerName"), QStringLiteral("c.customerSex"),
                                      QStringLiteral("c.customerCode"), QStringLiteral("c.customerTel"),
                                      QStringLiteral("c.customerPinYin"), QStringLiteral("c.customerAddress")}),
                 join);
        ok = picker::fillLocal(list_.get(), sql, {}, &error);
    }
    if (!ok) {
        core::DataErr(error);
        return false;
    }
    // Set on the first build and again after unload() has detached the list; a rebuild while the
    // picker is open keeps the source.
    if (grid_->recordSource() != list_.get())
        grid_->setRecordSource(list_.get());
    grid_->ChangeFilter(QString());
    return true;
}

void xzkh::take(qint64 row)
{
    // Row 0 comes from a cancel and resets the id, so 0 can never stand for a chosen row.
    id_ = row == 0 ? 0 : list_->value(row, QStringLiteral("CustomerId")).toLongLong();
}

void xzkh::addCustomer()
{
    // With no such window registered, openRecordForm fails to open it and tells the user so; the
    // editable cursor is not built for nothing.
    if (!platform::hasWindow(QStringLiteral("khzl"))) {
        picker::openRecordForm(QStringLiteral("khzl"), QStringLiteral("客户资料"), {}, this);
        return;
    }
    if (!buildEditableCustomers())
        return;
    // Add a customer: no category, no points, no debt given by the opener.
    const std::optional<QVariant> saved = platform::openWindow(QStringLiteral("khzl"), {-1, -1, -1, 0});
    // The list is rebuilt even when the form returned no id; only the selection below depends on
    // one.
    if (!buildList())
        return;
    // The customer just added is the current row, so Enter chooses it.
    const qint64 added = saved ? saved->toLongLong() : 0;
    if (added == 0)
        return;
    // Clearing the box also lifts the filter through textChanged, so the new customer cannot be
    // hidden by an earlier search when the loop looks for it.
    search_->clear();
    // Grid positions are not cursor rows, so rowId() translates each one. A customer saved as not
    // active is not in the list, and the current row then stays as it is.
    for (int r = 0; r < grid_->model()->rowCount(); ++r)
        if (list_->value(grid_->rowId(r), QStringLiteral("CustomerId")).toLongLong() == added) {
            grid_->setCurrentIndex(grid_->model()->index(r, 0));
            break;
        }
}

qint64 pickCustomer(bool withAdd, QWidget *parent)
{
    xzkh w(withAdd, parent);
    // Unlike the salesperson picker, a cancel and a list that could not be read both give 0, so
    // the caller cannot tell them apart.
    if (!w.openModal())
        return 0;
    return w.id();
}

bool buildEditableCustomers()
{
    // This one list feeds both the updatable fields and the SELECT, so a column added here is read
    // and written alike. The category name and activename are added only to the SELECT and so are
    // not among the updatable fields.
    static const char *columns =
        "customerId,customerName,customerPinYin,customerTel,customerAddress,customerMoneyIn,customerCode,"
        "customerBargin,customerSex,customerBirth,customerSort,customerCountMoney,customerMarks,customerMarks2,"
        "customerBalance,customerIdentity,customerCardNo,customerfee,CustomerPrice,customerCardDate,isactive,"
        "CustomerType,owedate,site,jur_person,cont_person,creditMoney,relat_user,spare_tel,customertax,telephone,"
        "customerEmail,customerqq,custmemo";
    core::AppState &app = core::app();
    auto a = std::make_shared<myCa>();
    a->ncon = app.ODBCConn;
    a->cursorName = QStringLiteral("tabcustomers");
    a->tables = QStringLiteral("tabcustomer");
    a->keyFieldList = QStringLiteral("customerId");
    a->updatableFieldList = QString::fromLatin1(columns);
    a->insertRefreshFieldList = QStringLiteral("customerId");
    // Each name gets the alias c, as the query joins a second table that also has a customerId:
    // customerId,customerName becomes c.customerId, c.customerName.
    QStringList select;
    for (const QString &c : QString::fromLatin1(columns).split(u','))
        select << QStringLiteral("c.") + c;
    // Customers of a known category that are active or stopped, with the category's name.
    a->ccmd = QStringLiteral("select %1, s.customerName as customersortname, "
                             "case c.isactive when 1 then '启用' else '停用' end as activename "
                             "from TabCustomer c inner join TabSortCustomer s on c.customerSort = s.customerId "
                             "where c.isactive in (1, 2) order by c.customerId")
                  .arg(select.join(QStringLiteral(", ")));
    if (!a->ca_set())
        return false;
    if (!a->fill()) {
        core::DataErr(a->lastError());
        return false;
    }
    // Registered only after a successful fill, so a failure leaves the adapter already held under
    // this name. The shared pointer keeps the new one alive after this function returns.
    app.setAdapter(QStringLiteral("tabcustomers"), a);
    return true;
}

} // namespace sale
