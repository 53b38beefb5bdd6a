// The slot walks as a table: each case is a series of opens, switches and closes on the
// shared numbers, with the handle each switch or close shows and the numbers after it.

#include "saleslots.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

enum class Op { Open, Switch, Close };

struct Step {
    Op op;
    qintptr handle;       // the window opening, switching from, or closing
    qintptr shows = 0;    // Switch / Close: the window shown (0: none); Open: 0 refused, else taken
    int count;            // OpenCount after the step
    int round;            // OpenRound after the step
};

struct WalkCase {
    const char *name;
    std::vector<Step> steps;
};

void PrintTo(const WalkCase &c, std::ostream *os) { *os << c.name; }

class Walk : public ::testing::TestWithParam<WalkCase> {};

TEST_P(Walk, Steps)
{
    sale::Slots slots{};
    int count = 0, round = 1;
    int n = 0;
    for (const Step &s : GetParam().steps) {
        ++n;
        switch (s.op) {
        case Op::Open:
            EXPECT_EQ(sale::takeSlot(slots, s.handle, count, round), s.shows != 0) << "step " << n;
            break;
        case Op::Switch:
            EXPECT_EQ(sale::nextWindow(slots, s.handle, count, round), s.shows) << "step " << n;
            break;
        case Op::Close:
            EXPECT_EQ(sale::releaseSlot(slots, s.handle, count), s.shows) << "step " << n;
            break;
        }
        EXPECT_EQ(count, s.count) << "step " << n;
        EXPECT_EQ(round, s.round) << "step " << n;
    }
}

std::vector<Step> openMany(int n)
{
    std::vector<Step> s;
    for (int i = 1; i <= n; ++i)
        s.push_back({Op::Open, 100 + i, 1, i, 1});
    return s;
}

WalkCase twentyFirst()
{
    WalkCase c{"TheTwentyFirstIsRefusedAndAFreedSlotIsTakenAgain", openMany(20)};
    c.steps.push_back({Op::Open, 200, 0, 20, 1});
    c.steps.push_back({Op::Close, 105, 101, 19, 1});
    c.steps.push_back({Op::Open, 201, 1, 20, 1});
    // The new window sits in the freed fifth slot: from the fourth, "p" goes there.
    c.steps.push_back({Op::Switch, 201, 101, 20, 2});
    c.steps.push_back({Op::Switch, 101, 102, 20, 3});
    c.steps.push_back({Op::Switch, 102, 103, 20, 4});
    c.steps.push_back({Op::Switch, 103, 104, 20, 5});
    c.steps.push_back({Op::Switch, 104, 201, 20, 6});
    return c;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Walk,
    ::testing::Values(
        WalkCase{"OneWindowSwitchesToNothing", {{Op::Open, 7, 1, 1, 1}, {Op::Switch, 7, 0, 1, 1}, {Op::Switch, 7, 0, 1, 1}}},
        WalkCase{"ThreeWindowsGoRoundInSlotOrderSkippingTheOneShown",
                 {{Op::Open, 1, 1, 1, 1}, {Op::Open, 2, 1, 2, 1}, {Op::Open, 3, 1, 3, 1},
                  {Op::Switch, 3, 1, 3, 2}, {Op::Switch, 1, 2, 3, 3}, {Op::Switch, 2, 3, 3, 1},
                  {Op::Switch, 3, 1, 3, 2}}},
        WalkCase{"ClosingTheFirstShowsTheSecondAndTheLastShowsNone",
                 {{Op::Open, 1, 1, 1, 1}, {Op::Open, 2, 1, 2, 1}, {Op::Open, 3, 1, 3, 1},
                  {Op::Close, 1, 2, 2, 1}, {Op::Close, 2, 3, 1, 1}, {Op::Close, 3, 0, 0, 1}}},
        WalkCase{"ARoundPastTheCountShowsNothingOnceThenStartsAgain",
                 {{Op::Open, 1, 1, 1, 1}, {Op::Open, 2, 1, 2, 1}, {Op::Open, 3, 1, 3, 1},
                  {Op::Switch, 3, 1, 3, 2}, {Op::Switch, 1, 2, 3, 3}, {Op::Close, 2, 1, 2, 3},
                  {Op::Switch, 1, 0, 2, 1}, {Op::Switch, 1, 3, 2, 1}}},
        twentyFirst()),
    [](const ::testing::TestParamInfo<WalkCase> &i) { return std::string(i.param.name); });

} // namespace
