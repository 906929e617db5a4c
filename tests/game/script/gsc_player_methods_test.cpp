// The player methods as scripts call them, through the method table by id: how a method finds
// its player or agent, the fixed rows, and what the weapon and ammunition methods leave in the
// player state.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "anim/dobj.h"
#include "anim/xmodel_types.h"
#include "bgame/bg_action_slots.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_hitloc.h"
#include "bgame/bg_perks.h"
#include "bgame/bg_player_util.h"
#include "bgame/bg_trajectory.h"
#include "bgame/weapons/bg_weapon_ammo.h"
#include "bgame/weapons/bg_weapon_keys.h"
#include "bgame/weapons/bg_weapon_state.h"
#include "bgame/weapons/bg_weapon_test_support.h"
#include "collision/cm_area.h"
#include "collision/cm_builder.h"
#include "collision/sv_world.h"
#include "core/config/dvar.h"
#include "game/g_corpse.h"
#include "game/g_damage.h"
#include "game/g_entity.h"
#include "game/g_entity_pool.h"
#include "game/g_frame.h"
#include "game/g_hitloc.h"
#include "game/g_init.h"
#include "game/g_item.h"
#include "game/g_level.h"
#include "game/g_model.h"
#include "game/g_model_fixture.h"
#include "game/script/gsc_builtins.h"
#include "net/net_const_strings.h"
#include "script/scr_class.h"
#include "script/scr_stringlist_local.h"
#include "script/scr_test_support.h"
#include "script/scr_variable_local.h"
#include "script/scr_vm.h"
#include "server/server.h"
#include "server/sv_configstring.h"

using namespace bg_test_weapons;

namespace {

// A model with a name and otherwise zeroed fields is enough to serve as a weapon's gun model in
// these tests.
XModel MakeModel() {
  XModel model{};
  model.name = "q7_gun_model";
  return model;
}
XModel g_model = MakeModel();

// A self value carries its class in the upper 16 bits and a number in the lower 16. Combined with
// kPlayer it gives a HUD element whose low half is a valid player number, so a method that ignored
// the class would wrongly find player 3.
constexpr uint32_t kHudElemClass = 1u << 16;
constexpr int kPlayer = 3;
constexpr int kOther = 5;
constexpr int kAgent = 20;
constexpr int kNoClient = 130;

// One argument of a call, pushed as the script would.
using Arg = std::function<void()>;
// The lambda keeps the pointer, not the characters, so the text must live until Call pushes the
// argument. String literals do.
Arg S(const char* text) {
  return [text] { Scr_AddString(text); };
}
Arg I(int32_t value) {
  return [value] { Scr_AddInt(value); };
}
Arg F(float value) {
  return [value] { Scr_AddFloat(value); };
}
// The entity number is read when the argument is pushed, not when the list is built.
Arg E(GameEntity* ent) {
  return [ent] { Scr_AddEntityNum(ent->s.number, 0); };
}

// The flag pushed is kept apart from value because a method may push undefined itself, which looks
// the same as pushing nothing. The accessors check the type first and return −999 or a marker text
// on a mismatch, so a wrong type fails the comparison instead of reading the wrong union member.
struct Result {
  bool raised;
  ScriptValue value;  // undefined when nothing was pushed
  bool pushed;
  int32_t Int() const { return value.type == VAR_INTEGER ? value.u.intValue : -999; }
  float Float() const { return value.type == VAR_FLOAT ? value.u.floatValue : -999.0f; }
  std::string Text() const {
    return value.type == VAR_STRING ? SL_ConvertToString(value.u.stringValue) : std::string("<not a string>");
  }
};

// The fixture builds a small game without a running script: registered methods, a weapon table, a
// floor, two players, one agent and one entity that is neither. Tests prepare a player state
// directly through Ps and Hold, run a method by id through Call, and then read the player state or
// the returned Result. PlayerDamageTest below extends it with damage handlers.
class PlayerMethodTest : public WeaponTableTest {
 protected:
  void SetUp() override {
    WeaponTableTest::SetUp();
    // Order matters here: the string list is emptied before the canonical strings and
    // configstrings are made, because a handle from before the reset would not belong to the new
    // list.
    SL_ResetForTest();
    Dvar_Shutdown();
    Dvar_Init();
    // No game initialisation runs in this fixture, so the dvars for dropped and thrown weapons are
    // registered by hand, directly after the registry has been started again.
    Dvar_RegisterInt(G_DVAR_DROPPED_WEAPON_LIMIT, "", 16, 2, 64, 0);
    for (uint32_t hash : {G_DVAR_THROW_FORWARD_SPEED, G_DVAR_THROW_UP_SPEED, G_DVAR_THROW_UP_RANDOM,
                          G_DVAR_THROW_SIDE_RANDOM}) {
      Dvar_RegisterFloat(hash, "", 10.0f, 0.0f, 1000.0f, 0);
    }
    Dvar_RegisterBool(G_DVAR_ANNOUNCE_AMMO_PICKUP, "", false, 0);
    Dvar_RegisterBool(G_DVAR_LIST_MAP_ITEMS, "", false, 0);
    Scr_ResetVmForTest();
    G_InitCanonicalStrings();
    std::memset(g_sv.configstrings, 0, sizeof(g_sv.configstrings));
    g_sv.emptyConfigstring = 0;
    SV_InitConfigstrings();
    NetConstStrings_Reset();
    // The tables are emptied before both registrations so that no row of an earlier fixture
    // remains; the lookup by id in Call depends on them being filled here.
    Scr_ClearBuiltins();
    int error = 0;
    GScr_RegisterAllFunctions(0, &error);
    GScr_RegisterAllMethods(0, &error);

    // The floor is a box whose top lies at z = 0 and whose edges lie at 4096 units from the
    // middle. The placement tests use the x edge, and the cloned body lands on the top.
    builder.AddBox(-4096, -4096, -64, 4096, 4096, 0);
    CmInitOnce();
    CmInstall(&builder);
    CM_InitAreaTree();
    // The level time starts at 10000, and later expectations count from it: 10500 for the end of
    // the last stand protection, 13000 for the recent spawn.
    GameTest_EmptyEntityPool(10000);
    // The level start counts as over. The model precache test turns this back on, because
    // precaching is refused otherwise.
    G_GetLevel()->initializing = 0;

    // The weapon definitions receive the address of this array, which is why it is a fixture
    // member and not a local.
    models[0] = models[1] = &g_model;
    rifle = Add(AutomaticRifle().Pointer(24, models).Pointer(992, models));  // clip 30, start 90, max 210
    // The pistol's ammunition name differs from its clip name, and the flag against dual wielding
    // makes the give method drop that request without an error.
    pistol = Add(WeaponBuilder("q7_pistol_mp")
                     .Int(1340, WEAPTYPE_BULLET)
                     .Int(1360, WEAPINVENTORY_PRIMARY)
                     .Ammo("ammo_9mm", "q7_pistol_mp")
                     .Int(1608, 12)
                     .Int(1580, 36)
                     .Int(1600, 72)
                     .Flag(WEAPON_KEY_NO_DUAL_WIELD)
                     .Pointer(24, models)
                     .Pointer(992, models));
    frag = Add(CookableGrenade().Pointer(24, models).Pointer(992, models));  // clip 1, start 2, max 2
    // This weapon is clip-only: setting its stock fills the clip, and asking for its stock answers
    // with the clip.
    launcher = Add(WeaponBuilder("q7_launcher_mp")
                       .Int(1340, WEAPTYPE_PROJECTILE)
                       .Int(1360, WEAPINVENTORY_PRIMARY)
                       .Ammo("q7_launcher_mp", "q7_launcher_mp")
                       .Flag(WEAPON_KEY_CLIP_ONLY)
                       .Int(1608, 4)
                       .Int(1580, 4)
                       .Pointer(24, models)
                       .Pointer(992, models));
    beam = Add(WeaponBuilder("q7_beam_mp")
                   .Int(1340, WEAPTYPE_ENERGY)
                   .Int(1360, WEAPINVENTORY_PRIMARY)
                   .Ammo("q7_beam_mp", "q7_beam_mp")
                   .Int(1608, 10)
                   .Int(1600, 100)
                   .Pointer(24, models));
    // These two exist to be refused by the give method: one is an alternate mode, the other has no
    // gun model.
    underbarrel = Add(WeaponBuilder("q7_gl_mode_mp").Int(1360, WEAPINVENTORY_ALTMODE).Pointer(24, models));
    bare = Add(WeaponBuilder("q7_nomodel_mp").Int(1360, WEAPINVENTORY_PRIMARY));

    player = Client(kPlayer);
    other = Client(kOther);
    // The agent is an entity with an agent record and no client. Its player state lies in
    // agentRecord, which has no initialiser and is zeroed here for each test.
    agent = &G_GetEntities()[kAgent];
    std::memset(&agentRecord, 0, sizeof(agentRecord));
    agent->inUse = 1;
    agent->s.number = kAgent;
    agent->agent = &agentRecord;
    agentRecord.ps.clientNum = kAgent;
    G_GetEntities()[kNoClient].inUse = 1;
    G_GetEntities()[kNoClient].s.number = kNoClient;
  }
  void TearDown() override {
    // Entities still in the area tree are taken out first, while the server's entity pointer is
    // still in place; the pointer and the count are cleared afterwards.
    for (int n = 0; n < MAX_GENTITIES; n++) {
      if (G_GetEntities()[n].linked) SV_UnlinkEntity(&G_GetEntities()[n]);
    }
    Scr_ClearBuiltins();
    g_sv.gentities = nullptr;
    g_sv.numEntities = 0;
    WeaponTableTest::TearDown();
  }

  // Makes slot n a connected player with 100 health and an otherwise zeroed client. The damage
  // tests call it again in the middle of a test to get a fresh client, so anything set on the
  // client before is lost.
  static GameEntity* Client(int n) {
    GameEntity* ent = &G_GetEntities()[n];
    GameClient* client = G_GetClient(n);
    std::memset(client, 0, sizeof(*client));
    ent->inUse = 1;
    ent->s.number = static_cast<uint16_t>(n);
    ent->s.clientNum = static_cast<int8_t>(n);
    ent->client = client;
    ent->health = 100;
    client->connected = 2;
    client->ps.clientNum = static_cast<int8_t>(n);
    // Zero would name entity 0 as the mover the player stands on, so the zeroed field needs an
    // explicit none.
    client->ps.moverEntityNum = BG_ENTITY_NONE;
    return ent;
  }
  PlayerState* Ps() { return &player->client->ps; }

