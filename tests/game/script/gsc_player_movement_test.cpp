// The movement, button, weapon-state and view methods on a connected player and an agent:
// the bit each permission sets, what the tests read, the view and position setters, the
// lock-on record, the spread override and the jump.
#include <gtest/gtest.h>

#include <cstring>

#include "bgame/bg_entity_types.h"
#include "bgame/bg_pmove.h"
#include "bgame/weapons/bg_weapon_kick.h"
#include "game/g_taglink.h"
#include "game/g_weapon_fire.h"
#include "game/script/gsc_builtin_level_fixture.h"

using namespace gsc_test;

namespace {

// Player, agent and plain entity numbers, kept apart so a call can be aimed at one kind. Entity
// 130 serves both as the caller that player methods must refuse and as the target of the lock-on
// test.
constexpr int kPlayer = 2;
constexpr int kAgent = 22;
constexpr uint32_t kNoClient = 130;

// Tests call a method by its id on an entity number through Call, then read the player state,
// client or agent record directly. State carries over from call to call inside a test, so many
// expectations depend on the lines before them.
class MovementMethodTest : public BuiltinLevelTest {
 protected:
  void SetUp() override {
    BuiltinLevelTest::SetUp();
    Start();
    player = Connected(kPlayer);
    agent = Agent(kAgent, &agentRecord);
    // In use and numbered but given no client here, so a refusal comes from the entity's kind and
    // not from an empty slot.
    G_GetEntities()[kNoClient].inUse = 1;
    G_GetEntities()[kNoClient].s.number = kNoClient;
  }
  void TearDown() override {
    // The agent was set up after the base fixture, so it is undone first, while the level and
    // agentRecord still exist.
    Unagent(agent);
    BuiltinLevelTest::TearDown();
  }
  PlayerState* Ps() { return &player->client->ps; }
  uint32_t P() const { return player->s.number; }
  // The events the player state's ring took since the sequence.
  std::vector<uint32_t> EventsSince(uint32_t sequence) {
    std::vector<uint32_t> out;
    // Comparing with != keeps the walk correct if the unsigned sequence wraps. The mask turns a
    // sequence number into a ring slot, so the result holds good only while fewer events than the
    // ring's size, or exactly that many, were added since the start.
    for (uint32_t s = sequence; s != Ps()->eventSequence; s++) {
      out.push_back(Ps()->events[s & BG_EVENT_RING_MASK].event);
    }
    return out;
  }

