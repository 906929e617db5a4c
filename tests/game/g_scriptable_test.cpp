// Scriptable instances and their state machine: the entity mapping, the networked slots of a
// level, reserved links and how damage carries a part through its states.
#include "game/g_scriptable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "anim/xmodel_types.h"
#include "bgame/bg_entity_types.h"
#include "core/platform/com_error.h"
#include "game/g_level.h"
#include "game/g_records.h"
#include "game/g_snapshot_parts.h"
#include "core/memory/mem_file.h"
#include "game/g_archive.h"
#include "support/expect_error.h"

namespace {

// Checks scriptables on two levels: the BG_ functions on instances built by hand with recording
// callbacks, and the G_ functions on a whole map installed by G_InitScriptablesFrom. The helper
// types own the storage that definitions, instances and events point into, so they have to outlive
// the installed map, and the tests take it out again with a null pointer. The level time, the
// explosion queue and the recorded calls are shared between tests, which set or clear them before
// relying on them.
constexpr uint8_t kAll = SCRIPTABLE_DAMAGE_ANY;
// A hit's mask names both how it was dealt and by whom, and a state must accept both parts. The
// damage cases below show it: sharing only the client bit is not enough.
constexpr int kBullet = SCRIPTABLE_DAMAGE_DIRECT | SCRIPTABLE_DAMAGE_BY_CLIENT;
constexpr int kMelee = SCRIPTABLE_DAMAGE_MELEE | SCRIPTABLE_DAMAGE_BY_CLIENT;

// A definition of `parts` parts with the given states (healths and masks), every part alike.
struct Def {
  std::vector<ScriptableStateDef> states;
  std::vector<ScriptablePartDef> parts;
  ScriptableDef def{};
  // All parts point at the one list of states, so a change to a state shows in every part until a
  // test gives a part its own list.
  Def(std::vector<std::pair<uint16_t, uint8_t>> healthAndMask, int partCount, int replicated, uint8_t eventData = 8) {
    for (const auto& [health, mask] : healthAndMask) {
      ScriptableStateDef s{};
      s.health = health;
      s.damageMask = mask;
      states.push_back(s);
    }
    for (int p = 0; p < partCount; p++) {
      ScriptablePartDef part{};
      // The list of states is complete by now; adding to it later could move it and leave this
      // pointer stale.
      part.states = states.data();
      part.stateCount = static_cast<uint8_t>(states.size());
      // The networked parts are the first ones, as many as the replicated count says.
      part.flags = p < replicated ? SCRIPTABLE_PART_NET_STATE : 0;
      // Slot A stays at 0, so the two 4-byte timers fill exactly the 8 bytes that are the default
      // event data.
      part.timerSlotB = 4;
      parts.push_back(part);
    }
    def.parts = parts.data();
    def.partCount = static_cast<uint8_t>(partCount);
    def.serverPartCount = static_cast<uint8_t>(partCount);
    def.replicatedPartCount = static_cast<uint8_t>(replicated);
    def.eventDataSize = eventData;
  }
};

// A map of reserved instances only (no entity is spawned for them), all of one definition.
struct Map {
  ScriptableMapData data{};
  std::vector<ScriptableInstance> instances;
  std::vector<std::vector<ScriptablePartState>> partStates;
  std::vector<std::vector<uint8_t>> eventData;
  Map(ScriptableDef* def, int count, int reserved) : instances(count), partStates(count), eventData(count) {
    for (int i = 0; i < count; i++) {
      // Room for 32 parts, the largest definition used here.
      partStates[i].resize(32);
      // The filler is not zero, so that a test can see the event data being cleared.
      eventData[i].assign(128, 0xEE);
      instances[i].def = def;
      instances[i].partStates = partStates[i].data();
      instances[i].eventData = eventData[i].data();
    }
    data.instanceCount = static_cast<uint32_t>(count);
    data.reservedCount = static_cast<uint32_t>(reserved);
    data.serverCount = static_cast<uint32_t>(reserved);  // the placed ones are not spawned here
    data.instances = instances.data();
  }
};

// An event record from (record offset, byte) pairs; 16-bit fields take two pairs.
ScriptableEventDef Event(uint32_t kind, std::vector<std::pair<int, uint8_t>> bytes) {
  ScriptableEventDef e{};
  e.kind = kind;
  // Offsets count from the start of the record, where the kind takes the first 4 bytes, so offset
  // 8 lands in data[4] and offsets below 4 are not allowed.
  for (const auto& [at, value] : bytes) e.data[at - 4] = value;
  return e;
}

GameEntity Entity(uint8_t type, uint16_t number) {
  GameEntity ent{};
  ent.s.eType = type;
  ent.s.number = number;
  return ent;
}

// Agents 18 to 41 belong to instances 0 to 23 (number - 18) and agent corpses 50 to 57 to
// instances 24 to 31 (number - 26). The instance must also name that entity as its own, or the
// entity maps to nothing.
TEST(ScriptableInstances, EntitiesMapToInstances) {
  Def def({{10, kAll}}, 1, 0);
  Map map(&def.def, 40, 32);
  G_InitScriptablesFrom(&map.data);
  map.instances[23].entityNumber = 41;
  map.instances[0].entityNumber = 18;
  map.instances[24].entityNumber = 50;
  map.instances[31].entityNumber = 57;
  // Instance 5 would be agent 23 (23 - 18), but 2047 marks it as unbound.
  map.instances[5].entityNumber = 2047;
  struct Case {
    const char* name;
    uint8_t type;
    uint16_t number;
    uint32_t moverIndex;  // type data word of a script mover
    int expected;         // -1 none
    bool reserved;
  };
  // A script mover carries its index plus 1: 36 means instance 35, 0 means none, and 41 would be
  // instance 40, one past the last of the 40.
  const Case cases[] = {
      {"agent 41", ET_AGENT, 41, 0, 23, true},
      {"agent 18", ET_AGENT, 18, 0, 0, true},
      {"agent 42", ET_AGENT, 42, 0, -1, false},
      {"agent 23, unbound", ET_AGENT, 23, 0, -1, false},
      {"agent corpse 50", ET_AGENT_CORPSE, 50, 0, 24, true},
      {"agent corpse 57", ET_AGENT_CORPSE, 57, 0, 31, true},
      {"agent corpse 58", ET_AGENT_CORPSE, 58, 0, -1, false},
      {"agent number as a corpse", ET_AGENT_CORPSE, 41, 0, -1, false},
      {"script mover with index 35", ET_SCRIPTMOVER, 300, 36, 35, false},
      {"script mover without", ET_SCRIPTMOVER, 300, 0, -1, false},
      {"script mover past the instances", ET_SCRIPTMOVER, 300, 41, -1, false},
      {"player", ET_PLAYER, 3, 36, -1, false},
  };
  for (const Case& c : cases) {
    GameEntity ent = Entity(c.type, c.number);
    // The word is set for all types; the player's 36 shows that it counts for nothing on an entity
    // that is not a script mover.
    ent.s.typeData[SCRIPTABLE_TD_INDEX] = c.moverIndex;
    // A start value that is neither an index nor the none value shows that the result is written
    // on failure too.
    int index = -2;
    EXPECT_EQ(G_GetScriptableIndex(&ent, &index), c.expected >= 0) << c.name;
    EXPECT_EQ(index, c.expected >= 0 ? c.expected : SCRIPTABLE_NONE) << c.name;
    EXPECT_EQ(G_IsReservedScriptableEntity(&ent), c.reserved) << c.name;
  }
  // Agent 41 needs a reserved count above 23.
  map.data.reservedCount = 20;
  GameEntity agent = Entity(ET_AGENT, 41);
  EXPECT_FALSE(G_IsScriptableEntity(&agent));
  G_InitScriptablesFrom(nullptr);
}

// Slots are handed out in instance order, one per networked part: three parts take 0 to 2, the
// instance without any takes none, and the last one starts at 3, which makes 5 in all.
TEST(ScriptableInstances, NetworkedPartsTakeRunningSlots) {
  Def three({{10, kAll}}, 3, 3);
  Def none({{10, kAll}}, 2, 0);
  Def two({{10, kAll}}, 2, 2);
  Map map(&three.def, 3, 3);
  // The definitions are exchanged before the map is installed, because slots and healths are
  // worked out at that point.
  map.instances[1].def = &none.def;
  map.instances[2].def = &two.def;
  G_InitScriptablesFrom(&map.data);
  EXPECT_EQ(G_GetScriptableFirstSlot(0), 0);
  EXPECT_EQ(G_GetScriptableFirstSlot(2), 3);
  EXPECT_EQ(G_GetScriptablePartNetState()->count, 5u);
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(map.instances[i].entityNumber, SCRIPTABLE_NO_ENTITY) << i;
    EXPECT_EQ(map.partStates[i][0].health, 10) << i;
    EXPECT_EQ(map.eventData[i][0], 0) << i << ": event data not cleared";
  }
  G_InitScriptablesFrom(nullptr);
}