  // What the execution loop does around a method call, through the method table.
  static Result Call(uint32_t id, uint32_t self, const std::vector<Arg>& args = {}) {
    // The arguments are pushed last to first, which leaves the first one on top of the stack,
    // where the method expects argument 0.
    for (auto it = args.rbegin(); it != args.rend(); ++it) (*it)();
    ScriptVmState& vm = g_scrVm;
    vm.outCount = static_cast<uint32_t>(args.size());
    vm.inCount = 0;
    Result r{};
    // An unknown id is reported as a failure and the call is skipped; the rest still runs and
    // yields an undefined value.
    BuiltinMethod method = Scr_GetBuiltinMethod(id);
    EXPECT_NE(method, nullptr) << std::hex << id;
    {
      // A script error arrives as a C++ exception. The guard marks a script as running for the
      // length of the call and is gone before the stack is tidied below.
      RunningScript running;
      try {
        if (method) method(self, id - SCR_BUILTIN_METHOD_BASE);
      } catch (const ScriptErrorJump&) {
        r.raised = true;
      }
    }
    // Arguments still on the stack, as after an error, are removed here. If the method pushed
    // nothing, an undefined is pushed in its place, so that the pop below takes exactly one value
    // in both cases and the stack ends where it began.
    if (vm.outCount) Scr_ClearOutParams();
    r.pushed = vm.inCount != 0;
    if (!vm.inCount) Scr_AddUndefined();
    vm.inCount = 0;
    // The pop does not release the value, so a reference held by a string, vector or array passes
    // to the Result. The placement tests give it back with Scr_RemoveRefToValue.
    r.value = *vm.top--;
    return r;
  }
  static uint32_t Self(const GameEntity* ent) { return ent->s.number; }
  // The elements of an array result, as text.
  static std::vector<std::string> Texts(const Result& r) {
    std::vector<std::string> out;
    // A result that is no array becomes a marker text, so the comparison fails with a readable
    // message instead of walking a bad handle.
    if (r.value.type != VAR_POINTER) return {"<not an array>"};
    const uint32_t array = r.value.u.pointerValue;
    for (uint32_t i = 0; i < Scr_GetArraySize(array); i++) {
      const uint32_t child = Scr_FindArrayVariable(array, static_cast<int32_t>(i));
      out.emplace_back(SL_ConvertToString(Scr_GetChildValue(array, child).stringValue));
    }
    return out;
  }

  int32_t Clip(WeaponValue w, int hand = 0) { return BG_PlayerClipAmmo(Ps(), w, false, hand); }
  int32_t Stock(WeaponValue w) { return BG_PlayerStockAmmo(Ps(), w, false); }
  // Puts a weapon into the state without the give method, so clip and stock are exactly the
  // numbers passed. The clip is that of hand 0. A failed ASSERT leaves this helper but not the
  // test that called it.
  void Hold(WeaponValue w, int32_t clip, int32_t stock) {
    ASSERT_TRUE(BG_GiveWeaponToPlayer(Ps(), w));
    BG_SetPlayerAmmo(Ps(), BG_GetWeaponAmmoType(w, false), stock);
    BG_SetClipAmmo(Ps(), BG_GetWeaponClipType(w, false), 0, clip);
  }