  GameEntity* player = nullptr;
  GameEntity* agent = nullptr;
  AgentRecord agentRecord;
};

TEST_F(MovementMethodTest, PermissionsForbidOnZero) {
  const struct {
    uint32_t id;
    uint32_t bit;
    // Whether the method accepts an agent; where false, the call must raise and leave the agent's
    // bit clear.
    bool agents;
  } rows[] = {
      {0x8301, 0x20000, true},     // AllowSprint
      {0x82fe, 0x40000, true},     // AllowJump
      {0x811a, 0x800000, true},    // AllowStand
      {0x811b, 0x1000000, true},   // AllowCrouch
      {0x811c, 0x2000000, true},   // AllowProne
      {0x811d, 0x4000000, false},  // AllowLean
      {0x8132, 0x8000000, false},  // AllowMelee
      {0x8133, 0x10000000, false}, // AllowFire
      {0x82ff, 0x20000000, true},  // AllowMoveFlag29
      {0x8300, 0x40000000, true},  // AllowMantle
  };
  for (const auto& row : rows) {
    // The second 0 forbids again after the bit was cleared, and the closing -1 shows that a
    // negative number permits just as 1 and 7 do. Ending on a permitting value also leaves
    // moveFlags at 0 for the next row, which the one-bit check relies on.
    for (const int32_t arg : {0, 1, 7, 0, -1}) {
      EXPECT_FALSE(Call(row.id, P(), {I(arg)}).raised) << std::hex << row.id;
      EXPECT_EQ((Ps()->moveFlags & row.bit) != 0, arg == 0) << std::hex << row.id << " with " << arg;
      EXPECT_EQ(Ps()->moveFlags & ~row.bit, 0u) << "one bit only";
    }
    const Result onAgent = Call(row.id, kAgent, {I(0)});
    EXPECT_EQ(onAgent.raised, !row.agents) << std::hex << row.id;
    EXPECT_EQ((agentRecord.ps.moveFlags & row.bit) != 0, row.agents) << std::hex << row.id;
    // A row that agents accept leaves its bit set, since its last successful call passed 0;
    // clearing here keeps bits from piling up across rows.
    agentRecord.ps.moveFlags = 0;
    EXPECT_TRUE(Call(row.id, kNoClient, {I(0)}).raised);
    EXPECT_TRUE(Call(row.id, P()).raised) << "no argument";
  }
}

TEST_F(MovementMethodTest, WeaponFlagSettersAndTheirReaders) {
  const struct {
    uint32_t set;
    uint32_t clear;
    uint32_t bit;
  } pairs[] = {{0x82c7, 0x82c8, 0x8000},   {0x842e, 0x842f, 0x10000}, {0x831a, 0x831b, 0x80},
               {0x831c, 0x831d, 0x1000},   {0x84bb, 0x84bc, 0x200000}, {0x831e, 0x831f, 0x800}};
  for (const auto& p : pairs) {
    // Comparing the whole word, not a masked bit, proves that the setter touches nothing else. The
    // clear brings it back to 0, where the next pair has to start.
    Call(p.set, kAgent);
    EXPECT_EQ(agentRecord.ps.weapFlags, p.bit) << std::hex << p.set;
    Call(p.clear, kAgent);
    EXPECT_EQ(agentRecord.ps.weapFlags, 0u) << std::hex << p.clear;
  }
  // IsWeaponFlag8000Clear reads the same bit the other way round.
  EXPECT_EQ(Call(0x82c9, P()).Int(), 1);
  Call(0x82c7, P());
  EXPECT_EQ(Call(0x82c9, P()).Int(), 0);

  // AllowWeaponFlag20: exactly one argument; forbidding also clears movement flag 0x10.
  Ps()->moveFlags = 0x10;
  EXPECT_FALSE(Call(0x82fd, P(), {I(0)}).raised);
  // Masked, because 0x8000 is still set in this word from the 0x82c7 call above.
  EXPECT_NE(Ps()->weapFlags & 0x20, 0u);
  EXPECT_EQ(Ps()->moveFlags, 0u);
  EXPECT_FALSE(Call(0x82fd, P(), {I(1)}).raised);
  EXPECT_EQ(Ps()->weapFlags & 0x20, 0u);
  EXPECT_TRUE(Call(0x82fd, P(), {I(0), I(0)}).raised);

  // The weapon motion percentage: 0 to 100, a negative one refused as a large unsigned one.
  const struct {
    int32_t percent;
    bool raises;
  } motions[] = {{-1, true}, {101, true}, {100, false}, {0, false}};
  for (const auto& m : motions) {
    Ps()->weapFlags = 0;
    // 55 is a marker: a refused percentage must leave both this value and the cleared flag as they
    // were, while an accepted one replaces 55 and sets the flag.
    Ps()->recoilPercent = 55;
    EXPECT_EQ(Call(0x82df, P(), {I(m.percent)}).raised, m.raises) << m.percent;
    EXPECT_EQ((Ps()->weapFlags & WEAPFLAG_KICK_RECOIL_PERCENT) != 0, !m.raises) << m.percent;
    EXPECT_EQ(Ps()->recoilPercent, m.raises ? 55 : m.percent) << m.percent;
  }
  // The last row, 0 percent, was accepted and left the flag set, so this call has something to
  // clear.
  Call(0x82e0, P());
  EXPECT_EQ(Ps()->weapFlags & WEAPFLAG_KICK_RECOIL_PERCENT, 0u);
}

TEST_F(MovementMethodTest, NightVisionAddsAnEventOnlyOnAChange) {
  // Taken first so that events already in the ring are not counted.
  const uint32_t start = Ps()->eventSequence;
  EXPECT_FALSE(Call(0x857a, P(), {I(1)}).raised);
  EXPECT_FALSE(Call(0x857a, P(), {I(1)}).raised);
  EXPECT_EQ(EventsSince(start), std::vector<uint32_t>{EV_NIGHTVISION_WEAR});
  EXPECT_NE(Ps()->weapFlags & 0x40, 0u);
  EXPECT_FALSE(Call(0x857a, P(), {I(0)}).raised);
  EXPECT_EQ(EventsSince(start), (std::vector<uint32_t>{EV_NIGHTVISION_WEAR, EV_NIGHTVISION_REMOVE}));
  EXPECT_EQ(Ps()->weapFlags & 0x40, 0u);
  // The bit is clear at this point, so a call that acted on its first argument of 1 before
  // refusing the second would show up in the check below.
  EXPECT_TRUE(Call(0x857a, P(), {I(1), I(1)}).raised);
  EXPECT_TRUE(Call(0x857a, P()).raised);
  EXPECT_EQ(Ps()->weapFlags & 0x40, 0u);
}

TEST_F(MovementMethodTest, ClientFlagsAndTheAgentsOppositeSense) {
  // 5 stands for a non-zero argument other than 1. This call and 0x8327 together must fill mask
  // 0xC, and the opposite calls below must empty it.
  Call(0x8326, P(), {I(5)});
  Call(0x8327, P());
  EXPECT_EQ(player->client->clientFlags & 0xC, 0xCu);
  Call(0x8328, P());
  Call(0x8326, P(), {I(0)});
  EXPECT_EQ(player->client->clientFlags & 0xC, 0u);
  // On an agent 0x8327 leaves the flags at 0, and it takes 0x8328 in its place, along with 0x8326
  // given 1, to reach 0xC. For a player 0x8328 is on the clearing side.
  Call(0x8327, kAgent);
  EXPECT_EQ(agentRecord.flags, 0u);
  Call(0x8328, kAgent);
  Call(0x8326, kAgent, {I(1)});
  EXPECT_EQ(agentRecord.flags, 0xCu);
}

TEST_F(MovementMethodTest, ButtonsAreTheCommandsAndThoseLatchedSinceTheFrame) {
  const struct {
    uint32_t id;
    // One button bit that makes the method answer 1. Id 0x8339 is listed twice because either 0x8
    // or 0x20 is enough for it.
    uint32_t button;
  } rows[] = {{0x833a, 0x1},    {0x83b9, 0x2},    {0x833c, 0x4},    {0x8339, 0x8},  {0x8339, 0x20},
              {0x83dc, 0x400},  {0x833b, 0x800},  {0x82eb, 0x4000}, {0x82ec, 0x8000}};
  for (const auto& row : rows) {
    player->client->buttons = 0;
    player->client->latchedButtons = 0;
    EXPECT_EQ(Call(row.id, P()).Int(), 0) << std::hex << row.id;
    // Every button but the row's own must read as 0. The exception is 0x8339: ~0x8 still contains
    // 0x20 and ~0x20 still contains 0x8, so it answers 1.
    player->client->buttons = ~row.button;
    EXPECT_EQ(Call(row.id, P()).Int(), row.id == 0x8339 ? 1 : 0) << std::hex << row.id << " other buttons";
    player->client->buttons = 0;
    // With the current buttons at 0, a 1 can come only from the latched word, so a press released
    // before the script asks still counts.
    player->client->latchedButtons = row.button;
    EXPECT_EQ(Call(row.id, P()).Int(), 1) << std::hex << row.id << " latched";
    agentRecord.buttons = row.button;
    EXPECT_EQ(Call(row.id, kAgent).Int(), 1) << std::hex << row.id << " agent";
  }
  // The aim button, or with a non-zero argument the aim-and-throw one.
  player->client->latchedButtons = 0x80000;
  // Without an argument, or with 0, the method looks for 0x800 and so misses the latched 0x80000;
  // with 1 it finds it.
  EXPECT_EQ(Call(0x833b, P()).Int(), 0);
  EXPECT_EQ(Call(0x833b, P(), {I(1)}).Int(), 1);
  EXPECT_EQ(Call(0x833b, P(), {I(0)}).Int(), 0);
  // The profile flag is read from the current buttons of players only.
  player->client->buttons = 0x20000000;
  EXPECT_EQ(Call(0x834c, P()).Int(), 1);
  EXPECT_TRUE(Call(0x834c, kAgent).raised);
}

TEST_F(MovementMethodTest, HandStatesByRange) {
  // Right and left are the weapon states of hands 0 and 1. Reloading counts 9 in the right hand
  // and 13 in the left, but not 14 or 8. Switching ignores a left-hand 3 until dual is 1. Dual
  // wielding itself needs the value 1, as 2 gives 0.
  const struct {
    uint32_t id;
    uint32_t right;
    uint32_t left;
    uint32_t dual;
    int32_t result;
  } rows[] = {
      {0x8333, 9, 0, 0, 1},   {0x8333, 0, 13, 0, 1},  {0x8333, 14, 8, 0, 0},   // IsReloading
      {0x8334, 5, 0, 0, 1},   {0x8334, 0, 3, 0, 0},   {0x8334, 0, 3, 1, 1},    // IsSwitchingWeapon
      {0x812f, 0, 6, 0, 1},   {0x812f, 16, 0, 0, 1},  {0x812f, 9, 13, 0, 0},   // IsInAttackStates
      {0x8130, 14, 0, 0, 1},  {0x8130, 0, 15, 0, 0},                           // IsMeleeing
      {0x812e, 17, 0, 0, 1},  {0x812e, 25, 0, 0, 0},                           // IsUsingOffhand
      {0x8461, 19, 0, 0, 1},  {0x8461, 21, 0, 0, 0},                           // IsInOffhandStates19To20
      {0x8332, 0, 0, 1, 1},   {0x8332, 0, 0, 2, 0},                            // IsDualWielding
  };
  for (const auto& row : rows) {
    Ps()->hands[0].weaponState = row.right;
    Ps()->hands[1].weaponState = row.left;
    Ps()->dualWield = row.dual;
    EXPECT_EQ(Call(row.id, P()).Int(), row.result) << std::hex << row.id << " " << std::dec << row.right << "/"
                                                   << row.left << " dual " << row.dual;
  }
  // IsUsingOffhand with a non-zero argument asks for state 21 alone.
  Ps()->hands[0].weaponState = 20;
  // State 20 shows that the argument narrows the test: it is refused here, and 21 is accepted
  // below.
  EXPECT_EQ(Call(0x812e, P(), {I(1)}).Int(), 0);
  Ps()->hands[0].weaponState = 21;
  EXPECT_EQ(Call(0x812e, P(), {I(1)}).Int(), 1);
}

TEST_F(MovementMethodTest, StateReaders) {
  // Flag 0x2000 alone does not decide the answer: with it set, a pmTime of 0 gives 1 and a pmTime
  // of 5 gives 0.
  Ps()->moveFlags = 0x2000;
  Ps()->pmTime = 0;
  EXPECT_EQ(Call(0x83b1, P()).Int(), 1);
  Ps()->pmTime = 5;
  EXPECT_EQ(Call(0x83b1, P()).Int(), 0);
  // A negative lean must count too, so the reader cannot test for values above zero.
  Ps()->lean = -0.25f;
  EXPECT_EQ(Call(0x8462, P()).Int(), 1);
  // On the ground: standing on something, or seated at a turret.
  Ps()->groundEntityNum = BG_ENTITY_NONE;
  Ps()->eFlags = 0;
  EXPECT_EQ(Call(0x833e, P()).Int(), 0);
  EXPECT_EQ(Call(0x8548, P()).value.type, static_cast<uint32_t>(VAR_UNDEFINED));
  // With still no ground entity, 0x1000 alone makes the player count as grounded. Method 0x833f
  // also answers to this bit, but not to 0x2000.
  Ps()->eFlags = 0x1000;
  EXPECT_EQ(Call(0x833e, P()).Int(), 1);
  EXPECT_EQ(Call(0x833f, P()).Int(), 1);
  Ps()->eFlags = 0x2000;
  EXPECT_EQ(Call(0x833f, P()).Int(), 0) << "a turret from afar";
  Ps()->groundEntityNum = ENTITYNUM_WORLD;
  const Result ground = Call(0x8548, P());
  ASSERT_EQ(ground.value.type, static_cast<uint32_t>(VAR_POINTER));
  // Short value, sign-extended; view kick scale.
  Ps()->psMember119 = -300;
  // Read without sign extension, the same 16 bits would come back as 65236.
  EXPECT_EQ(Call(0x84c6, P()).Int(), -300);
  Ps()->viewKickScale = 1.0f;
  // Starts from 1 to show that the refused call still overwrites the scale, unlike the motion
  // percentage and the spread cap, which keep their old values when refused.
  EXPECT_TRUE(Call(0x8306, P(), {F(-0.5f)}).raised);
  EXPECT_EQ(Ps()->viewKickScale, 0.0f) << "a refused scale leaves 0";
  EXPECT_FALSE(Call(0x8306, P(), {F(2.5f)}).raised);
  EXPECT_EQ(Call(0x8307, P()).Float(), 2.5f);
}

TEST_F(MovementMethodTest, VelocityOriginAndAngles) {
  Ps()->velocity[0] = 12.0f;
  // The state still holds a velocity of 12, so the zero vector comes from the health check in the
  // reader and not from the data.
  player->health = 0;
  EXPECT_EQ(Call(0x8336, P()).Vector(), (std::vector<float>{0.0f, 0.0f, 0.0f})) << "dead";
  player->health = 1;
  EXPECT_EQ(Call(0x8336, P()).Vector(), (std::vector<float>{12.0f, 0.0f, 0.0f}));
  Call(0x82ee, P(), {V(1, 2, 3)});
  EXPECT_EQ(Call(0x8336, P()).Vector(), (std::vector<float>{1.0f, 2.0f, 3.0f}));

  // SetPlayerOrigin: one unit up, the no-interpolation bit flipped unless asked not to.
  const int32_t flags = Ps()->eFlags;
  EXPECT_FALSE(Call(0x8335, P(), {V(100, 200, 300)}).raised);
  EXPECT_EQ(Ps()->origin[2], 301.0f);
  EXPECT_EQ(player->currentOrigin[0], 100.0f);
  EXPECT_EQ(player->currentOrigin[2], 301.0f);
  // The exclusive-or leaves just the bits that changed, here 0x2 alone. After the second call it
  // must still be 0x2; another flip would bring it to 0.
  EXPECT_EQ(Ps()->eFlags ^ flags, 0x2);
  EXPECT_TRUE(player->linked);
  EXPECT_FALSE(Call(0x8335, P(), {V(5, 5, 5), I(0)}).raised);
  EXPECT_EQ(Ps()->eFlags ^ flags, 0x2) << "left as it was";
  EXPECT_EQ(Ps()->origin[2], 6.0f);
  // The same on an agent's own state.
  EXPECT_FALSE(Call(0x8335, kAgent, {V(7, 8, 9)}).raised);
  EXPECT_EQ(agentRecord.ps.origin[2], 10.0f);
  EXPECT_EQ(agentRecord.ps.eFlags, 0x2);

  // A non-zero start makes the later check meaningful: the call sets a view pitch of 10, yet the
  // entity's own pitch ends at 0.
  player->currentAngles[0] = 30.0f;
  EXPECT_FALSE(Call(0x8337, P(), {V(10, 90, 0)}).raised);
  const std::vector<float> angles = Call(0x8338, P()).Vector();
  ASSERT_EQ(angles.size(), 3u);
  EXPECT_NEAR(angles[1], 90.0f, 0.01f);
  EXPECT_EQ(player->currentAngles[0], 0.0f);
  EXPECT_FALSE(Call(0x8337, kAgent, {V(0, 45, 0)}).raised);
  EXPECT_EQ(agentRecord.ps.viewAngles[1], 45.0f);
}

TEST_F(MovementMethodTest, LastCommandInputUnlessCaptured) {
  UserCmd& cmd = player->client->cmd;
  // Movement is scaled by 127, so 127 reads as 1 and -127 as -1. Angles use 65536 units a turn:
  // 16384 gives 90 degrees and -8192 gives -45.
  cmd.forwardmove = 127;
  cmd.rightmove = -127;
  cmd.angles[0] = 16384;  // 90 degrees
  cmd.angles[1] = -8192;
  EXPECT_EQ(Call(0x82f0, P()).Vector(), (std::vector<float>{1.0f, -1.0f, 0.0f}));
  EXPECT_EQ(Call(0x8449, P()).Vector(), (std::vector<float>{90.0f, -45.0f, 0.0f}));
  // The command keeps its movement and angles, so both zero vectors come from this button bit.
  cmd.buttons = BUTTON_INPUT_CAPTURED;
  EXPECT_EQ(Call(0x82f0, P()).Vector(), (std::vector<float>{0.0f, 0.0f, 0.0f}));
  EXPECT_EQ(Call(0x8449, P()).Vector(), (std::vector<float>{0.0f, 0.0f, 0.0f}));
  EXPECT_TRUE(Call(0x82f0, kAgent).raised);
}

TEST_F(MovementMethodTest, SpreadOverrideAndFloor) {
  // The override takes exactly one argument; 0 and 64 are refused and 63 is accepted. The accepted
  // row stands last because the check after the loop reads the 63 it leaves behind.
  const struct {
    std::vector<Arg> args;
    bool raises;
  } overrides[] = {{{I(64)}, true}, {{I(0)}, true}, {{I(1), I(1)}, true}, {{}, true}, {{I(63)}, false}};
  for (const auto& o : overrides) {
    Ps()->spreadOverrideState = 0;
    EXPECT_EQ(Call(0x8302, P(), o.args).raised, o.raises);
    EXPECT_EQ(Ps()->spreadOverrideState, o.raises ? 0u : 2u);
  }
  EXPECT_EQ(Ps()->spreadOverride, 63);
  // The reset happens even when its argument is refused afterwards.
  Ps()->aimSpreadScale = 3.0f;
  EXPECT_TRUE(Call(0x8303, P(), {I(1)}).raised);
  // The state was 2 from the accepted override, so the reset moves it to 1 and not back to 0.
  EXPECT_EQ(Ps()->spreadOverrideState, 1u);
  EXPECT_EQ(Ps()->aimSpreadScale, 255.0f);
  EXPECT_TRUE(Call(0x8302, kAgent, {I(5)}).raised) << "players only";

  Ps()->aimSpreadCap = 1.0f;
  EXPECT_TRUE(Call(0x8304, P(), {F(1.5f)}).raised);
  EXPECT_TRUE(Call(0x8304, P(), {F(-0.1f)}).raised);
  EXPECT_EQ(Ps()->aimSpreadCap, 1.0f);
  EXPECT_FALSE(Call(0x8304, P(), {F(0.25f)}).raised);
  EXPECT_EQ(Ps()->aimSpreadCap, 0.25f);
}

TEST_F(MovementMethodTest, WeaponLockOn) {
  WeaponFireSlot* slot = G_GetWeaponFireSlot(player);
  ASSERT_NE(slot, nullptr);
  GameEntity* target = &G_GetEntities()[kNoClient];
  EXPECT_FALSE(Call(0x82e1, P(), {V(1, 2, 3)}).raised);
  // Starting on a position gives 0x41, while starting on an entity further down gives 0x01, so
  // 0x40 marks the position case. These checks compare the whole flag word, and each builds on the
  // call before it.
  EXPECT_EQ(slot->lockOnFlags, 0x41u);
  EXPECT_EQ(slot->lockOnPosition[2], 3.0f);
  EXPECT_FALSE(Call(0x82e2, P(), {E(target)}).raised);
  // From 0x41 to 0x0B: bit 0x40 goes because the target is now an entity, and 0x02 and 0x08 join
  // 0x01. Top attack later adds 0x04, making 0x0F.
  EXPECT_EQ(slot->lockOnFlags, 0x0Bu) << "locked on the entity, direct attack";
  EXPECT_EQ(slot->lockOnTarget, kNoClient);
  // A later finalize with top attack keeps the direct bit too.
  EXPECT_FALSE(Call(0x82e2, P(), {E(target), V(0, 0, 0), I(1)}).raised);
  EXPECT_EQ(slot->lockOnFlags, 0x0Fu);
  // A start takes the bits back to acquiring.
  EXPECT_FALSE(Call(0x82e1, P(), {E(target)}).raised);
  EXPECT_EQ(slot->lockOnFlags, 0x01u);
  // These two calls add 0x10 and 0x20 between them. Both bits outlast the clear by 0x82e3, which
  // drops 0x01 and the target.
  Call(0x82e4, P(), {I(1)});
  Call(0x829f, P(), {I(1)});
  EXPECT_EQ(slot->lockOnFlags, 0x31u);
  Call(0x82e3, P());
  EXPECT_EQ(slot->lockOnFlags, 0x30u);
  EXPECT_EQ(slot->lockOnTarget, ENTITYNUM_NONE);
  // No argument, a number and a string: none is a position or an entity, so start and finalize
  // both refuse, and the flags stay at 0x30.
  for (const std::vector<Arg>& args : {std::vector<Arg>{}, {I(4)}, {S("x")}}) {
    EXPECT_TRUE(Call(0x82e1, P(), args).raised);
    EXPECT_TRUE(Call(0x82e2, P(), args).raised);
  }
  EXPECT_EQ(slot->lockOnFlags, 0x30u);
}

TEST_F(MovementMethodTest, JumpAndMantle) {
  Ps()->viewHeightTarget = PM_VIEWHEIGHT_STAND;
  Ps()->gravity = 800;
  Ps()->pm_type = PM_TYPE_NORMAL;
  // The jump is blocked first by this flag and later by the dead movement type. Here the upward
  // velocity must also stay 0, so a refused jump leaves no push behind.
  Ps()->moveFlags = PMF_NO_JUMP;
  EXPECT_EQ(Call(0x84ac, P()).Int(), 0);
  EXPECT_EQ(Ps()->velocity[2], 0.0f);
  Ps()->moveFlags = 0;
  EXPECT_EQ(Call(0x84ac, P(), {V(10, 0, 0)}).Int(), 1);
  EXPECT_EQ(Ps()->velocity[0], 10.0f);
  // Only the direction is checked, so the test does not fix the jump's height.
  EXPECT_GT(Ps()->velocity[2], 0.0f);
  Ps()->pm_type = PM_TYPE_DEAD;
  EXPECT_EQ(Call(0x84ac, P()).Int(), 0);

  // No wall in the empty world: no ledge; the array says so.
  Ps()->pm_type = PM_TYPE_NORMAL;
  EXPECT_EQ(Call(0x82db, P()).Int(), 0);
  // An array comes back even though no ledge was found; the test checks its type and not its
  // contents.
  const Result info = Call(0x8499, P(), {U(), V(0, 90, 0), I(0), F(40)});
  ASSERT_EQ(info.value.type, static_cast<uint32_t>(VAR_POINTER));
  // Mantle flag and stop.
  Call(0x82dc, P());
  EXPECT_NE(Ps()->mantleState.mantleFlags & 0x40, 0);
  // Both mantle bits are set by hand, as no real mantle can start here. The stop must clear the
  // one in the movement flags and the one in the entity flags, and record 0x20 in the mantle
  // state.
  Ps()->moveFlags = PMF_MANTLE;
  Ps()->eFlags = EF_MANTLE;
  Call(0x8434, P());
  EXPECT_EQ(Ps()->moveFlags & PMF_MANTLE, 0u);
  EXPECT_EQ(Ps()->eFlags & EF_MANTLE, 0);
  EXPECT_NE(Ps()->mantleState.mantleFlags & 0x20, 0);
}

}  // namespace