// Installs the map and returns the error text, or an empty string if it was accepted. The map is
// taken out either way, so the caller may destroy it.
std::string SpawnError(Map* map) {
  // With the jump point in scope, a raised error arrives as an exception that can be caught below.
  ComErrorJumpPoint jumpPoint;
  std::string text;
  try {
    G_InitScriptablesFrom(&map->data);
  } catch (const ComErrorJump&) {
    text = Com_GetErrorText();
    EXPECT_EQ(Com_GetErrorLevel(), ERR_DROP);
    // The text is copied out first; then the error state is reset so that the next call starts
    // without an error.
    Com_ResetErrorState();
  }
  G_InitScriptablesFrom(nullptr);
  return text;
}

TEST(ScriptableInstances, MoreThan992NetworkedPartsStopTheLevel) {
  Def def({{10, kAll}}, 32, 32);
  Map full(&def.def, 31, 31);  // 992
  EXPECT_EQ(SpawnError(&full), "");
  // One instance more gives 32 * 32 = 1024 parts, over the limit that 31 * 32 = 992 just meets.
  Map over(&def.def, 32, 32);
  EXPECT_EQ(SpawnError(&over), "Too many server-side scriptable replicated parts (1024) in map, max allowed is 992");
}

TEST(ScriptableInstances, BadDefinitionsAreRefusedBeforeUse) {
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas cannot capture anything. The events they hang on a
    // state are static because the state keeps only their address.
    void (*spoil)(Def*);
  };
  // The definition being spoiled has two parts, two states and 8 bytes of event data. A timer at 6
  // would need bytes 6 to 9, and a change to state 2 goes past states 0 and 1.
  const Case cases[] = {
      {"more replicated than server parts", [](Def* d) { d->def.replicatedPartCount = 3; }},
      {"nine states", [](Def* d) { d->parts[0].stateCount = 9; }},
      {"no states", [](Def* d) { d->parts[1].stateCount = 0; }},
      {"timer past the event data", [](Def* d) { d->parts[0].timerSlotB = 6; }},
      {"event kind 14", [](Def* d) {
         static ScriptableEventDef event{14, {}};
         d->states[1].events = &event;
         d->states[1].eventCount = 1;
       }},
      {"damage timer past the event data", [](Def* d) {
         static ScriptableEventDef event = Event(SCRIPTABLE_EVENT_DAMAGE_OVER_TIME, {{14, 1}});  // 8 bytes from 1
         d->states[0].events = &event;
         d->states[0].eventCount = 1;
       }},
      {"timed change to a state past the last", [](Def* d) {
         static ScriptableEventDef event = Event(SCRIPTABLE_EVENT_TIMED_STATE_CHANGE, {{8, 2}, {9, 0}});
         d->states[0].events = &event;
         d->states[0].eventCount = 1;
       }},
      {"sun data past the event data", [](Def* d) {
         static ScriptableEventDef event = Event(SCRIPTABLE_EVENT_SUN, {{12, 0}});
         d->states[0].events = &event;
         d->states[0].eventCount = 1;
       }},
  };
  for (const Case& c : cases) {
    // Each case spoils a fresh definition, so a refusal can only come from its own change.
    Def def({{10, kAll}, {0, kAll}}, 2, 2);
    c.spoil(&def);
    Map map(&def.def, 1, 1);
    EXPECT_NE(SpawnError(&map).find("bad records"), std::string::npos) << c.name;
  }
}

