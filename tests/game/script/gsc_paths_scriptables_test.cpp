// Path links a script restores, path blockers, scriptable owners, names and part states, and
// the missile flag rows, on a started level with one placed scriptable.
#include "game/script/gsc_paths_scriptables.h"

#include <gtest/gtest.h>

#include <vector>

#include "ai/path/path_disconnect.h"
#include "ai/path_graph_fixture.h"
#include "bgame/bg_entity_types.h"
#include "game/g_entity.h"
#include "game/g_init.h"
#include "game/g_missile.h"
#include "game/g_scriptable.h"
#include "game/script/gsc_builtin_level_fixture.h"
#include "script/scr_class.h"

using namespace gsc_test;

namespace {

// Calls the path, scriptable and missile builtins by id and checks the engine state they leave
// behind: link cut counts, part states, the attacker handle, and flag bits and events. The fixture
// builds one scriptable out of its own members and hands the game pointers to them, so the members
// must be filled before the scriptables are initialized and the map withdrawn before they are
// destroyed. Methods run on an entity through On, while plain functions go through CallFunction.
// Each test sets up whatever else it needs, such as path data or a missile.
constexpr uint32_t CONNECT_NODE_PAIR = 0x217, SET_PATH_BLOCKER = 0x8382, SET_SCRIPTABLE_OWNER = 0x8437,
                   GET_SCRIPTABLE_NAME = 0x8438, SET_PART_STATE = 0x83f4, CLEAR_FLAG100 = 0x8413,
                   SET_FLAG100 = 0x8414, SET_TRAIL_DESTROYED = 0x84fc, SET_FLAG2_400 = 0x8511,
                   SET_FLAG2_400_DEFAULT_ON = 0x8463;

// An argument is a callable that pushes its value when the call is made. The number is captured by
// copy, and the class number is what makes the script value a path node and not an entity.
Arg Node(uint32_t n) {
  return [n] { Scr_AddEntityNum(n, CLASS_NUM_PATHNODE); };
}

class PathsScriptablesTest : public BuiltinLevelTest {
 protected:
  void SetUp() override {
    BuiltinLevelTest::SetUp();
    Start();
    // Made ready for each test, since the link test records its cuts with
    // Path_DisconnectNodeLinks.
    Path_InitDisconnectPool();
    // One part "door" with the states "closed" and "open".
    states[0].name = SL_GetString("closed", 0);
    states[1].name = SL_GetString("open", 0);
    part.name = SL_GetString("door", 0);
    part.states = states;
    part.stateCount = 2;
    def.name = "q7_crate";
    def.parts = &part;
    // All three counts are 1 because the single part is at once a server part and a replicated
    // one.
    def.partCount = def.serverPartCount = def.replicatedPartCount = 1;
    instance.def = &def;
    instance.partStates = &partState;
    map.instanceCount = map.serverCount = 1;
    map.instances = &instance;
    // The entity number may be read only after this call; nothing in the fixture sets it before.
    G_InitScriptablesFrom(&map);
    scriptable = &G_GetEntities()[instance.entityNumber];
  }
  void TearDown() override {
    // The map and all it points to are members of this fixture, so the game has to drop them
    // before they go away.
    G_InitScriptablesFrom(nullptr);
    Path_ShutdownNodes();
    BuiltinLevelTest::TearDown();
  }
  gsc_test::Result On(const GameEntity* self, uint32_t id, const std::vector<Arg>& args = {}) {
    return Call(id, self->s.number, args);
  }

