// Script agents as scripts and the server tick meet them: the agent frame's command times,
// event ring and damage feedback, and the agent methods' and fields' checks, each refusal
// leaving the agent as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "ai/agent/agent_movement.h"
#include "ai/agent/agent_pool.h"
#include "ai/agent_frame.h"
#include "ai/bot/bot_brain.h"
#include "ai/path/path_nodes.h"
#include "ai/path_graph_fixture.h"
#include "bgame/bg_entity_types.h"
#include "ai/ai_sentient.h"
#include "anim/anim_class.h"
#include "bgame/bg_pmove.h"
#include "core/config/dvar.h"
#include "game/g_entity.h"
#include "game/g_level.h"
#include "game/g_level_local.h"
#include "game/g_records.h"
#include "game/g_scr_fields.h"
#include "game/script/gsc_agent.h"
#include "database/db_link.h"
#include "game/script/gsc_builtin_level_fixture.h"
#include "net/net_const_strings.h"
#include "playerdata/match_rules.h"
#include "script/scr_class.h"

using namespace gsc_test;

namespace {

// Drives script agents in two ways: through the server functions that build and run commands,
// handle events and show damage, and through Call, which runs a built-in method by its number on
// an entity with arguments pushed as a script would push them. Most cases start from Spawned, a
// player-like agent, and look at its entity, its player state and its AgentClient; the server slot
// keeps a command of its own. A refused call must leave that state as it was, so the tables set or
// compare known values around each call. AnimatedAgentTest adds an animation class, with which a
// spawn gives an animated agent instead.
constexpr uint32_t ORIENT_MODE = 0x8394, PHYSICS_MODE = 0x8396, AGENT_KIND = 0x852f, GOAL_RADIUS = 0x8392;
constexpr uint32_t SPAWN = 0x8388, DAMAGE = 0x8389, CONTENTS_KIND = 0x8397, ANIM_MODE = 0x8395,
                   BULLET_HIT = 0x8533, CUT_PATH = 0x8555, NOTHING = 0x84c4, MAX_AGENTS = 0x200;
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// Four events whose notifies name the ring slot that held them.
constexpr const char* kSlotNotify[4] = {"empty_offhand", "offhand_end", "reload_start", "reload"};
// Runs parallel to kSlotNotify: event i must raise notify i, or the printed names would point to
// the wrong ring slot.
constexpr uint32_t kSlotEvent[4] = {EV_EMPTY_OFFHAND_PRIMARY, EV_OFFHAND_END_NOTIFY, EV_RELOAD_START_NOTIFY,
                                    EV_RELOAD_ADDAMMO};

class AgentScriptTest : public BuiltinLevelTest {
 protected:
  void SetUp() override {
    BuiltinLevelTest::SetUp();
    savedAgents = MatchRules_GetActiveData()->agents;
    // Raised so that agents can be made at all under the match rules. The rules are global, so
    // TearDown puts the old number back.
    MatchRules_GetActiveData()->agents = AGENT_MAX_AGENTS;
    // Each listener prints the name of its slot, s0 to s3, when its notify arrives. The event ring
    // test starts them on its agent.
    Start(Listener("slot0", kSlotNotify[0], "s0") + Listener("slot1", kSlotNotify[1], "s1") +
              Listener("slot2", kSlotNotify[2], "s2") + Listener("slot3", kSlotNotify[3], "s3"),
          {"slot0", "slot1", "slot2", "slot3"});
  }
  void TearDown() override {
    BuiltinLevelTest::TearDown();
    MatchRules_GetActiveData()->agents = savedAgents;
  }
  // A spawned player-like agent on the axis team, at full health.
  static GameEntity* Spawned() {
    GameEntity* ent = SV_AgentSentientInit();
    if (!ent) return nullptr;
    static const float kOrigin[3] = {0.0f, 0.0f, 0.0f}, kAngles[3] = {};
    SV_AgentSpawn(ent, kOrigin, kAngles, nullptr, nullptr, AGENT_ENTITY_NONE, false, false);
    return ent;
  }
  static uint32_t Self(const GameEntity* ent) { return ent->s.number; }
  uint8_t savedAgents = 0;
};

TEST_F(AgentScriptTest, EventRingHandlesTheEventsSinceTheOldSequenceAtMostFour) {
  GameEntity* ent = Spawned();
  ASSERT_NE(ent, nullptr);
  for (const char* f : {"slot0", "slot1", "slot2", "slot3"}) Listen(f, ent);
  PlayerState* ps = &ent->agent->ps;
  for (int i = 0; i < 4; i++) ps->events[i] = {kSlotEvent[i], 0};
  const struct {
    const char* what;
    // Event n sits in slot n mod 4. From 5 to 7 these are events 5 and 6, slots 1 and 2. From 0 to
    // 10 only 6 to 9 are left, which fill all four slots. The sequence is 8 bits wide, so 255 to 1
    // is two events, 255 in slot 3 and 0 in slot 0.
    uint32_t old, current;
    std::vector<std::string> heard;  // the ring slots of the events handled
  } cases[] = {
      {"two new", 5, 7, {"s1", "s2"}},
      {"a jump over 4: the last four", 0, 10, {"s0", "s1", "s2", "s3"}},
      {"a jump over 4 that leaves two slots", 1, 7, {"s0", "s1", "s2", "s3"}},
      {"the wrap 255 to 1: 255 and 0", 255, 1, {"s0", "s3"}},
      {"nothing new", 7, 7, {}},
  };
  for (const auto& c : cases) {
    // Cleared for each case, since the printed text is the only record of which slots were
    // handled.
    Scr_TestLog().printed.clear();
    ps->eventSequence = c.current;
    SV_AgentProcessEvents(ent, c.old);
    // The notifies only make the listeners due; they print once the threads have run.
    G_RunDueScriptThreads();
    // The listeners woken by one frame's notifies run in no fixed order: compare the set.
    std::vector<std::string> heard;
    for (size_t at = 0, end; (end = Printed().find('\n', at)) != std::string::npos; at = end + 1) {
      heard.push_back(Printed().substr(at, end - at));
    }
    // The expected lists are written in sorted order to match, so new rows must be sorted as well.
    std::sort(heard.begin(), heard.end());
    EXPECT_EQ(heard, c.heard) << c.what;
  }
}

TEST_F(AgentScriptTest, CommandTimesAreHeldWithinASecondBehindAndNeverAhead) {
  GameEntity* ent = Spawned();
  ASSERT_NE(ent, nullptr);
  const int slot = SV_AgentSlotForEntity(ent);
  AgentClient* client = SV_AgentClientForEntity(ent);
  const int32_t now = G_GetLevel()->time;

  UserCmd behind = {};
  // Five seconds late, far past the limit: the client's copy is pulled up to
  // AGENT_COMMAND_LAG_MSEC behind the level time.
  behind.serverTime = now - 5000;
  SV_AgentRunCommand(slot, &behind);
  EXPECT_EQ(client->cmd.serverTime, now - AGENT_COMMAND_LAG_MSEC);
  EXPECT_EQ(SV_AgentSlotByIndex(slot)->cmd.serverTime, now - 5000) << "the slot keeps the command as built";

  // Set 100 ms back so that the move has time to run. It must end at the present and not at the
  // 700 ms ahead that the command asks for.
  ent->agent->ps.commandTime = now - 100;
  UserCmd ahead = {};
  ahead.serverTime = now + 700;
  SV_AgentRunCommand(slot, &ahead);
  // The caller's own command is changed in place, while lastCmdTime keeps the time as it was sent.
  EXPECT_EQ(ahead.serverTime, now);
  EXPECT_EQ(ent->agent->ps.commandTime, now);
  EXPECT_EQ(client->lastCmdTime, now + 700);
}

// With script buttons the crouch, prone and 0x8 buttons come over from the last command, and
// only for an agent on a fighting team while the server runs.
TEST_F(AgentScriptTest, ABuiltCommandCarriesScriptButtonsOnlyOnAFightingTeamAndUnpaused) {
  GameEntity* ent = Spawned();
  ASSERT_NE(ent, nullptr);
  const int slot = SV_AgentSlotForEntity(ent);
  const struct {
    const char* what;
    // Sentient team numbers: 1 and 2 are the fighting sides, 3 the spectators and 0 no team.
    uint32_t team;
    bool scriptButtons;
    int paused;
    uint32_t buttons;
    int8_t forward;  // the stick carries over unless the brain moves it
  } cases[] = {
      {"axis, script buttons", 1, true, 0, BUTTON_CROUCH | BUTTON_PRONE | 0x8, 64},
      {"allies, script buttons", 2, true, 0, BUTTON_CROUCH | BUTTON_PRONE | 0x8, 64},
      // Off the node graph, with no route and no ground under it, the brain evades along its
      // strafe direction, none yet.
      {"no script buttons: the brain's command", 1, false, 0, 0, 0},
      {"spectator", 3, true, 0, 0, 64},
      {"no team", 0, true, 0, 0, 64},
      {"paused", 1, true, 1, 0, 64},
  };
  for (const auto& c : cases) {
    Sentient_SetTeam(ent->sentient, c.team);
    Dvar_SetFromStringByName("sv_paused", c.paused ? "1" : "0", DVAR_SOURCE_EXTERNAL);
    // Bit 0x4 of the agent's flags turns script buttons on. The other flags are kept.
    ent->agent->flags = (ent->agent->flags & ~0x4u) | (c.scriptButtons ? 0x4u : 0u);
    ent->health = 100;
    // The old command also holds button 0x1, which no row expects back: only crouch, prone and 0x8
    // are carried over.
    SV_AgentSlotByIndex(slot)->cmd.buttons = BUTTON_CROUCH | BUTTON_PRONE | 0x8 | 0x1;
    SV_AgentSlotByIndex(slot)->cmd.forwardmove = 64;
    // Left uninitialised, so the fields checked below hold what the builder wrote and not a lucky
    // zero.
    UserCmd cmd;
    SV_AgentBuildCommand(slot, &cmd);
    EXPECT_EQ(cmd.buttons, c.buttons) << c.what;
    EXPECT_EQ(cmd.forwardmove, c.forward) << c.what;
    EXPECT_EQ(cmd.serverTime, g_svs.time) << c.what;
  }
  // The last row pauses the server through a global dvar, which would otherwise stay paused for
  // later tests.
  Dvar_SetFromStringByName("sv_paused", "0", DVAR_SOURCE_EXTERNAL);
}

TEST_F(AgentScriptTest, DamageFeedbackScalesByMaximumHealth) {
  GameEntity* ent = Spawned();
  ASSERT_NE(ent, nullptr);
  AgentClient* client = SV_AgentClientForEntity(ent);
  PlayerState* ps = &ent->agent->ps;
  const struct {
    const char* what;
    // Damage counts as a percentage of maximum health, at most 127: 50 of 100 gives 50, and 40 of
    // 10 would be 400 and is cut. The kick is a fifth of the count but at least 5, times the kick
    // scale: 50 gives -10, or -20 at scale 2. The flash is twice the count, so 127 gives 254.
    int maxHealth, taken;
    float kickScale;
    int count;
    float kickPitch, flash;
  } cases[] = {
      {"50 of 100", 100, 50, 1.0f, 50, -10.0f, 100.0f},
      {"kick scale 2", 100, 50, 2.0f, 50, -20.0f, 100.0f},
      {"a graze kicks 5", 100, 2, 1.0f, 2, -5.0f, 4.0f},
      {"more than all: 127, flash 254", 10, 40, 1.0f, 127, -25.4f, 254.0f},
  };
  for (const auto& c : cases) {
    client->maxHealth = c.maxHealth;
    client->damageTaken = c.taken;
    client->damageAbsorbed = 0;
    // Damage from the world has no direction, which the yaw reports as 255.
    client->damageFromWorld = 1;
    // Cleared so that the flash compared below is that of this hit alone.
    ps->damageBlend = 0.0f;
    ps->viewKickScale = c.kickScale;
    ps->pm_type = PM_TYPE_NORMAL;
    const uint8_t events = ps->damageEvent;
    SV_AgentDamageFeedback(ent);
    EXPECT_EQ(ps->damageCount, c.count) << c.what;
    EXPECT_FLOAT_EQ(client->kickPitch, c.kickPitch) << c.what;
    EXPECT_FLOAT_EQ(ps->damageBlend, c.flash) << c.what;
    EXPECT_EQ(ps->damageYaw, 255) << c.what;
    // The event counter is one byte. The cast keeps the difference at 1 even when it wraps from
    // 255 to 0.
    EXPECT_EQ(static_cast<uint8_t>(ps->damageEvent - events), 1) << c.what;
    // Taken damage is used up when it is shown; left in place, the same hit would kick the view
    // again next frame.
    EXPECT_EQ(client->damageTaken, 0) << c.what;
  }
  // Nothing taken: nothing shown, and the count fades after half a second.
  ps->damageCount = 9;
  client->damageTime = G_GetLevel()->time - 600;
  const uint8_t events = ps->damageEvent;
  SV_AgentDamageFeedback(ent);
  EXPECT_EQ(ps->damageCount, 0);
  EXPECT_EQ(ps->damageEvent, events);
}

TEST_F(AgentScriptTest, MethodsRefuseSelvesThatAreNoAgents) {
  GameEntity* ent = Spawned();
  ASSERT_NE(ent, nullptr);
  // The world is a valid entity but no agent, so the refusal must come from the check for an
  // agent, not from a bad entity number.
  GameEntity* world = &G_GetEntities()[ENTITYNUM_WORLD];
  for (uint32_t id : {SPAWN, DAMAGE, CONTENTS_KIND, NOTHING, BULLET_HIT}) {
    EXPECT_TRUE(Call(id, Self(world), {S("player")}).raised) << std::hex << id;
  }
  // The counterpart: the same method accepts a real agent, so the errors above are about the self.
  EXPECT_FALSE(Call(NOTHING, Self(ent)).raised);
}

TEST_F(AgentScriptTest, SpawnChecksItsArgumentsBeforeItSpawns) {
  GameEntity* ent = Spawned();
  ASSERT_NE(ent, nullptr);
  GameEntity* freed = &G_GetEntities()[300];
  const struct {
    const char* what;
    // U stands for an argument left undefined, which takes its default. The radius must be
    // strictly below half the height: 20 with height 40 is refused and with 40.0001 accepted. The
    // default box is 30 wide, so its radius of 15 is too much for a height of 20.
    std::vector<Arg> args;
    bool raises;
  } cases[] = {
      {"radius over half the height", {V(10, 20, 30), V(0, 0, 0), U(), F(20), F(40)}, true},
      {"the default radius over half a low height", {V(10, 20, 30), V(0, 0, 0), U(), U(), F(20)}, true},
      {"a NaN origin", {V(NaN, 0, 0), V(0, 0, 0)}, true},
      {"a NaN radius", {V(10, 20, 30), V(0, 0, 0), U(), F(NaN)}, true},
      {"an owner not in use", {V(10, 20, 30), V(0, 0, 0), U(), U(), U(), E(freed)}, true},
      {"radius below half the height", {V(10, 20, 30), V(0, 0, 0), U(), F(20), F(40.0001f)}, false},
      {"no box", {V(10, 20, 30), V(0, 0, 0)}, false},
  };
  for (const auto& c : cases) {
    // A marker the spawn would overwrite: after a refusal x is still -1, after a spawn it is the
    // 10 from the arguments. This shows that the checks run before anything is moved.
    ent->agent->ps.origin[0] = -1.0f;
    EXPECT_EQ(Call(SPAWN, Self(ent), c.args).raised, c.raises) << c.what;
    EXPECT_FLOAT_EQ(ent->agent->ps.origin[0], c.raises ? -1.0f : 10.0f) << c.what;
  }
}

TEST_F(AgentScriptTest, FieldsOfTeamHealthAndCard) {
  GameEntity* ent = Spawned();
  ASSERT_NE(ent, nullptr);
  // Turns a field name into its row number, or -1 for a name not in the list. The list has to
  // follow the field table row by row; a row added there moves the numbers after it.
  const auto row = [](const char* name) {
    for (int i = 0; i < 20; i++) {
      // Rows in table order: agentname, agentteam, agenthealth ... agentcardbackground.
      static const char* const kNames[] = {"agentname", "agentteam", "agenthealth", "traversesoonnotifydist",
                                           "stopsoonnotifydist", "sharpturnnotifydist", "allowJump",
                                           "allowLadders", "allowCrouch", "allowProne", "stateLocked",
                                           "traverseCost", "runCost", "insolid", "looktarget",
                                           "ignoreclosefoliage", "hindlegstraceoffset", "surfacetype",
                                           "agentcardpatch", "agentcardbackground"};
      if (std::string(kNames[i]) == name) return i;
    }
    return -1;
  };
  // A field access as the VM makes it: a write takes the value pushed, a read pushes one.
  const auto set = [&](const char* name, Arg value) {
    // An Arg is a function that pushes its value, so calling it puts the value on the stack. The
    // counts then say that one parameter is waiting and nothing has been returned yet.
    value();
    g_scrVm.outCount = 1;
    g_scrVm.inCount = 0;
    bool raised = false;
    try {
      RunningScript script;
      SV_AgentSetField(ent, row(name));
    } catch (const ScriptErrorJump&) {
      raised = true;
    }
    // A refused write can leave its parameter on the stack. It is removed here, or the next access
    // would start with a shifted stack.
    if (g_scrVm.outCount) Scr_ClearOutParams();
    return raised;
  };
  const auto get = [&](const char* name) {
    g_scrVm.outCount = 0;
    g_scrVm.inCount = 0;
    SV_AgentGetField(ent, row(name));
    gsc_test::Result r;
    r.pushed = g_scrVm.inCount != 0;
    // A field that reads nothing pushes nothing. An undefined is pushed in its place so that the
    // pop below always has a value to take.
    if (!r.pushed) Scr_AddUndefined();
    g_scrVm.inCount = 0;
    r.value = *g_scrVm.top;
    // Lowers the stack without releasing the value, which r now holds.
    g_scrVm.top--;
    return r;
  };

  EXPECT_FALSE(set("agentteam", S("spectator")));
  EXPECT_EQ(get("agentteam").Text(), "spectator");
  EXPECT_TRUE(set("agentteam", S("free")));
  EXPECT_EQ(get("agentteam").Text(), "spectator") << "a refused team changes nothing";

  ent->health = ent->agent->ps.stats[0] = 100;
  // A maximum of 0 is raised to 1, so the percentage worked out for damage feedback never divides
  // by zero.
  EXPECT_FALSE(set("agenthealth", I(0)));
  EXPECT_EQ(get("agenthealth").Int(), 1);
  EXPECT_EQ(ent->health, 1) << "a lower maximum lowers the health";
  EXPECT_FALSE(set("agenthealth", I(80)));
  EXPECT_EQ(ent->health, 1) << "a higher maximum does not heal";

  // Written before the patch, whose value is too wide for its 16 bits. 0x12345 must be cut to
  // 0x2345 without changing this neighbour.
  EXPECT_FALSE(set("agentcardbackground", I(7)));
  EXPECT_FALSE(set("agentcardpatch", I(0x12345)));
  EXPECT_EQ(get("agentcardpatch").Int(), 0x2345);
  EXPECT_EQ(get("agentcardbackground").Int(), 7);

  // A player-like agent has no movement state: its rows read nothing and take nothing.
  EXPECT_FALSE(set("traverseCost", F(3.0f)));
  EXPECT_FALSE(get("traverseCost").pushed);
  // Unlike traverseCost, which a player-like agent passes over silently, a write to this field is
  // an error.
  EXPECT_TRUE(set("insolid", I(1))) << "read only";
}

TEST_F(AgentScriptTest, AnimatedMethodsRefuseAPlayerLikeAgent) {
  GameEntity* ent = Spawned();
  ASSERT_NE(ent, nullptr);
  EXPECT_TRUE(Call(ANIM_MODE, Self(ent), {S("code_move")}).raised);
  EXPECT_TRUE(Call(CUT_PATH, Self(ent), {}).raised);
}

TEST_F(AgentScriptTest, ContentsKindsAndTheLimitFunction) {
  GameEntity* ent = Spawned();
  ASSERT_NE(ent, nullptr);
  EXPECT_FALSE(Call(CONTENTS_KIND, Self(ent), {S("agent")}).raised);
  EXPECT_EQ(ent->contents, AGENT_CONTENTS_ANIMATED);
  EXPECT_EQ(ent->clipmask, AGENT_CLIP_MASK_ANIMATED);
  EXPECT_TRUE(Call(CONTENTS_KIND, Self(ent), {S("vehicle")}).raised);
  // Compared with the values of the accepted call before: an unknown kind must not clear or half
  // change the contents.
  EXPECT_EQ(ent->contents, AGENT_CONTENTS_ANIMATED);
  EXPECT_FALSE(Call(CONTENTS_KIND, Self(ent), {S("player")}).raised);
  EXPECT_EQ(ent->contents, AGENT_CONTENTS_PLAYER_LIKE);
  EXPECT_EQ(CallFunction(MAX_AGENTS).Int(), AGENT_MAX_AGENTS);
}

TEST_F(AgentScriptTest, DamageChecksThenFeedsTheFeedback) {
  GameEntity* ent = Spawned();
  ASSERT_NE(ent, nullptr);
  ent->health = ent->agent->ps.stats[0] = 100;
  ent->takeDamage = 1;
  AgentClient* client = SV_AgentClientForEntity(ent);
  GameEntity* world = &G_GetEntities()[ENTITYNUM_WORLD];
  // Builds the full argument list with the world as both leading entities. Rows differ only in the
  // values that are checked, and the last one is the share of the damage that is absorbed.
  const auto hit = [&](int damage, const char* weapon, Arg point, Arg dir, const char* loc, float fraction) {
    return std::vector<Arg>{E(world), E(world), I(damage), I(0), S("MOD_RIFLE_BULLET"), S(weapon), point, dir,
                            S(loc), I(0), F(fraction)};
  };
  const struct {
    const char* what;
    std::vector<Arg> args;
    // Tells an error from a quiet refusal. A hit on the shield and a hit of 0 are legal calls, but
    // like the errors they return nothing and do no harm.
    bool raises;
  } refused[] = {
      {"an unknown weapon", hit(10, "no_such_gun", U(), U(), "torso_upper", 0.0f), true},
      {"a fraction over 1", hit(10, "none", U(), U(), "torso_upper", 1.5f), true},
      {"a NaN fraction", hit(10, "none", U(), U(), "torso_upper", NaN), true},
      {"a NaN point", hit(10, "none", V(NaN, 0, 0), U(), "torso_upper", 0.0f), true},
      {"a NaN direction", hit(10, "none", U(), V(0, NaN, 0), "torso_upper", 0.0f), true},
      {"the shield", hit(10, "none", U(), U(), "shield", 0.0f), false},
      {"no damage", hit(0, "none", U(), U(), "torso_upper", 0.0f), false},
  };
  for (const auto& c : refused) {
    const gsc_test::Result r = Call(DAMAGE, Self(ent), c.args);
    EXPECT_EQ(r.raised, c.raises) << c.what;
    EXPECT_FALSE(r.pushed) << c.what;
    EXPECT_EQ(client->damageTaken + client->damageAbsorbed, 0) << c.what;
    EXPECT_EQ(ent->health, 100) << c.what;
  }
  // A quarter of 40 is absorbed, which leaves 30 taken and 100 - 30 = 70 health. The absorbed 10
  // still go to the feedback but cost no health.
  const gsc_test::Result r = Call(DAMAGE, Self(ent), hit(40, "none", V(1, 2, 3), V(0, 0, 2), "torso_upper", 0.25f));
  ASSERT_FALSE(r.raised);
  EXPECT_TRUE(r.pushed);
  EXPECT_EQ(client->damageAbsorbed, 10);
  EXPECT_EQ(client->damageTaken, 30);
  EXPECT_EQ(ent->health, 70);
  // The hit names a direction, so it does not count as coming from the world even though the world
  // dealt it. The direction is normalised: length 2 becomes 1.
  EXPECT_EQ(client->damageFromWorld, 0);
  EXPECT_FLOAT_EQ(client->damageDir[2], 1.0f);
}

TEST_F(AgentScriptTest, BulletHitRefusesBadHitLocationsAndNaNVectorsAndNeedsNoOffset) {
  GameEntity* ent = Spawned();
  ASSERT_NE(ent, nullptr);
  GameEntity* world = &G_GetEntities()[ENTITYNUM_WORLD];
  // Hit locations are checked at both ends, since 22 is already too high and -1 too low. Location
  // 2 passes below with the same other arguments.
  EXPECT_TRUE(Call(BULLET_HIT, Self(ent), {E(world), I(MOD_RIFLE_BULLET), S("none"), I(22)}).raised);
  EXPECT_TRUE(Call(BULLET_HIT, Self(ent), {E(world), I(MOD_RIFLE_BULLET), S("none"), I(-1)}).raised);
  EXPECT_TRUE(Call(BULLET_HIT, Self(ent), {E(world), I(MOD_RIFLE_BULLET), S("none"), I(2), V(NaN, 0, 0)}).raised);
  EXPECT_FALSE(Call(BULLET_HIT, Self(ent), {E(world), I(MOD_RIFLE_BULLET), S("none"), I(2)}).raised)
      << "the offset and normal may be left out";
  EXPECT_TRUE(Events(EV_BULLET_HIT).empty()) << "no weapon, no effect";
}

// The path from point 3 (passed last) down to the destination at point 0, each point on node i
// of a row of four, one segment 64 long ahead of each.
TEST_F(AgentScriptTest, CuttingThePathResumesAtTheNodeAndAtTheDestinationHasNoSegment) {
  GraphData graph(4, 1);
  Path_UseData("mp_test", &graph.data);
  // One call for each of the four nodes in the data, made before the zone nodes are set up.
  for (int i = 0; i < 4; i++) Path_SpawnNode();
  Path_InitZoneNodes();
  GameEntity* ent = Spawned();
  ASSERT_NE(ent, nullptr);
  // Only an animated agent has the movement state that holds the path; a player-like one would be
  // refused.
  SV_AgentMakeAnimated(ent);
  Path* path = &SV_AgentMoveBlock(ent)->path;
  const auto node = [](int n) -> Arg { return [n] { Scr_AddEntityNum(static_cast<uint32_t>(n), CLASS_NUM_PATHNODE); }; };
  // Lays a fresh path before each case, because a successful cut changes it.
  const auto lay = [&](int traverseIndex) {
    Path_Clear(path);
    for (int i = 0; i < 4; i++) {
      // Index 0 is the destination and the agent walks down the indices towards -x. Each segment
      // has a length of its own, 10 + i, so the length found after a cut tells which point it was
      // read from.
      path->points[i] = {{64.0f * static_cast<float>(i), 0.0f, 0.0f}, {-1.0f, 0.0f}, 10.0f + static_cast<float>(i), i};
    }
    path->pointCount = 4;
    path->traverseIndex = static_cast<int8_t>(traverseIndex);
    // No cut gives -1, so finding it later proves that the path was not touched.
    path->currSegLength = -1.0f;
  };
  const struct {
    const char* what;
    // Cutting at node 2 keeps points 0 to 2, so the count is 3. The agent resumes at x 128 with
    // the segment of point 1, length 11. At node 0 one point is left and nothing lies ahead, so
    // the length is 0.
    int node, traverseIndex;
    bool raises;
    int pointCount;
    float segLength, currentX;
  } cases[] = {
      {"at point 2: the segment before it", 2, 0, false, 3, 11.0f, 128.0f},
      {"at the destination: no segment", 0, 0, false, 1, 0.0f, 0.0f},
      {"past a traverse: the path is cleared", 1, 3, false, 0, 0.0f, 0.0f},
  };
  for (const auto& c : cases) {
    lay(c.traverseIndex);
    EXPECT_EQ(Call(CUT_PATH, Self(ent), {node(c.node)}).raised, c.raises) << c.what;
    EXPECT_EQ(path->pointCount, c.pointCount) << c.what;
    if (c.pointCount == 0) continue;
    EXPECT_FLOAT_EQ(path->currSegLength, c.segLength) << c.what;
    EXPECT_FLOAT_EQ(path->currentPoint[0], c.currentX) << c.what;
  }
  // A node off the path is refused and the path stays as it was.
  lay(0);
  // Point 3 is still in the array but now beyond the count. The search must stop at the count, or
  // it would find this stale entry and accept the node.
  path->pointCount = 2;
  EXPECT_TRUE(Call(CUT_PATH, Self(ent), {node(3)}).raised);
  EXPECT_EQ(path->pointCount, 2);
  EXPECT_FLOAT_EQ(path->currSegLength, -1.0f);
  // The nodes were made from graph, a local of this test, so they are shut down before it goes out
  // of scope.
  Path_ShutdownNodes();
}

// An animation class "test_dog" with one state, as a zone would carry it: an agent spawned with
// it is animated, keeps the spawn's box (no player movement sizes it) and takes the animated
// methods, each name checked.
class AnimatedAgentTest : public AgentScriptTest {
 protected:
  void SetUp() override {
    AgentScriptTest::SetUp();
    NetConstStrings_Reset();
    // The list points to these names and the table may read them after SetUp returns, so both are
    // static.
    static const void* const names[] = {"test_dog"};
    static const NetConstStringList list = {"ncs_gsc_acl", ANIM_CLASS_CONST_CATEGORY, 0, 1, names};
    ASSERT_TRUE(NetConstStrings_AddList(&list));
    // Each call takes a reference to the string, which TearDown gives back.
    strings_[0] = SL_GetString("sit", 0);
    strings_[1] = SL_GetString("sit_anim", 0);
    strings_[2] = SL_GetString("dog", 0);
    state_ = AnimClassState{};
    state_.name = strings_[0];
    state_.animCount = 1;
    state_.anims = &strings_[0];
    // Class, group and state point to one another, so they are members of the fixture and not
    // locals of SetUp.
    group_ = {strings_[2], 1, 0, &state_, nullptr};
    class_ = AnimClass{};
    class_.name = "test_dog";
    class_.group = &group_;
    XAssetHeader header = &class_;
    DB_AddXAsset(ASSET_TYPE_ANIMCLASS, &header);
  }
  void TearDown() override {
    NetConstStrings_Reset();
    for (uint32_t str : strings_) SL_RemoveRefToString(str);
    AgentScriptTest::TearDown();
  }
  uint32_t strings_[3] = {};
  AnimClassState state_{};
  AnimClassGroup group_{};
  AnimClass class_{};
};

TEST_F(AnimatedAgentTest, ASpawnWithAClassIsAnimatedWithTheDefaultBoxAndTakesTheAnimatedMethods) {
  // Only prepared here, not spawned as in Spawned: the method under test has to do the spawn
  // itself, with the class name as its third argument.
  GameEntity* ent = SV_AgentSentientInit();
  ASSERT_NE(ent, nullptr);
  ASSERT_FALSE(Call(SPAWN, Self(ent), {V(10, 20, 30), V(0, 0, 0), S("test_dog")}).raised);
  ASSERT_TRUE(SV_IsAnimatedAgent(ent));
  // The box stores half sizes, so doubling gives the full default of 30 by 30 by 72.
  EXPECT_FLOAT_EQ(2.0f * ent->box.half[0], 30.0f);
  EXPECT_FLOAT_EQ(2.0f * ent->box.half[1], 30.0f);
  EXPECT_FLOAT_EQ(2.0f * ent->box.half[2], 72.0f);
  EXPECT_FLOAT_EQ(ent->box.centre[2] - ent->box.half[2], 0.0f) << "its base at the origin";

  const struct {
    const char* what;
    uint32_t id;
    // The good and bad rows share one agent, so a refused name must not stop the next accepted
    // one. The last row fails for want of a node; the agent's kind is no longer the reason.
    std::vector<Arg> args;
    bool raises;
  } cases[] = {
      {"an animation mode", ANIM_MODE, {S("code_move")}, false},
      {"an unknown animation mode", ANIM_MODE, {S("code_walk")}, true},
      {"a physics mode", PHYSICS_MODE, {S("no_gravity")}, false},
      {"an unknown physics mode", PHYSICS_MODE, {S("floating")}, true},
      {"an orient mode with angles", ORIENT_MODE, {S("face angle abs"), V(0, 90, 0)}, false},
      {"an orient mode with NaN angles", ORIENT_MODE, {S("face angle rel"), V(0, NaN, 0)}, true},
      {"an unknown orient mode", ORIENT_MODE, {S("face north")}, true},
      {"a kind in any case", AGENT_KIND, {S("DOG")}, false},
      {"an empty kind", AGENT_KIND, {S("")}, true},
      {"a goal radius", GOAL_RADIUS, {F(64)}, false},
      {"a NaN goal radius", GOAL_RADIUS, {F(NaN)}, true},
      {"cutting with no node", CUT_PATH, {}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(Call(c.id, Self(ent), c.args).raised, c.raises) << c.what;

  // The server tick's think is the player-like agents': an animated one keeps its command time.
  const int32_t before = ent->agent->ps.commandTime;
  Sentient_SetTeam(ent->sentient, 1);
  // The clock moves on 50 ms, so a think that wrongly ran would have a later time to take and the
  // command time would change.
  g_svs.time += 50;
  SV_AgentsFrame();
  EXPECT_EQ(ent->agent->ps.commandTime, before);
}

}  // namespace
