// The whole-database snapshot of the test fixture: the all-or-nothing tests trust it to
// see any change.
#include "database.h"

namespace {

class Snapshot : public testing_support::DatabaseTest {};

TEST_P(Snapshot, NamesTheTableAndTheRowOfEveryChange)
{
    exec("CREATE TABLE goods (goodsId integer PRIMARY KEY, goodsName varchar(20), price integer)");
    exec("CREATE TABLE notes (note varchar(20))");   // no key: alike rows count
    exec("INSERT INTO goods VALUES (1, '苹果', 3), (2, '梨', 4), (10, '枣', 5)");
    // In the snapshot the two alike rows get the keys "a" and "a #2"; the third one added below
    // becomes "a #3".
    exec("INSERT INTO notes VALUES ('a'), ('a'), ('b')");
    const testing_support::Snapshot before = database().snapshot();
    EXPECT_TRUE(testing_support::sameContents(before, database().snapshot()));
    ASSERT_EQ(before.tables.at("goods").rows.size(), 3u);
    // Keys are kept as text, but the rows come in the database's own order of the integer key: 1,
    // 2, 10, where sorted text would give 1, 10, 2.
    EXPECT_EQ(before.tables.at("goods").rows[2].key, "10");   // in key order, not as text

    struct Case { const char *what; const char *change; const char *undo; const char *named; } cases[] = {
        {"a changed value", "UPDATE goods SET price = 6 WHERE goodsId = 2", "UPDATE goods SET price = 4 WHERE goodsId = 2",
         "table goods, row (2): price 4 -> 6"},
        {"a row gone", "DELETE FROM goods WHERE goodsId = 10", "INSERT INTO goods VALUES (10, '枣', 5)",
         "table goods, row (10): gone"},
        {"a row added", "INSERT INTO goods VALUES (3, '桃', NULL)", "DELETE FROM goods WHERE goodsId = 3",
         "table goods, row (3): added (3, 桃, NULL)"},
        {"one of two alike rows gone", "DELETE FROM notes WHERE note = 'b'", "INSERT INTO notes VALUES ('b')",
         "table notes, row (b): gone"},
        {"a third alike row", "INSERT INTO notes VALUES ('a')", "DELETE FROM notes WHERE note = 'a'",
         "table notes, row (a #3): added"},
        {"a table added", "CREATE TABLE extra (x integer)", "DROP TABLE extra", "table extra: added"},
    };
    // Each case must undo its change, because all of them are compared with the one snapshot taken
    // before the loop.
    for (const Case &c : cases) {
        exec(c.change);
        const ::testing::AssertionResult same = testing_support::sameContents(before, database().snapshot());
        EXPECT_FALSE(same) << c.what;
        // Noticing a difference is not enough: the message has to name the place.
        EXPECT_NE(std::string(same.message()).find(c.named), std::string::npos) << c.what << ": " << same.message();
        exec(c.undo);
        // The rows have no key to pick one by, so the undo deletes all three alike rows; two go
        // back in to match the snapshot.
        if (std::string(c.what) == "a third alike row")
            exec("INSERT INTO notes VALUES ('a'), ('a')");
        EXPECT_TRUE(testing_support::sameContents(before, database().snapshot())) << c.what;
    }
}

INSTANTIATE_FOR_DRIVERS(Snapshot);

} // namespace