  // These members point at one another (map to instance, instance to definition and part state,
  // definition to part, part to states), so they must stay in place for the whole test.
  ScriptableStateDef states[2] = {};
  ScriptablePartDef part{};
  ScriptableDef def{};
  ScriptablePartState partState{};
  ScriptableInstance instance{};
  ScriptableMapData map{};
  GameEntity* scriptable = nullptr;
};

TEST_F(PathsScriptablesTest, ConnectNodePairRestoresTheCutsOfThePair) {
  struct Case {
    const char* what;
    std::vector<Arg> args;
    // True when the link in that direction is still expected to be cut after the call; a is node 3
    // and b is node 4.
    bool abLeft, baLeft;
  };
  const Case cases[] = {
      {"both ways", {Node(3), Node(4)}, false, false},
      {"one way restores only b to a", {Node(3), Node(4), I(1)}, true, false},
      {"oneWay 0 is both ways", {Node(3), Node(4), I(0)}, false, false},
  };
  GraphData graph(10, 1);
  Path_UseData("mp_test", &graph.data);
  for (uint32_t i = 0; i < graph.data.nodeCount; i++) Path_SpawnNode();
  // A link carries a count of cuts, and any count above zero means it is closed.
  const auto cut = [&graph](int from, int to) { return graph.Link(from, to)->disconnectCount != 0; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts with the pair cut both ways, plus a cut between 2 and 3 as a control.
    // Path_ConnectAllSets at the end of the loop removes what the case left, so that counts do not
    // pile up. With the third argument 1, the link from 4 to 3 opens and the one from 3 to 4 stays
    // cut.
    Path_DisconnectNodeLinks(&graph.nodes[3], &graph.nodes[4]);
    Path_DisconnectNodeLinks(&graph.nodes[4], &graph.nodes[3]);
    Path_DisconnectNodeLinks(&graph.nodes[3], &graph.nodes[2]);
    ASSERT_FALSE(CallFunction(CONNECT_NODE_PAIR, c.args).raised);
    EXPECT_EQ(cut(3, 4), c.abLeft);
    EXPECT_EQ(cut(4, 3), c.baLeft);
    EXPECT_TRUE(cut(2, 3)) << "another pair is untouched";
    Path_ConnectAllSets();
  }
  EXPECT_FALSE(CallFunction(CONNECT_NODE_PAIR, {Node(1), Node(2)}).raised) << "a pair without cuts is skipped";
  EXPECT_TRUE(CallFunction(CONNECT_NODE_PAIR, {Node(1), E(scriptable)}).raised) << "an entity is no path node";
  // A bare number is refused even though node 2 exists: the argument must be a node reference.
  EXPECT_TRUE(CallFunction(CONNECT_NODE_PAIR, {Node(1), I(2)}).raised);
  EXPECT_TRUE(CallFunction(CONNECT_NODE_PAIR, {Node(1)}).raised);
}

TEST_F(PathsScriptablesTest, PathBlockersOnlyMatterWhileThePathSystemRuns) {
  GameEntity* mover = G_Spawn();
  mover->s.eType = ET_SCRIPTMOVER;
  mover->spawnFlags = 0x2;
  mover->classname = scr_const.script_brushmodel;
  // No path system runs: a blocking brush model succeeds without effect, as does any other entity.
  EXPECT_FALSE(On(mover, SET_PATH_BLOCKER, {I(1)}).raised);
  EXPECT_FALSE(On(scriptable, SET_PATH_BLOCKER, {I(1)}).raised);
}

TEST_F(PathsScriptablesTest, ScriptableNameAndPartStates) {
  const gsc_test::Result name = On(scriptable, GET_SCRIPTABLE_NAME);
  EXPECT_EQ(name.Text(), "q7_crate");

  // States are numbered in the order of the definition, so "closed" is 0 and "open" is 1. Setting
  // the state a part already has is no error.
  ASSERT_FALSE(On(scriptable, SET_PART_STATE, {S("door"), S("open")}).raised);
  EXPECT_EQ(BG_ScriptablePartState(partState), 1);
  ASSERT_FALSE(On(scriptable, SET_PART_STATE, {S("door"), S("open")}).raised) << "already open";
  EXPECT_EQ(BG_ScriptablePartState(partState), 1);

  struct Case {
    const char* what;
    std::vector<Arg> args;
    bool raised;
  };
  // A nonzero third argument silences an unknown part name, while 0 behaves as if it were left
  // out. It does not silence an empty part name.
  const Case cases[] = {
      {"an unknown part", {S("lid"), S("open")}, true},
      {"an unknown part without error", {S("lid"), S("closed"), I(1)}, false},
      {"an unknown state", {S("door"), S("ajar")}, true},
      {"an unknown state, noError 0", {S("door"), S("ajar"), I(0)}, true},
      {"an empty part", {S(""), S("closed"), I(1)}, true},
      {"an empty state", {S("door"), S("")}, true},
  };
  // The part stays open (1) throughout, and the valid state named by some rows is "closed" (0), so
  // a call that wrongly took effect would show.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(On(scriptable, SET_PART_STATE, c.args).raised, c.raised);
    EXPECT_EQ(BG_ScriptablePartState(partState), 1) << "nothing changes";
  }

