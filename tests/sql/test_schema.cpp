/*
 * Checks that a shop's database gets the right tables, keys, defaults and indexes when it is
 * created new or upgraded from an older version. The fixtures work on the one connection `db`: a
 * test creates the schema at some version, writes rows, then reads back through queries what the
 * engine really holds. The upgrade tests build on the creation helpers: they start at an old
 * version, run the steps and compare both the recorded version and the data before and after.
 * Failures are provoked by clashing tables or columns, by refused writes and by a second till on
 * its own thread, to show that a run takes effect whole or not at all. Where no server is at hand,
 * the generated SQL is compared as text.
 */
#include "database.h"

#include "busywait.h"
#include "faults.h"

#include "datamodify.h"
#include "dialog_recorder.h"
#include "process.h"
#include "schema.h"
#include "transaction.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>

#include <optional>
#include <thread>

namespace {

using platform::Engine;

class Schema : public testing_support::DatabaseTest {
protected:
    // Call this before anything that reads or writes the schema's tables. The ASSERT leaves only
    // this helper when it fails; the calling test goes on, so later errors in the same test may
    // just follow from this one.
    void create(platform::SchemaVersion v = core::CurrentSchemaVersion)
    {
        QSqlError e;
        ASSERT_TRUE(core::createSchema(db, &e, v)) << e.text().toStdString();
    }
    // Hands back whether the statement went through, so that a test can expect the database to
    // refuse it.
    bool tryExec(const QString &sql, const QVariantList &values = {})
    {
        return platform::execSql(db, sql, values);
    }
    // Every column of every table of the schema at `v` can be selected.
    void expectEveryTableAndColumn(platform::SchemaVersion v)
    {
        for (const platform::Table *t : core::schema().tablesAt(v)) {
            QStringList cols;
            for (const platform::Column *c : t->columnsAt(v))
                cols << c->name;
            QSqlQuery q(db);
            // The condition lets no row through, yet the engine must still resolve every name, so
            // a missing table or column fails even in an empty database.
            EXPECT_TRUE(q.exec(QStringLiteral("SELECT %1 FROM %2 WHERE 1 = 0").arg(cols.join(", "), t->name)))
                << t->name.toStdString() << ": " << q.lastError().text().toStdString();
            EXPECT_EQ(q.record().count(), cols.size()) << t->name.toStdString();
        }
    }
    QString setting(const QString &key) { return scalar("SELECT SettingValue FROM TabSetting WHERE SettingId = ?", {key}).toString(); }
    // The goods checks' comparisons of trimmed values, ignoring case: each finds a value
    // stored with blanks, and its plan (the server's, scans ruled out where the engine
    // would pick one for a small table) goes through the folded index of its column.
    void expectTheGoodsChecksUseTheirIndexes()
    {
        // Blanks stand on both sides, only behind and only in front, so each side of the trimming
        // is needed. 'aB1' finds ' Ab1 ' once blanks and case are ignored; the name has no case
        // and tests the trimming alone.
        exec("INSERT INTO TabGoods (goodsCode, BarCode, goodsName) VALUES (' Ab1 ', 'Cd2 ', ' 可乐')");
        const struct {
            const char *column, *typed, *index;
        } cases[] = {{"goodsCode", "aB1", "ix_tabgoods_code_folded"},
                     {"BarCode", "CD2", "ix_tabgoods_barcode_folded"},
                     {"goodsName", "可乐", "ix_tabgoods_name_folded"}};
        const bool pg = engine() == Engine::Postgres;
        // A setting of the session, not of one statement: it stays in force for all three columns
        // and is taken back after the loop.
        if (pg)
            exec("SET enable_seqscan = off");
        for (const auto &c : cases) {
            SCOPED_TRACE(c.column);
            const QString sql = QStringLiteral("SELECT count(*) FROM TabGoods WHERE %1 AND goodsId <> ?")
                                    .arg(dialect().equalsTrimmedIgnoringCase(QString::fromLatin1(c.column)));
            // The count must be 1: the typed value differs from the stored one, and the excluded
            // id 0 is not that of the row just inserted.
            EXPECT_EQ(scalar(sql, {QString::fromUtf8(c.typed), 0}).toInt(), 1);
            // A plan is asked with the values written in (PostgreSQL prepares no EXPLAIN).
            const QString explained = QStringLiteral("SELECT count(*) FROM TabGoods WHERE %1 AND goodsId <> 0")
                                          .arg(dialect().equalsTrimmedIgnoringCase(
                                              QString::fromLatin1(c.column), "'" + QString::fromUtf8(c.typed) + "'"));
            QSqlQuery q(db);
            ASSERT_TRUE(q.exec((pg ? "EXPLAIN " : "EXPLAIN QUERY PLAN ") + explained)) << q.lastError().text().toStdString();
            QStringList plan;
            // PostgreSQL gives its plan as one text column; SQLite's EXPLAIN QUERY PLAN has the
            // readable text in its fourth column, after three numbers.
            while (q.next())
                plan << q.value(pg ? 0 : 3).toString();
            // Looks for the index name anywhere in the plan and ignores its case, so neither the
            // plan's layout nor the engine's spelling of names matters.
            EXPECT_TRUE(plan.join('\n').contains(QLatin1String(c.index), Qt::CaseInsensitive)) << plan.join('\n').toStdString();
        }
        if (pg)
            exec("RESET enable_seqscan");
    }
};

TEST_P(Schema, TheDdlCreatesEveryTableAtTheCurrentVersion)
{
    create();
    expectEveryTableAndColumn(core::CurrentSchemaVersion);
    // Creation records the version itself. Without that row an upgrade would take the new database
    // for a 2.0 one and run every step on it.
    EXPECT_EQ(setting("updatever"), "2.56");
    // Tables the upgrade creates are part of a new database; the old forms are not.
    EXPECT_TRUE(core::schemaTable("tabmarks"));
    // The kind of a change is text in the current form; the 2.0 form of the same column holds a
    // number, which the upgrade turns into words.
    EXPECT_EQ(core::schemaTable("TabSortStorageChange")->column("changeMethod")->type, platform::ColumnType::Text);
}

TEST_P(Schema, KeysBackTheCountersStockAndShifts)
{
    create();
    // In each case the first statement must go through and the second meets the row it left. The
    // rows stay for the cases that follow, so every shift case uses tills of its own; a new case
    // on TILL1 or TILL2 would collide with an open shift.
    struct Case { const char *what; const char *first; const char *second; bool secondFails; } cases[] = {
        {"setting key", "INSERT INTO TabSetting (SettingId, SettingValue) VALUES ('LS261226', '1')",
         "INSERT INTO TabSetting (SettingId, SettingValue) VALUES ('LS261226', '2')", true},
        {"document number", "INSERT INTO TabSell (sellCodeNumber) VALUES ('LS26122600001')",
         "INSERT INTO TabSell (sellCodeNumber) VALUES ('LS26122600001')", true},
        {"stock row", "INSERT INTO goodsstock (goodsid, cwhcode, stockqty) VALUES (1, '01', 5)",
         "INSERT INTO goodsstock (goodsid, cwhcode, stockqty) VALUES (1, '01', 7)", true},
        {"stock of another warehouse", "INSERT INTO goodsstock (goodsid, cwhcode) VALUES (2, '01')",
         "INSERT INTO goodsstock (goodsid, cwhcode) VALUES (2, '02')", false},
        {"open shift", "INSERT INTO TabShift (userid, mid, status) VALUES (1, 'TILL1', '上班')",
         "INSERT INTO TabShift (userid, mid, status) VALUES (2, 'TILL1', '上班')", true},
        {"open shift on another till", "INSERT INTO TabShift (userid, mid, status) VALUES (1, 'TILL2', '上班')",
         "INSERT INTO TabShift (userid, mid, status) VALUES (2, 'TILL3', '上班')", false},
        {"closed shifts", "INSERT INTO TabShift (userid, mid, status) VALUES (1, 'TILL4', '下班')",
         "INSERT INTO TabShift (userid, mid, status) VALUES (1, 'TILL4', '下班')", false},
        {"goods codes may repeat", "INSERT INTO TabGoods (goodsCode) VALUES ('6901234567892')",
         "INSERT INTO TabGoods (goodsCode) VALUES ('6901234567892')", false},
    };
    for (const auto &c : cases) {
        EXPECT_TRUE(tryExec(QString::fromUtf8(c.first))) << c.what;
        // Compares "was refused" with what the case expects, so a key that is missing and a key
        // that is too strict both fail here.
        EXPECT_EQ(!tryExec(QString::fromUtf8(c.second)), c.secondFails) << c.what;
    }
    // A closed shift makes room for a new open one on the same till.
    exec("UPDATE TabShift SET status = '下班' WHERE mid = 'TILL1'");
    EXPECT_TRUE(tryExec("INSERT INTO TabShift (userid, mid, status) VALUES (2, 'TILL1', '上班')"));
}

TEST_P(Schema, RowsTheSavesWriteGetTheirDefaults)
{
    create();
    const platform::Dialect &d = dialect();
    // Two seconds of slack on either side allow for a server clock slightly off this machine's and
    // for times stored with less precision.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-2);
    // The sale save leaves the time to the server; the points row has no ListId.
    exec("INSERT INTO TabSell (sellCodeNumber, sellMoneyCount) VALUES (?, ?)", {"LS26122600001", d.bindMoney(*Money::parse("12.34"))});
    exec("INSERT INTO TabMarks (CustomerId, MarksCount, MarksMemo) VALUES (?, ?, ?)", {1, d.bindMoney(Money::fromInt(12)), "LS26122600001"});
    exec("INSERT INTO TabShift (userid, mid, status) VALUES (0, 'T', '上班')");
    exec("INSERT INTO TabCustomer (customerCode) VALUES ('0001')");
    for (const char *sql : {"SELECT sellDate FROM TabSell", "SELECT MarksDate FROM TabMarks", "SELECT modifydate FROM TabShift"}) {
        const QDateTime t = d.readDateTime(scalar(QString::fromUtf8(sql)));
        EXPECT_GE(t, before) << sql;
        EXPECT_LE(t, QDateTime::currentDateTime().addSecs(2)) << sql;
    }
    // Left out of the insert and without a default: the column must read as null, not as 0 or -1.
    EXPECT_TRUE(scalar("SELECT ListId FROM TabMarks").isNull());
    EXPECT_EQ(d.readMoney(scalar("SELECT customerBargin FROM TabCustomer")), Money::fromInt(1));
    EXPECT_EQ(d.readMoney(scalar("SELECT customerBalance FROM TabCustomer")), Money());
    EXPECT_EQ(scalar("SELECT isactive FROM TabCustomer").toInt(), 1);
    // -1 stands for a sale without a customer, as in the rows the upgrade tests write.
    EXPECT_EQ(scalar("SELECT sellCustomer FROM TabSell").toInt(), -1);
    // Required columns stay required.
    EXPECT_FALSE(tryExec("INSERT INTO TabMarks (MarksMemo) VALUES ('x')"));
}

TEST_P(Schema, TheGoodsChecksComparisonsOfTrimmedValuesUseTheirIndexes)
{
    create();
    expectTheGoodsChecksUseTheirIndexes();
}

TEST_P(Schema, CreationIsAllOrNothing)
{
    // The table has the name of one in the schema, so creation fails on it whatever was created
    // before.
    exec("CREATE TABLE TabGoods (x INTEGER)");   // in the way of the schema
    QSqlError e;
    EXPECT_FALSE(core::createSchema(db, &e));
    EXPECT_FALSE(e.databaseText().isEmpty());
    QSqlQuery q(db);
    // The query can only fail because the table is not there: whether TabSetting came before or
    // after the clash, nothing of the attempt may remain.
    EXPECT_FALSE(q.exec("SELECT COUNT(*) FROM TabSetting"));
}

TEST(SchemaTexts, ControlCharactersAreFoundAndLineBreaksPassOnlyWhereTaken)
{
    const struct {
        QString text;
        bool found;
        // The result when the second argument is true. Only carriage return and line feed change
        // their answer then; a tab, a zero character and 0x1F are found either way, while 0x7F and
        // the wide blank U+3000 count as ordinary text in both.
        bool foundWhereLineBreaksAreTaken;
    } cases[] = {
        {QStringLiteral("可乐 Cola ~!@#\u3000"), false, false},
        {QString(), false, false},
        {QStringLiteral("a") + QChar(0) + QStringLiteral("b"), true, true},
        {QStringLiteral("a\tb"), true, true},
        {QStringLiteral("a\r\nb"), true, false},
        {QStringLiteral("a\nb"), true, false},
        {QStringLiteral("a") + QChar(0x1F), true, true},
        {QStringLiteral("a") + QChar(0x7F), false, false},
    };
    for (const auto &c : cases) {
        // The trace shows the text as hex, since the characters under test would be invisible or
        // garble the output.
        SCOPED_TRACE(c.text.toUtf8().toHex().toStdString());
        EXPECT_EQ(core::hasControlCharacters(c.text), c.found);
        EXPECT_EQ(core::hasControlCharacters(c.text, true), c.foundWhereLineBreaksAreTaken);
    }
    EXPECT_EQ(core::controlCharactersMessage("商品名称"), "商品名称不能包含控制字符！");
}

TEST(SchemaWidths, AreCheckedInGb18030Bytes)
{
    // An empty result means that the row fits. U+4E2D takes two bytes in GB18030, so 50 of them
    // fill the 100 bytes of goodsName exactly.
    EXPECT_FALSE(core::checkRowWidths("TabGoods", {{"goodsName", QString(50, QChar(0x4E2D))}, {"goodsCode", "6901234567892"}}));
    // One character more makes 51 x 2 = 102 bytes. Table and column are found in any case, and the
    // error names the column as the schema spells it.
    const auto e = core::checkRowWidths("tabgoods", {{"GOODSNAME", QString(51, QChar(0x4E2D))}});
    ASSERT_TRUE(e);
    EXPECT_EQ(e->column, "goodsName");
    EXPECT_EQ(e->width, 100);
    EXPECT_EQ(e->bytes, 102);
    EXPECT_FALSE(e->message().isEmpty());
    // 31 characters of one byte each are too many for userName.
    EXPECT_TRUE(core::checkRowWidths("TabUser", {{"userName", "abcdefghijklmnopqrstuvwxyz12345"}}));
    // A table the schema does not know has no widths to check, so it yields no error.
    EXPECT_FALSE(core::checkRowWidths("NoSuchTable", {{"x", "y"}}));
}

INSTANTIATE_FOR_DRIVERS(Schema);

// ------------------------------------------------------------------ the upgrade

class Upgrade : public Schema {
protected:
    // A 2.0 database with rows that every step touches.
    void createOld()
    {
        // The base version is recorded as 2.0, the starting point of every step. The inserts below
        // may use only columns that version has.
        create(core::BaseSchemaVersion);
        const platform::Dialect &d = dialect();
        // Binds an amount in the form the engine stores. The parse result is used unchecked, so
        // `v` must be a valid amount.
        auto m = [&](const char *v) { return d.bindMoney(*Money::parse(v)); };
        // C1 has points and gets one opening row in TabMarks from the upgrade; C2 has none and
        // gets no row.
        exec("INSERT INTO TabCustomer (customerCode, customerMarks) VALUES ('C1', 10)");
        exec("INSERT INTO TabCustomer (customerCode, customerMarks) VALUES ('C2', 0)");
        // The upgrade turns the 5 into -5. A step run twice would bring back 5, which makes this
        // row the one to look at for repeated runs.
        exec("INSERT INTO TabSell (sellCodeNumber, sellCustomer, sellMoneyShort) VALUES ('XS1', 1, ?)", {m("5")});
        exec("INSERT INTO TabSell (sellCodeNumber, sellCustomer, sellMoneyShort) VALUES ('XS2', -1, ?)", {m("0")});
        // Lines: a customer's discounted line changes; a line at rate 1, and one without a
        // customer, do not.
        const char *line = "INSERT INTO TabList (listCodeNumber, listCount, listUnitPrice, listMoney, ListRebate, ListProfit) "
                           "VALUES (?, ?, ?, ?, ?, ?)";
        // 2 x 3.5 = 7, at rate 0.9 gives 6.3. The profit of 1 was reckoned without the discount of
        // 0.7, so the upgrade must take it down to 0.3.
        exec(line, {"XS1", m("-2"), m("3.5"), m("6.3"), 0.9, m("1")});
        exec(line, {"XS1", m("-2"), m("3.5"), m("7"), 1.0, m("1")});
        exec(line, {"XS2", m("-2"), m("3.5"), m("6.3"), 0.9, m("1")});
        exec("INSERT INTO TabSortStorageChange (changeId, changeName, changeMethod) VALUES (1, 'a', 0)");
        exec("INSERT INTO TabSortStorageChange (changeId, changeName, changeMethod) VALUES (2, 'b', 1)");
        // 0 and 1 become words; 7 is neither and must end up as null, without making the step
        // fail.
        exec("INSERT INTO TabSortStorageChange (changeId, changeName, changeMethod) VALUES (3, 'c', 7)");
        exec("INSERT INTO TabSortMoneyChange (changeId, changeName, changeMethod) VALUES (1, 'a', 0)");
        exec("INSERT INTO TabSortMoneyChange (changeId, changeName, changeMethod) VALUES (2, 'b', 1)");
        exec("INSERT INTO TabStorageChange (changeCodeNumber) VALUES ('QC1')");
        // The blanks around the value must be gone when the upgrade copies it to the customers as
        // their price.
        exec("INSERT INTO TabSetting (SettingId, SettingValue) VALUES ('会员默认售价', ' 售价2 ')");
        // The same code is inserted again after the upgrade, when codes may repeat.
        exec("INSERT INTO TabGoods (goodsCode) VALUES ('A')");
    }
    // The values of the first column; a table that does not exist (yet) reads as "<none>".
    QStringList column(const QString &sql)
    {
        // A failed query is an answer here, not an error of the test: it lets contents() be taken
        // from a 2.0 database, where some of the tables and columns are still to come. Null gets a
        // text of its own, so it cannot pass for an empty string.
        QSqlQuery q(db);
        platform::Dialect::prepareQuery(q);
        if (!q.exec(sql))
            return {QStringLiteral("<none>")};
        QStringList out;
        while (q.next())
            out << (q.value(0).isNull() ? QStringLiteral("<null>") : q.value(0).toString());
        return out;
    }
    // A second till upgrades while the first has run every step and not yet committed:
    // it waits, then finds nothing to do.
    void upgradeWhileAnotherTillUpgrades()
    {
        QSqlDatabase first = openSecond();
        // The outer transaction is opened before the upgrade runs on the same connection, so the
        // finished steps and their locks stay uncommitted until the commit further down.
        std::optional<platform::Transaction> running(std::in_place, first);
        ASSERT_TRUE(running->isActive());
        const core::UpgradeResult done = core::upgradeSchema(first);
        ASSERT_TRUE(done.ok) << done.errors.join("\n").toStdString();

        const QString target = database().location();
        core::UpgradeResult late;
        // Taken before the thread starts; otherwise a wait that begins at once would already be in
        // the count and go unnoticed.
        const int busyWaits = platform::busyWaitsBegun();
        std::thread other([&, e = engine()] {
            {
                // Qt allows a connection to be used only in the thread that created it, so this
                // thread opens and closes its own. The inner block ends the handle first, as a
                // connection must not be removed while a QSqlDatabase still refers to it.
                QSqlDatabase second = testing_support::openConnection(e, target, QStringLiteral("second-till"));
                late = core::upgradeSchema(second);
            }
            testing_support::closeConnection(QStringLiteral("second-till"));
        });
        // Makes sure the second till is really held up before the first commits; without it the
        // second could start late and find the work done without ever having waited.
        waitUntilAnotherWaitsForALock(busyWaits);
        // The result is kept and checked only after the join: an ASSERT that returned here would
        // destroy a running std::thread, which ends the whole program. `late` may also be read
        // only after the join, since the other thread writes it.
        const bool committed = running->commit().ok();
        other.join();
        ASSERT_TRUE(committed);

        EXPECT_TRUE(late.ok) << late.errors.join("\n").toStdString();
        EXPECT_TRUE(late.applied.isEmpty()) << late.applied.join(" ").toStdString();
        EXPECT_EQ(setting("updatever"), "2.56");
        // -5 shows that the sign was turned once; a second pass by the late till would have made
        // it 5 again.
        EXPECT_EQ(dialect().readMoney(scalar("SELECT sellMoneyShort FROM TabSell WHERE sellCodeNumber = 'XS1'")),
                  Money::fromInt(-5));
    }
    // Everything the steps change, as text, to compare two runs.
    QStringList contents()
    {
        QStringList all;
        all << column("SELECT sellMoneyShort FROM TabSell ORDER BY sellId")
            << column("SELECT ListProfit FROM TabList ORDER BY listId")
            << column("SELECT changeMethod FROM TabSortStorageChange ORDER BY changeId")
            << column("SELECT changeMethod FROM TabSortMoneyChange ORDER BY changeId")
            << column("SELECT CustomerId FROM TabMarks ORDER BY MarksId")
            << column("SELECT changeUser FROM TabStorageChange")
            << column("SELECT CustomerPrice FROM TabCustomer ORDER BY customerId")
            << column("SELECT SettingId || '=' || SettingValue FROM TabSetting ORDER BY SettingId");
        return all;
    }
};

TEST_P(Upgrade, FromTwoPointZeroEveryStepRunsOnceAndTheSecondRunChangesNothing)
{
    createOld();
    const platform::Dialect &d = dialect();
    const core::UpgradeResult r = core::upgradeSchema(db);
    ASSERT_TRUE(r.ok) << r.errors.join("\n").toStdString();
    EXPECT_EQ(r.from, "2.0");
    // The steps run in the order of their versions, where 2.3 means 2.30 and so comes after 2.26.
    EXPECT_EQ(r.applied, (QStringList{"2.1", "2.11", "2.23", "2.26", "2.3", "2.31", "2.32", "2.52", "2.53", "2.54", "2.55", "2.56"}));
    EXPECT_EQ(setting("updatever"), "2.56");
    expectEveryTableAndColumn(core::CurrentSchemaVersion);

    EXPECT_EQ(d.readMoney(scalar("SELECT sellMoneyShort FROM TabSell WHERE sellCodeNumber = 'XS1'")), Money::fromInt(-5));
    // 1 + 3.5 x -2 + 6.3 = 0.3 on the customer's discounted line only.
    QSqlQuery q(db);
    platform::Dialect::prepareQuery(q);
    ASSERT_TRUE(q.exec("SELECT ListProfit FROM TabList ORDER BY listId"));
    std::vector<Money> profits;
    while (q.next())
        profits.push_back(d.readMoney(q.value(0)));
    EXPECT_EQ(profits, (std::vector<Money>{*Money::parse("0.3"), Money::fromInt(1), Money::fromInt(1)}));
    // The rows held 0, 1 and 7; the last was no known kind.
    EXPECT_EQ(column("SELECT changeMethod FROM TabSortStorageChange ORDER BY changeId"), (QStringList{"出库", "入库", "<null>"}));
    EXPECT_EQ(column("SELECT changeMethod FROM TabSortMoneyChange ORDER BY changeId"), (QStringList{"支出", "收入"}));
    // One row for two customers: only C1 had points to carry over. Its ListId of -1 tells that no
    // sale line stands behind it.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM TabMarks").toInt(), 1);
    EXPECT_EQ(scalar("SELECT ListId FROM TabMarks").toInt(), -1);
    EXPECT_EQ(scalar("SELECT MarksMemo FROM TabMarks").toString(), "系统升级");
    EXPECT_EQ(d.readMoney(scalar("SELECT MarksCount FROM TabMarks")), Money::fromInt(10));
    EXPECT_EQ(scalar("SELECT changeUser FROM TabStorageChange").toInt(), 0);
    // Both customers get the shop's default price from the setting, here without its blanks.
    EXPECT_EQ(column("SELECT CustomerPrice FROM TabCustomer"), (QStringList{"售价2", "售价2"}));
    // The new schema's rules hold: codes repeat, points rows need no ListId.
    exec("INSERT INTO TabGoods (goodsCode) VALUES ('A')");
    exec("INSERT INTO TabMarks (CustomerId, MarksCount) VALUES (1, ?)", {d.bindMoney(Money::fromInt(1))});
    // Takes out the row just added, whose ListId is null; the upgrade's own row has -1 and stays
    // for the comparison.
    exec("DELETE FROM TabMarks WHERE ListId IS NULL");

    const QStringList after = contents();
    // The recorded version is now the current one, so no step is due and the data must stay as it
    // is.
    const core::UpgradeResult again = core::upgradeSchema(db);
    EXPECT_TRUE(again.ok);
    EXPECT_TRUE(again.applied.isEmpty());
    EXPECT_EQ(contents(), after);
}

TEST_P(Upgrade, FromTwoPointFiveTwoTheLogTableIsAdded)
{
    QSqlError e;
    // 252 is version 2.52, so just the four steps above it may run.
    ASSERT_TRUE(core::createSchema(db, &e, 252)) << e.text().toStdString();
    QSqlQuery probe(db);
    // Shows that the table is really absent at 2.52; otherwise its presence after the upgrade
    // would prove nothing.
    EXPECT_FALSE(probe.exec("SELECT LogCode FROM TabLog"));
    const core::UpgradeResult r = core::upgradeSchema(db);
    ASSERT_TRUE(r.ok) << r.errors.join("\n").toStdString();
    EXPECT_EQ(r.applied, (QStringList{"2.53", "2.54", "2.55", "2.56"}));
    EXPECT_EQ(setting("updatever"), "2.56");
    expectEveryTableAndColumn(core::CurrentSchemaVersion);
    exec("INSERT INTO TabLog (LogCode, LogType, UserId, LogDate) VALUES (?, 'D', 7, ?)",
         {QStringLiteral("登录"), QStringLiteral("2026-12-30 10:00:00.000")});
    EXPECT_EQ(scalar("SELECT UserId FROM TabLog WHERE LogCode = ?", {QStringLiteral("登录")}).toInt(), 7);
}

// The second points account's rules: a shop's rules keep their values, the new ones are empty.
TEST_P(Upgrade, FromTwoPointFiveThreeThePointsRulesGetTheSecondAccount)
{
    QSqlError e;
    ASSERT_TRUE(core::createSchema(db, &e, 253)) << e.text().toStdString();
    const platform::Dialect &d = dialect();
    // A rule as a shop has it before the step: 100 in money for 10 points. The step may add
    // columns beside it but must not touch these values.
    exec("INSERT INTO integral (customerSort, goodsId, integraltype, goodsmoney, goodspoint) VALUES (-1, -1, ?, ?, ?)",
         {QStringLiteral("金额"), d.bindMoney(Money::fromInt(100)), d.bindMoney(Money::fromInt(10))});
    QSqlQuery probe(db);
    EXPECT_FALSE(probe.exec("SELECT Hairmoney FROM integral"));
    const core::UpgradeResult r = core::upgradeSchema(db);
    ASSERT_TRUE(r.ok) << r.errors.join("\n").toStdString();
    EXPECT_EQ(r.applied, (QStringList{"2.54", "2.55", "2.56"}));
    EXPECT_EQ(setting("updatever"), "2.56");
    expectEveryTableAndColumn(core::CurrentSchemaVersion);
    // COALESCE puts -7 in place of null, so the answer tells that the new column is empty and not
    // 0.
    EXPECT_EQ(column("SELECT COALESCE(Hairmoney, -7) FROM integral"), QStringList{"-7"});
    EXPECT_EQ(column("SELECT hairpoint FROM integral"), QStringList{"<null>"});
    EXPECT_EQ(column("SELECT hairbirthpoint FROM integral"), QStringList{"<null>"});
    EXPECT_EQ(column("SELECT hairHolpoint FROM integral"), QStringList{"<null>"});
    EXPECT_EQ(d.readMoney(scalar("SELECT goodspoint FROM integral")), Money::fromInt(10));
    exec("UPDATE integral SET Hairmoney = ?, hairpoint = ?", {d.bindMoney(*Money::parse("10.5")), d.bindMoney(Money::fromInt(1))});
    EXPECT_EQ(d.readMoney(scalar("SELECT Hairmoney FROM integral")), *Money::parse("10.5"));
}

TEST_P(Upgrade, FromTwoPointFiveFiveTheGoodsChecksGetTheirIndexes)
{
    QSqlError e;
    ASSERT_TRUE(core::createSchema(db, &e, 255)) << e.text().toStdString();
    const core::UpgradeResult r = core::upgradeSchema(db);
    ASSERT_TRUE(r.ok) << r.errors.join("\n").toStdString();
    EXPECT_EQ(r.applied, QStringList{"2.56"});
    expectTheGoodsChecksUseTheirIndexes();
    // A backup of 2.55 restored over it brings back its version: the step finds its
    // indexes there and goes through.
    exec("UPDATE TabSetting SET SettingValue = '2.55' WHERE SettingId = 'updatever'");
    const core::UpgradeResult again = core::upgradeSchema(db);
    ASSERT_TRUE(again.ok) << again.errors.join("\n").toStdString();
    EXPECT_EQ(again.applied, QStringList{"2.56"});
}

TEST_P(Upgrade, AFailingStepRollsBackEveryStepOfTheRun)
{
    createOld();
    // Step 2.32 adds changeUser; a column of that name already there makes it fail.
    exec("ALTER TABLE TabStorageChange ADD changeUser INTEGER");
    // Taken after the column was added, so that changeUser reads as null both here and after the
    // rollback.
    const QStringList before = contents();
    const core::UpgradeResult r = core::upgradeSchema(db);
    EXPECT_FALSE(r.ok);
    ASSERT_FALSE(r.errors.isEmpty());
    EXPECT_TRUE(r.errors.join(" ").contains("changeUser", Qt::CaseInsensitive)) << r.errors.join("\n").toStdString();
    EXPECT_EQ(contents(), before);
    // The version goes back together with the data, so the next run begins again at the first step
    // and not in the middle.
    EXPECT_EQ(setting("updatever"), "2.0");
    QSqlQuery probe(db);
    // The probe must fail: a column added during the run has to go as well, not just the changes
    // to rows.
    EXPECT_FALSE(probe.exec("SELECT EmployeeKey FROM TabEmployee"));
}

// The database refuses the Nth row the upgrade writes, for every N until it goes through:
// each failure leaves every table, column and row as it was.
TEST_P(Upgrade, AnUpgradeRefusedAtAnyWriteLeavesTheDatabaseAsBefore)
{
    createOld();
    // The lambdas below refer to this object and to `last`, so both must live until the run is
    // over.
    const testing_support::RefuseNthWrite refuse(db);
    testing_support::FaultRun run;
    run.arm = [&](int n) { refuse.arm(n); };
    run.count = [&] { return refuse.written(); };
    core::UpgradeResult last;
    run.step = [&] {
        // Each try overwrites the result; after the loop `last` is that of the try that went
        // through.
        last = core::upgradeSchema(db);
        return last.ok;
    };
    // A picture of the whole database, wider than contents(), which reads just the columns the
    // steps are known to change.
    run.state = [&] { return database().snapshot(); };
    const testing_support::FaultReport report = testing_support::failEachPointUntilThrough(run);
    RecordProperty("failures", report.failures);
    // Lists refused writes after which the upgrade still reported success. The first entry is read
    // only when the check fails, so an empty list does no harm.
    EXPECT_TRUE(report.tolerated.isEmpty()) << "the upgrade went through past the refused write "
                                            << report.tolerated.first();
    // Guards the test itself: if no write were ever refused, the first try would go through and
    // everything else here would pass without having tested anything.
    EXPECT_GT(report.failures, 10);
    ASSERT_TRUE(last.ok) << last.errors.join("\n").toStdString();
    // After all the failed tries the full list still runs from 2.0, so none of them left a step
    // recorded as done.
    EXPECT_EQ(last.applied, (QStringList{"2.1", "2.11", "2.23", "2.26", "2.3", "2.31", "2.32", "2.52", "2.53", "2.54", "2.55", "2.56"}));
    EXPECT_EQ(setting("updatever"), "2.56");
}

TEST_P(Upgrade, ADatabaseWithoutAVersionGetsTwoPointZeroAndAnUpToDateOneRunsNothing)
{
    createOld();
    // Without the row the upgrade assumes 2.0 and runs all twelve steps, as it does for a database
    // that says so.
    exec("DELETE FROM TabSetting WHERE SettingId = 'updatever'");
    exec("DROP INDEX IX_TabGoods_CheckGoodsCode");   // the step tolerates its absence
    const core::UpgradeResult r = core::upgradeSchema(db);
    ASSERT_TRUE(r.ok) << r.errors.join("\n").toStdString();
    EXPECT_EQ(r.from, "2.0");
    EXPECT_EQ(r.applied.size(), 12);

    // 2.6 counts as 2.60 and is therefore newer than 2.56. Comparing the parts after the point as
    // whole numbers, 6 against 56, would start the steps. The newer version must also stay as
    // recorded.
    exec("UPDATE TabSetting SET SettingValue = '2.6' WHERE SettingId = 'updatever'");
    const core::UpgradeResult none = core::upgradeSchema(db);
    EXPECT_TRUE(none.ok);
    EXPECT_TRUE(none.applied.isEmpty());
    EXPECT_EQ(setting("updatever"), "2.6");
}

TEST_P(Upgrade, ATillStartingWhileAnotherUpgradesWaitsAndRunsNoStepAgain)
{
    createOld();
    upgradeWhileAnotherTillUpgrades();
}

TEST_P(Upgrade, TwoTillsFindingNoVersionBothInsertItWithoutAFailure)
{
    createOld();
    // Both tills now have to write the version row, and its key allows only one. The second must
    // cope with the row the first has committed while it waited.
    exec("DELETE FROM TabSetting WHERE SettingId = 'updatever'");
    upgradeWhileAnotherTillUpgrades();
}

TEST_P(Upgrade, TheEditionGatesTheKindStep)
{
    createOld();
    // The second argument is the edition. With 1 the step 2.23 is passed over while the run as a
    // whole still succeeds, so the kinds keep their numbers.
    const core::UpgradeResult r = core::upgradeSchema(db, 1);
    ASSERT_TRUE(r.ok) << r.errors.join("\n").toStdString();
    EXPECT_FALSE(r.applied.contains("2.23"));
    EXPECT_EQ(scalar("SELECT changeMethod FROM TabSortStorageChange WHERE changeId = 2").toInt(), 1);
}

TEST_P(Upgrade, DataModifyReportsAFailureAndEndsTheProgram)
{
    createOld();
    // The same clash as in the rollback test, here to see what the user gets to see.
    exec("ALTER TABLE TabStorageChange ADD changeUser INTEGER");
    testing_support::RecordingDialogs rec;
    // Has to be in place before DataModify: ending the program then arrives here as an exception
    // and the test can go on.
    testing_support::ExitTrap trap;
    EXPECT_THROW(core::DataModify(db), platform::ProcessExit);
    ASSERT_EQ(rec.boxes.size(), 1u);
    EXPECT_EQ(rec.boxes[0].text, "数据升级发生错误！");
    EXPECT_EQ(rec.boxes[0].title, "错误");
    EXPECT_EQ(rec.boxes[0].icon, platform::Icon::Stop);
    EXPECT_EQ(trap.codes.size(), 1u);
    EXPECT_EQ(setting("updatever"), "2.0");

    // With the clash removed the same database upgrades from 2.0 after all, and success shows no
    // further message: the count of boxes stays at one.
    exec("ALTER TABLE TabStorageChange DROP COLUMN changeUser");
    EXPECT_TRUE(core::DataModify(db));
    EXPECT_EQ(rec.boxes.size(), 1u);
}

// Upgrade needs its own line although it derives from Schema: parameterized tests belong to the
// fixture they name, and without it these would not run.
INSTANTIATE_FOR_DRIVERS(Upgrade);

} // namespace