TEST(ScriptableInstances, ReservedLinksNeedAMatchingDefinition) {
  // The instance was made for 2 parts, 1 of them networked, and 8 bytes of event data; a linked
  // definition has to fit that storage.
  Def mapDef({{10, kAll}, {0, kAll}}, 2, 1, 8);
  Map map(&mapDef.def, 32, 32);
  G_InitScriptablesFrom(&map.data);
  // Agent 20 belongs to instance 20 - 18 = 2.
  GameEntity agent = Entity(ET_AGENT, 20);
  agent.currentOrigin[0] = 64;
  struct Case {
    const char* name;
    void (*spoil)(Def*);
  };
  const Case refused[] = {
      {"other part count", [](Def* d) { d->def.partCount = 1; }},
      {"other replicated count", [](Def* d) { d->def.replicatedPartCount = 0; }},
      {"a model", [](Def* d) { d->def.model = reinterpret_cast<XModel*>(d); }},
      {"instance data", [](Def* d) { d->def.instanceDataSize = 4; }},
      {"more event data than the instance holds", [](Def* d) { d->def.eventDataSize = 9; }},
  };
  for (const Case& c : refused) {
    Def def({{30, kAll}, {0, kAll}}, 2, 1, 8);
    c.spoil(&def);
    G_LinkReservedScriptable(&agent, &def.def);
    // A refused link leaves the instance as it was, with its own definition and no entity.
    EXPECT_EQ(map.instances[2].def, &mapDef.def) << c.name;
    EXPECT_EQ(map.instances[2].entityNumber, SCRIPTABLE_NO_ENTITY) << c.name;
  }
  // The health differs from the map's definition, 30 instead of 10, and that is no reason to
  // refuse.
  Def def({{30, kAll}, {0, kAll}}, 2, 1, 8);
  // State 1 and a used event byte are put in beforehand to show that linking starts the instance
  // afresh.
  map.partStates[2][0].state = 0x10;
  map.eventData[2][3] = 9;
  G_LinkReservedScriptable(&agent, &def.def);
  EXPECT_EQ(map.instances[2].def, &def.def);
  EXPECT_TRUE(G_IsScriptableEntity(&agent));
  EXPECT_EQ(map.instances[2].origin[0], 64.0f);
  EXPECT_EQ(map.partStates[2][0].health, 30);
  EXPECT_EQ(map.partStates[2][0].state, 0);
  EXPECT_EQ(map.eventData[2][3], 0);
  // Instance 2's networked part is slot 2, published with its recent bit.
  EXPECT_EQ(G_GetScriptablePartNetState()->words[0] >> 8 & 0xF, 0x8u);
  // Unlinking takes the entity number away again, so the agent no longer maps to the instance.
  G_UnlinkReservedScriptable(&agent);
  EXPECT_FALSE(G_IsScriptableEntity(&agent));
  G_InitScriptablesFrom(nullptr);
}

TEST(ScriptableInstances, ScriptsSetOnlyNetworkedParts) {
  Def def({{10, kAll}, {0, kAll}, {40, kAll}}, 2, 1);
  Map map(&def.def, 24, 24);
  G_InitScriptablesFrom(&map.data);
  GameEntity agent = Entity(ET_AGENT, 18);
  G_LinkReservedScriptable(&agent, &def.def);
  G_AgeScriptablePartChanges();  // six frames: the link's recent bit is gone
  for (int i = 0; i < 5; i++) G_AgeScriptablePartChanges();
  // Each slot takes 4 bits, slot 0 being the lowest: the state in the lower three and the recent
  // bit as 8. State 0 without the recent bit is therefore 0.
  ASSERT_EQ(G_GetScriptablePartNetState()->words[0] & 0xF, 0u);
  EXPECT_FALSE(G_SetScriptablePartState(&agent, "1", "2"));  // part 1 is not networked
  // The definition has states 0 to 2 only, so this is refused and nothing is published.
  EXPECT_FALSE(G_SetScriptablePartState(&agent, "0", "3"));
  EXPECT_EQ(G_GetScriptablePartNetState()->words[0] & 0xF, 0u);
  EXPECT_TRUE(G_SetScriptablePartState(&agent, "0", "2"));
  EXPECT_EQ(BG_ScriptablePartState(map.partStates[0][0]), 2);
  EXPECT_EQ(map.partStates[0][0].health, 40);
  // 0xA is the recent bit 8 plus state 2.
  EXPECT_EQ(G_GetScriptablePartNetState()->words[0] & 0xF, 0xAu);
  // Setting the state the part already has still counts as success.
  EXPECT_TRUE(G_SetScriptablePartState(&agent, "0", "2"));
  // Agent 19 belongs to instance 1, which was never linked.
  GameEntity unbound = Entity(ET_AGENT, 19);
  EXPECT_FALSE(G_SetScriptablePartState(&unbound, "0", "2"));
  G_InitScriptablesFrom(nullptr);
}

// Records what the state machine calls.
std::string s_calls;
// Writes the state it finds, so "x0" shows that the exit runs while the part is still in the old
// state.
void Exit(const ScriptableEventContext* ctx) {
  s_calls += "x" + std::to_string(BG_ScriptablePartState(ctx->instance->partStates[ctx->partIndex]));
}
// The counterpart to the exit: "e1" shows that the new state is already stored when the enter
// callback runs.
void Enter(const ScriptableEventContext* ctx) {
  s_calls += "e" + std::to_string(BG_ScriptablePartState(ctx->instance->partStates[ctx->partIndex]));
}
void Update(const ScriptableEventContext*) { s_calls += "u"; }
void Net(const ScriptableEventContext*) { s_calls += "n"; }
void Damaged(const ScriptableEventContext*, int amount, int from, int to) {
  s_calls += "d" + std::to_string(amount) + ":" + std::to_string(from) + ">" + std::to_string(to);
}
// Initialised by position, so the order must match the members: exit, enter, update, net, damaged.
const ScriptableCallbacks kRecording = {Exit, Enter, Update, Net, Damaged};