  // An entity that is no scriptable makes all three methods raise.
  GameEntity* plain = G_Spawn();
  EXPECT_TRUE(On(plain, GET_SCRIPTABLE_NAME).raised);
  EXPECT_TRUE(On(plain, SET_PART_STATE, {S("door"), S("closed")}).raised);
  EXPECT_TRUE(On(plain, SET_SCRIPTABLE_OWNER, {E(scriptable)}).raised);
}

TEST_F(PathsScriptablesTest, TheOwnerIsThePlayerHeldResponsible) {
  GameEntity* player = Connected(0);
  GameEntity* turret = G_Spawn();
  turret->s.eType = ET_TURRET;
  GameEntity* plain = G_Spawn();

  // Tried first, while the attacker is still empty, so that a null handle proves nothing was
  // written.
  ASSERT_FALSE(On(scriptable, SET_SCRIPTABLE_OWNER, {E(plain)}).raised);
  EXPECT_EQ(EntHandle_GetEnt(&instance.attacker), nullptr) << "an entity of no player changes nothing";
  ASSERT_FALSE(On(scriptable, SET_SCRIPTABLE_OWNER, {E(player)}).raised);
  EXPECT_EQ(EntHandle_GetEnt(&instance.attacker), player);

  // Emptied so that the turret case cannot pass on the player left over from the call before. The
  // turret itself is not stored: its owner is looked up and recorded.
  EntHandle_SetEnt(&instance.attacker, nullptr);
  EntHandle_SetEnt(&turret->owner, player);
  ASSERT_FALSE(On(scriptable, SET_SCRIPTABLE_OWNER, {E(turret)}).raised);
  EXPECT_EQ(EntHandle_GetEnt(&instance.attacker), player) << "the turret's player";
  EntHandle_SetEnt(&instance.attacker, nullptr);
}

TEST_F(PathsScriptablesTest, MissileFlagRows) {
  GameEntity* missile = G_Spawn();
  missile->s.eType = ET_MISSILE;
  MissileState* m = G_GetMissileState(missile);
  m->flags = 0;

  ASSERT_FALSE(On(missile, SET_FLAG100).raised);
  EXPECT_TRUE(m->flags & MF_FUSE_SET);
  ASSERT_FALSE(On(missile, CLEAR_FLAG100).raised);
  EXPECT_FALSE(m->flags & MF_FUSE_SET);

  // An event is written at the counter's old value, masked into the ring, and the counter then
  // goes up by one. The old value is therefore saved here to find the entry.
  const int32_t events = missile->s.eventCounter;
  ASSERT_FALSE(On(missile, SET_TRAIL_DESTROYED, {I(1)}).raised);
  EXPECT_TRUE(m->flags & MF_REMOVED);
  EXPECT_TRUE(missile->s.eFlags & 0x20);
  ASSERT_EQ(missile->s.eventCounter, events + 1);
  EXPECT_EQ(missile->s.events[events & BG_EVENT_RING_MASK].event, EV_TRAIL_DESTROY);
  ASSERT_FALSE(On(missile, SET_TRAIL_DESTROYED, {I(0)}).raised);
  EXPECT_FALSE(m->flags & MF_REMOVED);
  EXPECT_FALSE(missile->s.eFlags & 0x20);

  struct Case {
    const char* what;
    uint32_t id;
    std::vector<Arg> args;
    bool set;
  };
  // Both ids work on the same bit, 0x400 of the entity's own flags and not of the missile state,
  // and differ only in what a missing argument means. Any nonzero value is on. The expected
  // results alternate, so each row has to change what the previous one left.
  const Case cases[] = {
      {"on", SET_FLAG2_400, {I(1)}, true},
      {"off without an argument", SET_FLAG2_400, {}, false},
      {"default on without an argument", SET_FLAG2_400_DEFAULT_ON, {}, true},
      {"default on with 0", SET_FLAG2_400_DEFAULT_ON, {I(0)}, false},
      {"default on with 3", SET_FLAG2_400_DEFAULT_ON, {I(3)}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(On(missile, c.id, c.args).raised);
    EXPECT_EQ((missile->flags & 0x400) != 0, c.set);
  }
  // One argument is the most this method takes.
  EXPECT_TRUE(On(missile, SET_FLAG2_400_DEFAULT_ON, {I(1), I(1)}).raised);
  EXPECT_TRUE(On(scriptable, SET_FLAG100).raised) << "not a missile";
  EXPECT_TRUE(On(scriptable, SET_FLAG2_400, {I(1)}).raised);
}

}  // namespace
