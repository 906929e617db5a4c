// Team balance: groups that came together stay together, head counts differ by at most the
// allowed amount, a seed gives one split everywhere, and cooperative play needs no split.
#include <gtest/gtest.h>

#include <vector>

#include "core/config/dvar.h"
#include "core/math/math_random.h"
#include "online/party/party_teams.h"

namespace {

// One row of the split table: heads per group, the allowed difference in heads, and whether a
// split within it exists.
struct TeamsCase {
  std::vector<int> sizes;
  int maxTeamDiff;
  bool splits;
};

// The parameter is the balance mode, so each TEST_P body must hold for both modes.
class PartyTeamsTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    Dvar_Init();
    Dvar_RegisterBool(Dvar_HashName("party_playersCoop"), "party_playersCoop", false, 0);
    Dvar_RegisterInt(Dvar_HashName("party_teamBalanceMode"), "party_teamBalanceMode", GetParam(), 0, 2, 0);
    *Math_GetRandomSeed() = 1234;
  }
  void TearDown() override { Dvar_Shutdown(); }

  // Groups of those sizes over consecutive member slots; member skill is the slot number.
  void MakeGroups(const std::vector<int>& sizes) {
    // Fresh groups start on team 0, which lets Heads(0) count everyone before a split.
    groups_.assign(sizes.size(), PartyGroup{});
    int slot = 0;
    for (size_t g = 0; g < sizes.size(); g++) {
      groups_[g].count = sizes[g];
      for (int i = 0; i < sizes[g]; i++) {
        groups_[g].slots[i] = static_cast<int8_t>(slot);
        // Skill is ten times the slot, and skillSum must match the members' total: sizes {3, 2, 1}
        // give sums of 30, 70 and 50.
        members_[slot].info.skill = static_cast<int16_t>(slot * 10);
        groups_[g].skillSum += slot * 10;
        slot++;
      }
    }
  }
  // Gives 1 after writing a team into each group, or 0 when the split is refused.
  int Balance(int maxTeamDiff, uint32_t seed = 0) {
    return PartyTeams_Balance(groups_.data(), static_cast<int>(groups_.size()), members_, 0, maxTeamDiff, seed);
  }
  // Counts members, not groups.
  int Heads(int team) const {
    int n = 0;
    for (const PartyGroup& g : groups_) n += g.team == team ? g.count : 0;
    return n;
  }
  std::vector<int> Teams() const {
    std::vector<int> t;
    for (const PartyGroup& g : groups_) t.push_back(g.team);
    return t;
  }

  std::vector<PartyGroup> groups_;
  PartyMember members_[PARTY_MEMBER_SLOTS] = {};
};

// Groups are never broken up, so an even total is not enough: {4, 1, 1} can only come to 4 against
// 2 and fails at difference 0. {5, 3, 3, 2, 1} works as 5 + 2 against 3 + 3 + 1, while {6, 6, 6}
// gets no closer than 12 against 6.
TEST_P(PartyTeamsTest, SplitsWithinTheAllowedDifference) {
  const TeamsCase cases[] = {
      {{3, 2, 1}, 0, true},     {{2, 2, 1}, 0, false},      {{2, 2, 1}, 1, true},
      {{1, 1, 1, 1, 1}, 0, false}, {{1, 1, 1, 1, 1}, 1, true}, {{1}, 1, true},
      {{1}, 0, false},          {{2}, 1, false},            {{4, 1, 1}, 0, false},
      {{4, 2, 1, 1}, 0, true},  {{5, 3, 3, 2, 1}, 1, true}, {{6, 6, 6}, 1, false},
      {std::vector<int>(18, 1), 0, true},
  };
  for (const TeamsCase& c : cases) {
    MakeGroups(c.sizes);
    const int total = Heads(0);
    SCOPED_TRACE(::testing::PrintToString(c.sizes) + " diff " + std::to_string(c.maxTeamDiff));
    // Asked before Balance writes any teams, and the two must agree on whether a split exists.
    EXPECT_EQ(PartyTeams_CanBalance(groups_.data(), static_cast<int>(groups_.size()), c.maxTeamDiff), c.splits);
    const std::vector<int> before = Teams();
    ASSERT_EQ(Balance(c.maxTeamDiff), c.splits);
    if (!c.splits) {
      EXPECT_EQ(Teams(), before);  // untouched
      continue;
    }
    // If a group were left on team 0, the two teams would fall short of the total.
    EXPECT_EQ(Heads(1) + Heads(2), total);
    EXPECT_LE(std::abs(Heads(1) - Heads(2)), c.maxTeamDiff == 0 ? 0 : 1);
  }
}

