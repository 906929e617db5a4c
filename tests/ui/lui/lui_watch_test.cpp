// The HUD's view of the game: the Game rows over the client game's player state, the watches'
// ids and caches, and the kinds that follow them by themselves (countdowns, watched numbers,
// score bars, techy digits, bound images and texts), driven frame by frame through the UI frame.

#include <cstdlib>
#include <string>
#include <utility>

#include "anim/dobj.h"
#include "anim/xmodel_types.h"
#include "bgame/bg_perk_slots.h"
#include "cgame/cg_client_info.h"
#include "cgame/cg_configstrings.h"
#include "cgame/cg_snapshot_feed.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_scores.h"
#include "cgame/hud/cg_hud_state.h"
#include "cgame/predict/cg_predict.h"
#include "client/cl_cgame.h"
#include "client/cl_local.h"
#include "core/text/parse.h"
#include "database/db_stringtable.h"
#include "lui_test_support.h"
#include "net/net_const_strings.h"
#include "net/omnvar.h"
#include "render/resources/r_material.h"
#include "render/resources/r_material_types.h"
#include "script/scr_stringlist.h"
#include "ui/lui/lui_game.h"
#include "ui/lui/lui_text_input.h"
#include "ui/lui/lui_update.h"
#include "ui/lui/lui_watch.h"
#include "ui/lui/lui_watch_kinds.h"

namespace {

// The handlers look Events up as a global when they run, so a test can drop what was recorded with
// "Events = {}" and the same handlers go on writing into the new table. Recorder replaces the
// element's whole handler table. An event whose oldValue is no number is written by its name
// alone, so "timeout" stays "timeout" while a health change becomes "int_watch_alert:0>40".
constexpr char kClass[] = R"(
LUI.UIElement = {}
Events = {}
-- An element whose handlers write "name:old>new" (or the name alone) into Events.
function Recorder(e, ...)
  e.m_eventHandlers = {}
  for _, name in ipairs({...}) do
    e.m_eventHandlers[name] = function(self, ev)
      local text = name
      if type(ev.oldValue) == "number" then text = text .. ":" .. ev.oldValue .. ">" .. ev.newValue end
      Events[#Events + 1] = text
    end
  end
end
)";

// Fixture for tests that write the client game's state directly, run a UI frame and read the
// result back through Lua. That state lives in process-wide globals, not in the fixture, so it is
// put back to blank on both sides of a test.
class LuiWatchTest : public LuiDrawingTest {
 protected:
  // The game is blanked before the scripts start. M (the element methods) and Root (the
  // full-screen root) are the Lua globals that the scripts below rely on, and the root gets a 1280
  // by 720 area so that elements placed on it have something to be laid out in.
  void SetUp() override {
    LuiTest::SetUp();
    ResetGame();
    StartDrawing((std::string(kClass) + kLuiChildHelper).c_str());
    ASSERT_EQ(Run("M = getmetatable(LUI.UIElement).__index Root = LUI.roots.UIRootFull"), "");
    LUI_SetupRootRecord(LUI_GetRootRecord(LUI_ROOT_FULL), 0, 0, 1280, 720, 1);
  }
  // The reset comes first because tests leave pointers to their own locals in the game state, such
  // as a view model or an icon, and those locals are gone by now.
  void TearDown() override {
    ResetGame();
    LuiDrawingTest::TearDown();
  }

  // Also called between the cases of a table, so that one case cannot colour the next. It does not
  // cover shellShock; a test that sets it has to clear it itself.
  static void ResetGame() {
    *CG_PredictedPlayerState(0) = PlayerState{};
    *CG_ClientGameState(0) = CgClientGameState{};
    cgameGlob[0].time = 0;
    g_clCGameTime[0] = ClientGameTime{};
    g_clLocal[0].connectionState = 0;
    cgameGlob[0].clientNum = 0;
    cgameGlob[0].currentSnapshot = nullptr;
    CG_ResetClientInfos(0);
    CG_ClearScoreList(0);
    CG_ResetConfigstringState(0);
    // The watch caches have to go along with the state they were computed from, or a watch could
    // still answer the previous case's value within its period.
    LUI_InitIntWatchCaches();
  }

  static PlayerState* Ps() { return CG_PredictedPlayerState(0); }
  static CgClientGameState* Game() { return CG_ClientGameState(0); }
  // The match's end time reaches the client as the server's game-state configstring.
  static void SetMatchEndTime(const char* ms) {
    // The strings of an earlier call are cleared before the new one is fed in. The time is passed
    // as text because configstrings are text: "9000" with the server at 4000 leaves 5000 ms.
    NetConstStrings_Reset();
    CL_ClearConfigstrings(0);
    CG_ResetConfigstringState(0);
    q7test::ClientFeed().Configstring(CG_CS_GAME_STATE, ms);
  }
  // Setting the time also marks the client game as running, without which the time left reads as
  // 0. Within these tests ResetGame is what turns it off again.
  static void SetServerTime(int32_t ms) {
    g_clCGameTime[0].cgameRunning = 1;
    g_clCGameTime[0].serverTime = ms;
  }

  // One UI frame as the client runs it: the watches age, the roots are walked and drawn.
  void Frame() { LUI_Frame(0, 0); }