// Damage beyond a state's health carries into the next one for as long as that state accepts the
// kind of hit. Each step calls exit and enter, the damage callback follows once with the first and
// last state, and the net callback comes last and only after a change.
TEST(ScriptableDamage, DamageCarriesThroughStates) {
  // The client bit is kept, so it is the direct bit alone that decides the refusal.
  constexpr uint8_t kNoBullets = SCRIPTABLE_DAMAGE_SPLASH | SCRIPTABLE_DAMAGE_BY_CLIENT;
  constexpr uint8_t kNoMelee = SCRIPTABLE_DAMAGE_DIRECT | SCRIPTABLE_DAMAGE_SPLASH | 56;
  struct Case {
    const char* name;
    std::vector<std::pair<uint16_t, uint8_t>> states;
    int part;
    int mask;
    int amount;
    bool changed;
    int state;
    int health;
    const char* calls;
  };
  // In the first case 30 empties the 10 of state 0 and leaves 20, state 1 has no health and is
  // passed, and state 2 keeps 50 - 20 = 30. If state 2 refuses bullets, the part still enters it,
  // but the remaining 20 is lost and it keeps 50.
  const Case cases[] = {
      {"through a passing state", {{10, kAll}, {0, kAll}, {50, kAll}, {20, kAll}}, 0, kBullet, 30, true, 2, 30,
       "x0e1x1e2d30:0>2n"},
      {"next state refuses the kind", {{10, kAll}, {0, kAll}, {50, kNoBullets}, {20, kAll}}, 0, kBullet, 30, true, 2,
       50, "x0e1x1e2d30:0>2n"},
      {"overkill runs to the last state", {{10, kAll}, {5, kAll}, {5, kAll}}, 0, kBullet, 100, true, 2, 0,
       "x0e1x1e2d100:0>2n"},
      {"a part above 0 re-hides", {{10, kAll}, {40, kAll}}, 1, kBullet, 10, true, 1, 40, "x0e1ud10:0>1n"},
      {"health left", {{10, kAll}, {40, kAll}}, 0, kBullet, 9, false, 0, 1, "d9:0>0"},
      {"melee refused", {{10, kNoMelee}, {40, kAll}}, 0, kMelee, 50, false, 0, 10, ""},
      {"attacker refused", {{10, SCRIPTABLE_DAMAGE_DIRECT | SCRIPTABLE_DAMAGE_BY_OTHER}, {40, kAll}}, 0, kBullet, 50,
       false, 0, 10, ""},
      {"the last state runs out", {{10, kAll}}, 0, kBullet, 50, false, 0, 0, "d50:0>0"},
  };
  for (const Case& c : cases) {
    Def def(c.states, 2, 0);
    // Both parts start alike, so any change to the one that was not hit shows up in the last
    // check.
    ScriptablePartState parts[2] = {{c.states[0].first, 0, 0}, {c.states[0].first, 0, 0}};
    ScriptableInstance inst{};
    inst.def = &def.def;
    inst.partStates = parts;
    const ScriptableEventContext ctx = {0, &kRecording, &inst, nullptr, 0, c.part, 100};
    s_calls.clear();
    // The answer tells whether the state changed, not whether damage was taken: 9 of 10 is
    // recorded and still gives false.
    EXPECT_EQ(BG_ScriptableDamagePart(&ctx, c.mask, c.amount), c.changed) << c.name;
    EXPECT_EQ(BG_ScriptablePartState(parts[c.part]), c.state) << c.name;
    EXPECT_EQ(parts[c.part].health, c.health) << c.name;
    EXPECT_EQ(s_calls, c.calls) << c.name;
    EXPECT_EQ(parts[1 - c.part].health, c.states[0].first) << c.name << ": the other part was touched";
  }
  // A part at health 0 takes nothing more.
  Def def({{10, kAll}, {0, kAll}}, 1, 0);
  // State 1 at health 0, which is no longer damaged although its mask accepts the hit.
  ScriptablePartState part = {0, 0x10, 0};
  ScriptableInstance inst{};
  inst.def = &def.def;
  inst.partStates = &part;
  const ScriptableEventContext ctx = {0, &kRecording, &inst, nullptr, 0, 0, 100};
  s_calls.clear();
  EXPECT_FALSE(BG_ScriptableDamagePart(&ctx, kBullet, 5));
  EXPECT_EQ(s_calls, "");
}

// A hit on a tagged part also costs the base part a share by the parent scale, and a hit on the
// base costs the child a share by the child scale. The scales are in 256ths: 128 of 40 damage is
// 20, 64 of it is 10, and a share that would round to 0 becomes 1.
TEST(ScriptableDamage, HitsSpreadBetweenTheBaseAndTheHitPart) {
  constexpr uint32_t kTag = 777;
  struct Case {
    const char* name;
    uint32_t hitPart;
    int16_t attacker;
    uint8_t childScale;
    int damage;
    int base;
    int other;
  };
  const Case cases[] = {
      {"tag of part 1, half to the base", kTag, 3, 0, 40, 80, 60},
      {"no tag: the base, a share to the child", 0, 3, 64, 40, 60, 90},
      {"an unknown tag is the base", 999, 3, 64, 40, 60, 90},
      {"a tiny share still takes 1", 0, 3, 1, 40, 60, 99},
      {"not a client: part 1 refuses", kTag, 300, 0, 40, 80, 100},
  };
  for (const Case& c : cases) {
    Def def({{100, kAll}, {0, kAll}}, 2, 0);
    // Part 1 gets its own copy of the states, since a tag or mask set in the common list would
    // apply to the base as well.
    std::vector<ScriptableStateDef> partOne = def.states;
    partOne[0].tag = kTag;
    partOne[0].parentDamageScale = 128;
    partOne[0].childDamageScale = c.childScale;
    // Only hits by clients are accepted here, so attacker 300 cannot hurt part 1, yet the base
    // still pays its half: 100 - 20 = 80.
    partOne[0].damageMask = SCRIPTABLE_DAMAGE_DIRECT | SCRIPTABLE_DAMAGE_BY_CLIENT;
    def.parts[1].states = partOne.data();
    ScriptablePartState parts[2] = {{100, 0, 0}, {100, 0, 0}};
    ScriptableInstance inst{};
    inst.def = &def.def;
    inst.partStates = parts;
    ScriptableDamageInfo info{};
    info.callbacks = &kRecording;
    info.instance = &inst;
    info.hitPart = c.hitPart;
    info.attackerNumber = c.attacker;
    info.meansOfDeath = 2;  // a rifle bullet
    info.damage = c.damage;
    // All the parts have health left, so no state changes and the answer is false.
    EXPECT_FALSE(BG_ScriptableApplyDamage(&info)) << c.name;
    EXPECT_EQ(parts[0].health, c.base) << c.name;
    EXPECT_EQ(parts[1].health, c.other) << c.name;
  }
}

