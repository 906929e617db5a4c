// Player view and state methods, called by id as scripts call them: status bits, stance under
// a low ceiling, shell shock, depth of field, the damage indicator, timers and scales.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "bgame/bg_entity_types.h"
#include "bgame/bg_pmove.h"
#include "bgame/bg_shellshock.h"
#include "bgame/bg_view_state.h"
#include "collision/cm_area.h"
#include "collision/cm_builder.h"
#include "game/g_configstring.h"
#include "game/g_entity.h"
#include "game/script/gsc_builtin_level_fixture.h"
#include "game/script/gsc_player_view_state.h"

using namespace gsc_test;

namespace {

// Calls player methods by id and compares what they store in the player state, the client record
// or an agent's record. One player with 100 health is connected and the level time is fixed at
// 1000, which makes the expected absolute times exact. Derived fixtures add a small collision room
// for the stances and a registered shock for shell shock. Many tests preset a field to a marker
// value before the call, so that a refused or ignored request can be told from one that stored
// something.
constexpr uint32_t SET_STATUS_A = 0x80ba, CLEAR_STATUS_A = 0x80bb, SET_STATUS_B = 0x80bc, CLEAR_STATUS_B = 0x80bd,
                   GET_STANCE = 0x8180, SET_STANCE = 0x8181, SHELL_SHOCK = 0x8186, STOP_SHELL_SHOCK = 0x8188,
                   FADE_SHELL_SHOCK = 0x8189, SET_DOF = 0x818a, SET_VIEWMODEL_DOF = 0x818b,
                   ENABLE_PHYSICAL_DOF = 0x84a5, DISABLE_PHYSICAL_DOF = 0x84a6, SET_PHYSICAL_DOF = 0x84a7,
                   SET_PHYSICAL_VIEWMODEL_DOF = 0x84b8, SET_DAMAGE_INDICATOR = 0x81b3, SET_TIMER_END = 0x8187,
                   SET_MOVE_SCALE = 0x81e4, SET_GRENADE_PAIR = 0x8417, HAS_MOVE_FLAG_8 = 0x801a,
                   GET_VELOCITY = 0x81b6, GET_SYSTEM_TIME = 0x84fb;

class PlayerViewStateTest : public BuiltinLevelTest {
 protected:
  // The player has to be connected before the pointer to its state is taken. The level time
  // matters because timers and shocks are stored relative to it: a timer of 1.2345 seconds ends at
  // 2235.
  void SetUp() override {
    BuiltinLevelTest::SetUp();
    Start();
    player = Connected(0);
    ps = &player->client->ps;
    player->health = 100;
    G_GetLevel()->time = 1000;
  }
  GameEntity* player = nullptr;
  PlayerState* ps = nullptr;
};

TEST_F(PlayerViewStateTest, StatusBitsSwitchOnlyTheirOwn) {
  // Pair A works on bit 0x10 and pair B on bit 0x200000. Each row starts with another bit set, so
  // a method that assigned the whole word or cleared its neighbour's bit would fail.
  const struct {
    uint32_t id;
    uint32_t before, after;
  } rows[] = {{SET_STATUS_A, 0x1, 0x11},
              {CLEAR_STATUS_A, 0x200011, 0x200001},
              {SET_STATUS_B, 0x1, 0x200001},
              {CLEAR_STATUS_B, 0x200011, 0x11}};
  for (const auto& row : rows) {
    ps->statusFlags = row.before;
    EXPECT_FALSE(Call(row.id, player->s.number).raised);
    EXPECT_EQ(ps->statusFlags, row.after) << std::hex << row.id;
  }
  GameEntity* plain = G_Spawn();
  EXPECT_TRUE(Call(SET_STATUS_A, plain->s.number).raised) << "no player";
}

// The player at the origin; a ceiling at the height given (none at 0) over a floor.
class StanceTest : public PlayerViewStateTest {
 protected:
  // Each call replaces the previous room. The top of the floor is at height 0 and the ceiling is a
  // slab 16 thick, whose underside is the height passed in. The area tree is set up again after
  // the new map is installed.
  void Room(float ceiling) {
    world = std::make_unique<CmMapBuilder>();
    world->AddBox(-512, -512, -32, 512, 512, 0);
    if (ceiling > 0) world->AddBox(-512, -512, ceiling, 512, 512, ceiling + 16);
    CmInstall(world.get());
    CM_InitAreaTree();
  }
  std::unique_ptr<CmMapBuilder> world;
};

TEST_F(StanceTest, ForcedStancesFitTheRoom) {
  // A ceiling of 56 leaves room to crouch but not to stand, and 40 leaves room for neither. A
  // prone player asked to stand under 56 therefore ends crouched with view height 40, while one
  // already crouched has nothing to gain and stays. View heights are 60 standing, 40 crouched and
  // 11 prone; a 5 in the table is the preset value and means nothing was written. An unknown
  // stance is ignored without an error.
  const struct {
    const char* what;
    uint32_t flags;
    float ceiling;
    const char* asked;
    uint32_t flagsAfter;
    int32_t viewHeight;
    uint32_t event;  // 0: none added
  } cases[] = {
      {"standing goes prone", 0, 0, "prone", PMF_PRONE, 11, EV_STANCE_FORCE_PRONE},
      {"prone stands in the open", PMF_PRONE, 0, "stand", 0, 60, EV_STANCE_FORCE_STAND},
      {"prone under a crouch-high ceiling crouches", PMF_PRONE, 56, "stand", PMF_DUCKED, 40, EV_STANCE_FORCE_CROUCH},
      {"prone in a crawl space stays", PMF_PRONE, 40, "stand", PMF_PRONE, 5, 0},
      {"prone in a crawl space cannot crouch", PMF_PRONE, 40, "crouch", PMF_PRONE, 5, 0},
      {"crouched under a low ceiling stays", PMF_DUCKED, 56, "stand", PMF_DUCKED, 5, 0},
      {"crouched stands in the open", PMF_DUCKED, 0, "stand", 0, 60, EV_STANCE_FORCE_STAND},
      {"an unknown stance", 0, 0, "sit", 0, 5, 0},
  };
  for (const auto& c : cases) {
    Room(c.ceiling);
    ps->origin[2] = 1;
    // The shell shock bit is unrelated to the stance and is set in all cases, to show that only
    // the stance bits are replaced.
    ps->moveFlags = c.flags | PMF_SHELLSHOCKED;
    ps->viewHeightTarget = 5;
    ps->viewAngles[1] = 33;
    ps->proneYaw = 0;
    // Taken before the call, since it is both the base for the counter check and the ring slot the
    // event is written to.
    const uint32_t sequence = ps->eventSequence;
    EXPECT_FALSE(Call(SET_STANCE, player->s.number, {S(c.asked)}).raised) << c.what;
    EXPECT_EQ(ps->moveFlags, c.flagsAfter | PMF_SHELLSHOCKED) << c.what << ": other move flags stay";
    EXPECT_EQ(ps->viewHeightTarget, c.viewHeight) << c.what;
    if (c.event) {
      // The counter wraps at 8 bits, so after 255 comes 0. The event itself lies in the slot of
      // the old count, masked to the size of the ring.
      ASSERT_EQ(ps->eventSequence, (sequence + 1) & 255) << c.what;
      EXPECT_EQ(ps->events[sequence & BG_EVENT_RING_MASK].event, c.event) << c.what;
    } else {
      EXPECT_EQ(ps->eventSequence, sequence) << c.what;
    }
  }
  // Each case resets proneYaw, so this is its value after the last one, the unknown stance.
  EXPECT_EQ(ps->proneYaw, 0.0f);
  Room(0);
  ps->moveFlags = 0;
  EXPECT_FALSE(Call(SET_STANCE, player->s.number, {S("prone")}).raised);
  // The yaw comes from viewAngles[1], which the loop left at 33.
  EXPECT_EQ(ps->proneYaw, 33.0f) << "going prone faces the view";
  EXPECT_EQ(Call(GET_STANCE, player->s.number).Text(), "prone");
  // The stance is read from the move flags, so setting them directly is enough to change the
  // answer.
  ps->moveFlags = PMF_DUCKED;
  EXPECT_EQ(Call(GET_STANCE, player->s.number).Text(), "crouch");
}

class ShellShockTest : public PlayerViewStateTest {
 protected:
  // A shock is registered while the level is initialising, and the flag is dropped again so the
  // tests call the methods as in a running level. Index 0 stands for no shock, hence the check
  // that the registered one is above it.
  void SetUp() override {
    PlayerViewStateTest::SetUp();
    G_GetLevel()->initializing = 1;
    index = G_ShellShockIndex("frag_grenade_mp");
    G_GetLevel()->initializing = 0;
    ASSERT_GT(index, 0);
  }
  int index = 0;
};

TEST_F(ShellShockTest, LengthsAndLimits) {
  // The length is given in seconds and stored in milliseconds, so 2.5 becomes 2500. The start is
  // the current level time.
  EXPECT_FALSE(Call(SHELL_SHOCK, player->s.number, {S("frag_grenade_mp"), F(2.5f)}).raised);
  EXPECT_EQ(ps->shellshockIndex, index);
  EXPECT_EQ(BG_ShellshockStartTime(ps), 1000);
  EXPECT_EQ(BG_ShellshockDuration(ps), 2500);
  EXPECT_EQ(BG_ShellshockFadeDuration(ps), 2500) << "the fade follows the shock";
  EXPECT_TRUE(ps->moveFlags & PMF_SHELLSHOCKED);

  // 60 seconds is the longest length accepted. The fifth argument sets a separate fade length,
  // here 0.25 seconds or 250.
  EXPECT_FALSE(Call(SHELL_SHOCK, player->s.number, {S("frag_grenade_mp"), F(60.0f), U(), I(0), F(0.25f)}).raised);
  EXPECT_EQ(BG_ShellshockDuration(ps), 60000);
  EXPECT_EQ(BG_ShellshockFadeDuration(ps), 250);

  // The refusals cover a length over 60 seconds, a negative one, a fade that is too long, an
  // unknown name and a missing length. In the third row the length itself is valid, so storing it
  // before checking the fade would leave 1000 in place of 60000.
  const std::vector<std::vector<Arg>> refused = {{S("frag_grenade_mp"), F(61.0f)},
                                                 {S("frag_grenade_mp"), F(-1.0f)},
                                                 {S("frag_grenade_mp"), F(1.0f), U(), I(1), F(61.0f)},
                                                 {S("no_such_shock"), F(1.0f)},
                                                 {S("frag_grenade_mp")}};
  for (const auto& args : refused) {
    EXPECT_TRUE(Call(SHELL_SHOCK, player->s.number, args).raised) << args.size();
    EXPECT_EQ(BG_ShellshockDuration(ps), 60000) << args.size() << ": nothing stored";
  }

  EXPECT_FALSE(Call(STOP_SHELL_SHOCK, player->s.number).raised);
  EXPECT_FALSE(ps->moveFlags & PMF_SHELLSHOCKED);
  EXPECT_EQ(ps->shellshockIndex, 0);
  // Joined with a bitwise or, the two lengths give 0 only when both are 0.
  EXPECT_EQ(BG_ShellshockDuration(ps) | BG_ShellshockFadeDuration(ps), 0);
  EXPECT_TRUE(Call(STOP_SHELL_SHOCK, player->s.number, {I(1)}).raised);

  // For a dead player the call succeeds and the length is stored, but the move flag is not set.
  player->health = 0;
  EXPECT_FALSE(Call(SHELL_SHOCK, player->s.number, {S("frag_grenade_mp"), F(1.0f)}).raised);
  EXPECT_EQ(BG_ShellshockDuration(ps), 1000);
  EXPECT_FALSE(ps->moveFlags & PMF_SHELLSHOCKED) << "the dead are not shaken";
}

TEST_F(ShellShockTest, FadeCutsTheRemainingLength) {
  BG_GetShellshockParms(index)->screenFadeTime = 1000;
  // The shock is written by hand so that start, length and fade can differ in ways the test
  // chooses.
  ps->shellshockIndex = static_cast<uint8_t>(index);
  BG_ShellshockStartTime(ps) = 1000;
  BG_ShellshockDuration(ps) = 5000;      // ends long after the fade
  BG_ShellshockFadeDuration(ps) = 1500;  // 1000 + 1500 - 1000 is not after now
  G_GetLevel()->time = 2000;
  // At time 2000 the shock would still run until 6000, longer than the 1000 the screen fade needs,
  // so it is shortened. The new end is 1000 + 1928 = 2928, within that fade time. The new length
  // keeps the old one's remainder by 128: 5000 and 1928 both leave 8.
  EXPECT_FALSE(Call(FADE_SHELL_SHOCK, player->s.number).raised);
  // n = 2000 - 1000 + 1000 = 2000: 2000 - 2000 % 128 + 5000 % 128 = 1920 + 8.
  EXPECT_EQ(BG_ShellshockDuration(ps), 1928);
  // The fade would end at 2500, already less than 1000 away, so it is left alone.
  EXPECT_EQ(BG_ShellshockFadeDuration(ps), 1500);
}

TEST_F(PlayerViewStateTest, DepthOfFieldRanges) {
  // The values are near start, near end, far start, far end, near blur and far blur. A range whose
  // start equals its end is stored as 0, 0. The overlap check applies only when the far range is
  // in use: near end 10 against far start 5 is refused with far blur 2, but accepted with far blur
  // 0, which drops the far range.
  const struct {
    const char* what;
    float v[6];
    bool raised;
    float stored[6];
  } cases[] = {
      {"plain", {0, 10, 50, 200, 5, 2}, false, {0, 10, 50, 200, 5, 2}},
      {"near end beyond far start with the far range in use", {0, 10, 5, 20, 5, 2}, true, {}},
      {"an empty near range", {10, 10, 50, 200, 5, 2}, false, {0, 0, 50, 200, 5, 2}},
      {"far blur 0 drops the far range", {0, 10, 5, 20, 5, 0}, false, {0, 10, 0, 0, 5, 0}},
      {"an empty far range", {0, 10, 20, 20, 5, 2}, false, {0, 10, 0, 0, 5, 2}},
      {"near blur below 4", {0, 10, 50, 200, 3, 2}, true, {}},
      {"near blur above 10", {0, 10, 50, 200, 11, 2}, true, {}},
      {"far blur above near blur", {0, 10, 50, 200, 5, 6}, true, {}},
      {"a negative value", {-1, 10, 50, 200, 5, 2}, true, {}},
      {"NaN", {NAN, 10, 50, 200, 5, 2}, true, {}},
  };
  for (const auto& c : cases) {
    // All six fields are filled with 77, a value no case stores. After a refusal all of them must
    // still hold it, so a partly stored set would fail.
    for (int i = 0; i < 6; i++) BG_DofValue(ps, static_cast<DofField>(i)) = 77;
    std::vector<Arg> args;
    for (float f : c.v) args.push_back(F(f));
    EXPECT_EQ(Call(SET_DOF, player->s.number, args).raised, c.raised) << c.what;
    for (int i = 0; i < 6; i++) {
      EXPECT_EQ(BG_DofValue(ps, static_cast<DofField>(i)), c.raised ? 77.0f : c.stored[i]) << c.what << " " << i;
    }
  }
  EXPECT_TRUE(Call(SET_DOF, player->s.number, {F(0), F(10), F(50), F(200), F(5)}).raised) << "six values";

  EXPECT_FALSE(Call(SET_VIEWMODEL_DOF, player->s.number, {F(8), F(4)}).raised);
  EXPECT_EQ(BG_DofValue(ps, DOF_VIEWMODEL_END), 0.0f) << "start past end stores 0, 0";
  EXPECT_TRUE(Call(SET_VIEWMODEL_DOF, player->s.number, {F(-1), F(4)}).raised);

  EXPECT_FALSE(Call(ENABLE_PHYSICAL_DOF, player->s.number).raised);
  EXPECT_EQ(BG_DofPhysicalMode(ps), 1u);
  // Disabling with an argument is refused; the plain call after it is the one that switches the
  // mode off.
  EXPECT_TRUE(Call(DISABLE_PHYSICAL_DOF, player->s.number, {I(1)}).raised);
  EXPECT_FALSE(Call(DISABLE_PHYSICAL_DOF, player->s.number).raised);
  EXPECT_EQ(BG_DofPhysicalMode(ps), 0u);

  // Only aperture and focus distance are passed, so the two speeds take their defaults of 2 and 4.
  EXPECT_FALSE(Call(SET_PHYSICAL_DOF, player->s.number, {F(2.8f), F(300)}).raised);
  EXPECT_EQ(BG_DofValue(ps, DOF_FOCUS_SPEED), 2.0f);
  EXPECT_EQ(BG_DofValue(ps, DOF_APERTURE_SPEED), 4.0f);
  // In turn: an aperture too small, one too large, a negative distance, a missing distance and a
  // negative speed.
  for (const std::vector<Arg>& args : std::vector<std::vector<Arg>>{
           {F(0.1f), F(300)}, {F(513), F(300)}, {F(2.8f), F(-1)}, {F(2.8f)}, {F(2.8f), F(300), F(-2)}}) {
    EXPECT_TRUE(Call(SET_PHYSICAL_DOF, player->s.number, args).raised) << args.size();
  }
  EXPECT_TRUE(Call(SET_PHYSICAL_VIEWMODEL_DOF, player->s.number, {F(2.8f)}).raised);
  // 0.125 is exact in binary floating point, so it can be compared with plain equality.
  EXPECT_FALSE(Call(SET_PHYSICAL_VIEWMODEL_DOF, player->s.number, {F(0.125f), F(20)}).raised);
  EXPECT_EQ(BG_DofValue(ps, DOF_VIEWMODEL_FSTOP), 0.125f);
}

TEST_F(PlayerViewStateTest, DamageIndicatorScalesByMaximumHealth) {
  // The amount is (percent x maxHealth + 50) / 100 in integers, which rounds to the nearest: 5 x
  // 30 is 150, plus 50 is 200, giving 2. For -2 of 100 the sum is -150 and the result -1, which is
  // refused. The product in the last row does not fit in 32 bits and is refused too.
  const struct {
    int32_t percent, maxHealth;
    bool raised;
    int32_t amount;
  } rows[] = {{10, 100, false, 10}, {5, 30, false, 2}, {33, 150, false, 50}, {0, 100, false, 0},
              {-1, 100, false, 0},  // -50 / 100 is 0 in integer arithmetic
              {-2, 100, true, 0}, {2147483647, 1000, true, 0}};
  for (const auto& row : rows) {
    player->client->maxhealth = row.maxHealth;
    // Cleared for each row, so a refused call that still stored an amount would be noticed.
    player->client->damageIndicatorAmount = 0;
    ps->origin[0] = 10;
    EXPECT_EQ(Call(SET_DAMAGE_INDICATOR, player->s.number, {I(row.percent), V(4, 0, 0)}).raised, row.raised)
        << row.percent;
    EXPECT_EQ(player->client->damageIndicatorAmount, row.amount) << row.percent << " of " << row.maxHealth;
  }
  // The difference 10 - 4 is stored as it is, not scaled to unit length.
  EXPECT_EQ(player->client->damageIndicatorDir[0], 6.0f) << "from the point to the player";
  EXPECT_TRUE(Call(SET_DAMAGE_INDICATOR, player->s.number, {I(10)}).raised);
}

TEST_F(PlayerViewStateTest, TimersScalesAndReads) {
  EXPECT_FALSE(Call(SET_TIMER_END, player->s.number, {F(1.2345f)}).raised);
  EXPECT_EQ(BG_PlayerTimerEnd(ps), 2235u) << "1000 + floor(1234.5 + 0.5)";
  EXPECT_TRUE(Call(SET_TIMER_END, player->s.number, {F(-1)}).raised);

  EXPECT_FALSE(Call(SET_MOVE_SCALE, player->s.number, {F(0.5f)}).raised);
  EXPECT_EQ(player->client->moveSpeedScale, 0.5f);
  EXPECT_TRUE(Call(SET_MOVE_SCALE, player->s.number, {F(NAN)}).raised);
  EXPECT_EQ(player->client->moveSpeedScale, 0.5f) << "a non-finite scale is refused";
  EXPECT_FALSE(Call(SET_GRENADE_PAIR, player->s.number, {F(3)}).raised);
  EXPECT_EQ(G_GrenadePair(player)[0], 3.0f);
  EXPECT_EQ(G_GrenadePair(player)[1], 1.0f) << "the second defaults to 1";

  // An agent keeps both of its own: the scale in its player state, the pair by its slot.
  static AgentRecord agentRecord;
  // The record is static and would keep its values if the test ran again in the same process, so
  // it is cleared first.
  agentRecord = AgentRecord{};
  // The agent's slot is chosen and numbered by hand, since the calls below find their entity by
  // that number.
  GameEntity* agent = &G_GetEntities()[FIRST_AGENT_ENTITY + 3];
  agent->s.number = FIRST_AGENT_ENTITY + 3;
  agent->agent = &agentRecord;
  EXPECT_FALSE(Call(SET_MOVE_SCALE, agent->s.number, {F(0.25f)}).raised);
  EXPECT_EQ(agentRecord.ps.moveSpeedScale, 0.25f);
  EXPECT_FALSE(Call(SET_GRENADE_PAIR, agent->s.number, {F(7), F(8)}).raised);
  EXPECT_EQ(G_GrenadePair(agent)[1], 8.0f);
  EXPECT_EQ(G_GrenadePair(player)[0], 3.0f) << "the player's pair stays";
  // Detaches the record so that the entity array holds no pointer to it after the test.
  agent->agent = nullptr;

  ps->moveFlags = 0x8;
  EXPECT_EQ(Call(HAS_MOVE_FLAG_8, player->s.number).Int(), 1);
  // 0x7 sets all the bits below 0x8, so a test for any nonzero flag would give the wrong answer.
  ps->moveFlags = 0x7;
  EXPECT_EQ(Call(HAS_MOVE_FLAG_8, player->s.number).Int(), 0);
  ps->velocity[2] = -9;
  EXPECT_EQ(Call(GET_VELOCITY, player->s.number).Vector(), (std::vector<float>{0, 0, -9}));

  EXPECT_GT(Call(GET_SYSTEM_TIME, player->s.number).Int(), 0);
  GameEntity* second = Connected(1);
  EXPECT_TRUE(Call(GET_SYSTEM_TIME, second->s.number).raised) << "only entity 0 reads the clock";
}

}  // namespace
