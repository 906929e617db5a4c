// Configstring changes as the client game applies them: server-set settings (never on the
// hosting client, never creating a setting), the fog's fade-out and its reversal, the
// time-scale ramp a late joiner continues, and shell shocks loaded by name or default.

#include "cgame/cg_configstrings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "bgame/bg_shellshock.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_scores.h"
#include "client/cl_local.h"
#include "core/config/dvar.h"
#include "core/text/parse.h"
#include "database/db_assettypes.h"
#include "database/db_registry.h"
#include "database/db_test_support.h"
#include "net/net_adr.h"
#include "net/net_const_strings.h"
#include "online/platform/live_session.h"
#include "render/frontend/r_fog.h"
#include "render/resources/r_code_materials.h"
#include "cg_snapshot_feed.h"
#include "cg_test_process.h"

namespace {

class ConfigstringTest : public ::testing::Test {
 protected:
  void SetUp() override {
    q7test::CgTestProcess();
    NetConstStrings_Reset();
    CL_ClearConfigstrings(0);
    CG_ResetConfigstringState(0);
    R_InitFogRecords();
    cgameGlob[0].time = 1000;
  }
  void TearDown() override { CG_SetHostingClient(0, false); }
  void At(int32_t time) { cgameGlob[0].time = time; }
  q7test::ClientFeed feed;
};

TEST_F(ConfigstringTest, ServerSettingsApplyUpToTheFirstEmptyNameAndNeverOnTheHost) {
  // Only server-info settings take values from the server.
  Dvar* first = Dvar_RegisterString(Dvar_HashName("cg_testFirst"), "cg_testFirst", "default", DVAR_SYSTEMINFO);
  Dvar* third = Dvar_RegisterString(Dvar_HashName("cg_testThird"), "cg_testThird", "default", DVAR_SYSTEMINFO);
  CG_SetHostingClient(0, true);
  feed.Configstring(CG_CS_SERVER_DVAR_NAMES + 0, "cg_testFirst");
  feed.Configstring(CG_CS_SERVER_DVAR_VALUES + 0, "served");
  feed.Configstring(CG_CS_SERVER_DVAR_NAMES + 1, "cg_testNeverRegistered");
  feed.Configstring(CG_CS_SERVER_DVAR_VALUES + 1, "filler");
  feed.Configstring(CG_CS_SERVER_DVAR_NAMES + 3, "cg_testThird");
  feed.Configstring(CG_CS_SERVER_DVAR_VALUES + 3, "after the gap");
  EXPECT_STREQ(Dvar_GetString(first), "default") << "a hosting client applies no pair";
  CG_ApplyServerDvars(0);
  EXPECT_STREQ(Dvar_GetString(first), "default");
  CG_SetHostingClient(0, false);
  Dvar_SetString(third, "default");
  CG_ApplyServerDvars(0);
  EXPECT_STREQ(Dvar_GetString(first), "served");
  EXPECT_EQ(Dvar_FindByName("cg_testNeverRegistered"), nullptr) << "a pair never creates a setting";
  EXPECT_STREQ(Dvar_GetString(third), "default") << "pair 2 is empty: the pairs end there";
  // A change of one pair applies at once.
  feed.Configstring(CG_CS_SERVER_DVAR_VALUES + 0, "changed");
  EXPECT_STREQ(Dvar_GetString(first), "changed");
}

TEST_F(ConfigstringTest, OneFogNumberSwitchesTheFogOffOverThatManyMs) {
  feed.Configstring(CG_CS_FOG, "500");
  const CgFogState* fog = CG_GetFogState(0);
  EXPECT_FALSE(fog->active);
  EXPECT_EQ(fog->startTime, 1000);
  EXPECT_EQ(fog->endTime, 1500);
  // A full record turns it on over its transition.
  At(2000);
  feed.Configstring(CG_CS_FOG, "100 800 0.5 0.5 0.5 1 0.9 750 0 0 0 0 0 0");
  EXPECT_TRUE(fog->active);
  EXPECT_EQ(fog->startTime, 2000);
  EXPECT_EQ(fog->endTime, 2750);
  const GfxFog* slot = R_GetClientFogRecord(0, 1);
  EXPECT_FLOAT_EQ(slot->startdist, 100.0f);
  EXPECT_EQ(slot->color, 0xFF808080u);
  EXPECT_EQ(slot->endTime, 2750);
}

TEST_F(ConfigstringTest, AFogArrivingHalfwayThroughAFadeOutReversesItFromThere) {
  struct Case {
    const char* what;
    CgFogState old;
    int32_t time;
    int32_t transition;
    int32_t start;
  };
  const Case cases[] = {
      // f = 0.5: the new fade of 1000 ms stands at 0.5 now, so it began 500 ms before.
      {"halfway", {false, 1000, 2000}, 1500, 1000, 500},
      // f = 0.25: the fade in stands at 0.75 now, (1250 - s) / (2250 - s) = 0.75.
      {"a quarter", {false, 1000, 2000}, 1250, 1000, -1750},
      {"ended", {false, 1000, 2000}, 2500, 1000, 2500},
      {"not begun (f = 0)", {false, 1500, 2500}, 1500, 1000, 1500},
      {"no length", {false, 1500, 1500}, 1400, 1000, 1400},
  };
  for (const Case& c : cases) {
    const CgFogState next = CG_NextFogTransition(c.old, c.time, c.transition);
    EXPECT_TRUE(next.active) << c.what;
    EXPECT_EQ(next.startTime, c.start) << c.what;
    EXPECT_EQ(next.endTime, c.time + c.transition) << c.what;
  }
  // The same through the configstring.
  feed.Configstring(CG_CS_FOG, "1000");
  At(1500);
  feed.Configstring(CG_CS_FOG, "atmosfog 1 2 1000 1 1 1 1 1 1 0 0 0 0 0 0 0 0 0 0 3 4 0 1");
  EXPECT_EQ(CG_GetFogState(0)->startTime, 500);
  EXPECT_EQ(R_GetClientFogRecord(0, 1)->atmosFogEnabled, 1);
  EXPECT_FLOAT_EQ(R_GetClientFogRecord(0, 1)->atmosFogSunDirection[0], 0.6f);
}

TEST_F(ConfigstringTest, ARampAlreadyUnderWayContinuesFromWhereItStands) {
  struct Case {
    const char* what;
    int32_t start, duration;
    float from, to;
    int32_t time;
    int32_t elapsed;
  };
  const Case cases[] = {
      {"not begun", 1000, 1000, 1.0f, 2.0f, 900, 0},
      {"constant scale", 1000, 1000, 1.0f, 1.0f, 1500, 500},
      {"constant half speed", 1000, 1000, 0.5f, 0.5f, 1200, 400},
      {"constant past the end", 1000, 1000, 0.5f, 0.5f, 1600, 1000},
      {"stopped clock", 1000, 1000, 0.0f, 0.0f, 1600, 0},
      // (sqrt(1 + 2 * 0.001 * 600) - 1) / 0.001
      {"speeding up", 1000, 1000, 1.0f, 2.0f, 1600, 483},
      {"past the whole ramp", 1000, 1000, 1.0f, 2.0f, 2600, 1000},
      {"a ramp of no length in server time counts as passed", 1000, 1000, -2.0f, -1.0f, 1500, 1000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CG_TimeScaleRampElapsed(c.start, c.duration, c.from, c.to, c.time), c.elapsed) << c.what;
  }
}

TEST_F(ConfigstringTest, TeamScoresAndGameStateFollowTheirConfigstrings) {
  feed.Configstring(CG_CS_TEAM_SCORE_1, "75");
  feed.Configstring(CG_CS_TEAM_SCORE_2, "-3");
  feed.Configstring(CG_CS_GAME_STATE, "2");
  EXPECT_EQ(CG_GetTeamScore(0, 1), 75);
  EXPECT_EQ(CG_GetTeamScore(0, 2), -3);
  EXPECT_EQ(CG_GetGameStateValue(0), 2);
}

// The map values reach the client's configstring vector, and the session id, which the server
// writes low word first, the game session.
TEST_F(ConfigstringTest, TheMapValuesAndTheSessionIdFollowTheirConfigstrings) {
  feed.Configstring(CG_CS_MAP_VALUES, "1.5 -2 4096");
  EXPECT_EQ(g_clConfigstrings[0].vector[0], 1.5f);
  EXPECT_EQ(g_clConfigstrings[0].vector[1], -2.0f);
  EXPECT_EQ(g_clConfigstrings[0].vector[2], 4096.0f);
  char id[17];
  Com_Int64ToHexStringLowFirst(0x0123456789ABCDEFull, id);
  feed.Configstring(CG_CS_SESSION_ID, id);
  EXPECT_EQ(Session_GetMatchId(Session_GetGameSession()), 0x0123456789ABCDEFull);
  feed.Configstring(CG_CS_SESSION_ID, "");
  EXPECT_EQ(Session_GetMatchId(Session_GetGameSession()), 0u);
}

// The level's material configstrings are registered with the media; a name past 63 characters
// counts as missing. Over a zone with the code materials, a lookup of a name the zone lacks
// leaves a default copy under that name, so what is left shows which names were taken. The
// renderer's lookup also leaves nothing for a 64-character name: this shows the rule from the
// configstring to the database, not the client game's own length check alone.
class ConfigstringMaterialTest : public DatabaseTest {
 protected:
  void SetUp() override {
    q7test::CgTestProcess();
    DatabaseTest::SetUp();
    NetConstStrings_Reset();
    CL_ClearConfigstrings(0);
    CG_ResetConfigstringState(0);
    R_InitFogRecords();
    cgameGlob[0].time = 1000;
    BeginZone(1, "common_mp", 0x4);
    TestRegister(ASSET_TYPE_MATERIAL, "$default", 9);
    TestRegister(ASSET_TYPE_MATERIAL, "override_material", 5);
    TestRegister(ASSET_TYPE_COMPUTESHADER, "nodefault", 4);
    R_InitCodeMaterials();
  }
  void TearDown() override {
    R_ClearCodeMaterials();
    CL_ClearConfigstrings(0);
    DatabaseTest::TearDown();
  }
  q7test::ClientFeed feed;
};

TEST_F(ConfigstringMaterialTest, AMaterialNameOf64CharactersCountsAsMissing) {
  const std::string fits = "cs_material_" + std::string(63 - 12, 'a');
  const std::string over = "cs_material_" + std::string(64 - 12, 'b');
  ASSERT_EQ(fits.size(), 63u);
  feed.Configstring(CG_CS_MATERIALS_FIRST + 1, fits.c_str());
  feed.Configstring(CG_CS_MATERIALS_FIRST + 2, over.c_str());
  CG_ApplyConfigstringMedia(0);
  EXPECT_NE(DB_FindXAssetEntry(ASSET_TYPE_MATERIAL, fits.c_str()), nullptr);
  EXPECT_EQ(DB_FindXAssetEntry(ASSET_TYPE_MATERIAL, over.c_str()), nullptr);
}

TEST_F(ConfigstringTest, TheServerInfoIsReadByItsSettingHashes) {
  char info[256];
  I_snprintf(info, sizeof(info), "\\0x%08X\\Test Host\\0x%08X\\mp_testmap\\0x%08X\\war\\0x%08X\\12",
             Dvar_HashName("serverHostName"), Dvar_HashName("mapname"), Dvar_HashName("g_gametype"),
             Dvar_HashName("serverMaxClients"));
  feed.Configstring(CG_CS_SERVER_INFO, info);
  const CgServerInfo* si = CG_GetServerInfo(0);
  EXPECT_STREQ(si->hostName, "Test Host");
  EXPECT_STREQ(si->mapPath, "maps/mp/mp_testmap.d3dbsp");
  EXPECT_STREQ(si->gameType, "war");
  EXPECT_EQ(si->maxClients, 12);
}

// Shell-shock files are raw files of the database.
class ShellShockConfigstringTest : public DatabaseTest {
 protected:
  void SetUp() override {
    q7test::CgTestProcess();
    Com_InitParse();
    DatabaseTest::SetUp();
    BG_RegisterShellshockSettings();
    BeginZone(1, "common_mp", 0x4);
    TestRegisterRawFile("codescripts/$default", "");
    NetConstStrings_Reset();
    CL_ClearConfigstrings(0);
  }
  // A later test's media registration would look for these shocks again.
  void TearDown() override {
    CL_ClearConfigstrings(0);
    DatabaseTest::TearDown();
  }
  q7test::ClientFeed feed;
};

TEST_F(ShellShockConfigstringTest, AShockLoadsByNameElseTheSlotStays) {
  TestRegisterRawFile("shock/flash_test.shock", "0x3418316E flashed\n");
  ShellshockParms* two = BG_GetShellshockParms(2);
  ShellshockParms* three = BG_GetShellshockParms(3);
  two->screenType = three->screenType = SHELLSHOCK_SCREEN_NONE;
  feed.Configstring(CG_CS_SHELL_SHOCKS + 2, "flash_test");
  EXPECT_EQ(two->screenType, SHELLSHOCK_SCREEN_FLASHED);
  feed.Configstring(CG_CS_SHELL_SHOCKS + 3, "missing_test");
  EXPECT_EQ(three->screenType, SHELLSHOCK_SCREEN_NONE) << "neither file: unchanged";
}

TEST_F(ShellShockConfigstringTest, AMissingShockTakesTheDefault) {
  TestRegisterRawFile("shock/default.shock", "0x3418316E flashed\n");
  ShellshockParms* three = BG_GetShellshockParms(3);
  three->screenType = SHELLSHOCK_SCREEN_NONE;
  feed.Configstring(CG_CS_SHELL_SHOCKS + 3, "missing_test");
  EXPECT_EQ(three->screenType, SHELLSHOCK_SCREEN_FLASHED);
}

}  // namespace