// Without a tag the hit goes to part 0: 15 empties its 10, and the remaining 5 leaves 20 - 5 = 15
// in state 1.
TEST(ScriptableDamage, ApplyAnswersWhetherTheHitPartChanged) {
  Def def({{10, kAll}, {20, kAll}}, 1, 0);
  ScriptablePartState part = {10, 0, 0};
  ScriptableInstance inst{};
  inst.def = &def.def;
  inst.partStates = &part;
  ScriptableDamageInfo info{};
  info.callbacks = &kRecording;
  info.instance = &inst;
  info.attackerNumber = 0;
  info.meansOfDeath = 1;
  info.damage = 15;
  EXPECT_TRUE(BG_ScriptableApplyDamage(&info));
  EXPECT_EQ(BG_ScriptablePartState(part), 1);
  EXPECT_EQ(part.health, 15);
}

TEST(ScriptableDamage, ForcedStateTakesItsHealthWithTheCarry) {
  Def def({{10, kAll}, {0, kAll}, {50, kAll}}, 1, 0);
  ScriptablePartState part = {10, 0x03, 0};  // low nibble: the client's last handled state
  ScriptableInstance inst{};
  inst.def = &def.def;
  inst.partStates = &part;
  const ScriptableEventContext ctx = {0, &kRecording, &inst, nullptr, 0, 0, 100};
  struct Case {
    int state;
    int carry;
    int health;
  };
  // The carry is added to the new state's health and the sum stops at 0: 50 - 20 = 30, 50 - 80
  // gives 0, 10 + 5 = 15. A state defined with health 0 stays at 0 even with a carry of 20.
  const Case cases[] = {{2, -20, 30}, {2, -80, 0}, {1, 20, 0}, {0, 5, 15}};
  // The cases run on the same part one after another, so each starts from the state the last one
  // left.
  for (const Case& c : cases) {
    s_calls.clear();
    BG_ScriptableSetPartState(&ctx, c.state, c.carry);
    EXPECT_EQ(BG_ScriptablePartState(part), c.state);
    // Setting the state touches only the high nibble; the client's nibble must survive.
    EXPECT_EQ(part.state & 0xF, 3);
    EXPECT_EQ(part.health, c.health) << c.state << " " << c.carry;
    // The first two characters are the exit from whatever state came before. Comparing all the
    // rest also shows that neither the update nor the net callback runs here.
    EXPECT_EQ(s_calls.substr(2), "e" + std::to_string(c.state));
  }
}

TEST(ScriptableDefinitions, PartsAndStatesByIndexText) {
  Def def({{10, kAll}, {0, kAll}, {5, kAll}}, 3, 0);
  struct Case {
    const char* text;
    int part;
    int state;
  };
  // With three parts and three states both lookups give the same answer for each text. Trailing
  // characters are ignored, so "1x" is 1, while an empty text and "00" are refused.
  const Case cases[] = {{"0", 0, 0}, {"2", 2, 2}, {"3", -1, -1}, {"-1", -1, -1}, {"1x", 1, 1}, {"", -1, -1},
                        {"00", -1, -1}};
  for (const Case& c : cases) {
    EXPECT_EQ(BG_ScriptableFindPart(&def.def, c.text), c.part) << c.text;
    EXPECT_EQ(BG_ScriptableFindState(&def.parts[0], c.text), c.state) << c.text;
  }
}

// ---- timers ----

// Reserved instances have no entity: the part's think is driven by hand at chosen times.
struct TimedPart {
  // Must stay ahead of the map, whose constructor takes the address of this definition.
  Def def;
  Map map;
  // The events and the level time have to be in place before the map is installed, because that is
  // when the timers of state 0 start. The event vector stays with the caller and must outlive this
  // object.
  TimedPart(std::vector<std::pair<uint16_t, uint8_t>> states, std::vector<ScriptableEventDef>* events, int start)
      : def(std::move(states), 1, 0, 32), map(&def.def, 1, 1) {
    def.parts[0].timerSlotA = 0;
    def.parts[0].timerSlotB = 4;
    def.states[0].events = events->data();
    def.states[0].eventCount = static_cast<uint8_t>(events->size());
    G_GetLevel()->time = start;
    G_InitScriptablesFrom(&map.data);
  }
  ~TimedPart() { G_InitScriptablesFrom(nullptr); }
  // Jumps straight to the given time and runs one think, so nothing happens at the times between
  // two calls.
  void ThinkAt(int time) {
    G_GetLevel()->time = time;
    G_ScriptableThinkPart(&map.instances[0], 0, 0, nullptr);
  }
  int State() const { return BG_ScriptablePartState(map.partStates[0][0]); }
  int Health() const { return map.partStates[0][0].health; }
};

TEST(ScriptableEvents, DamageOverTimeMovesOnAtTheTickThatEmptiesTheHealth) {
  // 10 every 500 ms on health 25, the timer at data offset 8.
  std::vector<ScriptableEventDef> events = {
      Event(SCRIPTABLE_EVENT_DAMAGE_OVER_TIME, {{8, 10}, {10, 0xF4}, {11, 0x01}, {14, 8}})};
  TimedPart t({{25, kAll}, {40, kAll}}, &events, 1000);
  struct Step {
    int time;
    int state;
    int health;
  };
  // Ticks are due at 1500, 2000 and 2500; the thinks at 1400 and 1999 change nothing and do not
  // shift the schedule. The last tick takes 10 from 5, and the 5 too many leaves 40 - 5 = 35 in
  // state 1.
  const Step steps[] = {{1400, 0, 25}, {1500, 0, 15}, {1999, 0, 15}, {2000, 0, 5}, {2500, 1, 35}};
  for (const Step& s : steps) {
    t.ThinkAt(s.time);
    EXPECT_EQ(t.State(), s.state) << s.time;
    EXPECT_EQ(t.Health(), s.health) << s.time;
  }
}