  std::string Events() { return Global("table.concat(Events, ' ')"); }
  // Reads the text an element shows through its reference in the Lua registry. An element that is
  // missing, one without a text and a stored value that is no string all give "(none)", which
  // keeps them apart from an empty text.
  std::string Text(const char* name) {
    LUIElement* e = NamedElement(name);
    if (!e || e->textRef == LUI_NOREF) return "(none)";
    lua_rawgeti(L, LUA_REGISTRYINDEX, e->textRef);
    // The characters belong to Lua, so they are copied into a std::string before the pop takes the
    // value off the stack.
    std::string text = lua_tostring(L, -1) ? lua_tostring(L, -1) : "(none)";
    lua_pop(L, 1);
    return text;
  }
};

// ---- the Game rows ----

TEST_F(LuiWatchTest, PlayerRowsReadTheClientGamesState) {
  // Bit value 2 alone gives stance 1 and bit value 1 gives stance 2. With both set (3) the answer
  // is 2, so the lower bit wins.
  const struct {
    uint32_t moveFlags;
    int stance;
  } stances[] = {{0, 0}, {2, 1}, {1, 2}, {3, 2}};
  for (const auto& c : stances) {
    Ps()->moveFlags = c.moveFlags;
    EXPECT_EQ(Global("Game.GetPlayerStance()"), std::to_string(c.stance)) << c.moveFlags;
  }
  Ps()->stats[0] = 77;
  Game()->maxHealth = 100;
  Ps()->eFlags = 0x1000;  // one of the turret bits
  Ps()->statusFlags = 0x4000;
  Ps()->pm_type = 5;
  Ps()->weapFlags = 0x400000;
  EXPECT_EQ(Global("Game.GetPlayerHealth()"), "77");
  EXPECT_EQ(Global("Game.GetPlayerMaxHealth()"), "100");
  EXPECT_EQ(Global("Game.PlayerOnTurret()"), "true");
  // The turret bit set above must not count as driving: both rows read eFlags, but the vehicle row
  // looks for another bit, 0x200000 in HudValuesFollowThePlayer.
  EXPECT_EQ(Global("Game.PlayerDrivingVehicle()"), "false");
  EXPECT_EQ(Global("Game.IsSpectating() and Game.IsSpectatorCameraActive()"), "true");
  EXPECT_EQ(Global("Game.PlayerCanReloadWeapon()"), "false");
  // The radar state is not a plain flag: 1 counts as enabled, while 2 does not, although it is
  // nonzero.
  for (const auto& [radar, on] : {std::pair{1, "true"}, std::pair{2, "false"}, std::pair{0, "false"}}) {
    Game()->radarState = radar;
    EXPECT_EQ(Global("Game.IsRadarEnabled()"), on) << radar;
  }
  // These are the two entity numbers that EntityHasTag takes for the right-hand and left-hand view
  // models.
  EXPECT_EQ(Global("Game.GetViewmodelEntNum() .. ',' .. Game.GetViewmodelLeftEntNum()"), "2047,2046");
  // Run gives an empty string for a script that went through, so "(empty)" here marks a call that
  // was refused because of its argument.
  EXPECT_EQ(Run("Game.GetMapDisplayName({})"), "(empty)");
  // Time left counts only while the client game runs.
  SetMatchEndTime("9000");
  EXPECT_EQ(Global("Game.GetTimeLeft()"), "0");
  SetServerTime(4000);
  EXPECT_EQ(Global("Game.GetTimeLeft() .. ',' .. Game.GetTime()"), "5000,4000");
}

// Rate 0 shows the lock steadily while blinking; rate 2 toggles every 500 ms of client-game time;
// a rate above 1000 a second has a period of 0 ms, too fast to blink: it stays lit.
TEST_F(LuiWatchTest, TheLockBlinksAtItsRate) {
  // At rate 2 the time is cut into steps of 1000 / 2 = 500 ms, and the lock is lit in the odd
  // ones: 499 is in step 0 (dark), 500 and 999 in step 1 (lit), 1000 in step 2 (dark). Flag 2 is
  // lit at 499, where a blinking lock would be dark, and a negative rate is steady like rate 0.
  const struct {
    uint32_t flags;
    float rate;
    int32_t time;
    bool shown;
  } cases[] = {
      {0, 2, 0, false},    {2, 2, 499, true},   {1, 0, 499, true},   {1, -3, 0, true},
      {1, 2, 0, false},    {1, 2, 499, false},  {1, 2, 500, true},   {1, 2, 999, true},
      {1, 2, 1000, false}, {1, 5000, 7, true},  {1, 5000, 8, true},
  };
  for (const auto& c : cases) {
    cgameGlob[0].localPredictedState.targetingFlags = c.flags;
    cgameGlob[0].time = c.time;
    EXPECT_EQ(Global(("Game.CheckWeapLockBlink(" + std::to_string(c.rate) + ")").c_str()), c.shown ? "true" : "false")
        << "flags " << c.flags << " rate " << c.rate << " at " << c.time;
  }
  // The rate is required and has to be a number; a missing one is not taken as 0.
  EXPECT_EQ(Run("Game.CheckWeapLockBlink()"), "(empty)");
  EXPECT_EQ(Run("Game.CheckWeapLockBlink('fast')"), "(empty)");
}

TEST_F(LuiWatchTest, ShellShockBlendsOutOverItsFade) {
  ShellshockParms parms{};
  parms.screenBlendTime = 1000;  // the fade
  parms.screenFadeTime = 200;    // the blend at its strongest
  // The shock starts at 1000 and lasts 2000 ms, so it ends at 3000 and its fade covers the last
  // 1000 ms. At 1500 the fade has not begun and the blend is the full 200; at 2500 half of the
  // fade is left, 200 * 500 / 1000 = 100; at 2999 the 0.2 that remains is cut to 0, yet the player
  // still counts as stunned until 3000.
  cgameGlob[0].shellShock = {&parms, 1000, 2000, 0, 1.0f, {0.0f, 0.0f}, 0, 0, 0, 0};
  const struct {
    int32_t time;
    const char* blend;
    const char* stunned;
  } cases[] = {{1500, "200", "true"}, {2500, "100", "true"}, {2999, "0", "true"}, {3000, "0", "false"}};
  for (const auto& c : cases) {
    // The shock is measured on the client game's own time, not on the server time that the
    // countdowns use.
    cgameGlob[0].time = c.time;
    EXPECT_EQ(Global("Game.GetShellShockBlendTime()"), c.blend) << c.time;
    EXPECT_EQ(Global("Game.IsStunned()"), c.stunned) << c.time;
  }
  // The state holds a pointer to parms, which ends with this test, and ResetGame leaves shellShock
  // alone, so the pointer is cleared here.
  cgameGlob[0].shellShock = {};
}

// Entity 0 never has a tag; 2046 asks the left-hand view model, 2047 the right-hand one.
TEST_F(LuiWatchTest, EntityTagsComeFromTheViewModels) {
  LuiOneBoneModel left("tag_flash");
  // Slot 1 is the left-hand model. Slot 0 stays empty, which is why the same tag is not found
  // through 2047 below.
  Game()->viewModels[1] = &left.dobj;
  // Tags are looked up only for an active connection: the same question answers false once the
  // state goes back to 0 further down.
  g_clLocal[0].connectionState = CA_ACTIVE;
  EXPECT_EQ(Global("Game.EntityHasTag(2046, 'tag_flash')"), "true");
  EXPECT_EQ(Global("Game.EntityHasTag(2047, 'tag_flash')"), "false");
  EXPECT_EQ(Global("Game.EntityHasTag(2046, 'tag_nowhere_known')"), "false");
  EXPECT_EQ(Global("Game.EntityHasTag(0, 'tag_flash')"), "false");
  // A number beyond the entities is a plain false, whereas an argument of the wrong type or a
  // missing tag name is refused.
  EXPECT_EQ(Global("Game.EntityHasTag(3000, 'tag_flash')"), "false");
  g_clLocal[0].connectionState = 0;
  EXPECT_EQ(Global("Game.EntityHasTag(2046, 'tag_flash')"), "false");
  EXPECT_EQ(Run("Game.EntityHasTag({}, 'tag_flash')"), "(empty)");
  EXPECT_EQ(Run("Game.EntityHasTag(2046)"), "(empty)");
}

// The table parser takes a bare function as its allocator, with no place for a context, so the
// blocks are remembered here for the test to free at its end.
std::vector<void*> s_tableBlocks;
// The memory comes zeroed, and the caller of the parser owns it: nothing but the test's own loop
// over s_tableBlocks frees it.
void* TableAlloc(size_t size) {
  s_tableBlocks.push_back(calloc(1, size));
  return s_tableBlocks.back();
}

TEST_F(LuiWatchTest, OmnvarsReadByTheirType) {
  Com_InitParse();
  StringTable* table = nullptr;
  // The letter in the sixth column gives the type (i, b or f), followed by the default and, for
  // "lives" alone, a range of -1 to 5. The other integers have no range, and that decides how
  // their stored value is read.
  StringTable_ParseCsv("lives,0,0,0,c,i,0,-1,5\nready,0,0,0,c,b,0\nscale,0,0,0,c,f,0.25\nlimit,0,0,0,c,i,0\n"
                       "debt,0,0,0,c,i,0\n",
                       &table, "mp/omnvars.csv", TableAlloc);
  Omnvar_LoadDefinitionsFromTable(table, 0);
  // An integer with a range is stored as its distance from the minimum, so a stored 0 reads as 0 +
  // -1 = -1.
  Omnvar_GetValueForClient(0, Omnvar_FindIndexByName("lives"))->value = 0;
  // Integers without a range are stored as they are.
  Omnvar_GetValueForClient(0, Omnvar_FindIndexByName("limit"))->value = 7;
  // The stored word is unsigned; 0xFFFFFFFD read as a signed 32-bit integer is -3.
  Omnvar_GetValueForClient(0, Omnvar_FindIndexByName("debt"))->value = 0xFFFFFFFDu;
  Omnvar_GetValueForClient(0, Omnvar_FindIndexByName("ready"))->value = 1;
  // A float is stored as its bit pattern: 0x3E800000 is 0.25 in IEEE single precision.
  Omnvar_GetValueForClient(0, Omnvar_FindIndexByName("scale"))->value = 0x3E800000u;
  EXPECT_EQ(Global("Game.GetOmnvar('lives')"), "-1");
  EXPECT_EQ(Global("Game.GetOmnvar('ready')"), "true");
  EXPECT_EQ(Global("Game.GetOmnvar('scale')"), "0.25");
  EXPECT_EQ(Global("Game.GetOmnvar('limit')"), "7");
  EXPECT_EQ(Global("Game.GetOmnvar('debt')"), "-3");
  EXPECT_EQ(Run("Game.GetOmnvar('nothing_by_that_name')"), "(empty)");
  // The order matters: the definitions came from a table that lives in these blocks, so they are
  // replaced by those of no table before the blocks are freed.
  Omnvar_LoadDefinitionsFromTable(nullptr, 0);
  for (void* p : s_tableBlocks) free(p);
  // Emptied so that running the test again in the same process does not free the old blocks twice.
  s_tableBlocks.clear();
}

// ---- the watches ----

TEST_F(LuiWatchTest, WatchNamesMatchExactly) {
  // Case and trailing spaces count. A name that is not found gives 0, the same id as "Unknown", so
  // a caller cannot tell the two apart by the id.
  const struct {
    const char* name;
    int id;
  } cases[] = {{"Unknown", 0},           {"ClipAmmoLeft", 1},       {"PlayerHealth", 32},
               {"playerhealth", 0},      {"PlayerStance", 14},      {"PerkSlotChanged", 43},
               {"PlayerHealth ", 0},     {"", 0}};
  for (const auto& c : cases) EXPECT_EQ(LUI_FindIntWatch(c.name), c.id) << c.name;
}

// The client game's state changes every frame; the watches answer what each period allows.
TEST_F(LuiWatchTest, WatchesComputeOncePerPeriod) {
  ASSERT_EQ(Run("A = Child(Root) M.setupUIIntWatch(A, 'PlayerHealth') "
                "B = Child(Root) M.setupUIIntWatch(B, 'PlayerHealth')"),
            "");
  Ps()->stats[0] = 50;
  // The counter runs on from whatever was computed earlier, so the tests compare differences and
  // not totals.
  const uint32_t before = LUI_GetIntWatchComputeCount();
  Frame();
  EXPECT_EQ(LUI_GetIntWatchComputeCount() - before, 1u) << "two watchers, one computation";

  // The stance is kept for 9 frames whatever it becomes meanwhile.
  int32_t v = -1;
  Ps()->moveFlags = 1;
  LUI_AgeIntWatchCaches(0);
  ASSERT_TRUE(LUI_GetIntWatch(0, LUI_WATCH_PLAYER_STANCE, 0, &v));
  EXPECT_EQ(v, 2);
  Ps()->moveFlags = 0;
  // The frame that computed the value is the first of the nine, so eight more ageings still answer
  // 2 although the flags now say 0, and the ageing after the loop is the one that lets the watch
  // compute again.
  for (int frame = 1; frame < 9; frame++) {
    LUI_AgeIntWatchCaches(0);
    ASSERT_TRUE(LUI_GetIntWatch(0, LUI_WATCH_PLAYER_STANCE, 0, &v));
    EXPECT_EQ(v, 2) << "frame " << frame;
  }
  LUI_AgeIntWatchCaches(0);
  ASSERT_TRUE(LUI_GetIntWatch(0, LUI_WATCH_PLAYER_STANCE, 0, &v));
  EXPECT_EQ(v, 0) << "the tenth frame computes again";
  // Ageing is local client 0's: another's frame keeps the values.
  Ps()->moveFlags = 1;
  // Twenty frames are more than twice the stance's period. Had they aged client 0's entry, the
  // answer below would be 2, from the flags just set.
  for (int frame = 0; frame < 20; frame++) LUI_AgeIntWatchCaches(1);
  ASSERT_TRUE(LUI_GetIntWatch(0, LUI_WATCH_PLAYER_STANCE, 0, &v));
  EXPECT_EQ(v, 0);
}

// Each cached sub-index has its own entry; one past the row is computed every time and stored
// nowhere, so it neither answers a neighbour's value nor overwrites one.
TEST_F(LuiWatchTest, SubIndicesHaveTheirOwnEntries) {
  // The perks are bits packed into 32-bit words: with 102 bits the last is 101, which is word 101
  // >> 5 = 3, bit 101 & 31 = 5.
  const int lastPerk = LUI_PERK_BITS - 1;
  Ps()->perks[lastPerk >> 5] = 1u << (lastPerk & 31);
  Ps()->perks[0] = 1u;
  int32_t v = -1;
  LUI_AgeIntWatchCaches(0);
  for (int perk : {0, 1, lastPerk}) {
    ASSERT_TRUE(LUI_GetIntWatch(0, LUI_WATCH_PERK_CHANGED, perk, &v));
    EXPECT_EQ(v, perk == 1 ? 0 : 1) << perk;
  }
  // The indices run from 0 to LUI_PERK_BITS - 1, so the count itself is the first one without a
  // value.
  EXPECT_FALSE(LUI_GetIntWatch(0, LUI_WATCH_PERK_CHANGED, LUI_PERK_BITS, &v));
  // All 102 perk bits are kept through the frame: a second pass computes nothing.
  for (int perk = 0; perk < LUI_PERK_BITS; perk++) LUI_GetIntWatch(0, LUI_WATCH_PERK_CHANGED, perk, &v);
  const uint32_t cachedPass = LUI_GetIntWatchComputeCount();
  for (int perk = 0; perk < LUI_PERK_BITS; perk++) LUI_GetIntWatch(0, LUI_WATCH_PERK_CHANGED, perk, &v);
  EXPECT_EQ(LUI_GetIntWatchComputeCount(), cachedPass);
  // The slot after the perk bits' run is the first of JavelinActive's: untouched.
  BG_PerkSlot(Ps(), 8) = 42;
  // Slot 8 has a value and slot 9 has none, so 8 is the last index this watch answers.
  ASSERT_TRUE(LUI_GetIntWatch(0, LUI_WATCH_PERK_SLOT_CHANGED, 8, &v));
  EXPECT_EQ(v, 42);
  EXPECT_FALSE(LUI_GetIntWatch(0, LUI_WATCH_PERK_SLOT_CHANGED, 9, &v));
  // Two passes over four slots make eight computations: an answer of "no value" is not kept, so
  // asking again within the same frame computes again. That is unlike the perk bits above, where 0
  // is a value and is cached.
  const uint32_t before = LUI_GetIntWatchComputeCount();
  for (int slot = 0; slot < 4; slot++) LUI_GetIntWatch(0, LUI_WATCH_TALKER, slot, &v);
  for (int slot = 0; slot < 4; slot++) LUI_GetIntWatch(0, LUI_WATCH_TALKER, slot, &v);
  EXPECT_EQ(LUI_GetIntWatchComputeCount() - before, 8u) << "no talker: nothing to cache";
  EXPECT_FALSE(LUI_GetIntWatch(0, LUI_WATCH_TALKER, 4, &v));
}

TEST_F(LuiWatchTest, HudValuesFollowThePlayer) {
  // Aiming counts as 1 only when the fraction is the full 1.0, so 0.999 is still 0. Reloading
  // depends on which weapon state it is, 9 but not 14, and the left shot count is read from
  // hands[1]. The ids at the end, -1 and the count, check that a number outside the watches is
  // refused and not used as an index.
  const struct {
    int id;
    int index;
    void (*set)();
    bool has;
    int32_t value;
  } cases[] = {
      {LUI_WATCH_PLAYER_ADS, 0, [] { Ps()->adsFraction = 0.999f; }, true, 0},
      {LUI_WATCH_PLAYER_ADS, 0, [] { Ps()->adsFraction = 1.0f; }, true, 1},
      {LUI_WATCH_PLAYER_RELOADING, 0, [] { Ps()->hands[0].weaponState = 9; }, true, 1},
      {LUI_WATCH_PLAYER_RELOADING, 0, [] { Ps()->hands[0].weaponState = 14; }, true, 0},
      {LUI_WATCH_PLAYER_SWITCHING, 0, [] { Ps()->hands[0].weaponState = 5; }, true, 1},
      {LUI_WATCH_SHOT_COUNT_LEFT, 0, [] { Ps()->hands[1].weaponShotCount = 3; }, true, 3},
      {LUI_WATCH_PLAYER_MELEE, 0, [] { Ps()->moveFlags = 1u << 16; }, true, 1},
      {LUI_WATCH_DRIVING_VEHICLE, 0, [] { Ps()->eFlags = 0x200000; }, true, 1},
      {LUI_WATCH_RADAR_ENABLED, 0, [] { Game()->radarState = 1; }, true, 1},
      {LUI_WATCH_PLAYER_ARMOR, 0, [] {}, false, 0},
      {LUI_WATCH_UNKNOWN, 0, [] {}, false, 0},
      {LUI_WATCH_PARTY_STATUS, 0, [] {}, false, 0},
      {LUI_WATCH_COUNT, 0, [] {}, false, 0},
      {-1, 0, [] {}, false, 0},
  };
  for (const auto& c : cases) {
    // Besides blanking the player this drops the cached values; without it the second aiming case
    // could be answered with the first one's 0.
    ResetGame();
    c.set();
    int32_t v = -99;
    EXPECT_EQ(LUI_GetIntWatch(0, c.id, c.index, &v), c.has) << "id " << c.id;
    // Without a value there is no promise about what the output holds, so it is compared only when
    // the watch reports one.
    if (c.has) {
      EXPECT_EQ(v, c.value) << "id " << c.id;
    }
  }
}

// With teams the friendly score is the own team's; without, the own score against the best other
// player's; a spectator sees the followed player's. All of it read from the scoreboard the
// client game builds from the snapshot.
TEST_F(LuiWatchTest, TeamScoresFollowTheTeamOrTheRanking) {
  // Team 1 has 10 and team 2 has 20; player 3 (own) has 7 and player 5 has 9. A spectator (team 3)
  // following a player of team 2 sees 20 against 10. Following a player without a team, he sees
  // that player's 9 as the friendly score and the best other player's 7 as the enemy's.
  const struct {
    uint32_t team;
    uint32_t followedTeam;
    int32_t friendly, enemy;
  } cases[] = {
      {1, 0, 10, 20}, {2, 0, 20, 10}, {0, 0, 7, 9}, {3, 2, 20, 10}, {3, 0, 9, 7},
  };
  constexpr int kOwn = 3, kOther = 5;
  for (const auto& c : cases) {
    ResetGame();
    g_clLocal[0].connectionState = 10;
    cgameGlob[0].clientNum = kOwn;
    const struct {
      int clientNum;
      uint32_t team;
      uint16_t score;
    } players[] = {{kOther, c.followedTeam, 9}, {kOwn, c.team, 7}};
    // Static, because cgameGlob keeps a pointer to it that lasts beyond the loop's turn and the
    // test body, until the next ResetGame.
    static ClientGameSnapshot snap;
    // A static is initialized once, so it has to be blanked by hand for each case.
    snap = ClientGameSnapshot{};
    // A spectator's snapshot carries the player state of the one it follows.
    snap.ps.clientNum = c.team == 3 ? kOther : kOwn;
    snap.numClients = 2;
    snap.scores.teamValues[0] = 10;
    snap.scores.teamValues[1] = 20;
    for (int i = 0; i < 2; i++) {
      snap.clients[i].clientNum = static_cast<uint8_t>(players[i].clientNum);
      // The score records are indexed by client number (3 and 5), while the snapshot's client list
      // is filled from 0 without gaps; mixing the two up would give a player another's score.
      snap.scores.records[players[i].clientNum].b = players[i].score;
      CgClientInfo* ci = CG_GetClientInfo(0, players[i].clientNum);
      ci->valid = 1;
      ci->team = players[i].team;
    }
    cgameGlob[0].currentSnapshot = &snap;
    Ps()->clientNum = snap.ps.clientNum;
    // The list is built last, once the teams, the scores and the followed client it depends on are
    // in place.
    CG_BuildScoreList(0, Ps(), &snap);
    int32_t friendly = -1, enemy = -1;
    ASSERT_TRUE(LUI_GetIntWatch(0, LUI_WATCH_TEAM_SCORE_FRIENDLY, 0, &friendly));
    ASSERT_TRUE(LUI_GetIntWatch(0, LUI_WATCH_TEAM_SCORE_ENEMY, 0, &enemy));
    EXPECT_EQ(friendly, c.friendly) << "team " << c.team << ", followed team " << c.followedTeam;
    EXPECT_EQ(enemy, c.enemy) << "team " << c.team << ", followed team " << c.followedTeam;
  }
}

// A HUD script watching every name while the client game changes from frame to frame: each
// watcher alerts when what its period lets it see changes, and those without a value never do.
TEST_F(LuiWatchTest, AHudOnEveryWatchFollowsTheGame) {
  // The names stand in the order of their ids, with "Unknown" as 0 and "PlayerHealth" as 32. Each
  // is watched at index 0 and at index 1, so that watches with a single value are asked past their
  // own entry too.
  ASSERT_EQ(Run(R"(
Names = { "Unknown", "ClipAmmoLeft", "ClipAmmoRight", "ClipAmmoMax", "StockAmmo", "AltModeAmmo",
  "LethalCount", "TacticalCount", "PlayerWeaponClass", "ShotCountRight", "ShotCountLeft", "Jammed",
  "RadarEnabled", "Stunned", "PlayerStance", "PlayerMelee", "PlayerActionSlotAmmo",
  "PlayerActionSlotMaterial", "PlayerActionSlotActive", "FragMaterial", "FlashMaterial",
  "IsGamepadEnabled", "IsReticleZoom", "PlayerADS", "PlayerReloading", "PlayerSwitchingWeapon",
  "PlayerMovementFlags", "PlayerOnTurret", "PlayerDrivingVehicle", "CountOnlineFriends",
  "TeamScoreFriendly", "TeamScoreEnemy", "PlayerHealth", "PlayerMaxHealth", "PlayerArmor", "Talking",
  "Talker", "DownloadProgress", "PrivatePartyStatus", "ClientVoiceStatus", "PlayerPerkChanged",
  "JavelinActive", "AttackButton", "PerkSlotChanged" }
Alerts = {}
for _, name in ipairs(Names) do
  for index = 0, 1 do
    local e = Child(Root)
    M.setupUIIntWatch(e, name, index)
    local key = name .. "/" .. index
    Alerts[key] = {}
    e.m_eventHandlers = { int_watch_alert = function(self, ev)
      table.insert(Alerts[key], ev.oldValue .. ">" .. ev.newValue)
    end }
  end
end
function AlertsOf(key) return table.concat(Alerts[key], " ") end
)"),
            "");
  // Ten frames, because the stance is computed on the first and then not before the tenth. The
  // flags value 2 in the second and third frames would be stance 1, but no watcher sees it: the
  // stance goes straight from 0 to 2.
  const struct {
    int32_t health;
    uint32_t moveFlags;
    float ads;
    uint32_t perks;
  } frames[] = {
      {100, 0, 0.0f, 0}, {90, 2, 1.0f, 0}, {90, 2, 1.0f, 2}, {50, 1, 0.5f, 2}, {50, 1, 0.5f, 2},
      {50, 1, 0.5f, 2},  {50, 1, 0.5f, 2}, {50, 1, 0.5f, 2}, {50, 1, 0.5f, 2}, {50, 1, 0.5f, 0},
  };
  for (const auto& f : frames) {
    Ps()->stats[0] = f.health;
    Ps()->moveFlags = f.moveFlags;
    Ps()->adsFraction = f.ads;
    Ps()->perks[0] = f.perks;
    Frame();
  }
  // The first alert starts from 0 and comes even when the value is 0, hence "0>0". Perk 1 is bit
  // value 2, set from the third frame to the ninth, so it gives one alert up and one down. The
  // watches with an empty list have no value here and so have nothing to alert.
  const struct {
    const char* key;
    const char* alerts;
  } expected[] = {
      {"PlayerHealth/0", "0>100 100>90 90>50"},
      {"PlayerADS/0", "0>0 0>1 1>0"},
      {"PlayerMovementFlags/0", "0>0 0>2 2>1"},
      {"PlayerStance/0", "0>0 0>2"},  // seen again only on the tenth frame
      {"PlayerPerkChanged/1", "0>0 0>1 1>0"},
      {"PlayerPerkChanged/0", "0>0"},
      {"Unknown/0", ""},
      {"PlayerArmor/0", ""},
      {"PlayerActionSlotMaterial/0", ""},
      {"FragMaterial/0", ""},
      {"PrivatePartyStatus/0", ""},
      {"PlayerHealth/1", "0>100 100>90 90>50"},  // a single-valued watch's index past its entry
  };
  for (const auto& e : expected) {
    EXPECT_EQ(Global((std::string("AlertsOf('") + e.key + "')").c_str()), e.alerts) << e.key;
  }
  // Whatever the rest answer, a value that does not change alerts once.
  EXPECT_EQ(Global("(function() local n = 0 for k, a in pairs(Alerts) do if #a > 3 then n = n + 1 end end "
                   "return n end)()"),
            "0");
}

TEST_F(LuiWatchTest, WatchRowsCheckTheirOptionalArguments) {
  ASSERT_EQ(Run("E = Child(Root)"), "");
  EXPECT_EQ(Run("M.setupUIIntWatch(E, 'Talker', 'two')"), "(empty)");
  // The arguments are checked before the element is touched, so a refused call leaves it without
  // an update function.
  EXPECT_EQ(NamedElement("E")->updateFunc, nullptr) << "a bad index changes nothing";
  EXPECT_EQ(Run("M.setupUIIntWatch(E, {})"), "(empty)");
  EXPECT_EQ(Run("M.setupUIBindImage(E, 'PlayerActionSlotMaterial', 2, 'yes')"), "(empty)");
  ASSERT_EQ(Run("M.setupUIBindImage(E, 'PlayerActionSlotMaterial', 2, true)"), "");
  // The watch and its options share one 32-bit field: the id in the low 16 bits, the index above
  // it, and the notify switch in the top bit. Watch 17 with index 2 and the switch on is
  // 0x80020011.
  EXPECT_EQ(NamedElement("E")->props.spacing, 17u | ((0x8000u | 2u) << 16));
  ASSERT_EQ(Run("M.setupUIBindImage(E, 'PlayerActionSlotMaterial', nil, true)"), "");
  // A nil index is accepted as 0, so the switch can be given without an index.
  EXPECT_EQ(NamedElement("E")->props.spacing, 17u | (0x8000u << 16));
  ASSERT_EQ(Run("M.setupUIIntWatch(E, 'Talker', 3)"), "");
  // Setting up another kind on the same element replaces the id and the index but leaves the top
  // bit as the bound image set it, giving 0x80030024.
  EXPECT_EQ(NamedElement("E")->props.spacing, 36u | ((0x8000u | 3u) << 16)) << "the switch is kept";
}

// ---- countdowns ----

TEST_F(LuiWatchTest, CountdownTextsShowTheTimeLeft) {
  ASSERT_EQ(Run("C = Child(Root) M.setupUICountdown(C, 100000)"), "");
  // Times are cut, not rounded: 95400 ms is 95 whole seconds, 1:35, and 29950 shows 29.9. Tenths
  // appear only below thirty seconds, so exactly 30000 is "0:30" even with decimals on, and a time
  // already past stays at zero and does not go negative.
  const struct {
    int32_t remaining;
    bool decimals;
    const char* text;
  } cases[] = {
      {95400, false, "1:35"}, {29950, true, "0:29.9"}, {29950, false, "0:29"}, {30000, true, "0:30"},
      {30000, false, "0:30"}, {600, true, "0:00.6"},   {0, true, "0:00.0"},    {-5, false, "0:00"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(Run(std::string("C.m_decimals = ") + (c.decimals ? "true" : "false")), "");
    SetServerTime(100000 - c.remaining);
    Frame();
    EXPECT_EQ(Text("C"), c.text) << c.remaining << (c.decimals ? " with decimals" : "");
  }
}

TEST_F(LuiWatchTest, CountdownsSignalThirtySecondsResetsAndTheEnd) {
  ASSERT_EQ(Run("C = Child(Root) M.setupUICountdown(C, 100000) Recorder(C, 'time30sec', 'timeReset', 'timeout')"),
            "");
  // The events come from comparing the time left with that of the frame before. It starts from
  // nothing, so the first frame is a jump up (a reset); going from 30001 to 29990 passes thirty
  // seconds, and reaching 0 is the timeout. Frames that pass no such mark send nothing, so the
  // signals do not repeat.
  const struct {
    int32_t now;
    const char* events;
  } steps[] = {
      {69999, "timeReset"},  // the first frame: from nothing up to 30,001 ms
      {70010, "time30sec"},  // 29,990 ms
      {70020, ""},
      {99999, ""},
      {100000, "timeout"},
      {100500, ""},
  };
  for (const auto& s : steps) {
    // Each step starts with an empty list, so an event left over from an earlier frame cannot pass
    // for one of this step.
    ASSERT_EQ(Run("Events = {}"), "");
    SetServerTime(s.now);
    Frame();
    EXPECT_EQ(Events(), s.events) << "at " << s.now;
  }
  EXPECT_EQ(Text("C"), "0:00");
  // A new end time starts from nothing again: an upward jump.
  ASSERT_EQ(Run("Events = {} M.setEndTimeInC(C, 200000)"), "");
  // The server time is still 100500, so the new end leaves 99500 ms, and the countdown is running
  // again after its timeout.
  Frame();
  EXPECT_EQ(Events(), "timeReset");
  EXPECT_EQ(Global("M.getEndTime(C)"), "200000");
}

TEST_F(LuiWatchTest, FrozenAndExpiredCountdownsStayQuiet) {
  SetMatchEndTime("80000");
  SetServerTime(50000);
  ASSERT_EQ(Run("F = Child(Root) M.setupUICountdown(F) Recorder(F, 'time30sec', 'timeReset', 'timeout') "
                "X = Child(Root) M.setupUICountdown(X, 1000) Recorder(X, 'time30sec', 'timeReset', 'timeout')"),
            "");
  Frame();
  // F was set up without an end time, so it uses the match's: 80000 - 50000 leaves thirty seconds.
  // X has its own end at 1000, which was long past when it was created.
  EXPECT_EQ(Text("F"), "0:30") << "no end of its own: the match's";
  EXPECT_EQ(Global("M.getEndTime(F)"), "80000");
  ASSERT_EQ(Run("Events = {} F.m_frozen = true"), "");
  // Unfrozen, F would pass thirty seconds at 60000 (20000 ms left) and time out at 90000, so these
  // two times would bring out both signals.
  for (int32_t now : {60000, 90000}) {
    SetServerTime(now);
    Frame();
  }
  EXPECT_EQ(Text("F"), "0:30");
  EXPECT_EQ(Text("X"), "0:00");
  EXPECT_EQ(Events(), "") << "frozen sends nothing; one created expired never times out";
}

TEST_F(LuiWatchTest, LongCountdownTextsShowDaysHoursAndMinutes) {
  // The times are in seconds and the text shows days, hours and minutes: 90061 is one day, one
  // hour, one minute and one second, and the second is dropped. An end before now gives zeros,
  // although the unsigned difference would wrap round to a huge number.
  const struct {
    uint32_t end, now;
    const char* text;
  } cases[] = {
      {100000 + 90061, 100000, "01:01:01"}, {100, 200, "00:00:00"}, {100, 100, "00:00:00"},
      {0, 0, "00:00:00"},                   {59, 0, "00:00:00"},    {1000u * 86400u, 0, "1000:00:0"},
  };
  for (const auto& c : cases) {
    // Ten bytes hold nine characters and the terminator, which is enough for two-digit days. A
    // thousand days would need one character more, so the text is cut to "1000:00:0" and does not
    // run past the buffer.
    char text[10];
    LUI_LongCountdownText(c.end, c.now, text);
    EXPECT_STREQ(text, c.text) << c.end << " at " << c.now;
  }
  ASSERT_EQ(Run("L = Child(Root) M.setupUILongCountdown(L, 'ignored')"), "");
  Frame();
  EXPECT_EQ(Text("L"), "00:00:00");
}

// ---- watched numbers and score bars ----

TEST_F(LuiWatchTest, AWatchedNumberAlertsOnChangesOnly) {
  ASSERT_EQ(Run("W = Child(Root) M.setupUIIntWatch(W, 'PlayerHealth') Recorder(W, 'int_watch_alert') "
                "U = Child(Root) M.setupUIIntWatch(U, 'NoSuchWatch') Recorder(U, 'int_watch_alert')"),
            "");
  Ps()->stats[0] = 0;
  // Health is 0 from the start, so the first frame alerts 0>0 and the two after it are quiet. U
  // watches a name that does not exist and adds nothing to the list.
  for (int frame = 0; frame < 3; frame++) Frame();
  EXPECT_EQ(Events(), "int_watch_alert:0>0") << "the initial alert only";
  Ps()->stats[0] = 40;
  Frame();
  Frame();
  EXPECT_EQ(Events(), "int_watch_alert:0>0 int_watch_alert:0>40");
  // The last value seen is kept in a field of the element itself, where scripts can read it and,
  // as the next test shows, change it.
  EXPECT_EQ(Global("W.m_knownValue"), "40");
}

// The watched number compares with what its fields hold, whoever stored them: scripts between
// frames, its own handler, or nobody (then it stays quiet frame after frame).
TEST_F(LuiWatchTest, AWatchedNumberComparesWithWhatScriptsStoreInItsFields) {
  ASSERT_EQ(Run("W = Child(Root) M.setupUIIntWatch(W, 'PlayerHealth') Recorder(W, 'int_watch_alert')"), "");
  Ps()->stats[0] = 40;
  Frame();
  ASSERT_EQ(Events(), "int_watch_alert:0>40");
  // Storing 3 makes the next frame alert 3>40, and clearing m_initDone forces an alert without a
  // change, 40>40. The text '40' compares as the number 40 and stays quiet. The new value is
  // stored before the handler runs, so a handler that sets -1 has its store kept and is called
  // again next frame. A handler found through a metatable works too, and a second setup brings the
  // initial alert again.
  const struct {
    const char* script;
    const char* events;
  } steps[] = {
      {"", ""},
      {"W.m_knownValue = 3", "int_watch_alert:3>40"},
      {"", ""},
      {"W.m_initDone = false", "int_watch_alert:40>40"},
      {"W.m_knownValue = '40'", ""},
      {"W.other = 5", ""},
      {"W.m_knownValue = 0 W.m_eventHandlers.int_watch_alert = function(self) Events[#Events + 1] = 'h' "
       "self.m_knownValue = -1 end",
       "h"},
      {"", "h"},
      {"W.m_eventHandlers = setmetatable({}, { __index = { int_watch_alert = function() "
       "Events[#Events + 1] = 'inherited' end } }) W.m_knownValue = 1",
       "inherited"},
      {"", ""},
      {"M.setupUIIntWatch(W, 'PlayerHealth')", "inherited"},
  };
  for (const auto& step : steps) {
    ASSERT_EQ(Run((std::string("Events = {} ") + step.script).c_str()), "") << step.script;
    Frame();
    EXPECT_EQ(Events(), step.events) << "after: " << step.script;
  }
  EXPECT_EQ(Global("W.other"), "5") << "other stores still land in the element";
  EXPECT_EQ(Global("W.m_knownValue"), "40");
  EXPECT_EQ(Global("tostring(W.m_initDone)"), "true");
}

TEST_F(LuiWatchTest, ScoreBarsScaleToTheirValue) {
  // The width is m_maxWidth * value / m_maxScore, here 200 * 15 / 30 = 100. S is anchored on the
  // left and R on the right, which decides which edge moves. Z starts 5 wide and has a watch
  // without a value, so it shrinks to 0.
  ASSERT_EQ(Run("P = Child(Root, 0, 0, 400, 20) "
                "S = Child(P, 0, 0, 0, 20) M.setupUIScorebar(S, 'PlayerHealth') S.m_maxWidth = 200 S.m_maxScore = 30 "
                "R = Child(P) M.setLeftRightInC(R, false, true, 0, -10) M.setupUIScorebar(R, 'PlayerHealth') "
                "R.m_maxWidth = 200 R.m_maxScore = 30 "
                "Z = Child(P, 0, 0, 5, 20) M.setupUIScorebar(Z, 'PlayerArmor') Z.m_maxWidth = 200 Z.m_maxScore = 30"),
            "");
  Ps()->stats[0] = 15;
  Frame();
  LUIElement* s = NamedElement("S");
  EXPECT_FLOAT_EQ(s->props.right - s->props.left, 100.0f);
  EXPECT_FLOAT_EQ(s->props.left, 0.0f);
  LUIElement* r = NamedElement("R");
  // The anchored edge stays at -10 and the left edge is set from it: -10 - 100 = -110.
  EXPECT_FLOAT_EQ(r->props.right, -10.0f);
  EXPECT_FLOAT_EQ(r->props.left, -110.0f) << "anchored right it grows leftwards";
  EXPECT_FLOAT_EQ(NamedElement("Z")->props.right, 0.0f) << "a watch without a value is 0";
  Ps()->stats[0] = 30;
  Frame();
  EXPECT_FLOAT_EQ(s->props.right, 200.0f);
  // The placed rectangle follows in the same frame. The parent starts at 0, so the placed edge and
  // the offset are the same number.
  EXPECT_FLOAT_EQ(s->props.rectRight, 200.0f);
}

// A bar between equal anchors cannot grow: the walk reports the error and the bar keeps its size.
TEST_F(LuiWatchTest, ScoreBarsRefuseEqualAnchorsAndStrangeLimits) {
  ASSERT_EQ(Run("E = Child(Root, 0, 0, 40, 20) M.setLeftRightInC(E, true, true, 0, 40) "
                "M.setupUIScorebar(E, 'PlayerHealth') E.m_maxWidth = 200 E.m_maxScore = 30"),
            "");
  Ps()->stats[0] = 15;
  Frame();
  EXPECT_FLOAT_EQ(NamedElement("E")->props.right, 40.0f);
  // A width that is no number does not stop the script that stores it; it shows up only when the
  // bar is updated, and the bar then keeps its size of 0.
  ASSERT_EQ(Run("B = Child(Root, 0, 0, 0, 20) M.setupUIScorebar(B, 'PlayerHealth') B.m_maxWidth = 'wide'"), "");
  Frame();
  EXPECT_FLOAT_EQ(NamedElement("B")->props.right, 0.0f);
  // A bad name still leaves the kind installed.
  ASSERT_EQ(Run("K = Child(Root)"), "");
  EXPECT_EQ(Run("M.setupUIScorebar(K, {})"), "(empty)");
  // This differs from setupUIIntWatch, which leaves the element untouched when an argument is
  // refused.
  EXPECT_NE(NamedElement("K")->updateFunc, nullptr);
}

// ---- techy digits ----

TEST_F(LuiWatchTest, TechyDigitsPulseWithTheServerFlagInTheSecondDigit) {
  // The minimum and maximum of the short wait are equal, so the random choice between them can
  // only be 5, and the value read back below is certain.
  ASSERT_EQ(Run("T = Child(Root) M.setupTechyDigits(T) T.digits = 4 T.longWait = -1 "
                "T.pulsesMin = 0 T.pulsesMax = 0 T.shortWaitMin = 5 T.shortWaitMax = 5"),
            "");
  // The digits are random, so the rule for the second one is checked over twenty frames: a single
  // odd digit could be chance.
  for (int frame = 0; frame < 20; frame++) {
    Frame();
    const std::string text = Text("T");
    ASSERT_EQ(text.size(), 4u);
    for (char c : text) EXPECT_TRUE(c >= '0' && c <= '9') << text;
    EXPECT_EQ((text[1] - '0') % 2, 1) << text << ": no server assigned";
  }
  EXPECT_EQ(Global("T.m_pulsesTotal"), "1") << "a burst of no pulses is one";
  EXPECT_EQ(Global("T.m_shortWait"), "5");
  // The digit count is held between 1 and 255. Zero, a negative number and a missing value all
  // give one digit, and 300 is cut to 255.
  const struct {
    const char* digits;
    size_t length;
  } clamps[] = {{"0", 1}, {"-4", 1}, {"300", 255}, {"nil", 1}};
  for (const auto& c : clamps) {
    ASSERT_EQ(Run(std::string("T.digits = ") + c.digits), "");
    Frame();
    EXPECT_EQ(Text("T").size(), c.length) << c.digits;
  }
  // Room for two digits and the terminator, the smallest text that has a second digit to carry the
  // flag.
  char text[3];
  LUI_TechyDigitsText(2, true, text);
  EXPECT_EQ((text[1] - '0') % 2, 0) << "even while a server is assigned";
}

// ---- bound images and texts ----

TEST_F(LuiWatchTest, BoundImagesSwapOnANewIconName) {
  // a and sameAsA are two objects with the same name, which shows that the image compares names
  // and not pointers.
  Material a = {}, b = {}, sameAsA = {};
  a.info.name = "hud_icon_frag";
  b.info.name = "hud_icon_semtex";
  sameAsA.info.name = "hud_icon_frag";
  ASSERT_EQ(Run("I = Child(Root) M.setupUIBindImage(I, 'FragMaterial', nil, true) Recorder(I, 'material_bind_change') "
                "Q = Child(Root) M.setupUIBindImage(Q, 'FragMaterial') Recorder(Q, 'material_bind_change')"),
            "");
  const Material* initial = NamedElement("I")->props.material;
  // Without an icon the image keeps what it shows, at the start and again at the end, where b
  // stays. sameAsA causes neither a swap nor an event, so &a is still the one shown. The event
  // counts are running totals over the steps.
  const struct {
    Material* icon;
    const Material* shown;
    int events;
  } steps[] = {{nullptr, initial, 0}, {&a, &a, 1}, {&a, &a, 1}, {&sameAsA, &a, 1}, {&b, &b, 2}, {nullptr, &b, 2}};
  for (const auto& s : steps) {
    Game()->lethalIcon = s.icon;
    Frame();
    EXPECT_EQ(NamedElement("I")->props.material, s.shown);
    EXPECT_EQ(NamedElement("Q")->props.material, s.shown) << "without notify it swaps too";
    EXPECT_EQ(Global("#Events"), std::to_string(s.events)) << "only the notifying image tells";
  }
}

TEST_F(LuiWatchTest, BoundTextsFormatNumbersOnlyThroughSafeFormats) {
  Ps()->stats[0] = 30;
  // A format is used when it holds exactly one integer conversion, with flags and a width allowed
  // and "%%" not counted. '%s', '%n' and two conversions would make the formatter read or write
  // through something that is not the one integer passed, so those fall back to the plain number.
  // A watch without a value gives an empty text, whatever the format.
  const struct {
    const char* setup;
    const char* text;
  } cases[] = {
      {"M.setupUIBindText(E, 'PlayerHealth')", "30"},
      {"M.setupUIBindText(E, 'PlayerHealth', 'x%d')", "x30"},
      {"M.setupUIBindText(E, 'PlayerHealth', '%-4i|')", "30  |"},
      {"M.setupUIBindText(E, 'PlayerHealth', '100%% %d')", "100% 30"},
      {"M.setupUIBindText(E, 'PlayerHealth', '%s')", "30"},
      {"M.setupUIBindText(E, 'PlayerHealth', '%d %d')", "30"},
      {"M.setupUIBindText(E, 'PlayerHealth', '%n')", "30"},
      {"M.setupUIBindText(E, 'PlayerHealth', 7)", "30"},
      {"M.setupUIBindText(E, 'NoSuchWatch', 'x%d')", ""},
      {"M.setupUIBindText(E, 'PrivatePartyStatus', 'x%d')", ""},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(Run(std::string("E = Child(Root) ") + c.setup), "") << c.setup;
    Frame();
    EXPECT_EQ(Text("E"), c.text) << c.setup;
    // The next case builds a new E, so the old element is taken off the root and is not updated
    // and drawn alongside it.
    ASSERT_EQ(Run("M.removeElementInC(E)"), "");
  }
  // The watch name is required here, while the format may be left out, as the first case shows.
  EXPECT_EQ(Run("E = Child(Root) M.setupUIBindText(E)"), "(empty)");
  EXPECT_EQ(Run("M.setupUIBindText(E, 'PlayerHealth', 'x%d', 'first')"), "(empty)");
}

// ---- keyboard completions ----

TEST_F(LuiWatchTest, KeyboardCompletionsTellTheScripts) {
  ASSERT_EQ(Run("Handlers.text_input_complete = function(root, e) "
                "Got = (e.text == nil and 'no text' or '[' .. e.text .. ']') .. ' from ' .. e.controller end"),
            "");
  // An empty text that was entered arrives as "[]" and is not the same as no text. Failure drops
  // the text even when one is passed, and a null text counts as none even on success. The event
  // itself reaches the scripts in every case, so a script waiting for it is not left hanging.
  const struct {
    bool checked;
    bool success;
    const char* text;
    const char* got;
    const char* popup;
  } cases[] = {
      {false, true, "", "[] from 0", nullptr},
      {false, true, "name", "[name] from 0", nullptr},
      {false, false, "name", "no text from 0", nullptr},
      {false, true, nullptr, "no text from 0", nullptr},
      // No online services answer here: the checked text is dropped after the popup.
      {true, true, "name", "no text from 0", "MENU_THROTTLE_ERROR"},
      {true, false, "name", "no text from 0", nullptr},
  };
  for (const auto& c : cases) {
    // Cleared first, because several cases expect the same answer, and an event that did not
    // arrive would otherwise pass with the previous case's.
    ASSERT_EQ(Run("Got = nil"), "");
    // The popup is recognized by its name in what is written to stderr, so the capture is opened
    // just before the call and closed right after it.
    testing::internal::CaptureStderr();
    if (c.checked) {
      LUI_OnCheckedTextInputComplete(0, c.success, c.text);
    } else {
      LUI_OnTextInputComplete(0, c.success, c.text);
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Global("Got"), c.got) << (c.text ? c.text : "(null)");
    if (c.popup) {
      EXPECT_NE(err.find(c.popup), std::string::npos) << err;
    } else {
      // The other cases, including a checked text that failed, must not open a popup of any name.
      EXPECT_EQ(err.find("popup"), std::string::npos) << err;
    }
  }
}

}  // namespace
