// Entities kept from a player's use, a script mover's water flag and the bounds of an item's
// models as scripts ask for them.
#include <gtest/gtest.h>

#include <cstdio>

#include "anim/dobj.h"
#include "anim/xmodel_types.h"
#include "bgame/bg_entity_types.h"
#include "core/platform/sys_thread.h"
#include "database/db_registry.h"
#include "game/g_entity.h"
#include "game/g_init.h"
#include "game/g_level.h"
#include "game/g_model.h"
#include "game/g_model_fixture.h"
#include "game/g_mover.h"
#include "game/g_use.h"
#include "game/script/gsc_builtin_level_fixture.h"
#include "game/script/gsc_state_world.h"
#include "net/net_adr.h"
#include "script/scr_variable.h"
#include "server/server.h"
#include "server/sv_gamestate.h"

using namespace gsc_test;

namespace {

// Drives script calls that act on players, movers and items, and checks both the pushed values and
// the game state they change, such as use blocks, player values and item flags. The fixture marks
// this machine as running the server, which the item bounds calls require, and puts the old state
// back in TearDown. Item builds a two-model weapon item for the bounds tests. Accepted calls are
// set beside refused ones, which must raise a script error.
constexpr uint32_t ENABLE_USE = 0x800a, DISABLE_USE = 0x800b, MOVER_FLAG_BIT1 = 0x8504, ITEM_BOUNDS = 0x2ea,
                   POSED_BOUNDS = 0x2eb;

class StateWorldTest : public BuiltinLevelTest {
 protected:
  void SetUp() override {
    // A static initializer runs once per process, so the main thread is set up for the first test
    // alone although SetUp runs for every one.
    static const bool ready = (Sys_InitMainThread(), true);
    (void)ready;
    BuiltinLevelTest::SetUp();
    Start();
    // This machine runs the level's server.
    serverState_ = g_sv.state;
    g_sv.state = SS_GAME;
  }
  void TearDown() override {
    g_sv.state = serverState_;
    // Goes through all entity slots before the level is torn down, so that no model instance
    // carries over into the next test.
    for (int n = 0; n < MAX_GENTITIES; n++) Com_ServerDObjFree(n);
    BuiltinLevelTest::TearDown();
  }
  // Changes the registered model in place, so the model must be registered already. Bounds are a
  // midpoint and half sizes: {0, 0, 5} with {4, 2, 5} spans z from 0 to 10.
  static void SetBounds(const char* model, XModelBounds bounds) {
    static_cast<XModel*>(DB_FindXAssetHeader(ASSET_TYPE_XMODEL, model, 0))->bounds = bounds;
  }
  // An item whose body model has its weapon tag 10 units along x, with a scope on that tag.
  GameEntity* Item() {
    RegisterChainModel("sw_body", {"tag_origin", "tag_weapon"});
    RegisterChainModel("sw_scope", {"sw_scope_root"});
    SetBounds("sw_body", {{0, 0, 5}, {4, 2, 5}});
    SetBounds("sw_scope", {{1, 0, 0}, {1, 1, 1}});
    G_GetLevel()->initializing = 1;
    GameEntity* item = G_Spawn();
    // Order matters: the model and its instance come first, then the scope is attached to the tag,
    // and the entity becomes an item last.
    G_SetModel(item, "sw_body");
    G_UpdateEntityModel(item);
    EXPECT_TRUE(G_EntityAttach(item, "sw_scope", SL_FindString("tag_weapon"), false));
    G_GetLevel()->initializing = 0;
    // An item builds its instance from its weapon; this one keeps the instance built above.
    item->s.eType = ET_ITEM;
    item->isWeaponItem = GSC_ITEM_WEAPON_BIT;
    return item;
  }
  // The result is an array keyed by string id. A failed ASSERT leaves this helper but not the
  // calling test, so the caller goes on to its next check.
  static void ExpectVector(const Result& r, uint32_t key, float x, float y, float z) {
    ASSERT_EQ(r.value.type, VAR_POINTER);
    const uint32_t array = r.value.u.pointerValue;
    const uint32_t child = Scr_FindVariable(array, key);
    ASSERT_NE(child, 0u);
    const float* v = Scr_GetChildValue(array, child).vectorValue;
    EXPECT_FLOAT_EQ(v[0], x) << key;
    EXPECT_FLOAT_EQ(v[1], y) << key;
    EXPECT_FLOAT_EQ(v[2], z) << key;
  }
  int32_t serverState_ = 0;
};

TEST_F(StateWorldTest, ScriptsKeepAnEntityFromOnePlayersUse) {
  GameEntity* player = Connected(0);
  GameEntity* other = Connected(1);
  GameEntity* trigger = G_Spawn();
  ASSERT_FALSE(Call(DISABLE_USE, trigger->s.number, {E(player)}).raised);
  EXPECT_TRUE(G_IsUseBlocked(player, trigger));
  EXPECT_FALSE(G_IsUseBlocked(other, trigger)) << "only that player";
  ASSERT_FALSE(Call(ENABLE_USE, trigger->s.number, {E(player)}).raised);
  EXPECT_FALSE(G_IsUseBlocked(player, trigger));
  // Agent gets the address of this local, so Unagent has to run before the record goes out of
  // scope.
  AgentRecord record;
  GameEntity* agent = Agent(20, &record);
  EXPECT_FALSE(Call(ENABLE_USE, trigger->s.number, {E(agent)}).raised) << "an agent takes it into its slots";
  EXPECT_FALSE(Call(DISABLE_USE, trigger->s.number, {E(agent)}).raised);
  Unagent(agent);
  GameEntity* plain = G_Spawn();
  for (uint32_t id : {ENABLE_USE, DISABLE_USE}) {
    EXPECT_TRUE(Call(id, trigger->s.number, {E(plain)}).raised) << "neither player nor agent";
    EXPECT_TRUE(Call(id, trigger->s.number, {I(0)}).raised) << "no entity";
  }
}

// The reaction runs for a player's client with a means of death and a hit location by name.
TEST_F(StateWorldTest, HitFeedbackTakesNamedCausesForAPlayer) {
  constexpr uint32_t HIT_FEEDBACK = 0x801c;
  GameEntity* player = Connected(0);
  GameEntity* attacker = Connected(1);
  const Result r =
      Call(HIT_FEEDBACK, player->s.number, {E(attacker), S("MOD_RIFLE_BULLET"), S("none"), S("head"), V(1, 0, 0)});
  ASSERT_FALSE(r.raised);
  EXPECT_EQ(r.value.type, VAR_INTEGER);
  GameEntity* plain = G_Spawn();
  // Each row takes the accepted call and spoils one thing, so an error can be put down to that one
  // argument or to self.
  const struct {
    const char* label;
    uint32_t self;
    std::vector<Arg> args;
  } refused[] = {
      {"self without a client", plain->s.number, {E(attacker), S("MOD_RIFLE_BULLET"), S("none"), S("head"), V(1, 0, 0)}},
      {"no attacker entity", player->s.number, {I(1), S("MOD_RIFLE_BULLET"), S("none"), S("head"), V(1, 0, 0)}},
      {"no such means of death", player->s.number, {E(attacker), S("MOD_LASER"), S("none"), S("head"), V(1, 0, 0)}},
      {"no such hit location", player->s.number, {E(attacker), S("MOD_RIFLE_BULLET"), S("none"), S("tail"), V(1, 0, 0)}},
  };
  for (const auto& row : refused) EXPECT_TRUE(Call(HIT_FEEDBACK, row.self, row.args).raised) << row.label;
}

// The path queries read their arguments with their defaults; a level without a path network has
// no distance (-1), no point ahead and no free agent slot.
TEST_F(StateWorldTest, PathQueriesAndAgentsOfALevelWithoutANetwork) {
  constexpr uint32_t PATH_DISTANCE = 0x214, POINT_AHEAD = 0x269, ALLOC_AGENT = 0x170;
  // Two arguments, two more left undefined and two more given must all be accepted.
  for (const std::vector<Arg>& args : std::vector<std::vector<Arg>>{
           {V(0, 0, 0), V(100, 0, 0)}, {V(0, 0, 0), V(100, 0, 0), U(), U()}, {V(0, 0, 0), V(100, 0, 0), F(50), I(0)}}) {
    const Result r = CallFunction(PATH_DISTANCE, args);
    ASSERT_FALSE(r.raised) << args.size();
    EXPECT_FLOAT_EQ(r.Float(), -1.0f);
  }
  GameEntity* walker = Connected(0);
  // The walker is moving, so the empty answer below cannot be put down to standing still.
  walker->client->ps.velocity[0] = 190.0f;
  const Result ahead = CallFunction(POINT_AHEAD, {E(walker), F(1.5f)});
  EXPECT_FALSE(ahead.raised);
  EXPECT_FALSE(ahead.pushed) << "no node to start from";
  EXPECT_TRUE(CallFunction(POINT_AHEAD, {I(3), F(1.5f)}).raised) << "not an entity";
  const Result agent = CallFunction(ALLOC_AGENT);
  EXPECT_FALSE(agent.raised);
  EXPECT_FALSE(agent.pushed);
}

// A value goes under the player id of the client's userinfo, clamped to 16 bits; a guest or a
// client without an id keeps none.
TEST_F(StateWorldTest, PlayerListValuesGoUnderThePlayersId) {
  constexpr uint32_t LIST_VALUE = 0x177;
  // The values live in server state that outlasts a test, so the table is emptied at the start and
  // again at the end.
  SV_ClearPlayerValues();
  GameEntity* player = Connected(0);
  GameEntity* guest = Connected(1);
  GameEntity* anonymous = Connected(2);
  std::snprintf(g_svs.clients[0].userinfo, sizeof(g_svs.clients[0].userinfo), "\\guest\\0\\xuid\\1100001abc");
  std::snprintf(g_svs.clients[1].userinfo, sizeof(g_svs.clients[1].userinfo), "\\guest\\1\\xuid\\1100001def");
  std::snprintf(g_svs.clients[2].userinfo, sizeof(g_svs.clients[2].userinfo), "\\guest\\0");
  const struct {
    int value;
    int16_t stored;
  } rows[] = {{120, 120}, {-5, -5}, {40000, 32767}, {-40000, -32768}};
  // One id is written four times: 40000 is clamped to 32767 and -40000 to -32768, and each lookup
  // must see the newest value.
  for (const auto& row : rows) {
    ASSERT_FALSE(CallFunction(LIST_VALUE, {E(player), I(0), I(row.value)}).raised);
    int16_t stored = 0;
    ASSERT_TRUE(SV_FindPlayerValue(0x1100001abcull, &stored));
    EXPECT_EQ(stored, row.stored) << row.value << ": replaced, not appended";
  }
  EXPECT_FALSE(CallFunction(LIST_VALUE, {E(guest), I(0), I(1)}).raised);
  EXPECT_FALSE(CallFunction(LIST_VALUE, {E(anonymous), I(0), I(1)}).raised);
  int16_t none;
  EXPECT_FALSE(SV_FindPlayerValue(0x1100001defull, &none)) << "a guest";
  // The client without an id must not end up stored under id 0.
  EXPECT_FALSE(SV_FindPlayerValue(0, &none));
  EXPECT_TRUE(CallFunction(LIST_VALUE, {E(player), I(-1), I(1)}).raised);
  EXPECT_TRUE(CallFunction(LIST_VALUE, {E(player), I(0)}).raised);
  EXPECT_TRUE(CallFunction(LIST_VALUE, {I(0), I(0), I(1)}).raised) << "no entity";
  // A full table takes no new id.
  SV_ClearPlayerValues();
  // Runs once more than the table holds. A fresh xuid each time makes the same player count as a
  // new id; ids 0x100 to 0x100 + SV_MAX_PLAYER_VALUES - 1 fit, and the last call is accepted
  // without an error but stores nothing.
  for (int i = 0; i <= SV_MAX_PLAYER_VALUES; i++) {
    std::snprintf(g_svs.clients[0].userinfo, sizeof(g_svs.clients[0].userinfo), "\\xuid\\%x", 0x100 + i);
    ASSERT_FALSE(CallFunction(LIST_VALUE, {E(player), I(0), I(i)}).raised);
  }
  int16_t last = 0;
  EXPECT_TRUE(SV_FindPlayerValue(0x100 + SV_MAX_PLAYER_VALUES - 1, &last));
  EXPECT_EQ(last, SV_MAX_PLAYER_VALUES - 1);
  EXPECT_FALSE(SV_FindPlayerValue(0x100 + SV_MAX_PLAYER_VALUES, &last));
  SV_ClearPlayerValues();
}

// A listen server's own players have no lobby member index to look up: 0 for every one of them.
TEST_F(StateWorldTest, LobbyMemberIndexesOnThisMachinesServer) {
  constexpr uint32_t LOBBY_INDEX = 0x12e;
  GameEntity* player = Connected(0);
  g_svs.clients[0].netchan.remoteAddress.type = NA_IP;
  const Result r = CallFunction(LOBBY_INDEX, {E(player)});
  ASSERT_FALSE(r.raised);
  EXPECT_EQ(r.Int(), 0);
  // An entity without a client gets 0, while an argument that is no entity is an error.
  EXPECT_EQ(CallFunction(LOBBY_INDEX, {E(G_Spawn())}).Int(), 0) << "no client";
  EXPECT_TRUE(CallFunction(LOBBY_INDEX).raised);
  EXPECT_TRUE(CallFunction(LOBBY_INDEX, {E(player), I(1)}).raised);
  EXPECT_TRUE(CallFunction(LOBBY_INDEX, {I(1)}).raised) << "no entity";
}

TEST_F(StateWorldTest, OnlyScriptMoversHaveTheWaterFlag) {
  GameEntity* mover = G_Spawn();
  mover->s.eType = ET_SCRIPTMOVER;
  EXPECT_EQ(Call(MOVER_FLAG_BIT1, mover->s.number).Int(), 0);
  mover->s.typeData[MOVER_TD_FLAGS] = MOVER_FLAG_AIM_ON_WATER | MOVER_FLAG_NET;
  EXPECT_EQ(Call(MOVER_FLAG_BIT1, mover->s.number).Int(), 1);
  mover->s.typeData[MOVER_TD_FLAGS] = MOVER_FLAG_NET | MOVER_FLAG_FOLLOW_VEHICLE_AIM;
  EXPECT_EQ(Call(MOVER_FLAG_BIT1, mover->s.number).Int(), 0) << "the other bits are not bit 1";
  GameEntity* plain = G_Spawn();
  // The bit is set here too, so the refusal comes from the entity type.
  plain->s.typeData[MOVER_TD_FLAGS] = MOVER_FLAG_AIM_ON_WATER;
  EXPECT_TRUE(Call(MOVER_FLAG_BIT1, plain->s.number).raised);
}

// The body spans (-4, -2, 0) to (4, 2, 10); the scope on the tag 10 along x spans (10, -1, -1)
// to (12, 1, 1): together (-4, -2, -1) to (12, 2, 10).
TEST_F(StateWorldTest, AnItemsBoundsHoldEveryModelWhereItsTagPutsIt) {
  GameEntity* item = Item();
  ASSERT_EQ(DObj_GetNumModels(Com_GetServerDObjForEntity(item)), 2);
  const Result r = CallFunction(ITEM_BOUNDS, {E(item)});
  ASSERT_FALSE(r.raised);
  // x runs from -4 to 12, so the middle is 4 and the half size 8; z from -1 to 10 gives 4.5 and
  // 5.5.
  ExpectVector(r, scr_const.midpoint, 4, 0, 4.5f);
  ExpectVector(r, scr_const.halfsize, 8, 2, 5.5f);
  // Posed bounds: the body's bones where the pose puts them, the tag and the root; the scope's
  // temporary instance is not made here.
  ASSERT_FALSE(CallFunction(POSED_BOUNDS, {E(item), I(1)}).raised);
  EXPECT_EQ(item->isWeaponItem, GSC_ITEM_WEAPON_BIT | GSC_ITEM_POSED_BOUNDS_BIT);
  const Result posed = CallFunction(ITEM_BOUNDS, {E(item)});
  ASSERT_FALSE(posed.raised);
  // Bones count as points here: the root at x 0 and the tag at x 10 give middle 5 and half size 5,
  // with no extent along y or z.
  ExpectVector(posed, scr_const.midpoint, 5, 0, 0);
  ExpectVector(posed, scr_const.halfsize, 5, 0, 0);
  ASSERT_FALSE(CallFunction(POSED_BOUNDS, {E(item), I(0)}).raised);
  // Switching posed bounds off clears that bit and must keep the weapon bit.
  EXPECT_EQ(item->isWeaponItem, GSC_ITEM_WEAPON_BIT);
}

TEST_F(StateWorldTest, ItemBoundsAreRefusedOffTheServerAndForWhatIsNoWeaponItem) {
  GameEntity* item = Item();
  GameEntity* bare = G_Spawn();
  bare->s.eType = ET_ITEM;
  bare->isWeaponItem = GSC_ITEM_WEAPON_BIT;
  GameEntity* notWeapon = Item();
  notWeapon->isWeaponItem = 0;
  GameEntity* mover = Item();
  mover->s.eType = ET_SCRIPTMOVER;
  // Each entity fails one condition: bare has the type and the weapon bit but no instance, while
  // the other two have an instance and lack the bit or the type.
  const struct {
    const char* label;
    GameEntity* ent;
  } refused[] = {{"no model instance", bare}, {"not a weapon item", notWeapon}, {"not an item", mover}};
  for (const auto& row : refused) {
    EXPECT_TRUE(CallFunction(ITEM_BOUNDS, {E(row.ent)}).raised) << row.label;
    // With false as the last argument the script error returns to the builtin, which then goes on
    // and must still push a value.
    const Result r = CallFunction(ITEM_BOUNDS, {E(row.ent)}, false);
    EXPECT_TRUE(r.pushed) << row.label << ": undefined pushed where the error returns";
    EXPECT_EQ(r.value.type, VAR_UNDEFINED) << row.label;
    EXPECT_TRUE(CallFunction(POSED_BOUNDS, {E(row.ent), I(1)}).raised) << row.label;
  }
  EXPECT_TRUE(CallFunction(POSED_BOUNDS, {E(item)}).raised) << "one argument";
  EXPECT_TRUE(CallFunction(POSED_BOUNDS, {E(item), I(1), I(1)}).raised) << "three arguments";
  // The calls refused for their argument count must leave the posed bit unset.
  EXPECT_EQ(item->isWeaponItem, GSC_ITEM_WEAPON_BIT);
  // This machine does not run the server: a script error, and undefined where the error returns.
  g_sv.state = SS_DEAD;
  // The item is the one set up as valid above; the server state is what makes these calls fail.
  // TearDown restores that state.
  EXPECT_TRUE(CallFunction(ITEM_BOUNDS, {E(item)}).raised);
  const Result off = CallFunction(ITEM_BOUNDS, {E(item)}, false);
  EXPECT_TRUE(off.pushed);
  EXPECT_EQ(off.value.type, VAR_UNDEFINED);
  EXPECT_TRUE(CallFunction(POSED_BOUNDS, {E(item), I(1)}).raised);
  EXPECT_EQ(item->isWeaponItem, GSC_ITEM_WEAPON_BIT);
}

}  // namespace