TEST(ScriptableEvents, TheTimedChangeScheduledFirstFires) {
  // Two changes in one state: to state 1 after 1000 ms, to state 2 after 3000 ms.
  std::vector<ScriptableEventDef> events = {
      Event(SCRIPTABLE_EVENT_TIMED_STATE_CHANGE, {{8, 1}, {9, 8}, {10, 0xE8}, {11, 3}, {12, 0xE8}, {13, 3}}),
      Event(SCRIPTABLE_EVENT_TIMED_STATE_CHANGE, {{8, 2}, {9, 12}, {10, 0xB8}, {11, 0x0B}, {12, 0xB8}, {13, 0x0B}})};
  // The delays are written low byte first: 0xE8, 3 is 0x03E8 = 1000 and 0xB8, 0x0B is 0x0BB8 =
  // 3000. The byte at 9 is the event's timer offset, 8 for the first and 12 for the second.
  TimedPart t({{10, kAll}, {20, kAll}, {30, kAll}}, &events, 1000);
  ScriptableInstance* inst = &t.map.instances[0];
  EXPECT_EQ(BG_ScriptableGetTimer(inst, 8), 2000);
  EXPECT_EQ(BG_ScriptableGetTimer(inst, 12), 4000);
  EXPECT_EQ(BG_ScriptableGetTimer(inst, 4), 2000);  // the earliest pending
  // One millisecond before the timer is due, nothing may change.
  t.ThinkAt(1999);
  EXPECT_EQ(t.State(), 0);
  t.ThinkAt(2030);
  EXPECT_EQ(t.State(), 1);
  EXPECT_EQ(t.Health(), 20);
  // Offset 0 is slot A, which receives 2030 - 2000.
  EXPECT_EQ(BG_ScriptableGetTimer(inst, 0), 30);  // how late it fired
  // State 1 has no timed events, so -1 says that nothing is pending.
  EXPECT_EQ(BG_ScriptableGetTimer(inst, 4), -1);
  // The second change was due at 4000, and that time has passed by now.
  t.ThinkAt(5000);
  EXPECT_EQ(t.State(), 1) << "the later change belonged to state 0";
}

TEST(ScriptableEvents, ANetworkedStatePartLeavesTimedChangesToTheServerState) {
  std::vector<ScriptableEventDef> events = {
      Event(SCRIPTABLE_EVENT_TIMED_STATE_CHANGE, {{8, 1}, {9, 8}, {10, 100}, {12, 100}})};
  TimedPart t({{10, kAll}, {20, kAll}}, &events, 1000);
  t.def.parts[0].flags = SCRIPTABLE_PART_NET_STATE;
  // The flag was set after the constructor had installed the map, so it is installed once more for
  // the timers to start with the flag in place.
  G_InitScriptablesFrom(&t.map.data);
  // The delay is only 100 ms, so without the flag the change would have been due long before.
  t.ThinkAt(3000);
  EXPECT_EQ(t.State(), 0);
}

// ---- models and hidden parts ----

TEST(ScriptableModels, ThePartShowsOnlyItsCurrentStatesTag) {
  uint32_t bones[4] = {500, 501, 502, 503};
  XModel model{};
  model.numBones = 4;
  model.boneNames = bones;
  Def def({{10, kAll}, {10, kAll}, {10, kAll}}, 1, 0);
  def.states[0].tag = 501;
  def.states[1].tag = 503;
  def.states[2].tag = 999;  // not a bone of the model: left as it is
  ScriptablePartState part = {10, 0x10, 0};
  ScriptableInstance inst{};
  inst.def = &def.def;
  inst.partStates = &part;
  inst.model = &model;
  // This lowest bit stands for none of the model's four bones, and the update has to leave it
  // alone.
  inst.hiddenParts[0] = 0x1;
  BG_ScriptableUpdateHiddenParts(&inst, 0);
  // Bones count from the top bit down. In state 1 the tag 503 shows, and the tag of state 0, which
  // is bone 1, is hidden.
  EXPECT_EQ(inst.hiddenParts[0], 0x1u | (0x80000000u >> 1));
  part.state = 0x00;
  BG_ScriptableUpdateHiddenParts(&inst, 0);
  // Back in state 0 the roles are exchanged: bone 3 is hidden and the bit of bone 1 is cleared
  // again.
  EXPECT_EQ(inst.hiddenParts[0], 0x1u | (0x80000000u >> 3));
}

TEST(ScriptableModels, TheMostRecentModelEventOfPartZeroChoosesTheModel) {
  XModel intact{}, cracked{}, wreck{};
  ScriptableEventDef toCracked = Event(SCRIPTABLE_EVENT_MODEL, {});
  ScriptableEventDef toWreck = Event(SCRIPTABLE_EVENT_MODEL, {});
  ScriptableEventDef effect = Event(SCRIPTABLE_EVENT_EFFECT, {});
  const XModel* c = &cracked;
  const XModel* w = &wreck;
  // The event data is raw bytes, so the model pointer is copied in; data + 4 is offset 8 of the
  // record.
  std::memcpy(toCracked.data + 4, &c, sizeof(c));
  std::memcpy(toWreck.data + 4, &w, sizeof(w));
  ScriptableEventDef wreckEvents[2] = {effect, toWreck};  // a model event that is not the first
  Def def({{10, kAll}, {10, kAll}, {10, kAll}, {10, kAll}}, 1, 0);
  def.def.model = &intact;
  def.states[1].events = &toCracked;
  def.states[1].eventCount = 1;
  def.states[3].events = wreckEvents;
  def.states[3].eventCount = 2;
  ScriptablePartState part = {10, 0, 0};
  ScriptableInstance inst{};
  inst.def = &def.def;
  inst.partStates = &part;
  struct Case {
    int state;
    const XModel* model;
    bool changed;
  };
  // The instance starts without a model, so the first choice is a change. State 2 has no events
  // and takes the model of state 1 below it; going on to state 1 or 3 leaves that model in place
  // and reports no change, and state 0 returns to the definition's own.
  const Case cases[] = {{0, &intact, true}, {2, &cracked, true}, {1, &cracked, false}, {3, &cracked, false},
                        {0, &intact, true}};
  for (const Case& k : cases) {
    // The state sits in the high nibble of the byte.
    part.state = static_cast<uint8_t>(k.state << 4);
    EXPECT_EQ(BG_ScriptableChooseModel(&inst), k.changed) << k.state;
    EXPECT_EQ(inst.model, k.model) << k.state;
  }
}

// ---- splash and radius damage ----

