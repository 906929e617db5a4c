// Precaching into the configstring ranges while the level starts, the level's single
// configstrings, omnvars by name, and the small level queries.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bgame/weapons/bg_weapon_builder.h"
#include "core/config/localize.h"
#include "database/db_test_support.h"
#include "game/g_configstring.h"
#include "game/g_omnvar.h"
#include "game/script/gsc_builtin_level_fixture.h"
#include "game/script/gsc_level_builtins.h"
#include "net/net_const_strings.h"
#include "net/omnvar.h"
#include "online/platform/live_error.h"
#include "online/platform/online_net.h"
#include "server/sv_configstring.h"
#include "support/expect_error.h"

using namespace gsc_test;

namespace {

// Calls script builtins by numeric id through the fixture's CallFunction and checks their effects
// in the configstrings, the level state and the omnvar slots. The ids below are passed as the
// first argument of each call, and a refusal shows up as the raised flag of the result. Each test
// starts with the level marked as initializing, because the precache calls depend on that state.
// Tests that install definitions, lists or a translation source clear them again before they end.
constexpr uint32_t PRECACHE_MATERIAL = 0x14a, PRECACHE_HEAD_ICON = 0x16a, PRECACHE_STRING = 0x14b,
                   PRECACHE_MENU = 0x14c, PRECACHE_RUMBLE = 0x14d, PRECACHE_NAME_SLOT = 0x258,
                   PRECACHE_WEAPON = 0x149, PRECACHE_FONT_TEXT = 0x259, SET_LEADERBOARDS = 0x14f,
                   SET_LEADERBOARD_SET = 0x2ff, SET_TIMESCALE_RAMP = 0xb1, SET_MINIMAP_AREA = 0x1d1,
                   SET_MINIMAP_STRING = 0x1d2, GET_TIME = 0x3d, GET_RATE_SCALE = 0x3f, IS_ONLINE = 0x2c3,
                   IS_SYSTEM_LINK = 0x2c4, SET_OMNVAR = 0x32, GET_OMNVAR = 0x33, IS_EXPLOSIVE = 0x188,
                   ASSERT_A = 0x1a, ASSERT_B = 0x2d, ANALYTICS_BEGIN = 0x2fc, ANALYTICS_FIELD = 0x2fd;

class LevelBuiltinTest : public BuiltinLevelTest {
 protected:
  void SetUp() override {
    BuiltinLevelTest::SetUp();
    Start();
    // Set after Start so that the precache builtins accept calls; the test for late precaching
    // puts it back to 0.
    G_GetLevel()->initializing = 1;
  }
  // Copies the configstring into a local buffer and returns it as a std::string, so the result
  // outlives the buffer. An unused slot reads as an empty text.
  static std::string Cs(int index) {
    char text[1024];
    SV_GetConfigstring(index, text, sizeof(text));
    return text;
  }
};

TEST_F(LevelBuiltinTest, PrecacheFillsTheRangesFromSlotOne) {
  const struct {
    uint32_t id;
    int first;
    bool localized;
  } rows[] = {{PRECACHE_MATERIAL, 3482, false}, {PRECACHE_HEAD_ICON, 3930, false}, {PRECACHE_MENU, 3432, false},
              {PRECACHE_RUMBLE, 1195, false},   {PRECACHE_NAME_SLOT, 4945, false}, {PRECACHE_STRING, 541, true}};
  for (const auto& row : rows) {
    // The string builtin takes only localized arguments, so its row wraps the name with IS and the
    // others use S.
    const auto name = [&](const char* text) { return row.localized ? IS(text) : S(text); };
    EXPECT_FALSE(CallFunction(row.id, {name("item_one")}).raised) << std::hex << row.id;
    // Repeats the first name on purpose. For materials, item_one goes to 3483, the repeat adds
    // nothing, item_two goes to 3484 and 3485 stays empty.
    EXPECT_FALSE(CallFunction(row.id, {name("item_one")}).raised) << std::hex << row.id;
    EXPECT_FALSE(CallFunction(row.id, {name("item_two")}).raised) << std::hex << row.id;
    EXPECT_EQ(Cs(row.first), "") << "slot 0 stays empty";
    EXPECT_EQ(Cs(row.first + 1), "item_one") << std::hex << row.id;
    EXPECT_EQ(Cs(row.first + 2), "item_two") << std::hex << row.id << ": the same name twice takes one slot";
    EXPECT_EQ(Cs(row.first + 3), "") << std::hex << row.id;
  }
  // Empty names: refused for materials, nothing for head icons and texts.
  EXPECT_TRUE(CallFunction(PRECACHE_MATERIAL, {S("")}).raised);
  EXPECT_FALSE(CallFunction(PRECACHE_HEAD_ICON, {S("")}).raised);
  EXPECT_FALSE(CallFunction(PRECACHE_STRING, {IS("")}).raised);
  // Slots 1 and 2 were filled above, so slot 3 is where a wrongly stored empty name would land.
  EXPECT_EQ(Cs(3930 + 3), "");
  EXPECT_EQ(Cs(541 + 3), "");
  EXPECT_TRUE(CallFunction(PRECACHE_STRING, {S("plain")}).raised) << "a text that is not localized";
}

TEST_F(LevelBuiltinTest, AFifteenthHeadIconOverflowsAtLevelOne) {
  // Slot 0 is not used, so the 14 names fill slots 1 to 14, that is 3931 to 3944.
  for (int i = 1; i <= 14; i++) {
    const std::string name = "headicon_" + std::to_string(i);
    ASSERT_FALSE(CallFunction(PRECACHE_HEAD_ICON, {S(name.c_str())}).raised) << i;
  }
  EXPECT_EQ(Cs(3930 + 14), "headicon_14");
  // A full range is a com error that drops the level, unlike the script errors that the other
  // tests read from raised.
  Q7_EXPECT_COM_ERROR(CallFunction(PRECACHE_HEAD_ICON, {S("headicon_15")}), ERR_DROP, "overflow");
  // The error cuts the call short, so out parameters can still be counted in the script VM; they
  // are cleared to keep them from the next call.
  if (g_scrVm.outCount) Scr_ClearOutParams();
}

TEST_F(LevelBuiltinTest, PrecachingAfterTheLevelStartedIsRefused) {
  G_GetLevel()->initializing = 0;
  for (const uint32_t id : {PRECACHE_MATERIAL, PRECACHE_HEAD_ICON, PRECACHE_MENU, PRECACHE_RUMBLE, PRECACHE_NAME_SLOT,
                            PRECACHE_WEAPON, SET_LEADERBOARDS}) {
    EXPECT_TRUE(CallFunction(id, {S("late_name")}).raised) << std::hex << id;
  }
  // Passed as a localized text because a plain one is refused even while the level initializes,
  // which would hide the check on the level state.
  EXPECT_TRUE(CallFunction(PRECACHE_STRING, {IS("LATE_TEXT")}).raised);
  EXPECT_TRUE(CallFunction(PRECACHE_FONT_TEXT, {S("KEY"), S("font"), I(12), I(0)}).raised);
  EXPECT_TRUE(CallFunction(SET_LEADERBOARD_SET, {S("lb"), S("b"), S("c")}).raised);
  // The first usable slot of the material and string ranges and the leaderboard string are still
  // empty, so the refused calls wrote nothing.
  EXPECT_EQ(Cs(3482 + 1), "");
  EXPECT_EQ(Cs(541 + 1), "");
  EXPECT_EQ(Cs(4942), "");
}

TEST_F(LevelBuiltinTest, WeaponsFontsAndLeaderboards) {
  BeginZone(40, "common_mp", 0x4);
  // An unknown weapon comes back as the default asset, which registers nothing.
  static WeaponBuilder defaultWeapon("defaultweapon_mp");
  defaultWeapon.Register();
  EXPECT_TRUE(CallFunction(PRECACHE_WEAPON, {S("q7_nonesuch_mp")}).raised);
  Loc_RegisterDvars();
  // Only MP_ROUND has a translation; strcmp gives non-zero for any other key, which then yields
  // null.
  Loc_SetTranslationSourceForTest([](const char* key) -> const char* {
    return std::strcmp(key, "MP_ROUND") ? nullptr : "Round";
  });
  EXPECT_FALSE(CallFunction(PRECACHE_FONT_TEXT, {S("MP_ROUND"), S("fonts/hud"), I(12), I(0)}).raised);
  EXPECT_TRUE(CallFunction(PRECACHE_FONT_TEXT, {S("MP_NO_SUCH_KEY"), S("fonts/hud"), I(12), I(0)}).raised)
      << "a key without translation";
  // Removes the test source so that later tests do not translate through it.
  Loc_SetTranslationSourceForTest(nullptr);

  // Each row holds a number and then a leaderboard name. A name with a non-zero number is stored
  // as that number, so lb_kills becomes 7. lb_zero has number 0 and lb_new has no row, so both are
  // stored by name.
  TestRegisterStringTable("mp/leaderboardprecache.csv", "7,lb_kills\n0,lb_zero\n");
  const struct {
    const char* name;
    const char* b;
    const char* c;
    const char* set;
  } sets[] = {{"lb_kills", "", "", "7"}, {"lb_zero", "board_b", "", "lb_zero"}, {"lb_new", "", "board_c", "lb_new"}};
  for (const auto& s : sets) {
    EXPECT_FALSE(CallFunction(SET_LEADERBOARD_SET, {S(s.name), S(s.b), S(s.c)}).raised) << s.name;
    EXPECT_EQ(Cs(4942), s.set) << s.name;
  }
  // Set by the second row; the third row passes an empty text here and fills only 4944.
  EXPECT_EQ(Cs(4943), "board_b") << "an empty text leaves it";
  EXPECT_EQ(Cs(4944), "board_c");
  EXPECT_TRUE(CallFunction(SET_LEADERBOARD_SET, {S("lb_kills"), S("b")}).raised);
  // This builtin stores its text as given: lb_kills is not replaced by 7 here.
  EXPECT_FALSE(CallFunction(SET_LEADERBOARDS, {S("lb_all lb_kills")}).raised);
  EXPECT_EQ(Cs(4942), "lb_all lb_kills");
}

TEST_F(LevelBuiltinTest, TimeScaleRampAndMinimap) {
  // The ramp string begins with the level time, followed by the duration in milliseconds, the
  // start scale and the end scale.
  const std::string t = std::to_string(G_GetLevel()->time);
  EXPECT_FALSE(CallFunction(SET_TIMESCALE_RAMP, {F(0.5f)}).raised);
  // With one argument the duration defaults to 1000 and the end scale to 1.
  EXPECT_EQ(Cs(10), t + " 1000 0.5 1");
  // The duration is given in seconds and cut to whole milliseconds: 0.2509 gives 250, not 251.
  EXPECT_FALSE(CallFunction(SET_TIMESCALE_RAMP, {F(0.5f), F(2.0f), F(0.2509f)}).raised);
  EXPECT_EQ(Cs(10), t + " 250 0.5 2");
  EXPECT_TRUE(CallFunction(SET_TIMESCALE_RAMP, {}).raised);
  EXPECT_EQ(CallFunction(GET_TIME).Int(), G_GetLevel()->time);

  // North along +y (yaw 0): width = -dy, height = -dx.
  SV_SetConfigstring(1227, "0");
  // From the first corner to the second, dx is -2000 and dy is -1000, so the width is 1000 and the
  // height 2000.
  EXPECT_FALSE(CallFunction(SET_MINIMAP_AREA, {S("compass_map"), F(1000), F(500), F(-1000), F(-500)}).raised);
  EXPECT_EQ(Cs(1228), "\"compass_map\" 1000.000000 500.000000 -1000.000000 -500.000000");
  EXPECT_EQ(G_GetMinimapArea()->width, 1000.0f);
  EXPECT_EQ(G_GetMinimapArea()->height, 2000.0f);
  // The same corners swapped make both width and height negative, which is refused.
  EXPECT_TRUE(CallFunction(SET_MINIMAP_AREA, {S("other"), F(-1000), F(-500), F(1000), F(500)}).raised);
  // One coordinate is missing. Neither refused call may change the stored area, as the next check
  // shows.
  EXPECT_TRUE(CallFunction(SET_MINIMAP_AREA, {S("other"), F(1), F(1), F(0)}).raised);
  EXPECT_EQ(Cs(1228), "\"compass_map\" 1000.000000 500.000000 -1000.000000 -500.000000");
  // North rotated by 90 degrees: the other corners.
  SV_SetConfigstring(1227, "90");
  // Here dx is 2000 and dy is -1000. At 90 degrees the width follows dx and the height -dy, giving
  // 2000 by 1000; at yaw 0 the same corners would give a height of -2000.
  EXPECT_FALSE(CallFunction(SET_MINIMAP_AREA, {S("rotated"), F(-1000), F(500), F(1000), F(-500)}).raised);
  // Compared with a tolerance because rotating by 90 degrees in floating point need not give exact
  // values.
  EXPECT_NEAR(G_GetMinimapArea()->width, 2000.0f, 0.1f);
  EXPECT_NEAR(G_GetMinimapArea()->height, 1000.0f, 0.1f);

  EXPECT_FALSE(CallFunction(SET_MINIMAP_STRING, {S("mp_testmap_overview")}).raised);
  EXPECT_EQ(Cs(1229), "mp_testmap_overview");
}

TEST_F(LevelBuiltinTest, OmnvarsByTypeAndBase) {
  // The five global omnvars come first and the per-client one last, matching the counts 5 and 1
  // passed below.
  OmnvarDef defs[6] = {};
  defs[0] = {"ui_count", 0, OMNVAR_TYPE_INT, {}, nullptr, -5, 4, -5, 10, 0};
  defs[1] = {"ui_flag", 0, OMNVAR_TYPE_BOOL, {}, nullptr, 0, 1, 0, 1, 1};
  defs[2] = {"ui_scale", 0, OMNVAR_TYPE_FLOAT, {}, nullptr, 0, 32, 0, 0, 2};
  defs[3] = {"ui_start", 0, OMNVAR_TYPE_TIME, {}, nullptr, 0, 32, 0, 0, 3};
  defs[4] = {"ui_title", 0, OMNVAR_TYPE_STRING, {}, nullptr, 0, 2, 0, 3, 4};
  defs[5] = {"ui_mine", OMNVAR_FLAG_PER_CLIENT, OMNVAR_TYPE_INT, {}, nullptr, 0, 4, 0, 10, 5};
  Omnvar_SetDefinitionsForTest(defs, 5, 1, 0);
  NetConstStrings_Reset();
  // A string omnvar stores the position in this list, so MENU_TITLE is stored as 1.
  const void* strings[] = {"MENU_A", "MENU_TITLE"};
  const NetConstStringList lui = {"ncs_lui_test", NCS_CATEGORY_LUI, 0, 2, strings};
  ASSERT_TRUE(NetConstStrings_AddList(&lui));
  OmnvarSlot* globals = G_GetGlobalOmnvars();
  // Zeroes the global slots so that the first read below sees a raw value of 0.
  for (int i = 0; i < 5; i++) globals[i] = {};

  // An int omnvar with minimum -5 holding 0 is -5.
  EXPECT_EQ(CallFunction(GET_OMNVAR, {S("ui_count")}).Int(), -5);
  EXPECT_FALSE(CallFunction(SET_OMNVAR, {S("ui_count"), I(3)}).raised);
  // The slot holds the distance from the minimum: 3 - (-5) = 8. Reading adds the minimum back.
  EXPECT_EQ(globals[0].value, 8u);
  EXPECT_EQ(CallFunction(GET_OMNVAR, {S("ui_count")}).Int(), 3);
  // A non-zero value is accepted for a bool and reads back as 1.
  EXPECT_FALSE(CallFunction(SET_OMNVAR, {S("ui_flag"), I(9)}).raised);
  EXPECT_EQ(CallFunction(GET_OMNVAR, {S("ui_flag")}).Int(), 1);
  EXPECT_FALSE(CallFunction(SET_OMNVAR, {S("ui_scale"), F(0.75f)}).raised);
  EXPECT_EQ(CallFunction(GET_OMNVAR, {S("ui_scale")}).Float(), 0.75f);
  EXPECT_FALSE(CallFunction(SET_OMNVAR, {S("ui_start"), I(12345)}).raised);
  EXPECT_EQ(CallFunction(GET_OMNVAR, {S("ui_start")}).Int(), 12345);
  EXPECT_FALSE(CallFunction(SET_OMNVAR, {S("ui_title"), S("MENU_TITLE")}).raised);
  EXPECT_EQ(globals[4].value, 1u);
  EXPECT_EQ(CallFunction(GET_OMNVAR, {S("ui_title")}).Text(), "MENU_TITLE");

  // The integers 11 and -6 lie just outside the range -5 to 10. The value 1 is within the range of
  // ui_mine, so that row is refused for being per-client and not for its value.
  const struct {
    const char* what;
    std::vector<Arg> args;
  } refused[] = {{"above the maximum", {S("ui_count"), I(11)}},
                 {"below the minimum", {S("ui_count"), I(-6)}},
                 {"a negative time", {S("ui_start"), I(-1)}},
                 {"a text that is no constant string", {S("ui_title"), S("MENU_NONESUCH")}},
                 {"an unknown name", {S("ui_nonesuch"), I(1)}},
                 {"a per-client omnvar", {S("ui_mine"), I(1)}}};
  for (const auto& r : refused) {
    EXPECT_TRUE(CallFunction(SET_OMNVAR, r.args).raised) << r.what;
  }
  EXPECT_EQ(globals[0].value, 8u) << "a refused value leaves the omnvar";
  EXPECT_EQ(globals[3].value, 12345u);
  EXPECT_EQ(globals[4].value, 1u);
  // Reading is refused for the same two names as writing: a per-client omnvar and an unknown one.
  EXPECT_TRUE(CallFunction(GET_OMNVAR, {S("ui_mine")}).raised);
  EXPECT_TRUE(CallFunction(GET_OMNVAR, {S("ui_nonesuch")}).raised);
  // The definitions, the strings and the list are locals of this test, so they are unregistered
  // before they go out of scope.
  Omnvar_SetDefinitionsForTest(nullptr, 0, 0, 0);
  NetConstStrings_Reset();
}

TEST_F(LevelBuiltinTest, SmallQueries) {
  // Direct and splash damage both count as explosive, and so does the explosive bullet, unlike the
  // rifle bullet. A text that names no means of death answers 0.
  const struct {
    const char* name;
    int32_t explosive;
  } mods[] = {{"MOD_EXPLOSIVE_BULLET", 1}, {"MOD_GRENADE", 1},      {"MOD_GRENADE_SPLASH", 1},
              {"MOD_PROJECTILE", 1},       {"MOD_PROJECTILE_SPLASH", 1}, {"MOD_EXPLOSIVE", 1},
              {"MOD_RIFLE_BULLET", 0},     {"MOD_MELEE", 0},        {"MOD_CRUSH", 0},
              {"not a means of death", 0}};
  for (const auto& m : mods) EXPECT_EQ(CallFunction(IS_EXPLOSIVE, {S(m.name)}).Int(), m.explosive) << m.name;

  // Both assert builtins raise a script error when their argument is 0.
  EXPECT_TRUE(CallFunction(ASSERT_A, {I(0)}).raised);
  EXPECT_FALSE(CallFunction(ASSERT_A, {I(1)}).raised);
  EXPECT_TRUE(CallFunction(ASSERT_B, {I(0)}).raised);

  EXPECT_EQ(CallFunction(GET_RATE_SCALE).Float(), 1.0f);
  Live_SetOnlineGame(true);
  Live_SetSystemLink(false);
  EXPECT_EQ(CallFunction(IS_ONLINE).Int(), 1);
  EXPECT_EQ(CallFunction(IS_SYSTEM_LINK).Int(), 0);
  // Switches the flag back to show that the query follows the current state, not the first answer.
  Live_SetOnlineGame(false);
  EXPECT_EQ(CallFunction(IS_ONLINE).Int(), 0);

  // Analytics are off: even bad arguments do nothing.
  EXPECT_FALSE(CallFunction(ANALYTICS_BEGIN, {I(4), I(5)}).raised);
  // With no arguments at all, reading one before checking whether analytics are on would raise
  // here.
  EXPECT_FALSE(CallFunction(ANALYTICS_FIELD, {}).raised);
}

}  // namespace