// Which team number the group of three gets is left open; only who stands together is checked.
TEST_P(PartyTeamsTest, ThreeTwoOneIsThreeAgainstThree) {
  MakeGroups({3, 2, 1});
  ASSERT_EQ(Balance(0), 1);
  EXPECT_EQ(Heads(1), 3);
  EXPECT_EQ(Heads(2), 3);
  EXPECT_NE(groups_[0].team, groups_[1].team);
  EXPECT_EQ(groups_[1].team, groups_[2].team);
}

TEST_P(PartyTeamsTest, SeedGivesOneSplitAndLeavesTheGenerator) {
  MakeGroups({1, 1, 1, 1, 1, 1, 2, 2});
  *Math_GetRandomSeed() = 99;
  ASSERT_EQ(Balance(1, 777), 1);
  const std::vector<int> first = Teams();
  EXPECT_EQ(*Math_GetRandomSeed(), 99u);
  *Math_GetRandomSeed() = 5;
  // This run starts from groups that already carry teams and from another generator state; neither
  // may change the split for seed 777.
  ASSERT_EQ(Balance(1, 777), 1);
  EXPECT_EQ(Teams(), first);
  EXPECT_EQ(*Math_GetRandomSeed(), 5u);
}

// Five heads in {2, 2, 1} cannot be split at difference 0, yet cooperative play reports success.
// The unchanged seed of 42 shows that no random number was drawn.
TEST_P(PartyTeamsTest, CoopPutsEveryGroupOnTeamTwoWithoutADraw) {
  Dvar_SetBoolByHash(Dvar_HashName("party_playersCoop"), "party_playersCoop", true);
  MakeGroups({2, 2, 1});
  *Math_GetRandomSeed() = 42;
  ASSERT_EQ(Balance(0), 1);
  EXPECT_EQ(Teams(), (std::vector<int>{2, 2, 2}));
  EXPECT_EQ(*Math_GetRandomSeed(), 42u);
  EXPECT_EQ(PartyTeams_CanBalance(groups_.data(), 3, 0), 1);
}

TEST_P(PartyTeamsTest, BadGroupsAreRefused) {
  MakeGroups({2, 2});
  groups_[1].count = 0;
  EXPECT_EQ(Balance(1), 0);
  groups_[1].count = 200;
  EXPECT_EQ(PartyTeams_CanBalance(groups_.data(), 2, 1), 0);
  // Only two groups exist here, so a count of 19 has to be refused before the array is read that
  // far. Eighteen groups are still accepted in the split table.
  EXPECT_EQ(PartyTeams_CanBalance(groups_.data(), 19, 1), 0);
  EXPECT_EQ(PartyTeams_CanBalance(nullptr, 0, 1), 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, PartyTeamsTest, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return info.param == 1 ? std::string("BySize") : std::string("BySkill");
                         });

// By skill: of two groups of one size the stronger one is taken first, swaps keep head counts,
// and the split with the smallest skill difference is kept.
TEST(PartyTeamsBySkill, SkillDecidesAmongEqualSizes) {
  // A plain TEST has no fixture, so the dvars are registered here and shut down at the end.
  Dvar_Init();
  Dvar_RegisterBool(Dvar_HashName("party_playersCoop"), "party_playersCoop", false, 0);
  Dvar_RegisterInt(Dvar_HashName("party_teamBalanceMode"), "party_teamBalanceMode", 2, 0, 2, 0);
  PartyMember members[PARTY_MEMBER_SLOTS] = {};
  const int skills[] = {100, 90, 10, 0};
  PartyGroup groups[4] = {};
  for (int i = 0; i < 4; i++) {
    groups[i].count = 1;
    groups[i].slots[0] = static_cast<int8_t>(i);
    groups[i].skillSum = skills[i];
    members[i].info.skill = static_cast<int16_t>(skills[i]);
  }
  // Nineteen seeds may change the team numbers but not the quality of the split.
  for (uint32_t seed = 1; seed < 20; seed++) {
    ASSERT_EQ(PartyTeams_Balance(groups, 4, members, 4, 0, seed), 1);
    // Indexed by team; slot 0 would collect a group left without one.
    int sums[3] = {};
    for (const PartyGroup& g : groups) sums[g.team] += g.skillSum;
    // 100 + 0 against 90 + 10: the smallest difference there is.
    EXPECT_EQ(std::abs(sums[1] - sums[2]), 0) << seed;
    // Follows from the best split: putting 100 and 90 together would leave a difference of 180.
    EXPECT_NE(groups[0].team, groups[1].team);
  }
  Dvar_Shutdown();
}

}  // namespace