TEST(ScriptableDamage, SplashSpreadsByDistanceOnRealEntitiesAndWhollyOnClientOnlyOnes) {
  struct Case {
    const char* name;
    int entityNumber;
    int side;
    uint8_t flagsOfPartOne;
    int base;
    int other;
  };
  // Damage 10: splash 27. The blast starts 10 units from the origin: the base part takes
  // (27 - (10 * 1.4 - 10)) times its two states with health; part 1 has no tag, so no share.
  const Case cases[] = {
      {"server entity", 100, 0, 0, 100 - 46, 100},
      {"client-only instance", 2048 + 5, 1, 0, 100 - 27, 100 - 27},
      {"client skips networked parts", 2048 + 5, 1, SCRIPTABLE_PART_NET_STATE, 100 - 27, 100},
  };
  for (const Case& c : cases) {
    // The state in the middle has health 0, so only two of the three count towards the base part's
    // splash.
    Def def({{100, kAll}, {0, kAll}, {50, kAll}}, 2, 0);
    def.parts[1].flags = c.flagsOfPartOne;
    ScriptablePartState parts[2] = {{100, 0, 0}, {100, 0, 0}};
    ScriptableInstance inst{};
    inst.def = &def.def;
    inst.partStates = parts;
    ScriptableDamageInfo info{};
    info.side = static_cast<uint32_t>(c.side);
    info.callbacks = &kRecording;
    info.instance = &inst;
    info.entityNumber = static_cast<int16_t>(c.entityNumber);
    info.start[0] = 10;
    info.meansOfDeath = MOD_EXPLOSIVE;
    info.damage = 10;
    BG_ScriptableApplyDamage(&info);
    EXPECT_EQ(parts[0].health, c.base) << c.name;
    EXPECT_EQ(parts[1].health, c.other) << c.name;
  }
}

// Instances at given origins answer a box query by their origin (model radius 0); damage and
// traced samples are recorded.
struct RadiusWorld {
  // The callbacks are plain functions without a context argument, so what they answer from and
  // what they record has to be static. It lasts from test to test, and each test clears what it
  // reads.
  static inline std::vector<ScriptableInstance>* instances;
  static inline std::vector<std::pair<int, int>> damage;  // entity, amount
  static inline std::vector<std::vector<float>> samples;
  static inline float queriedHalf;
  static inline bool blocked;
  // Entity numbers and instance indices are the same thing in this world.
  static ScriptableInstance* Get(int, int n, int* index) {
    *index = n;
    return &(*instances)[n];
  }
  static void Apply(int, int n, int, int, int, const float*, const float* hit, uint32_t mod, WeaponValue, bool,
                    int amount) {
    EXPECT_EQ(mod, MOD_EXPLOSIVE);
    // The damage has to be aimed 24 units above the instance's origin.
    EXPECT_EQ(hit[2], (*instances)[n].origin[2] + 24.0f);
    damage.emplace_back(n, amount);
  }
  // Tests origins against the box, edges included, and stops at the caller's capacity. The half
  // size is kept so that a test can check the box itself.
  static int Query(int, const float* centre, const float* half, int* out, int capacity) {
    queriedHalf = half[0];
    int count = 0;
    for (int i = 0; i < static_cast<int>(instances->size()) && count < capacity; i++) {
      bool inside = true;
      for (int k = 0; k < 3; k++) inside = inside && std::fabs((*instances)[i].origin[k] - centre[k]) <= half[k];
      if (inside) out[count++] = i;
    }
    return count;
  }
  // Keeps the end point of each trace and reports a hit only while the world is set to blocked.
  static int Trace(const float*, const float* end, uint32_t mask) {
    EXPECT_EQ(mask, 0x802011u);
    samples.push_back({end[0], end[1], end[2]});
    return blocked ? 1 : 0;
  }
  static bool Sight(const float*, const float*, uint32_t) { return true; }
};
const ScriptableRadiusCallbacks kRadiusWorld = {RadiusWorld::Get, RadiusWorld::Apply, RadiusWorld::Query,
                                                RadiusWorld::Trace, RadiusWorld::Sight};

TEST(ScriptableDamage, RadiusDamageReachesOnlyTheBoxOfAtMost256TimesRootTwo) {
  Def def({{10, kAll}, {10, kAll}}, 1, 0);
  Def finished({{10, kAll}}, 1, 0);  // in its last state already
  Def networked({{10, kAll}, {10, kAll}}, 1, 1);
  std::vector<ScriptablePartState> parts(6, {10, 0, 0});
  std::vector<ScriptableInstance> instances(6);
  // Each origin tests one limit: past the box, just inside it, inside the box but out of range,
  // above, already finished, and networked.
  const float origins[6][3] = {{370, 0, 0}, {360, 0, 0}, {300, 300, 0}, {0, 0, 200}, {100, 0, 0}, {0, 100, 0}};
  for (int i = 0; i < 6; i++) {
    instances[i].def = &def.def;
    instances[i].partStates = &parts[i];
    std::memcpy(instances[i].origin, origins[i], sizeof(origins[i]));
  }
  instances[4].def = &finished.def;
  instances[5].def = &networked.def;
  RadiusWorld::instances = &instances;
  RadiusWorld::damage.clear();
  RadiusWorld::blocked = false;
  const float origin[3] = {0, 0, 0};
  // The radius of 400 gives a box of only 256 * 1.41421 = 362.04, while the falloff still uses the
  // full 400.
  BG_ScriptableRadiusDamage(0, &kRadiusWorld, 7, 3, 0, false, origin, 400, 100, 0);
  EXPECT_NEAR(RadiusWorld::queriedHalf, 362.0387f, 1e-3);
  // 370 along x lies past the box though within the radius; (300, 300) is in the box but 424
  // away; the finished one cannot change. The amount falls off linearly from 100 to 0.
  const std::vector<std::pair<int, int>> server = {{1, 10}, {3, 50}, {5, 75}};
  // With 100 at the centre the amounts are 100 * (1 - 360 / 400) = 10, 100 * (1 - 200 / 400) = 50
  // and 100 * (1 - 100 / 400) = 75.
  EXPECT_EQ(RadiusWorld::damage, server);
  RadiusWorld::damage.clear();
  BG_ScriptableRadiusDamage(1, &kRadiusWorld, 7, 3, 0, false, origin, 400, 100, 0);
  const std::vector<std::pair<int, int>> client = {{1, 10}, {3, 50}};  // the networked one is the server's
  EXPECT_EQ(RadiusWorld::damage, client);
  RadiusWorld::damage.clear();
  RadiusWorld::blocked = true;
  // A radius of 0.5 is raised to 1 before the box is made, hence 1.41421; no instance is that
  // close.
  BG_ScriptableRadiusDamage(0, &kRadiusWorld, 7, 3, 0, false, origin, 0.5f, 100, 0);
  EXPECT_NEAR(RadiusWorld::queriedHalf, 1.4142135f, 1e-6);
  EXPECT_TRUE(RadiusWorld::damage.empty());
}

