/*
 * Checks what a freshly built application state holds, how it is installed as the current one, and
 * how its adapters are keyed by table name.
 */
#include "appstate.h"

#include <gtest/gtest.h>

TEST(AppState, FirstValuesAndInstallation)
{
    core::AppState s;
    EXPECT_EQ(s.Version, QStringLiteral("V1.0"));
    EXPECT_EQ(s.VerType, 2);
    EXPECT_EQ(s.uid, -1);
    EXPECT_EQ(s.UserName, QStringLiteral("未登录"));
    EXPECT_EQ(s.OpenRound, 1);
    EXPECT_TRUE(s.ActMoney.isZero());
    for (auto h : s.openarr)
        EXPECT_EQ(h, 0);
    EXPECT_FALSE(s.db().isValid());

    // setApp hands back the state installed before; it is put back below because s dies with this
    // test.
    core::AppState *old = core::setApp(&s);
    EXPECT_TRUE(core::hasApp());
    EXPECT_EQ(&core::app(), &s);
    core::setApp(old);
}

TEST(AppState, AdaptersByTableNameIgnoringCase)
{
    core::AppState s;
    EXPECT_EQ(s.adapter(QStringLiteral("TabGoods")), nullptr);
    // A null adapter still enters its name, which is kept in lower case.
    s.setAdapter(QStringLiteral("TabGoods"), nullptr);
    EXPECT_EQ(s.adapterNames(), QStringList{QStringLiteral("tabgoods")});
}
