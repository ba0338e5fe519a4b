// Finding names in a list without regard to case.
#include "base/name_index.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(NoCaseNameIndexTest, FindsEveryEqualNameInTheOrderOfTheList) {
    const NoCaseNameIndex index({"Player.EXE", "data\\b.dat", "player.exe", "a.dat", "PLAYER.exe", "player.ex"});
    struct Case {
        std::string name;
        std::vector<int> positions;
    };
    const std::vector<Case> cases = {
        {"player.exe", {0, 2, 4}}, {"PLAYER.EXE", {0, 2, 4}}, {"Data\\B.dat", {1}}, {"a.dat", {3}},
        {"player.ex", {5}},        {"player.exe ", {}},       {"", {}},             {"b.dat", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto found = index.EqualTo(c.name);
        EXPECT_EQ(std::vector<int>(found.begin(), found.end()), c.positions);
        EXPECT_EQ(index.FirstEqual(c.name), c.positions.empty() ? -1 : c.positions.front());
        EXPECT_EQ(index.Contains(c.name), !c.positions.empty());
    }
}

TEST(NoCaseNameIndexTest, AnEmptyListHoldsNothing) {
    const NoCaseNameIndex index({});
    EXPECT_TRUE(index.EqualTo("x").empty());
    EXPECT_EQ(index.FirstEqual(""), -1);
}

}  // namespace