TEST(ScriptableDamage, SightSamplesTheCrossSectionSeenFromTheBlast) {
  struct Case {
    const char* name;
    float half[3];
    std::vector<std::vector<float>> samples;
  };
  // Seen from +x: side is +y, up is +z.
  const Case cases[] = {
      {"wide and tall", {50, 50, 50}, {{0, 0, 0}, {0, 50, 50}, {0, -50, 50}, {0, 50, -50}, {0, -50, -50}}},
      {"narrow", {10, 10, 50}, {{0, 0, 0}, {0, 0, 50}, {0, 0, -50}}},
      {"flat", {50, 50, 10}, {{0, 0, 0}, {0, 50, 0}, {0, -50, 0}}},
      {"small", {10, 10, 10}, {{0, 0, 0}}},
  };
  for (const Case& c : cases) {
    XModel model{};
    std::memcpy(model.bounds.halfSize, c.half, sizeof(c.half));
    ScriptableInstance inst{};
    inst.model = &model;
    RadiusWorld::samples.clear();
    // With each trace blocked the search cannot stop early, so the whole list of samples is
    // recorded.
    RadiusWorld::blocked = true;
    const float origin[3] = {500, 0, 0};
    EXPECT_FALSE(BG_ScriptableIsVisibleFrom(&kRadiusWorld, origin, &inst)) << c.name;
    ASSERT_EQ(RadiusWorld::samples.size(), c.samples.size()) << c.name;
    for (size_t i = 0; i < c.samples.size(); i++) {
      // Samples are compared by position in the list, so their order is part of the check, with
      // the centre first.
      for (int k = 0; k < 3; k++) EXPECT_NEAR(RadiusWorld::samples[i][k], c.samples[i][k], 1e-4) << c.name << i;
    }
    RadiusWorld::blocked = false;
    RadiusWorld::samples.clear();
    EXPECT_TRUE(BG_ScriptableIsVisibleFrom(&kRadiusWorld, origin, &inst)) << c.name;
    EXPECT_EQ(RadiusWorld::samples.size(), 1u) << c.name << ": the centre is enough";
  }
  // Within a unit of the centre there is nothing to trace.
  ScriptableInstance inst{};
  RadiusWorld::samples.clear();
  const float at[3] = {0.5f, 0, 0};
  // The blast is half a unit from the origin, and the instance needs no model for this answer.
  EXPECT_TRUE(BG_ScriptableIsVisibleFrom(&kRadiusWorld, at, &inst));
  EXPECT_TRUE(RadiusWorld::samples.empty());
}

TEST(ScriptableDamage, TheEleventhExplosionOfAFrameIsDropped) {
  // No map is installed, so the empty explosions have no scriptable to reach when the queue runs.
  G_InitScriptablesFrom(nullptr);
  G_ResetScriptableExplosionQueue();
  ScriptableExplosion e{};
  for (int i = 0; i < 10; i++) EXPECT_TRUE(G_QueueScriptableExplosion(&e)) << i;
  EXPECT_FALSE(G_QueueScriptableExplosion(&e));
  EXPECT_EQ(G_PendingScriptableExplosions(), 10);
  G_RunScriptableExplosionQueue();
  EXPECT_EQ(G_PendingScriptableExplosions(), 0);
  for (int i = 0; i < 10; i++) EXPECT_TRUE(G_QueueScriptableExplosion(&e)) << "freed again: " << i;
  // The queue is shared with other tests and must not keep the ten entries.
  G_ResetScriptableExplosionQueue();
}

TEST(ScriptableArchive, InstancesComeBackButAgentCorpsesAndUnboundReservedOnesStay) {
  Def def({{10, kAll}, {5, kAll}}, 1, 0);
  Map map(&def.def, 40, 32);
  G_InitScriptablesFrom(&map.data);
  // Raised only after the map was installed, so that no entities are spawned for instances 32 to
  // 35.
  map.data.serverCount = 36;  // four placed instances, which a level would have spawned
  map.instances[0].entityNumber = 18;   // reserved and bound: archived
  map.instances[5].entityNumber = 2047;  // reserved, unbound: not archived
  map.instances[24].entityNumber = 50;  // an agent corpse: never archived
  map.instances[33].entityNumber = 2047;  // placed: archived
  for (int i : {0, 5, 24, 33}) {
    map.partStates[i][0].state = 0x10;
    map.eventData[i][2] = 0x42;
  }
  std::vector<uint8_t> buffer(1 << 16);
  MemFile file;
  MemFile_InitForWriting(&file, buffer.size(), buffer.data(), false, false);
  G_ArchiveScriptables(&file);
  MemFile_StartSegment(&file, -1, 0);
  // The marks are wiped after writing, so any that are there later must have come out of the file.
  for (int i : {0, 5, 24, 33}) {
    map.partStates[i][0].state = 0;
    map.eventData[i][2] = 0;
  }
  // The binding is removed as well, since the entity number has to come back from the archive: 18
  // at the end.
  map.instances[0].entityNumber = 2047;
  MemFile_InitForReading(&file, file.size, buffer.data(), false);
  MemFile_BeginSegmentRead(&file, 0);
  // The same function reads or writes, depending on how the file was opened.
  G_ArchiveScriptables(&file);
  MemFile_BeginSegmentRead(&file, -1);
  struct Case {
    int instance;
    bool restored;
  } cases[] = {{0, true}, {5, false}, {24, false}, {33, true}};
  for (const Case& c : cases) {
    EXPECT_EQ(map.partStates[c.instance][0].state, c.restored ? 0x10 : 0) << c.instance;
    EXPECT_EQ(map.eventData[c.instance][2], c.restored ? 0x42 : 0) << c.instance;
  }
  EXPECT_EQ(map.instances[0].entityNumber, 18);

  // A part state the definition does not have would index past its states: refused.
  map.partStates[33][0].state = 0x50;
  // The state byte 0x50 means state 5 of a definition that has two. Writing it goes through; the
  // check comes on reading.
  MemFile_InitForWriting(&file, buffer.size(), buffer.data(), false, false);
  G_ArchiveScriptables(&file);
  MemFile_StartSegment(&file, -1, 0);
  MemFile_InitForReading(&file, file.size, buffer.data(), false);
  MemFile_BeginSegmentRead(&file, 0);
  Q7_EXPECT_COM_ERROR(G_ArchiveScriptables(&file), ERR_DROP, "part state");
  // The error left the read in the middle of its segment, so the segment is closed here by hand.
  MemFile_BeginSegmentRead(&file, -1);
  G_InitScriptablesFrom(nullptr);
}

}  // namespace