  // The collision code is given the address of the builder, so it must live as long as the test
  // does.
  CmMapBuilder builder;
  XModel* models[2];
  uint32_t rifle = 0, pistol = 0, frag = 0, launcher = 0, beam = 0, underbarrel = 0, bare = 0;
  GameEntity* player = nullptr;
  GameEntity* other = nullptr;
  GameEntity* agent = nullptr;
  AgentRecord agentRecord;
};

// Method ids.
constexpr uint32_t GIVE_WEAPON = 0x830b, TAKE_WEAPON = 0x830c, TAKE_ALL = 0x830d, HAS_WEAPON = 0x8311,
                   SWITCH_TO = 0x8312, SWITCH_NOW = 0x8313, SPAWN_WEAPON = 0x824b, SWITCH_OFFHAND = 0x8315,
                   CURRENT = 0x830e, CURRENT_BASE = 0x830f, CURRENT_CLIP = 0x82ed, CLIP = 0x82f5,
                   STOCK = 0x82f6, SET_CLIP = 0x82f3, SET_STOCK = 0x82f4, HAS_AMMO = 0x82f7,
                   USING_AMMO = 0x8574, AMMO_ROOM = 0x8575, MAX_AMMO = 0x832f, START_AMMO = 0x832e,
                   FRACTION_START = 0x8330, FRACTION_MAX = 0x8331, MODEL_VARIANT = 0x8459,
                   GET_OPTION = 0x84c0, SET_OPTION = 0x84bf, LIST = 0x8308, LIST_PRIMARIES = 0x8309,
                   LIST_OFFHANDS = 0x82cb, LIST_BY_TYPE = 0x82ce, SET_LETHAL = 0x8341, GET_LETHAL = 0x8342,
                   SET_TACTICAL = 0x8316, DROP = 0x824c, SCAVENGER_BAG = 0x824d, SEND_LIST = 0x82c2,
                   QUERY_ZERO_A = 0x82ca, ACTION_SLOT = 0x8305;

TEST_F(PlayerMethodTest, MethodsFindTheirPlayerOrAgent) {
  Hold(rifle, 30, 60);
  // The agent gets the pistol and the player the rifle, so the last three checks can tell which of
  // the two states a method looked at.
  agentRecord.ps.weapons[0] = pistol;
  struct Case {
    const char* what;
    uint32_t id;
    uint32_t self;
    bool raises;
  };
  const Case cases[] = {
      {"player or agent: a player", HAS_WEAPON, Self(player), false},
      {"player or agent: an agent", HAS_WEAPON, kAgent, false},
      {"player or agent: no client, no agent", HAS_WEAPON, kNoClient, true},
      {"player or agent: a HUD element", HAS_WEAPON, kHudElemClass | kPlayer, true},
      {"player: a player", LIST_BY_TYPE, Self(player), false},
      {"player: an agent", LIST_BY_TYPE, kAgent, true},
      {"player: a HUD element", LIST_BY_TYPE, kHudElemClass | kPlayer, true},
      {"player (second table): an agent", QUERY_ZERO_A, kAgent, true},
  };
  for (const Case& c : cases) {
    // Both texts are valid for their method: "none" is an accepted weapon name, and "primary" an
    // accepted list type. An error can therefore come only from the self value.
    const Result r = Call(c.id, c.self, {S(c.id == HAS_WEAPON ? "none" : "primary")});
    EXPECT_EQ(r.raised, c.raises) << c.what;
    // A refused call must leave no value behind, while a successful one must push something.
    EXPECT_EQ(r.pushed, !c.raises) << c.what;
  }
  // An agent's methods work on the agent's own player state.
  EXPECT_EQ(Call(HAS_WEAPON, kAgent, {S("q7_pistol_mp")}).Int(), 1);
  EXPECT_EQ(Call(HAS_WEAPON, kAgent, {S("q7_ar_mp")}).Int(), 0);
  EXPECT_EQ(Call(HAS_WEAPON, Self(player), {S("q7_ar_mp")}).Int(), 1);
}

TEST_F(PlayerMethodTest, WeaponNamesMustPrintBackToThemselves) {
  Hold(rifle, 30, 60);
  struct Case {
    const char* name;
    bool raises;
    int32_t has;
  };
  // "none" is a valid name that the player does not have, hence 0. A refused name pushes nothing,
  // and Int turns that into −999.
  const Case cases[] = {
      {"q7_ar_mp", false, 1},
      {"Q7_AR_MP", false, 1},  // the comparison ignores case
      {"none", false, 0},
      {"alt_q7_ar_mp", true, -999},  // no alternate mode
      {"q7_no_such_weapon_mp", true, -999},
      {"", true, -999},
  };
  for (const Case& c : cases) {
    const Result r = Call(HAS_WEAPON, Self(player), {S(c.name)});
    EXPECT_EQ(r.raised, c.raises) << c.name;
    EXPECT_EQ(r.Int(), c.has) << c.name;
  }
}

TEST_F(PlayerMethodTest, FixedRows) {
  struct Case {
    uint32_t id;
    uint32_t self;
    int args;
    bool raises;
    int32_t result;  // -1 nothing pushed
  };
  const uint32_t p = Self(player);
  // The rows pair a good call with a bad self or a bad argument count where the method checks
  // them. Methods that push nothing have −1 as their result, and those without a self check are
  // called on entities that are no players.
  const Case cases[] = {
      {0x82a8, kNoClient, 3, false, -1},     // NoOpMethodA: no self check
      {0x84e9, kHudElemClass, 0, false, -1},  // NoOpMethodP
      {0x82c0, kNoClient, 1, false, -1},     // NoOpMethodV (second table)
      {0x8514, kNoClient, 2, false, 0},      // QueryFalseB
      {0x83b2, p, 4, false, 0},              // QueryFalseNoArgs
      {0x83b2, kNoClient, 0, true, -1},
      {0x8314, p, 1, false, 0},  // QueryFalseOneArg
      {0x8314, p, 0, true, -1},
      {0x8314, p, 2, true, -1},
      {0x843c, kAgent, 2, false, 0},  // QueryFalseTwoArgs
      {0x843c, p, 1, true, -1},
      {0x82ca, p, 0, false, 0},          // QueryZeroA
      {0x82e5, p, 0, false, 1},          // QueryOne
      {0x82e5, kNoClient, 0, true, -1},  // it checks the player
      {0x8248, kNoClient, 0, false, 0},  // QueryZeroC
      {0x834a, kNoClient, 0, true, -1},  // AlwaysErrorA
      {0x830a, p, 0, true, -1},          // AlwaysErrorB, whose self is a player
      {0x82e8, p, 0, true, -1},          // AlwaysErrorH
  };
  for (const Case& c : cases) {
    // The arguments are all the integer 7, so only their number can decide between success and an
    // error.
    std::vector<Arg> args(static_cast<size_t>(c.args), I(7));
    const Result r = Call(c.id, c.self, args);
    EXPECT_EQ(r.raised, c.raises) << std::hex << c.id;
    EXPECT_EQ(r.pushed, c.result >= 0) << std::hex << c.id;
    if (c.result >= 0) {
      EXPECT_EQ(r.Int(), c.result) << std::hex << c.id;
    }
  }
  EXPECT_EQ(Call(0x82d7, kNoClient).Text(), "");  // QueryEmptyStringA
  const Result zero = Call(0x851a, Self(player));  // QueryZeroVector
  ASSERT_EQ(zero.value.type, static_cast<uint32_t>(VAR_VECTOR));
  EXPECT_EQ(zero.value.u.vectorValue[2], 0.0f);

  // QueryPlacementDisabled: exactly six arguments, "result" 0 whatever they are.
  EXPECT_TRUE(Call(0x82d0, Self(player), std::vector<Arg>(5, I(1))).raised);
  // Floats are passed where integers were used above: the count is checked, the types are not.
  const Result placement = Call(0x82d0, Self(player), std::vector<Arg>(6, F(3.5f)));
  ASSERT_EQ(placement.value.type, static_cast<uint32_t>(VAR_POINTER));
  const uint32_t child = Scr_FindVariable(placement.value.u.pointerValue, scr_const.result);
  ASSERT_NE(child, 0u);
  EXPECT_EQ(Scr_GetChildValue(placement.value.u.pointerValue, child).intValue, 0);
  // The origin is present although the answer is a refusal.
  EXPECT_NE(Scr_FindVariable(placement.value.u.pointerValue, scr_const.origin), 0u);
}

// The placement test ahead of the player, on the floor (which stands on no entity): its
// answer with the point and angles, a distance of the script's own, and too many arguments.
TEST_F(PlayerMethodTest, TestPlacementAnswersWhereTheObjectWouldStand) {
  constexpr uint32_t TEST_PLACEMENT = 0x82cf;
  // The horizontal part of the probe is 47 × cos 20° = 47 × 0.93969 = 44.166.
  constexpr float kAhead = 44.166f;  // 47 units along the probe's 20-degree downward pitch
  Ps()->viewHeightCurrent = 60.0f;
  const auto field = [](const Result& r, uint32_t name) {
    return Scr_FindVariable(r.value.u.pointerValue, name);
  };
  const struct {
    const char* what;
    float x;
    std::vector<Arg> args;
    int32_t result;
  } cases[] = {
      {"on the floor", 0.0f, {}, 1},
      {"on the floor, an entity asked for", 0.0f, {I(1)}, 1},
      {"past the floor's edge", 4090.0f, {}, 0},
      {"a box as wide as the distance given", 0.0f, {I(0), F(1000.0f)}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // From x = 4090 the point ahead is at about 4134, past the floor's edge at 4096, so nothing is
    // there to stand on.
    Ps()->origin[0] = c.x;
    const Result r = Call(TEST_PLACEMENT, Self(player), c.args);
    ASSERT_FALSE(r.raised);
    ASSERT_EQ(r.value.type, static_cast<uint32_t>(VAR_POINTER));
    const uint32_t array = r.value.u.pointerValue;
    ASSERT_NE(field(r, scr_const.result), 0u);
    EXPECT_EQ(Scr_GetChildValue(array, field(r, scr_const.result)).intValue, c.result);
    // Origin and angles are required for refusals too, unlike in the test at the player's feet,
    // where a refusal carries neither. Their values are compared only when the object can stand
    // there.
    ASSERT_NE(field(r, scr_const.origin), 0u);
    ASSERT_NE(field(r, scr_const.angles), 0u);
    EXPECT_EQ(field(r, scr_const.entity), 0u) << "the world is no entity to stand on";
    if (c.result) {
      const float* origin = Scr_GetChildValue(array, field(r, scr_const.origin)).vectorValue;
      EXPECT_NEAR(origin[0], c.x + kAhead, 1e-2f);
      EXPECT_NEAR(origin[1], 0.0f, 1e-3f);
      EXPECT_NEAR(origin[2], 0.0f, 0.2f) << "the traces stop a hair above what they hit";
    }
    // Result does not release what it holds, so the array is given back at the end of each round,
    // after the last read of its vectors.
    Scr_RemoveRefToValue(r.value.type, r.value.u);
  }
  // Distance is the last argument the method takes; a third one is an error.
  EXPECT_TRUE(Call(TEST_PLACEMENT, Self(player), {I(0), F(10.0f), I(0)}).raised);
  EXPECT_TRUE(Call(TEST_PLACEMENT, kNoClient).raised);
}

// The placement test at the player's feet: on the floor the point 26 units ahead at the
// floor's height and the player's yaw; past the floor's edge only a refusal, with no point.
TEST_F(PlayerMethodTest, TestPlacementAtFeetAnswersTheGroundAhead) {
  constexpr uint32_t TEST_PLACEMENT_AT_FEET = 0x84bd;
  const auto field = [](const Result& r, uint32_t name) {
    return Scr_FindVariable(r.value.u.pointerValue, name);
  };
  const struct {
    const char* what;
    float x, yaw;
    int32_t result;
  } cases[] = {
      {"on the floor", 0.0f, 0.0f, 1},
      {"on the floor, facing +y", 0.0f, 90.0f, 1},
      {"facing past the floor's edge", 4080.0f, 0.0f, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // With yaw 0 the point lies 26 units further along x: 4080 + 26 = 4106, which is past the edge
    // at 4096.
    Ps()->origin[0] = c.x;
    Ps()->viewAngles[1] = c.yaw;
    const Result r = Call(TEST_PLACEMENT_AT_FEET, Self(player));
    ASSERT_FALSE(r.raised);
    ASSERT_EQ(r.value.type, static_cast<uint32_t>(VAR_POINTER));
    const uint32_t array = r.value.u.pointerValue;
    ASSERT_NE(field(r, scr_const.result), 0u);
    EXPECT_EQ(Scr_GetChildValue(array, field(r, scr_const.result)).intValue, c.result);
    EXPECT_EQ(field(r, scr_const.entity), 0u) << "the world is no entity to stand on";
    if (c.result) {
      ASSERT_NE(field(r, scr_const.origin), 0u);
      ASSERT_NE(field(r, scr_const.angles), 0u);
      const float* origin = Scr_GetChildValue(array, field(r, scr_const.origin)).vectorValue;
      // The expected point turns with the player: yaw 0 gives (26, 0) and yaw 90 gives (0, 26),
      // both added to the position.
      const float yaw = c.yaw * 3.14159265f / 180.0f;
      EXPECT_NEAR(origin[0], c.x + 26.0f * std::cos(yaw), 1e-2f);
      EXPECT_NEAR(origin[1], 26.0f * std::sin(yaw), 1e-2f);
      EXPECT_NEAR(origin[2], 0.0f, 0.2f) << "the traces stop a hair above what they hit";
      const float* angles = Scr_GetChildValue(array, field(r, scr_const.angles)).vectorValue;
      EXPECT_NEAR(angles[1], c.yaw, 1e-3f);
    } else {
      // A refusal leaves the two fields out altogether, so a script has to look at the result
      // before it reads them.
      EXPECT_EQ(field(r, scr_const.origin), 0u);
      EXPECT_EQ(field(r, scr_const.angles), 0u);
    }
    Scr_RemoveRefToValue(r.value.type, r.value.u);
  }
  EXPECT_TRUE(Call(TEST_PLACEMENT_AT_FEET, kNoClient).raised);
}

TEST_F(PlayerMethodTest, GiveWeaponFillsTheClipOnlyForANewWeapon) {
  // Start 90: a clip of 30 and 60 in stock; given again, 90 more stock; the stock stops at 210.
  const struct {
    int32_t clip, stock;
  } after[] = {{30, 60}, {30, 150}, {30, 210}};
  // The rounds build on each other without a reset: 90 − 30 = 60, then 60 + 90 = 150, then 150 +
  // 90 = 240, cut to the maximum of 210. The clip is already full after the first round and does
  // not change.
  for (const auto& a : after) {
    ASSERT_FALSE(Call(GIVE_WEAPON, Self(player), {S("q7_ar_mp")}).raised);
    EXPECT_EQ(Clip(rifle), a.clip);
    EXPECT_EQ(Stock(rifle), a.stock);
  }
  int slots = 0;
  for (WeaponValue w : Ps()->weapons) slots += w == rifle;
  EXPECT_EQ(slots, 1) << "giving a held weapon adds no slot";

  // A clip-only weapon takes its start ammunition into the clip.
  ASSERT_FALSE(Call(GIVE_WEAPON, Self(player), {S("q7_launcher_mp")}).raised);
  EXPECT_EQ(Clip(launcher), 4);
  EXPECT_EQ(Call(STOCK, Self(player), {S("q7_launcher_mp")}).Int(), 4) << "its stock is its clips";
}

TEST_F(PlayerMethodTest, GiveWeaponArguments) {
  // camo, dual wield, scope, given flag and owner as the value and the slot's record keep them.
  struct Case {
    const char* what;
    std::vector<Arg> args;
    bool raises;
    WeaponValue value;  // the owned value
    uint8_t dualWield, given, owner;
  };
  // The camo number sits in the weapon value from bit 9 up and the scope number from bit 16 up, so
  // camo 5 adds 5 << 9. Numbers out of range become 0 rather than an error. The owner is kept as
  // client number plus one, 5 + 1 = 6 here, which leaves 0 for no owner.
  const std::vector<Case> cases = {
      {"camo 200 is camo 0", {S("q7_ar_mp"), I(200)}, false, rifle, 0, 0, 0},
      {"camo 5", {S("q7_ar_mp"), I(5)}, false, rifle | 5u << 9, 0, 0, 0},
      {"camo -1 leaves the camo bits", {S("q7_ar_mp"), I(-1), I(1)}, false, rifle, 1, 0, 0},
      {"scope 70 is scope 0", {S("q7_ar_mp"), I(-1), I(0), I(70)}, false, rifle, 0, 0, 0},
      {"scope 9", {S("q7_ar_mp"), I(-1), I(0), I(9), I(1)}, false, rifle | 9u << 16, 0, 1, 0},
      {"no dual wield for this weapon", {S("q7_pistol_mp"), I(-1), I(1)}, false, pistol, 0, 0, 0},
      {"owner", {S("q7_ar_mp"), I(-1), I(0), I(0), I(0), E(other)}, false, rifle, 0, 0, kOther + 1},
      {"an owner without a client", {S("q7_ar_mp"), I(-1), I(0), I(0), I(0), E(&G_GetEntities()[kNoClient])},
       true, 0, 0, 0, 0},
      {"no gun model", {S("q7_nomodel_mp")}, true, 0, 0, 0, 0},
      {"an alternate-mode weapon", {S("q7_gl_mode_mp")}, true, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // The slots and their records are cleared for every row, so the weapon just given lands in
    // slot 0, where the checks look for it.
    std::memset(Ps()->weapons, 0, sizeof(Ps()->weapons));
    std::memset(Ps()->weaponRecords, 0, sizeof(Ps()->weaponRecords));
    EXPECT_EQ(Call(GIVE_WEAPON, Self(player), c.args).raised, c.raises) << c.what;
    // A refused row expects 0 here, which shows that the error came before a slot was taken.
    EXPECT_EQ(Ps()->weapons[0], c.value) << c.what;
    if (c.raises) continue;
    EXPECT_EQ(Ps()->weaponRecords[0].dualWield, c.dualWield) << c.what;
    EXPECT_EQ(Ps()->weaponRecords[0].hasBeenRaised, c.given) << c.what;
    EXPECT_EQ(Ps()->weaponRecords[0].itemFlag, c.owner) << c.what;
  }
}

TEST_F(PlayerMethodTest, ClipAndStockSettersClampAndChooseHands) {
  Hold(rifle, 10, 20);
  struct Case {
    const char* what;
    uint32_t id;
    std::vector<Arg> args;
    bool raises;
    int32_t right, left, stock;
  };
  // Amounts out of range are cut to the limits, whereas a bad hand name, a third stock argument or
  // an unknown weapon is an error. Naming the left hand of a weapon held in one hand is neither:
  // the call succeeds and changes nothing.
  const std::vector<Case> cases = {
      {"clip above the clip size", SET_CLIP, {S("q7_ar_mp"), I(50)}, false, 30, 0, 20},
      {"negative clip", SET_CLIP, {S("q7_ar_mp"), I(-5)}, false, 0, 0, 20},
      {"left clip of a weapon in one hand", SET_CLIP, {S("q7_ar_mp"), I(7), S("left")}, false, 10, 0, 20},
      {"right clip", SET_CLIP, {S("q7_ar_mp"), I(7), S("right")}, false, 7, 0, 20},
      {"a hand that is neither", SET_CLIP, {S("q7_ar_mp"), I(7), S("middle")}, true, 10, 0, 20},
      {"stock above the maximum", SET_STOCK, {S("q7_ar_mp"), I(999)}, false, 10, 0, 210},
      {"negative stock", SET_STOCK, {S("q7_ar_mp"), I(-1)}, false, 10, 0, 0},
      {"stock with three arguments", SET_STOCK, {S("q7_ar_mp"), I(5), I(5)}, true, 10, 0, 20},
      {"unknown weapon", SET_STOCK, {S("q7_unknown_mp"), I(5)}, true, 10, 0, 20},
  };
  for (const Case& c : cases) {
    // Each row starts from 10 in the right clip, 0 in the left and 20 in stock, the numbers a
    // refused row must still show afterwards.
    BG_SetClipAmmo(Ps(), BG_GetWeaponClipType(rifle, false), 0, 10);
    BG_SetClipAmmo(Ps(), BG_GetWeaponClipType(rifle, false), 1, 0);
    BG_SetPlayerAmmo(Ps(), BG_GetWeaponAmmoType(rifle, false), 20);
    EXPECT_EQ(Call(c.id, Self(player), c.args).raised, c.raises) << c.what;
    EXPECT_EQ(Clip(rifle, 0), c.right) << c.what;
    EXPECT_EQ(Clip(rifle, 1), c.left) << c.what;
    EXPECT_EQ(Stock(rifle), c.stock) << c.what;
  }
  // Held in both hands, the left clip is set too, and the getters read each hand.
  Ps()->weaponRecords[0].dualWield = 1;
  // Without a hand argument the call fills both clips with 12. The next one names the left hand
  // and sets it to 3, so the right clip must still read 12.
  EXPECT_FALSE(Call(SET_CLIP, Self(player), {S("q7_ar_mp"), I(12)}).raised);
  EXPECT_EQ(Call(CLIP, Self(player), {S("q7_ar_mp"), S("left")}).Int(), 12);
  EXPECT_FALSE(Call(SET_CLIP, Self(player), {S("q7_ar_mp"), I(3), S("left")}).raised);
  EXPECT_EQ(Call(CLIP, Self(player), {S("q7_ar_mp")}).Int(), 12);
  EXPECT_EQ(Call(CLIP, Self(player), {S("q7_ar_mp"), S("left")}).Int(), 3);
  EXPECT_EQ(Call(CURRENT_CLIP, Self(player)).Int(), 0) << "no current weapon";
  // The getter without a weapon argument reads the current weapon, which is why it answered 0
  // before this line.
  Ps()->weapon = rifle;
  EXPECT_EQ(Call(CURRENT_CLIP, Self(player), {S("left")}).Int(), 3);
  EXPECT_TRUE(Call(CURRENT_CLIP, Self(player), {S("up")}).raised);
  // A clip-only weapon's stock is its clip.
  Hold(launcher, 1, 0);
  // The 9 asked for is cut to the clip size of 4 and lands in the clip.
  EXPECT_FALSE(Call(SET_STOCK, Self(player), {S("q7_launcher_mp"), I(9)}).raised);
  EXPECT_EQ(Clip(launcher), 4);
}

TEST_F(PlayerMethodTest, AmmunitionFillsAndFractions) {
  struct Case {
    const char* what;
    int32_t stockBefore;
    std::vector<Arg> args;
    int32_t stockAfter;
  };
  // The goal is the fraction times the maximum of 210, and the stock is only ever raised to it:
  // half is 105, so 60 rises and 150 stays. The huge fractions matter because converting a float
  // outside the integer range is undefined in C++; the result must be limited as if no conversion
  // overflowed.
  const std::vector<Case> fills = {
      {"to the maximum", 20, {S("q7_ar_mp")}, 210},
      {"half: 105", 60, {S("q7_ar_mp"), F(0.5f)}, 105},
      {"half, already above it: unchanged", 150, {S("q7_ar_mp"), F(0.5f)}, 150},
      {"nothing", 60, {S("q7_ar_mp"), F(0.0f)}, 60},
      {"a fraction far above 1: the maximum", 20, {S("q7_ar_mp"), F(1e30f)}, 210},
      {"a negative fraction", 60, {S("q7_ar_mp"), F(-1e30f)}, 60},
  };
  Hold(rifle, 30, 0);
  for (const Case& c : fills) {
    BG_SetPlayerAmmo(Ps(), BG_GetWeaponAmmoType(rifle, false), c.stockBefore);
    EXPECT_FALSE(Call(MAX_AMMO, Self(player), c.args).raised) << c.what;
    EXPECT_EQ(Stock(rifle), c.stockAfter) << c.what;
    EXPECT_EQ(Clip(rifle), 30) << c.what;
  }
  EXPECT_FALSE(Call(MAX_AMMO, Self(player), {S("q7_pistol_mp")}).raised);
  EXPECT_EQ(Stock(pistol), 0) << "a weapon not owned gets nothing";

  BG_SetPlayerAmmo(Ps(), BG_GetWeaponAmmoType(rifle, false), 45);
  EXPECT_FLOAT_EQ(Call(FRACTION_START, Self(player), {S("q7_ar_mp")}).Float(), 0.5f);  // 45 of 90
  // A weapon the player lacks counts as full, so a script that tops up ammunition by this fraction
  // sees nothing to refill.
  EXPECT_FLOAT_EQ(Call(FRACTION_START, Self(player), {S("q7_pistol_mp")}).Float(), 1.0f) << "not owned";
  BG_SetPlayerAmmo(Ps(), BG_GetWeaponAmmoType(rifle, false), 0);
  EXPECT_FLOAT_EQ(Call(FRACTION_START, Self(player), {S("q7_ar_mp")}).Float(), 0.0f);
  BG_SetPlayerAmmo(Ps(), BG_GetWeaponAmmoType(rifle, false), 105);
  EXPECT_FLOAT_EQ(Call(FRACTION_MAX, Self(player), {S("q7_ar_mp")}).Float(), 0.5f);  // 105 of 210
  // The room is what is missing to the maximum: 210 − 105 = 105.
  EXPECT_EQ(Call(AMMO_ROOM, Self(player), {S("q7_ar_mp")}).Int(), 105);
  Hold(beam, 5, 50);
  // The beam has just 5 in the clip and 50 in stock, yet an energy weapon reports a full fraction.
  EXPECT_FLOAT_EQ(Call(FRACTION_MAX, Self(player), {S("q7_beam_mp")}).Float(), 1.0f) << "energy weapons";
  Hold(launcher, 3, 0);
  // For a clip-only weapon the fraction is taken from the clip, since its stock was set to 0 here.
  EXPECT_FLOAT_EQ(Call(FRACTION_MAX, Self(player), {S("q7_launcher_mp")}).Float(), 0.75f);  // 3 of 4

  EXPECT_EQ(Call(HAS_AMMO, Self(player), {S("q7_ar_mp")}).Int(), 1);
  EXPECT_EQ(Call(HAS_AMMO, Self(player), {S("q7_pistol_mp")}).Int(), 0);
  EXPECT_EQ(Call(USING_AMMO, Self(player), {S("q7_ar_mp")}).Int(), 1);
  EXPECT_EQ(Call(USING_AMMO, Self(player), {S("q7_pistol_mp")}).Int(), 0);
  EXPECT_TRUE(Call(STOCK, Self(player), {S("q7_ar_mp"), I(1)}).raised);

  // Start ammunition of an owned weapon fills the clip first.
  BG_SetClipAmmo(Ps(), BG_GetWeaponClipType(rifle, false), 0, 0);
  BG_SetPlayerAmmo(Ps(), BG_GetWeaponAmmoType(rifle, false), 0);
  EXPECT_FALSE(Call(START_AMMO, Self(player), {S("q7_ar_mp")}).raised);
  EXPECT_EQ(Clip(rifle), 30);
  EXPECT_EQ(Stock(rifle), 60);
}

TEST_F(PlayerMethodTest, CurrentWeaponSwitchAndSpawnWeapon) {
  EXPECT_EQ(Call(CURRENT, Self(player)).Text(), "none");
  Hold(rifle, 30, 60);
  Hold(frag, 1, 1);
  EXPECT_EQ(Call(SWITCH_TO, Self(player), {S("q7_pistol_mp")}).Int(), 0) << "not owned";
  Ps()->weapon = frag;
  // For a player the method answers 1 but leaves the current weapon as it is; the immediate
  // variant two lines on sets it to none at once.
  EXPECT_EQ(Call(SWITCH_TO, Self(player), {S("q7_ar_mp")}).Int(), 1);
  EXPECT_EQ(Ps()->weapon, frag) << "the client makes the switch";
  EXPECT_EQ(Call(SWITCH_NOW, Self(player), {S("q7_ar_mp")}).Int(), 1);
  EXPECT_EQ(Ps()->weapon, 0u);
  // The rifle was given to the player alone, and the agent's slots are empty, so this path does
  // not ask whether the agent owns the weapon.
  EXPECT_EQ(Call(SWITCH_TO, kAgent, {S("q7_ar_mp")}).Int(), 1) << "an agent takes the weapon at once";
  EXPECT_EQ(agentRecord.ps.weapon, rifle);

  EXPECT_TRUE(Call(SPAWN_WEAPON, Self(player), {S("q7_pistol_mp")}).raised) << "not owned";
  // The active offhand flag and the reload are set beforehand so that the spawn weapon method has
  // old state to replace with the raise of the new weapon.
  Ps()->weapFlags = WEAPFLAG_OFFHAND_ACTIVE;
  Ps()->hands[0].weaponState = WEAPON_RELOADING;
  ASSERT_FALSE(Call(SPAWN_WEAPON, Self(player), {S("q7_ar_mp")}).raised);
  EXPECT_EQ(Ps()->weapon, rifle);
  EXPECT_EQ(Ps()->hands[0].weaponState, static_cast<uint32_t>(WEAPON_RAISING));
  EXPECT_EQ(Ps()->hands[0].weaponTime, 600) << "the rifle's raise time";
  EXPECT_EQ(Ps()->weapFlags & WEAPFLAG_OFFHAND_ACTIVE, 0u) << "a primary weapon is no offhand";
  EXPECT_EQ(Ps()->weaponRecords[0].hasBeenRaised, 1);
  EXPECT_EQ(Call(CURRENT, Self(player)).Text(), "q7_ar_mp");
  EXPECT_EQ(Call(CURRENT_BASE, Self(player)).Text(), "q7_ar_mp");
  // The rifle is still in the player state; only the session state makes the answer "none".
  player->client->sessionstate = 2;
  EXPECT_EQ(Call(CURRENT, Self(player)).Text(), "none") << "a spectator holds nothing";

  EXPECT_TRUE(Call(SWITCH_OFFHAND, Self(player), {S("q7_ar_mp")}).raised) << "no offhand class";
  EXPECT_EQ(Call(SWITCH_OFFHAND, Self(player), {S("q7_frag_mp")}).Int(), 1);
}

TEST_F(PlayerMethodTest, WeaponListsTakeAndOffhandSlots) {
  Hold(rifle, 30, 60);
  Hold(frag, 1, 1);
  Hold(pistol, 12, 0);
  using Texts_ = std::vector<std::string>;
  EXPECT_EQ(Texts(Call(LIST, Self(player))), (Texts_{"q7_ar_mp", "q7_frag_mp", "q7_pistol_mp"}));
  EXPECT_EQ(Texts(Call(LIST_PRIMARIES, Self(player))), (Texts_{"q7_ar_mp", "q7_pistol_mp"}));
  EXPECT_EQ(Texts(Call(LIST_OFFHANDS, Self(player))), (Texts_{"q7_frag_mp"}));
  EXPECT_EQ(Texts(Call(LIST_BY_TYPE, Self(player), {S("item")})), Texts_{});
  // The types act as a filter on the slots: the result keeps the order in which the weapons were
  // taken up, not the order in which the types were named.
  EXPECT_EQ(Texts(Call(LIST_BY_TYPE, Self(player), {S("offhand"), S("primary")})),
            (Texts_{"q7_ar_mp", "q7_frag_mp", "q7_pistol_mp"}));
  // An unknown type is an error, and so is a call that names no type. A known type with no
  // matching weapon, as "item" above, gives an empty array.
  EXPECT_TRUE(Call(LIST_BY_TYPE, Self(player), {S("grenade")}).raised);
  EXPECT_TRUE(Call(LIST_BY_TYPE, Self(player)).raised);

  EXPECT_FALSE(Call(SET_LETHAL, Self(player), {S("q7_frag_mp")}).raised);
  EXPECT_EQ(Ps()->offHandPrimary, frag);
  EXPECT_EQ(Call(GET_LETHAL, Self(player)).Text(), "q7_frag_mp");
  // The name "specialty_null" stands for an empty offhand slot and clears it. Another text that
  // merely begins the same way is refused below.
  EXPECT_FALSE(Call(SET_LETHAL, Self(player), {S("specialty_null")}).raised);
  EXPECT_EQ(Ps()->offHandPrimary, 0u);
  EXPECT_TRUE(Call(SET_TACTICAL, Self(player), {S("q7_frag_mp"), S("q7_frag_mp")}).raised);
  EXPECT_TRUE(Call(SET_TACTICAL, Self(player), {S("specialty_nothing")}).raised);

  EXPECT_EQ(Call(GET_OPTION, Self(player), {S("q7_ar_mp")}).Int(), 0) << "not given by the method";
  // The value 5 reads back as 1, so what is kept is whether the option is on, not the number.
  EXPECT_FALSE(Call(SET_OPTION, Self(player), {S("q7_ar_mp"), I(5)}).raised);
  EXPECT_EQ(Call(GET_OPTION, Self(player), {S("q7_ar_mp")}).Int(), 1);
  EXPECT_TRUE(Call(GET_OPTION, Self(player), {S("q7_ar_mp"), I(1)}).raised);

  // The rifle is made current so that taking all weapons can be seen to clear the current weapon
  // as well.
  Ps()->weapon = rifle;
  EXPECT_FALSE(Call(TAKE_WEAPON, Self(player), {S("q7_frag_mp")}).raised);
  EXPECT_EQ(Texts(Call(LIST, Self(player))), (Texts_{"q7_ar_mp", "q7_pistol_mp"}));
  EXPECT_FALSE(Call(TAKE_ALL, Self(player)).raised);
  EXPECT_EQ(Texts(Call(LIST, Self(player))), Texts_{});
  EXPECT_EQ(Ps()->weapon, 0u);
  EXPECT_EQ(Stock(rifle), 0) << "the ammunition goes with the weapon";
}

TEST_F(PlayerMethodTest, ModelVariantKeepsTheAmmunition) {
  // This weapon has no ammunition name, so its ammunition is found through the weapon value
  // itself. A change of variant changes that value, and the counts must be moved along or they
  // would be lost.
  const uint32_t plain = Add(WeaponBuilder("q7_plain_mp").Int(1360, WEAPINVENTORY_PRIMARY).Int(1608, 8).Pointer(24, models));
  // The rifle's ammunition is keyed by its ammunition name, the plain weapon's by its value.
  for (const auto& [weapon, name] : {std::pair{rifle, "q7_ar_mp"}, std::pair{plain, "q7_plain_mp"}}) {
    // Clearing the slots puts the weapon of this round into slot 0, where its changed value is
    // checked.
    std::memset(Ps()->weapons, 0, sizeof(Ps()->weapons));
    Hold(weapon, 5, 60);
    Ps()->weapon = weapon;
    EXPECT_TRUE(Call(MODEL_VARIANT, Self(player), {S(name), I(2)}).raised);
    EXPECT_FALSE(Call(MODEL_VARIANT, Self(player), {S(name), I(0)}).raised) << "already variant 0";
    // The flags are kept from before the change. The exclusive or at the end then shows that bit
    // 0x20000 flipped and that no other bit did.
    const uint32_t flags = Ps()->weapFlags;
    ASSERT_FALSE(Call(MODEL_VARIANT, Self(player), {S(name), I(1)}).raised) << name;
    // Variant 1 shows as bit 0x100 in the weapon value. Clip and stock are read back under this
    // new value, which is how the rest of the game would now ask for them.
    const WeaponValue changed = weapon | 0x100u;
    EXPECT_EQ(Ps()->weapons[0], changed) << name;
    EXPECT_EQ(Ps()->weapon, changed) << name;
    EXPECT_EQ(BG_PlayerStockAmmo(Ps(), changed, false), 60) << name;
    EXPECT_EQ(BG_PlayerClipAmmo(Ps(), changed, false, 0), 5) << name;
    EXPECT_EQ(Ps()->weapFlags ^ flags, 0x20000u) << name;
  }
  EXPECT_TRUE(Call(MODEL_VARIANT, Self(player), {S("q7_pistol_mp"), I(1)}).raised) << "not owned";
}

TEST_F(PlayerMethodTest, ActionSlots) {
  struct Case {
    const char* what;
    std::vector<Arg> args;
    bool raises;
    int slot;
    uint32_t kind;
    WeaponValue weapon;
  };
  // The rows run in order on one player state. The row "nothing" uses slot 2 again after the first
  // row stored the rifle there, so it shows that clearing the kind leaves the weapon value behind.
  const std::vector<Case> cases = {
      {"a weapon", {I(2), S("weapon"), S("q7_ar_mp")}, false, 2, ACTIONSLOT_WEAPON, rifle},
      {"the alternate mode", {I(8), S("altmode")}, false, 8, ACTIONSLOT_ALTMODE, 0},
      {"night vision, any case", {I(1), S("NightVision")}, false, 1, ACTIONSLOT_NIGHTVISION, 0},
      {"nothing", {I(2), S("")}, false, 2, ACTIONSLOT_NONE, rifle},  // the weapon stays
      {"slot 9", {I(9), S("altmode")}, true, 0, 0, 0},
      {"slot 0", {I(0), S("altmode")}, true, 0, 0, 0},
      {"an unknown kind", {I(3), S("grenade")}, true, 3, ACTIONSLOT_NONE, 0},
      {"an unknown weapon", {I(4), S("weapon"), S("q7_unknown_mp")}, true, 4, ACTIONSLOT_NONE, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Call(ACTION_SLOT, Self(player), c.args).raised, c.raises) << c.what;
    // Slot 0 marks rows with a slot number out of range: there is no slot to read, so only the
    // refusal is checked.
    if (c.slot == 0) continue;
    EXPECT_EQ(BG_ActionSlotKind(Ps(), c.slot), c.kind) << c.what;
    EXPECT_EQ(BG_ActionSlotWeapon(Ps(), c.slot), c.weapon) << c.what;
  }
}

TEST_F(PlayerMethodTest, DroppedWeaponsBecomeItems) {
  Hold(rifle, 17, 40);
  // Dropping "none" or a weapon not owned answers undefined and raises nothing, so a script can
  // test the result instead of the weapon.
  EXPECT_EQ(Call(DROP, Self(player), {S("none")}).value.type, static_cast<uint32_t>(VAR_UNDEFINED));
  EXPECT_EQ(Call(DROP, Self(player), {S("q7_pistol_mp")}).value.type, static_cast<uint32_t>(VAR_UNDEFINED))
      << "not owned";
  const Result dropped = Call(DROP, Self(player), {S("q7_ar_mp")});
  ASSERT_FALSE(dropped.raised);
  ASSERT_EQ(dropped.value.type, static_cast<uint32_t>(VAR_POINTER));
  // The lower 16 bits of an entity reference are the entity number; the mask drops the class above
  // them.
  const GameEntity* item =
      &G_GetEntities()[Scr_GetEntityRefFromObject(dropped.value.u.pointerValue) & 0xFFFF];
  EXPECT_EQ(item->weapon, rifle);
  // The item takes over what was left in the weapon, 17 in the clip and 40 in stock, and the
  // player no longer owns it.
  EXPECT_EQ(item->item[0].clip, 17);
  EXPECT_EQ(item->item[0].stock, 40);
  EXPECT_EQ(item->s.pos.trType, 5u) << "thrown";
  EXPECT_EQ(Call(HAS_WEAPON, Self(player), {S("q7_ar_mp")}).Int(), 0);
  EXPECT_TRUE(Call(SCAVENGER_BAG, Self(player), {S("q7_ar_mp")}).raised) << "not a scavenger weapon";
  EXPECT_TRUE(Call(SEND_LIST, Self(player), {S("none")}).raised);
  EXPECT_FALSE(Call(SEND_LIST, Self(player), {S("q7_ar_mp")}).raised);
}


// Damage, death, last stand and spawning.

constexpr uint32_t FINISH_DAMAGE = 0x8266, SUICIDE = 0x8267, IS_GOD = 0x851f, IS_FLAG4 = 0x8539,
                   SET_FLAG2 = 0x84af, START_LAST_STAND = 0x82c4, CLEAR_LAST_STAND = 0x82c3,
                   RECENT_SPAWN = 0x8247, CANNOT_PLANT = 0x84be, IMPACT = 0x8532, CLONE = 0x826d;

Arg V(float x, float y, float z) {
  return [x, y, z] {
    const float v[3] = {x, y, z};
    Scr_AddVector(v);
  };
}
// An argument that is present but undefined. It counts towards the number of arguments, which
// makes it different from leaving the argument out.
Arg U() {
  return [] { Scr_AddUndefined(); };
}

// What the pain and die slots of the player's handler row were called with.
struct Reactions {
  int pains = 0;
  int painDamage = 0;
  int dies = 0;
  int dieDamage = 0;
  int healthAtDie = 0;
  GameEntity* inflictor = nullptr;
  uint32_t meansOfDeath = 0;
  float dir[3] = {};
  uint32_t hitLoc = 0;
  int timeOffset = 0;
};
// The handlers are plain function pointers and cannot capture a fixture, so what they record goes
// through this file-level variable. SetUp and the table-driven tests reset it.
Reactions s_reactions;
EntityCallbackSet s_damageRows[ENTITY_HANDLER_COUNT];

void RecordPain(GameEntity*, GameEntity*, int damage, const float*) {
  s_reactions.pains++;
  s_reactions.painDamage = damage;
}
void RecordDie(GameEntity* self, GameEntity* inflictor, GameEntity*, int damage, uint32_t mod, WeaponValue, bool,
               const float* dir, uint32_t hitLoc, int timeOffset) {
  s_reactions.dies++;
  s_reactions.dieDamage = damage;
  // Health is read inside the call, so the tests see the value the die handler was given to work
  // with.
  s_reactions.healthAtDie = self->health;
  s_reactions.inflictor = inflictor;
  s_reactions.meansOfDeath = mod;
  std::memcpy(s_reactions.dir, dir, sizeof(s_reactions.dir));
  s_reactions.hitLoc = hitLoc;
  s_reactions.timeOffset = timeOffset;
}

// Adds what damage needs to the player fixture: the damage dvars, a hit location table and
// handlers that record pain and death for the player instead of acting on them. Finish delivers
// one hit from the other player, with defaults a test overrides where it matters.
class PlayerDamageTest : public PlayerMethodTest {
 protected:
  void SetUp() override {
    PlayerMethodTest::SetUp();
    // This must follow the base SetUp, which shuts the dvar registry down and starts it again.
    G_RegisterDamageDvars();
    // The level start reads the location names with the table.
    TestRegisterRawFile(HITLOC_TABLE_FILE, "LOCDMGTABLE\\head\\1");
    G_LoadHitLocationTable();
    s_reactions = {};
    // The whole handler table is copied and only the pain and die entries of row 1 are replaced,
    // so other entities keep their usual handlers. The player is pointed to that row below.
    std::memcpy(s_damageRows, g_entityHandlers, sizeof(s_damageRows));
    s_damageRows[1].pain = RecordPain;
    s_damageRows[1].die = RecordDie;
    G_SetEntityHandlers(s_damageRows);
    player->handlerId = 1;
    player->takeDamage = 1;
  }
  void TearDown() override {
    // The recording table is taken out before the base class unlinks the entities and clears the
    // pool's pointers.
    G_SetEntityHandlers(nullptr);
    PlayerMethodTest::TearDown();
  }
  // FinishPlayerDamage from the other player with the weapon, point and direction given.
  Result Finish(int damage, float fraction, const char* hitLoc = "torso_upper", const char* weapon = "q7_ar_mp",
                uint32_t flags = 0, const char* mod = "MOD_RIFLE_BULLET") {
    // The order is inflictor, attacker, damage, flags, means of death, weapon, point, direction,
    // hit location, time offset and absorbed fraction. The direction (0, 3, 4) has length 5, so it
    // normalises to the round numbers (0, 0.6, 0.8).
    return Call(FINISH_DAMAGE, Self(player),
                {E(other), E(other), I(damage), I(static_cast<int32_t>(flags)), S(mod), S(weapon), V(11, 2, 3),
                 V(0, 3, 4), S(hitLoc), I(7), F(fraction)});
  }
  void GivePistolDeath() { BG_SetPerk(Ps()->perks, BG_GetPerkIndexForName("specialty_pistoldeath")); }
};

TEST_F(PlayerDamageTest, FinishPlayerDamageAppliesWhatIsNotAbsorbed) {
  struct Case {
    const char* what;
    int health;
    int damage;
    float fraction;
    uint32_t gameFlags;
    const char* hitLoc;
    int healthAfter;
    bool pushed;
    int pains;
    int absorbed;  // the client's total afterwards
  };
  // The absorbed part is cut to a whole number: 10 × 0.25 = 2.5 gives 2 absorbed and 8 taken, so
  // 100 becomes 92. A hit that is fully absorbed still causes pain and returns a result, while god
  // mode and the shield stop the hit before either.
  const Case cases[] = {
      {"no damage changes nothing", 100, 0, 0.0f, 0, "torso_upper", 100, false, 0, 0},
      {"negative damage changes nothing", 100, -5, 0.0f, 0, "torso_upper", 100, false, 0, 0},
      {"all taken", 100, 30, 0.0f, 0, "torso_upper", 70, true, 1, 0},
      {"a quarter absorbed, truncated", 100, 10, 0.25f, 0, "torso_upper", 92, true, 1, 2},
      {"all absorbed still pains", 100, 30, 1.0f, 0, "torso_upper", 100, true, 1, 30},
      {"cannot die keeps one", 40, 150, 0.0f, FL_DEMI_GODMODE, "torso_upper", 1, true, 1, 0},
      {"cannot die at one takes nothing", 1, 150, 0.0f, FL_DEMI_GODMODE, "torso_upper", 1, true, 1, 0},
      {"god mode takes nothing", 100, 30, 0.0f, FL_GODMODE, "torso_upper", 100, false, 0, 0},
      {"the shield stops it", 100, 30, 0.0f, 0, "shield", 100, false, 0, 0},
  };
  for (const Case& c : cases) {
    s_reactions = {};
    // The client is zeroed and connected anew, which sets the totals to 0. Client also sets health
    // to 100, so the row's own health has to be written after it.
    std::memset(player->client, 0, sizeof(GameClient));
    Client(kPlayer);
    player->handlerId = 1;
    player->health = c.health;
    player->flags = c.gameFlags;
    const Result r = Finish(c.damage, c.fraction, c.hitLoc);
    EXPECT_FALSE(r.raised) << c.what;
    EXPECT_EQ(player->health, c.healthAfter) << c.what;
    EXPECT_EQ(r.pushed, c.pushed) << c.what;
    EXPECT_EQ(s_reactions.pains, c.pains) << c.what;
    EXPECT_EQ(s_reactions.dies, 0) << c.what;
    EXPECT_EQ(player->client->damageAbsorbedTotal, c.absorbed) << c.what;
    if (c.pushed) {
      // The taken total counts the hit and not the health lost: the row that goes from 40 to 1
      // loses 39 but records all 150.
      EXPECT_EQ(player->client->damageTakenTotal + c.absorbed, c.damage) << c.what;
      // The first entry of stats must follow the entity's health after a hit.
      EXPECT_EQ(Ps()->stats[0], c.healthAfter) << c.what;
    }
  }
}

TEST_F(PlayerDamageTest, AnEntityReferenceInGodModeProtects) {
  other->flags = FL_GODMODE;
  // The reference is stored as entity number plus one, which leaves 0 for none. While the entity
  // it names is in god mode, the player takes no damage; clearing that flag ends the protection at
  // once.
  player->entityRef = static_cast<EntityRef>(other->s.number + 1);
  EXPECT_FALSE(Finish(30, 0.0f).pushed);
  EXPECT_EQ(player->health, 100);
  other->flags = 0;
  EXPECT_TRUE(Finish(30, 0.0f).pushed);
  EXPECT_EQ(player->health, 70);
}

TEST_F(PlayerDamageTest, TheResultArrayAndTheDamageFeedback) {
  // The hit point has x = 11, so an origin at x = 10 makes the relative point 1.
  player->currentOrigin[0] = 10.0f;
  // The counter is a single byte and may wrap, so the check below subtracts in 8 bits.
  const uint8_t eventBefore = Ps()->damageEvent;
  const Result r = Finish(20, 0.0f, "head");
  ASSERT_EQ(r.value.type, static_cast<uint32_t>(VAR_POINTER));
  const uint32_t array = r.value.u.pointerValue;
  // The six elements are the entity, the means of death, the weapon name, the hit location, the
  // point and the direction. The last two are missing when the call gives neither, which leaves
  // four.
  ASSERT_EQ(Scr_GetArraySize(array), 6u);
  const auto element = [&](int i) {
    const uint32_t child = Scr_FindArrayVariable(array, i);
    return std::make_pair(Scr_GetChildType(array, child), Scr_GetChildValue(array, child));
  };
  EXPECT_EQ(Scr_GetEntityRefFromObject(element(0).second.pointerValue) & 0xFFFF, static_cast<uint32_t>(kOther));
  EXPECT_EQ(element(1).second.intValue, static_cast<int32_t>(MOD_RIFLE_BULLET));
  EXPECT_EQ(SL_ConvertToString(element(2).second.stringValue), std::string("q7_ar_mp"));
  EXPECT_EQ(element(3).second.intValue, static_cast<int32_t>(HITLOC_HEAD));
  float v[3];
  Scr_ReadVector(element(4).second.vectorValue, v);
  EXPECT_FLOAT_EQ(v[0], 1.0f) << "the point relative to the origin";
  Scr_ReadVector(element(5).second.vectorValue, v);
  EXPECT_FLOAT_EQ(v[1], 0.6f) << "the direction normalised";
  EXPECT_FLOAT_EQ(v[2], 0.8f);
  // The damage feedback: one more event, the amount, the direction of (0, 0.6, 0.8): yaw 90,
  // pitch -53.13 (306.87 as a positive angle).
  EXPECT_EQ(static_cast<uint8_t>(Ps()->damageEvent - eventBefore), 1);
  EXPECT_EQ(Ps()->damageCount, 20);
  // Angles are packed into a byte by scaling 360 degrees to 255 and truncating: 90 gives 63.75,
  // stored as 63, and 306.87 gives 217.37, stored as 217.
  EXPECT_EQ(Ps()->damageYaw, static_cast<uint8_t>(90.0f / 360.0f * 255.0f));
  EXPECT_EQ(Ps()->damagePitch, static_cast<uint8_t>(306.8699f / 360.0f * 255.0f));
  EXPECT_FLOAT_EQ(player->client->damageDir[2], 0.8f);
  EXPECT_EQ(player->client->damageNoDir, 0u);
  // Without a point or direction: four elements, no direction for the feedback, the origin kept.
  const Result bare = Call(FINISH_DAMAGE, Self(player),
                           {E(other), E(other), I(5), I(0), S("MOD_FALLING"), S("none"), U(), U(), S("none"), I(0),
                            F(0.0f)});
  ASSERT_EQ(bare.value.type, static_cast<uint32_t>(VAR_POINTER));
  EXPECT_EQ(Scr_GetArraySize(bare.value.u.pointerValue), 4u);
  EXPECT_EQ(Ps()->damageYaw, BG_DAMAGE_NO_DIRECTION);
  EXPECT_EQ(Ps()->damagePitch, BG_DAMAGE_NO_DIRECTION);
  EXPECT_EQ(player->client->damageNoDir, 1u);
  // With no direction given, damageDir holds the player's origin, x = 10, and damageNoDir tells a
  // reader not to take it for a direction.
  EXPECT_FLOAT_EQ(player->client->damageDir[0], 10.0f);
}

TEST_F(PlayerDamageTest, ALethalHitDiesWithTheHealthFloor) {
  struct Case {
    int health;
    int damage;
    int healthAtDie;
  };
  // 50 − 50 = 0 is replaced by the floor value, 50 − 100 = −50 stays, and 50 − 5050 = −5000 is
  // raised to the floor.
  const Case cases[] = {
      {50, 50, G_HEALTH_FLOOR},    // exactly 0
      {50, 100, -50},              // kept
      {50, 5050, G_HEALTH_FLOOR},  // below the floor
  };
  for (const Case& c : cases) {
    s_reactions = {};
    player->health = c.health;
    EXPECT_TRUE(Finish(c.damage, 0.0f).pushed) << c.damage;
    EXPECT_EQ(s_reactions.dies, 1) << c.damage;
    // A lethal hit goes to the die handler alone and does not cause pain as well.
    EXPECT_EQ(s_reactions.pains, 0) << c.damage;
    EXPECT_EQ(s_reactions.healthAtDie, c.healthAtDie) << c.damage;
    EXPECT_EQ(s_reactions.dieDamage, c.damage) << c.damage;
  }
  // These values come from the last row of the table, since the record is cleared at the start of
  // each round.
  EXPECT_EQ(s_reactions.inflictor, other);
  EXPECT_EQ(s_reactions.meansOfDeath, static_cast<uint32_t>(MOD_RIFLE_BULLET));
  EXPECT_FLOAT_EQ(s_reactions.dir[1], 0.6f);
  EXPECT_EQ(s_reactions.hitLoc, static_cast<uint32_t>(HITLOC_TORSO_UPPER));
  EXPECT_EQ(s_reactions.timeOffset, 7);
  // An inflictor that is not an entity is the world.
  player->health = 10;
  Call(FINISH_DAMAGE, Self(player),
       {U(), E(other), I(50), I(0), S("MOD_RIFLE_BULLET"), S("q7_ar_mp"), U(), U(), S("none"), I(0), F(0.0f)});
  EXPECT_EQ(s_reactions.inflictor, &G_GetEntities()[ENTITYNUM_WORLD]);
}

TEST_F(PlayerDamageTest, PistolDeathGoesIntoLastStandOnce) {
  GivePistolDeath();
  // 30 − 50 = −20 would be lethal, but the perk turns it into last stand: no die call, the
  // negative health stays, and protection runs for 500 ms, from 10000 to 10500.
  player->health = 30;
  Finish(50, 0.0f);
  EXPECT_EQ(s_reactions.dies, 0);
  EXPECT_EQ(player->client->inLastStand, 1u);
  EXPECT_EQ(player->client->lastStandProtectEnd, 10500);
  EXPECT_EQ(player->health, -20);
  // A second lethal hit within the protection is ignored, after it kills.
  G_GetLevel()->time = 10499;
  EXPECT_FALSE(Finish(50, 0.0f).pushed);
  EXPECT_EQ(player->health, -20);
  G_GetLevel()->time = 10500;
  EXPECT_TRUE(Finish(50, 0.0f).pushed);
  EXPECT_EQ(s_reactions.dies, 1);
  EXPECT_EQ(s_reactions.healthAtDie, -70);
}

TEST_F(PlayerDamageTest, FinishPlayerDamageRefusals) {
  struct Case {
    const char* what;
    std::vector<Arg> args;
    uint32_t self;
  };
  const uint32_t p = Self(player);
  // The helper varies just the three arguments the rows are about and leaves point and direction
  // undefined, which the method accepts.
  const auto args = [&](const char* mod, const char* weapon, float fraction) {
    return std::vector<Arg>{E(other), E(other), I(10), I(0), S(mod), S(weapon), U(), U(), S("none"), I(0),
                            F(fraction)};
  };
  const Case cases[] = {
      {"a fraction above 1", args("MOD_RIFLE_BULLET", "q7_ar_mp", 1.5f), p},
      {"a negative fraction", args("MOD_RIFLE_BULLET", "q7_ar_mp", -0.1f), p},
      {"an unknown weapon", args("MOD_RIFLE_BULLET", "q7_no_such_mp", 0.0f), p},
      {"an unknown means of death", args("MOD_NOTHING", "q7_ar_mp", 0.0f), p},
      {"an agent", args("MOD_RIFLE_BULLET", "q7_ar_mp", 0.0f), kAgent},
      {"no client", args("MOD_RIFLE_BULLET", "q7_ar_mp", 0.0f), kNoClient},
  };
  for (const Case& c : cases) {
    const Result r = Call(FINISH_DAMAGE, c.self, c.args);
    EXPECT_TRUE(r.raised) << c.what;
    EXPECT_FALSE(r.pushed) << c.what;
    // The refused calls must stop before any damage is applied, also those whose self is not the
    // player.
    EXPECT_EQ(player->health, 100) << c.what;
  }
  // In this state the call is refused although its arguments are valid.
  Ps()->pm_type = 7;
  EXPECT_TRUE(Call(FINISH_DAMAGE, p, args("MOD_RIFLE_BULLET", "q7_ar_mp", 0.0f)).raised) << "dead";
  EXPECT_EQ(player->health, 100);
}

TEST_F(PlayerDamageTest, ExplosiveRadiusDamageMarksTheWeaponFlags) {
  // The radius flag alone must not set bit 0x2000; it takes an explosive means of death too. The
  // bullet goes first because nothing clears the bit between the two hits.
  Finish(10, 0.0f, "none", "q7_ar_mp", DFLAGS_RADIUS, "MOD_RIFLE_BULLET");
  EXPECT_EQ(Ps()->weapFlags & 0x2000u, 0u);
  Finish(10, 0.0f, "none", "q7_ar_mp", DFLAGS_RADIUS, "MOD_GRENADE_SPLASH");
  EXPECT_NE(Ps()->weapFlags & 0x2000u, 0u);
}

TEST_F(PlayerDamageTest, GameFlagAndLastStandMethods) {
  const uint32_t p = Self(player);
  player->flags = FL_GODMODE | FL_ENTITY_FLAG4;
  EXPECT_EQ(Call(IS_GOD, p).Int(), 1);
  EXPECT_EQ(Call(IS_FLAG4, kAgent).Int(), 0) << "an agent's own flags";
  EXPECT_EQ(Call(IS_FLAG4, p).Int(), 1);
  EXPECT_TRUE(Call(IS_GOD, kNoClient).raised);

  // Any integer other than 0 turns the flag on. The refused calls below, with no argument and with
  // two, leave it off.
  EXPECT_FALSE(Call(SET_FLAG2, p, {I(3)}).raised);
  EXPECT_NE(player->flags & FL_DEMI_GODMODE, 0u);
  EXPECT_FALSE(Call(SET_FLAG2, p, {I(0)}).raised);
  EXPECT_EQ(player->flags & FL_DEMI_GODMODE, 0u);
  EXPECT_TRUE(Call(SET_FLAG2, p).raised);
  EXPECT_TRUE(Call(SET_FLAG2, p, {I(1), I(1)}).raised);
  EXPECT_EQ(player->flags & FL_DEMI_GODMODE, 0u);

  Call(START_LAST_STAND, p);
  EXPECT_EQ(player->client->inLastStand, 1u);
  EXPECT_EQ(player->client->lastStandProtectEnd, 10500);
  // Last stand started by script gives the same 500 ms of protection as the perk, and clearing it
  // resets the end time to 0.
  EXPECT_FALSE(Finish(10, 0.0f).pushed) << "protected";
  Call(CLEAR_LAST_STAND, p);
  EXPECT_EQ(player->client->inLastStand, 0u);
  EXPECT_EQ(player->client->lastStandProtectEnd, 0);
  EXPECT_TRUE(Call(START_LAST_STAND, kAgent).raised);

  Call(RECENT_SPAWN, p);
  EXPECT_NE(Ps()->eFlags & 0x200, 0);
  // The recent spawn lasts 3000 ms from the level time of 10000.
  EXPECT_EQ(player->client->recentSpawnTime, 13000);
}

TEST_F(PlayerDamageTest, SuicideClearsTheProtectionAndTheHealth) {
  // The third flag is there to show that suicide removes the two protecting flags and leaves the
  // others.
  player->flags = FL_GODMODE | FL_DEMI_GODMODE | FL_ENTITY_FLAG4;
  Ps()->stats[0] = 100;
  EXPECT_FALSE(Call(SUICIDE, Self(player)).raised);
  EXPECT_EQ(player->flags, FL_ENTITY_FLAG4);
  EXPECT_EQ(player->health, 0);
  EXPECT_EQ(Ps()->stats[0], 0);
  // An agent has no client, so the method must reach its health without going through client data.
  agent->health = 80;
  EXPECT_FALSE(Call(SUICIDE, kAgent).raised);
  EXPECT_EQ(agent->health, 0);
  EXPECT_TRUE(Call(SUICIDE, kNoClient).raised);
}

TEST_F(PlayerDamageTest, CannotPlantIsAnEventOnThePlayer) {
  const uint32_t before = Ps()->eventSequence;
  Call(CANNOT_PLANT, Self(player));
  ASSERT_EQ(Ps()->eventSequence, before + 1);
  // The player state keeps its events in a ring of four, so the sequence number before the call,
  // masked with 3, is the slot that the new event was written to.
  EXPECT_EQ(Ps()->events[before & 3].event, static_cast<uint32_t>(EV_CANNOTPLANT));
  EXPECT_EQ(Ps()->events[before & 3].parm, 0u);
}

// The entities spawned so far that pass the test, in the order they were made.
std::vector<GameEntity*> SpawnedEntities(bool (*keep)(const GameEntity*)) {
  std::vector<GameEntity*> out;
  // The scan starts above the reserved entities, which leaves out the players and the agent. The
  // test is a plain function pointer, so the lambdas passed in cannot capture anything.
  for (int n = FIRST_REUSED_ENTITY; n < G_GetLevel()->num_entities; n++) {
    GameEntity* e = &G_GetEntities()[n];
    if (e->inUse && keep(e)) out.push_back(e);
  }
  return out;
}
std::vector<GameEntity*> ImpactEvents() {
  // An event entity carries its event in the entity type, as ET_EVENTS plus the event number, so a
  // type from ET_EVENTS up marks one.
  return SpawnedEntities([](const GameEntity* e) { return e->s.eType >= ET_EVENTS; });
}

TEST_F(PlayerDamageTest, ImpactsMakeTheEventsOfTheWeaponAndHit) {
  struct Case {
    const char* what;
    const char* weapon;
    int kind;
    int hitFlags;
    int health;
    std::vector<uint32_t> events;
    int32_t firstFlags;
  };
  // An impact by a bullet weapon makes two events, a general one and one for the player who was
  // hit, whose variant depends on the hit kind and on whether health is 0 or less. An energy
  // weapon makes a single one. The other rows make none and raise no error.
  const Case cases[] = {
      {"a small bullet hit", "q7_ar_mp", 1, 0, 100, {EV_BULLET_HIT, EV_BULLET_HIT_CLIENT_SMALL}, 0},
      {"kind 9 is small", "q7_ar_mp", 9, 2, 100, {EV_BULLET_HIT, EV_BULLET_HIT_CLIENT_SMALL}, 0x1},
      {"a large fatal hit", "q7_ar_mp", 2, 0, 0, {EV_BULLET_HIT, EV_BULLET_HIT_CLIENT_LARGE_FATAL}, 0x2},
      {"a small fatal hit", "q7_ar_mp", 1, 0, -5, {EV_BULLET_HIT, EV_BULLET_HIT_CLIENT_SMALL_FATAL}, 0x2},
      {"an energy weapon", "q7_beam_mp", 1, 0, 100, {EV_BEAM_HIT}, 0},
      {"a projectile weapon", "q7_launcher_mp", 1, 0, 100, {}, 0},
      {"no weapon", "none", 1, 0, 100, {}, 0},
      {"another hit kind", "q7_ar_mp", 3, 0, 100, {}, 0},
      {"hit flags 20", "q7_ar_mp", 1, 20, 100, {}, 0},
      {"hit flags 21", "q7_ar_mp", 1, 21, 100, {}, 0},
  };
  for (const Case& c : cases) {
    // Events of the row before are released first, since the scan would otherwise count them
    // again.
    for (GameEntity* e : ImpactEvents()) G_ReleaseEntity(e);
    player->health = c.health;
    const Result r = Call(IMPACT, Self(player), {E(other), I(c.kind), S(c.weapon), I(c.hitFlags), V(0, 0, 40),
                                                 V(1, 0, 0)});
    EXPECT_FALSE(r.raised) << c.what;
    const std::vector<GameEntity*> events = ImpactEvents();
    ASSERT_EQ(events.size(), c.events.size()) << c.what;
    for (size_t i = 0; i < events.size(); i++) {
      EXPECT_EQ(events[i]->s.eType - ET_EVENTS, static_cast<int>(c.events[i])) << c.what;
      EXPECT_EQ(events[i]->s.otherEntityNum, kOther) << c.what;
    }
    if (events.empty()) continue;
    EXPECT_EQ(events[0]->s.eFlags, c.firstFlags) << c.what;
    // A set bit in clientMask hides the event from that client. The first event hides itself from
    // the player, bit 1 << 3, and the second from everyone but him, so each client gets one of the
    // two.
    EXPECT_NE(events[0]->s.clientMask & (1u << kPlayer), 0u) << c.what << ": kept from the player";
    if (events.size() > 1) {
      EXPECT_EQ(events[1]->s.clientMask, ~(1u << kPlayer)) << c.what;
    }
  }
  // A fatal hit on a player who would go into last stand is not marked fatal for the impact.
  for (GameEntity* e : ImpactEvents()) G_ReleaseEntity(e);
  GivePistolDeath();
  // Health 0 would set flag 0x2 as in the fatal rows above; with the perk the flag must stay
  // clear.
  player->health = 0;
  Call(IMPACT, Self(player), {E(other), I(1), S("q7_ar_mp"), I(0), V(0, 0, 0), V(1, 0, 0)});
  ASSERT_FALSE(ImpactEvents().empty());
  EXPECT_EQ(ImpactEvents()[0]->s.eFlags, 0);
  EXPECT_TRUE(Call(IMPACT, Self(player), {E(other), I(1), S("q7_ar_mp"), I(0)}).raised) << "no offset";
}

TEST_F(PlayerDamageTest, ClonePlayerLeavesASolidBodyForItsDuration) {
  Ps()->origin[0] = 64.0f;
  Ps()->velocity[0] = 30.0f;
  // Two flags are set on the player to see them carried over to the body, next to the bits the
  // clone adds itself.
  Ps()->eFlags = 0x2 | 0x8;
  player->currentAngles[1] = 90.0f;
  player->box.half[0] = player->box.half[1] = 15.0f;
  player->box.half[2] = 35.0f;
  // The body would normally show the rifle. The second argument of the call names it as the weapon
  // to hide, and the body then carries 0.
  player->s.weapon = rifle;
  const Result r = Call(CLONE, Self(player), {I(3000), S("q7_ar_mp")});
  ASSERT_EQ(r.value.type, static_cast<uint32_t>(VAR_POINTER));
  GameEntity* body = &G_GetEntities()[Scr_GetEntityRefFromObject(r.value.u.pointerValue) & 0xFFFF];
  EXPECT_EQ(body->s.number, G_CORPSE_RING_FIRST);
  EXPECT_EQ(body->s.eType, ET_CORPSE);
  EXPECT_EQ(body->s.clientNum, kPlayer);
  EXPECT_EQ(body->s.eFlags, 0x2 | 0x8 | 0x140000) << "the ring's toggle bit, not the player's";
  EXPECT_FLOAT_EQ(body->currentOrigin[0], 64.0f);
  EXPECT_FLOAT_EQ(body->currentAngles[1], 90.0f);
  EXPECT_EQ(body->s.pos.trType, 5u);
  EXPECT_FLOAT_EQ(body->s.pos.trDelta[0], 30.0f);
  EXPECT_EQ(body->s.weapon, 0u) << "the hidden weapon is not shown";
  EXPECT_EQ(body->contents, 0x4008000u);
  EXPECT_EQ(body->clipmask, 0x10811u);
  EXPECT_TRUE(body->linked);
  ASSERT_GE(Ps()->corpseIndex, 0);
  ASSERT_LT(Ps()->corpseIndex, G_CORPSE_SLOTS);
  const CorpseInfo* info = G_GetCorpseInfo(player);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->entnum, body->s.number);
  EXPECT_EQ(info->deathTime, 10000);
  // Solid for 3 seconds, then a body others pass through.
  G_GetLevel()->time = 12999;
  G_RunCorpse(body);
  EXPECT_EQ(body->contents, 0x4008000u);
  G_GetLevel()->time = 13000;
  G_RunCorpse(body);
  EXPECT_EQ(body->contents, G_CORPSE_CONTENTS);
  EXPECT_EQ(body->s.eFlags & G_CORPSE_EF_SOLID, 0);
  // Without a hidden weapon the body keeps the player's.
  const Result again = Call(CLONE, Self(player), {I(100)});
  GameEntity* second = &G_GetEntities()[Scr_GetEntityRefFromObject(again.value.u.pointerValue) & 0xFFFF];
  // The second clone takes the next entity of the corpse ring and leaves the first body in place.
  EXPECT_EQ(second->s.number, G_CORPSE_RING_FIRST + 1);
  EXPECT_EQ(second->s.weapon, rifle);
}

// The body starts falling from where the player stood: over the floor it lands at once and stays,
// so that a client drawing it from its trajectory sees it lie on the floor, not sink through it.
TEST_F(PlayerDamageTest, AClonedBodyLandsOnTheFloorUnderIt) {
  Ps()->origin[0] = 64.0f;
  // The player stands one unit above the floor, so the body has a short way to fall before it
  // lands.
  Ps()->origin[2] = 1.0f;
  player->box.half[0] = player->box.half[1] = 15.0f;
  player->box.half[2] = 35.0f;
  player->box.centre[2] = 36.0f;
  const Result r = Call(CLONE, Self(player), {I(3000)});
  ASSERT_EQ(r.value.type, static_cast<uint32_t>(VAR_POINTER));
  GameEntity* body = &G_GetEntities()[Scr_GetEntityRefFromObject(r.value.u.pointerValue) & 0xFFFF];
  for (int frame = 0; frame < 4; frame++) {
    // The time moves on before the corpse is run, 50 ms per frame and 200 ms in all.
    G_GetLevel()->time += 50;
    G_RunCorpse(body);
  }
  EXPECT_NE(body->s.pos.trType, 5u) << "no longer falling";
  float later[3];
  // The trajectory is evaluated two seconds ahead because clients draw from it: a body still
  // marked as falling would by then be far below the floor, even if its current origin looked
  // right.
  BG_EvaluateTrajectory(&body->s.pos, G_GetLevel()->time + 2000, later);
  EXPECT_NEAR(later[2], 0.0f, 1.01f) << "on the floor two seconds on";
  EXPECT_NEAR(body->currentOrigin[2], 0.0f, 1.01f);
}

TEST_F(PlayerDamageTest, DropPrimedGrenadeThrowsOnlyACookedGrenade) {
  const auto missiles = [] {
    return SpawnedEntities([](const GameEntity* e) { return e->s.eType == ET_MISSILE; });
  };
  // The perk that drops a grenade on death is no reason to drop one here.
  BG_SetPerk(Ps()->perks, BG_GetPerkIndexForName("specialty_grenadepulldeath"));
  // With the perk set but no cooking time left, the method throws nothing.
  Call(0x854c, Self(player));
  EXPECT_TRUE(missiles().empty()) << "nothing primed";
  Ps()->offHandPrimary = frag;
  // A grenade that is held with time left on it counts as cooked, and this is what changes the
  // outcome of the same call.
  Ps()->grenadeTimeLeft = 1200;
  Call(0x854c, Self(player));
  const std::vector<GameEntity*> thrown = missiles();
  ASSERT_EQ(thrown.size(), 1u);
  EXPECT_EQ(thrown[0]->s.weapon, frag);
  EXPECT_FLOAT_EQ(thrown[0]->s.pos.trBase[2], 40.0f) << "from 40 units above the origin";
  // The throw is checked for its limit of 160 per axis only, so the test does not depend on exact
  // velocities.
  for (int i = 0; i < 3; i++) EXPECT_LE(std::abs(thrown[0]->s.pos.trDelta[i]), 160.0f);
}

// Models named by script: registered only while the level starts, then set on entities.
TEST_F(PlayerMethodTest, ModelsArePrecachedWhileTheLevelStartsAndSetOnEntities) {
  RegisterChainModel("q7_test_body", {"tag_origin"});
  // Precaching is a function and not a method, so Call cannot run it. The lambda repeats the same
  // steps without a self: push, count, run under the guard, then remove arguments that an error
  // left behind.
  auto precache = [](const char* name) {
    Scr_AddString(name);
    g_scrVm.outCount = 1;
    g_scrVm.inCount = 0;
    bool raised = false;
    {
      RunningScript running;
      try {
        Scr_GetBuiltinFunction(0x147)();
      } catch (const ScriptErrorJump&) {
        raised = true;
      }
    }
    if (g_scrVm.outCount) Scr_ClearOutParams();
    return raised;
  };
  EXPECT_TRUE(precache("q7_test_body")) << "after the level start";
  // Precaching is allowed only during the level start, so the flag is raised for these two calls
  // and dropped again before the model is used.
  G_GetLevel()->initializing = 1;
  EXPECT_TRUE(precache("")) << "no name";
  EXPECT_FALSE(precache("q7_test_body"));
  const uint16_t index = G_ModelIndexForName("q7_test_body");
  G_GetLevel()->initializing = 0;
  // Index 0 means no model, which is also what the empty name sets at the end of the test.
  ASSERT_NE(index, 0);

  GameEntity* ent = G_Spawn();
  // With the second argument 1 the method changes the model index but builds no model instance.
  // The call without it, below, builds the instance from the same model.
  EXPECT_FALSE(Call(0x80b3, Self(ent), {S("q7_test_body"), I(1)}).raised);
  EXPECT_EQ(ent->modelIndex, index);
  EXPECT_EQ(Com_GetServerDObj(ent->s.number), nullptr) << "the instance kept as it was";
  EXPECT_FALSE(Call(0x80b3, Self(ent), {S("q7_test_body")}).raised);
  const DObj* obj = Com_GetServerDObj(ent->s.number);
  ASSERT_NE(obj, nullptr);
  EXPECT_STREQ(DObj_GetModel(obj, 0)->name, "q7_test_body");
  // The empty name takes away both the index and the instance.
  EXPECT_FALSE(Call(0x80b3, Self(ent), {S("")}).raised);
  EXPECT_EQ(ent->modelIndex, 0);
  EXPECT_EQ(Com_GetServerDObj(ent->s.number), nullptr);
}

}  // namespace