namespace {

// No SQL Server runs here: its DDL is checked as text.
TEST(SqlServerDdl, UsesItsOwnTypesIdentityAndNamedDefaults)
{
    const platform::Dialect &d = platform::dialectFor(platform::Engine::SqlServer);
    // createTable gives a list of statements, the table and its indexes, joined here so that one
    // search covers them all.
    const QString goods = d.createTable(*core::schemaTable("TabGoods"), core::CurrentSchemaVersion).join("\n");
    EXPECT_TRUE(goods.contains("goodsId int IDENTITY(1,1) PRIMARY KEY"));
    EXPECT_TRUE(goods.contains("goodsPrice1 money DEFAULT 0"));
    EXPECT_TRUE(goods.contains("goodsName varchar(100)"));
    // This index belongs to the old form of the table; a 2.0 database has it, a new one must not.
    EXPECT_FALSE(goods.contains("IX_TabGoods_CheckGoodsCode"));
    // No index on expressions there: its own comparison ignores trailing blanks and case,
    // and the plain index serves it.
    EXPECT_TRUE(goods.contains("ix_tabgoods_code ON TabGoods (goodsCode)"));
    EXPECT_FALSE(goods.contains("_folded"));
    EXPECT_EQ(d.equalsTrimmedIgnoringCase("goodsCode"), "goodsCode = ?");
    const QString old = d.createTable(*core::schemaTable("TabSortStorageChange"), core::BaseSchemaVersion).join("\n");
    // The default has a name of its own because SQL Server keeps it as a constraint, which must be
    // dropped by name before the column can change its type.
    EXPECT_TRUE(old.contains("changeMethod int CONSTRAINT DF_TabChange_changeMethod DEFAULT 0"));
    const QString shift = d.createTable(*core::schemaTable("TabShift"), core::CurrentSchemaVersion).join("\n");
    // The condition limits the key to open shifts, so closed ones may repeat. The N marks a
    // Unicode literal; without it the characters would depend on the server's code page.
    EXPECT_TRUE(shift.contains("WHERE status = N'上班'"));
    EXPECT_TRUE(shift.contains("modifydate datetime2(3) DEFAULT (CAST(SYSDATETIME() AS datetime2(3)))"));
    EXPECT_TRUE(d.createTable(*core::schemaTable("TabCustomer"), 252).join("").contains("customerBargin decimal(4,2) DEFAULT 1.0000"));
    // The blank at the end belongs to the result, which can be put straight in front of a column
    // list.
    EXPECT_EQ(d.top(1), "TOP (1) ");
    EXPECT_TRUE(d.insertReturningSql("INSERT INTO t (a) VALUES (?)", "id").contains("SCOPE_IDENTITY()"));
}

} // namespace
