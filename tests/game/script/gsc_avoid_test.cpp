// Bad places as the table holds them after each builtin: kind, team mask,
// only-sky mark, arc, expiry, and the replacing and refusing rules.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ai/ai_badplace.h"
#include "game/g_entity.h"
#include "game/script/gsc_builtin_level_fixture.h"
#include "script/scr_stringlist.h"

using namespace gsc_test;

namespace {

// Calls the bad place builtins by id through the fixture's CallFunction and judges them by the
// table that BadPlace_Get exposes, not by return values. Areas collects the filled slots and Named
// searches them, so a null from Named means that no area of that name exists. The set-up empties
// the table once the level has started, and tests then rely on earlier calls of their own.
// Refusals are checked twice over: the script error is raised, and no area is left behind.
constexpr uint32_t DELETE = 0x1f, CYLINDER = 0x20, ARC = 0x21, ENTITY = 0x22, GLOBAL = 0x213;

class AvoidTest : public BuiltinLevelTest {
 protected:
  void SetUp() override {
    BuiltinLevelTest::SetUp();
    Start();
    // The last test fills exactly BADPLACE_SLOTS areas, so one left from before would make it run
    // out too early.
    BadPlace_ClearAll();
  }
  void TearDown() override {
    BadPlace_ClearAll();
    BuiltinLevelTest::TearDown();
  }
  static std::vector<const BadPlace*> Areas() {
    std::vector<const BadPlace*> out;
    for (int i = 0; i < BADPLACE_SLOTS; i++) {
      // Empty slots come back null and are skipped, so a position in the result is not a slot
      // number.
      if (const BadPlace* a = BadPlace_Get(i)) out.push_back(a);
    }
    return out;
  }
  static const BadPlace* Named(const char* name) {
    for (const BadPlace* a : Areas()) {
      // An area may have no name (0), which is tested before the string lookup.
      if (a->name && SL_ConvertToString(a->name) == std::string(name)) return a;
    }
    return nullptr;
  }
};

// The mask has one bit per team: free 1, axis 2, spectator 8. No team at all gives 6, which is the
// axis bit 2 plus 4, the same as "all". "nonsense" after "all" raises nothing although "pirates"
// does, so reading stops at "all".
TEST_F(AvoidTest, TeamArgumentsMakeTheMask) {
  const struct {
    const char* what;
    std::vector<Arg> teams;
    bool raises;
    uint8_t mask;
    uint8_t onlySky;
  } cases[] = {
      {"none", {}, false, 6, 0},
      {"axis and only_sky", {S("axis"), S("only_sky")}, false, 2, 1},
      {"free alone", {S("free")}, false, 1, 0},
      {"all ends the list", {S("allies"), S("all"), S("nonsense")}, false, 6, 0},
      {"bad guys", {S("bad_guys")}, false, 2, 0},
      {"spectator", {S("spectator")}, false, 8, 0},
      {"an unknown team", {S("pirates")}, true, 0, 0},
  };
  for (const auto& c : cases) {
    // Without this the area of the previous case would still answer to "zone" and hide a refusal
    // or a wrong mask.
    BadPlace_ClearAll();
    std::vector<Arg> args = {S("zone"), F(2), V(0, 0, 0), F(100), F(50)};
    args.insert(args.end(), c.teams.begin(), c.teams.end());
    EXPECT_EQ(CallFunction(CYLINDER, args).raised, c.raises) << c.what;
    const BadPlace* a = Named("zone");
    if (c.raises) {
      EXPECT_EQ(a, nullptr) << c.what << ": nothing made";
      continue;
    }
    ASSERT_NE(a, nullptr) << c.what;
    EXPECT_EQ(a->teamMask, c.mask) << c.what;
    EXPECT_EQ(a->flags & BADPLACE_FLAG_ONLY_SKY, c.onlySky) << c.what;
  }
}

// A cylinder is stored as an arc from 0 to 360 with half its height, 50 / 2 = 25. Its duration of
// 1.0001 s is 1000.1 ms, rounded up to 1001, so it expires at 11001.
TEST_F(AvoidTest, ShapesArcsAndLifetimes) {
  G_GetLevel()->time = 10000;
  ASSERT_FALSE(CallFunction(CYLINDER, {S("cyl"), F(1.0001f), V(1, 2, 3), F(100), F(50)}).raised);
  const BadPlace* cyl = Named("cyl");
  ASSERT_NE(cyl, nullptr);
  EXPECT_EQ(cyl->kind, BADPLACE_ARC);
  EXPECT_FLOAT_EQ(cyl->arc.halfHeight, 25.0f);
  EXPECT_FLOAT_EQ(cyl->arc.yawStart, 0.0f);
  EXPECT_FLOAT_EQ(cyl->arc.yawEnd, 360.0f);
  EXPECT_EQ(cyl->expireTime, 10000 + 1001) << "ceiled to whole ms";
  EXPECT_EQ(cyl->createTime, 10000);

  // Yaw 350 (a direction 10 degrees clockwise of +x).
  const float d[3] = {std::cos(-10.0f * 3.14159265f / 180.0f), std::sin(-10.0f * 3.14159265f / 180.0f), 0};
  // The left angle is taken from the yaw and the right one added: 350 - 20 = 330, and 350 + 30 =
  // 380, which wraps to 20. A start above the end is therefore a valid arc across 0. Angles of 200
  // + 200 exceed a full turn and become 0 to 360.
  const struct {
    const char* name;
    float left, right;
    bool raises;
    float start, end;
  } arcs[] = {
      {"wrapped", 20, 30, false, 330, 20},
      {"negative left", -5, 30, true, 0, 0},
      {"negative right", 5, -1, true, 0, 0},
      {"whole circle", 200, 200, false, 0, 360},
  };
  for (const auto& c : arcs) {
    const Result r = CallFunction(
        ARC, {S(c.name), F(0), V(0, 0, 0), F(10), F(10), V(d[0], d[1], d[2]), F(c.left), F(c.right)});
    EXPECT_EQ(r.raised, c.raises) << c.name;
    const BadPlace* a = Named(c.name);
    if (c.raises) {
      EXPECT_EQ(a, nullptr) << c.name;
      continue;
    }
    ASSERT_NE(a, nullptr) << c.name;
    EXPECT_NEAR(a->arc.yawStart, c.start, 0.01f) << c.name;
    EXPECT_NEAR(a->arc.yawEnd, c.end, 0.01f) << c.name;
    EXPECT_EQ(a->expireTime, BADPLACE_PERMANENT) << c.name << ": named, no duration";
  }

  EXPECT_TRUE(CallFunction(GLOBAL, {S(""), F(0)}).raised) << "unnamed and endless";
  ASSERT_FALSE(CallFunction(GLOBAL, {S(""), F(3)}).raised);
  ASSERT_FALSE(CallFunction(GLOBAL, {S("cyl"), F(5)}).raised);
  const BadPlace* replaced = Named("cyl");
  ASSERT_NE(replaced, nullptr);
  EXPECT_EQ(replaced->kind, BADPLACE_GLOBAL) << "the same name replaces";
  int named = 0;
  // Named stops at the first match, so a second "cyl" shows up only by counting.
  for (const BadPlace* a : Areas()) named += a->name && SL_ConvertToString(a->name) == std::string("cyl");
  EXPECT_EQ(named, 1);
  EXPECT_TRUE(CallFunction(CYLINDER, {S("short"), F(1), V(0, 0, 0), F(1)}).raised) << "too few arguments";
}

TEST_F(AvoidTest, BadNumbersAreScriptErrors) {
  // Comparisons with NaN are false, so a plain test for a negative number does not catch it; it
  // needs cases of its own.
  const float nan = std::nanf("");
  const struct {
    const char* what;
    std::vector<Arg> args;
  } cases[] = {
      {"negative radius", {S("bad"), F(2), V(0, 0, 0), F(-1), F(50)}},
      {"negative height", {S("bad"), F(2), V(0, 0, 0), F(10), F(-50)}},
      {"radius not a number", {S("bad"), F(2), V(0, 0, 0), F(nan), F(50)}},
      {"duration not a number", {S("bad"), F(nan), V(0, 0, 0), F(10), F(50)}},
      {"origin not a number", {S("bad"), F(2), V(nan, 0, 0), F(10), F(50)}},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(CallFunction(CYLINDER, c.args).raised) << c.what;
    EXPECT_EQ(Named("bad"), nullptr) << c.what;
  }
}

TEST_F(AvoidTest, EntityAreasAndDeletion) {
  GameEntity* ent = G_Spawn();
  ent->box = {{3, -4, 0}, {10, 20, 5}};
  ASSERT_FALSE(CallFunction(ENTITY, {S("crate"), F(0), E(ent)}).raised);
  const BadPlace* a = Named("crate");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->volume.entity, ent);
  // On each horizontal axis the reach is the size of the first box value plus the second: 3 + 10 =
  // 13 and 4 + 20 = 24. The height plays no part.
  EXPECT_FLOAT_EQ(a->volume.radius, std::sqrt(13.0f * 13.0f + 24.0f * 24.0f));
  EXPECT_TRUE(ent->flags & 0x40000000u);

  EXPECT_TRUE(CallFunction(DELETE, {S("")}).raised);
  // Deleting an unknown name is no error and must leave the other areas alone.
  EXPECT_FALSE(CallFunction(DELETE, {S("unknown")}).raised);
  EXPECT_NE(Named("crate"), nullptr);
  EXPECT_FALSE(CallFunction(DELETE, {S("crate")}).raised);
  EXPECT_EQ(Named("crate"), nullptr);

  // The table is empty again here. Equal arguments still take a new slot on each call, as the
  // refusal right after BADPLACE_SLOTS calls shows.
  for (int i = 0; i < BADPLACE_SLOTS; i++) ASSERT_FALSE(CallFunction(GLOBAL, {S(""), F(9)}).raised) << i;
  EXPECT_TRUE(CallFunction(GLOBAL, {S(""), F(9)}).raised) << "a full table";
}

}  // namespace
