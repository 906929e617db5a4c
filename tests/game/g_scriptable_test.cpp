// Scriptable instances and their state machine: the entity mapping, the networked slots of a
// level, reserved links and how damage carries a part through its states.
#include "game/g_scriptable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bgame/bg_entity_types.h"
#include "core/platform/com_error.h"
#include "game/g_records.h"
#include "game/g_snapshot_parts.h"

namespace {

constexpr uint8_t kAll = SCRIPTABLE_DAMAGE_ANY;
constexpr int kBullet = SCRIPTABLE_DAMAGE_DIRECT | SCRIPTABLE_DAMAGE_BY_CLIENT;
constexpr int kMelee = SCRIPTABLE_DAMAGE_MELEE | SCRIPTABLE_DAMAGE_BY_CLIENT;

// A definition of `parts` parts with the given states (healths and masks), every part alike.
struct Def {
  std::vector<ScriptableStateDef> states;
  std::vector<ScriptablePartDef> parts;
  ScriptableDef def{};
  Def(std::vector<std::pair<uint16_t, uint8_t>> healthAndMask, int partCount, int replicated, uint8_t eventData = 8) {
    for (const auto& [health, mask] : healthAndMask) {
      ScriptableStateDef s{};
      s.health = health;
      s.damageMask = mask;
      states.push_back(s);
    }
    for (int p = 0; p < partCount; p++) {
      ScriptablePartDef part{};
      part.states = states.data();
      part.stateCount = static_cast<uint8_t>(states.size());
      part.flags = p < replicated ? SCRIPTABLE_PART_NET_STATE : 0;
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
      partStates[i].resize(32);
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

GameEntity Entity(uint8_t type, uint16_t number) {
  GameEntity ent{};
  ent.s.eType = type;
  ent.s.number = number;
  return ent;
}

TEST(ScriptableInstances, EntitiesMapToInstances) {
  Def def({{10, kAll}}, 1, 0);
  Map map(&def.def, 40, 32);
  G_InitScriptablesFrom(&map.data);
  map.instances[23].entityNumber = 41;
  map.instances[0].entityNumber = 18;
  map.instances[24].entityNumber = 50;
  map.instances[31].entityNumber = 57;
  map.instances[5].entityNumber = 2047;
  struct Case {
    const char* name;
    uint8_t type;
    uint16_t number;
    uint32_t moverIndex;  // type data word of a script mover
    int expected;         // -1 none
    bool reserved;
  };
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
    ent.s.typeData[SCRIPTABLE_TD_INDEX] = c.moverIndex;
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

TEST(ScriptableInstances, NetworkedPartsTakeRunningSlots) {
  Def three({{10, kAll}}, 3, 3);
  Def none({{10, kAll}}, 2, 0);
  Def two({{10, kAll}}, 2, 2);
  Map map(&three.def, 3, 3);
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

std::string SpawnError(Map* map) {
  ComErrorJumpPoint jumpPoint;
  std::string text;
  try {
    G_InitScriptablesFrom(&map->data);
  } catch (const ComErrorJump&) {
    text = Com_GetErrorText();
    EXPECT_EQ(Com_GetErrorLevel(), ERR_DROP);
    Com_ResetErrorState();
  }
  G_InitScriptablesFrom(nullptr);
  return text;
}

TEST(ScriptableInstances, MoreThan992NetworkedPartsStopTheLevel) {
  Def def({{10, kAll}}, 32, 32);
  Map full(&def.def, 31, 31);  // 992
  EXPECT_EQ(SpawnError(&full), "");
  Map over(&def.def, 32, 32);
  EXPECT_EQ(SpawnError(&over), "Too many server-side scriptable replicated parts (1024) in map, max allowed is 992");
}

TEST(ScriptableInstances, BadDefinitionsAreRefusedBeforeUse) {
  struct Case {
    const char* name;
    void (*spoil)(Def*);
  };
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
  };
  for (const Case& c : cases) {
    Def def({{10, kAll}, {0, kAll}}, 2, 2);
    c.spoil(&def);
    Map map(&def.def, 1, 1);
    EXPECT_NE(SpawnError(&map).find("bad records"), std::string::npos) << c.name;
  }
}

TEST(ScriptableInstances, ReservedLinksNeedAMatchingDefinition) {
  Def mapDef({{10, kAll}, {0, kAll}}, 2, 1, 8);
  Map map(&mapDef.def, 32, 32);
  G_InitScriptablesFrom(&map.data);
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
    EXPECT_EQ(map.instances[2].def, &mapDef.def) << c.name;
    EXPECT_EQ(map.instances[2].entityNumber, SCRIPTABLE_NO_ENTITY) << c.name;
  }
  Def def({{30, kAll}, {0, kAll}}, 2, 1, 8);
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
  ASSERT_EQ(G_GetScriptablePartNetState()->words[0] & 0xF, 0u);
  EXPECT_FALSE(G_SetScriptablePartState(&agent, "1", "2"));  // part 1 is not networked
  EXPECT_FALSE(G_SetScriptablePartState(&agent, "0", "3"));
  EXPECT_EQ(G_GetScriptablePartNetState()->words[0] & 0xF, 0u);
  EXPECT_TRUE(G_SetScriptablePartState(&agent, "0", "2"));
  EXPECT_EQ(BG_ScriptablePartState(map.partStates[0][0]), 2);
  EXPECT_EQ(map.partStates[0][0].health, 40);
  EXPECT_EQ(G_GetScriptablePartNetState()->words[0] & 0xF, 0xAu);
  EXPECT_TRUE(G_SetScriptablePartState(&agent, "0", "2"));
  GameEntity unbound = Entity(ET_AGENT, 19);
  EXPECT_FALSE(G_SetScriptablePartState(&unbound, "0", "2"));
  G_InitScriptablesFrom(nullptr);
}

// Records what the state machine calls.
std::string s_calls;
void Exit(const ScriptableEventContext* ctx) {
  s_calls += "x" + std::to_string(BG_ScriptablePartState(ctx->instance->partStates[ctx->partIndex]));
}
void Enter(const ScriptableEventContext* ctx) {
  s_calls += "e" + std::to_string(BG_ScriptablePartState(ctx->instance->partStates[ctx->partIndex]));
}
void Update(const ScriptableEventContext*) { s_calls += "u"; }
void Net(const ScriptableEventContext*) { s_calls += "n"; }
void Damaged(const ScriptableEventContext*, int amount, int from, int to) {
  s_calls += "d" + std::to_string(amount) + ":" + std::to_string(from) + ">" + std::to_string(to);
}
const ScriptableCallbacks kRecording = {Exit, Enter, Update, Net, Damaged};

TEST(ScriptableDamage, DamageCarriesThroughStates) {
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
    ScriptablePartState parts[2] = {{c.states[0].first, 0, 0}, {c.states[0].first, 0, 0}};
    ScriptableInstance inst{};
    inst.def = &def.def;
    inst.partStates = parts;
    const ScriptableEventContext ctx = {0, &kRecording, &inst, nullptr, 0, c.part, 100};
    s_calls.clear();
    EXPECT_EQ(BG_ScriptableDamagePart(&ctx, c.mask, c.amount), c.changed) << c.name;
    EXPECT_EQ(BG_ScriptablePartState(parts[c.part]), c.state) << c.name;
    EXPECT_EQ(parts[c.part].health, c.health) << c.name;
    EXPECT_EQ(s_calls, c.calls) << c.name;
    EXPECT_EQ(parts[1 - c.part].health, c.states[0].first) << c.name << ": the other part was touched";
  }
  // A part at health 0 takes nothing more.
  Def def({{10, kAll}, {0, kAll}}, 1, 0);
  ScriptablePartState part = {0, 0x10, 0};
  ScriptableInstance inst{};
  inst.def = &def.def;
  inst.partStates = &part;
  const ScriptableEventContext ctx = {0, &kRecording, &inst, nullptr, 0, 0, 100};
  s_calls.clear();
  EXPECT_FALSE(BG_ScriptableDamagePart(&ctx, kBullet, 5));
  EXPECT_EQ(s_calls, "");
}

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
    std::vector<ScriptableStateDef> partOne = def.states;
    partOne[0].tag = kTag;
    partOne[0].parentDamageScale = 128;
    partOne[0].childDamageScale = c.childScale;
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
    EXPECT_FALSE(BG_ScriptableApplyDamage(&info)) << c.name;
    EXPECT_EQ(parts[0].health, c.base) << c.name;
    EXPECT_EQ(parts[1].health, c.other) << c.name;
  }
}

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
  const Case cases[] = {{2, -20, 30}, {2, -80, 0}, {1, 20, 0}, {0, 5, 15}};
  for (const Case& c : cases) {
    s_calls.clear();
    BG_ScriptableSetPartState(&ctx, c.state, c.carry);
    EXPECT_EQ(BG_ScriptablePartState(part), c.state);
    EXPECT_EQ(part.state & 0xF, 3);
    EXPECT_EQ(part.health, c.health) << c.state << " " << c.carry;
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
  const Case cases[] = {{"0", 0, 0}, {"2", 2, 2}, {"3", -1, -1}, {"-1", -1, -1}, {"1x", 1, 1}, {"", -1, -1},
                        {"00", -1, -1}};
  for (const Case& c : cases) {
    EXPECT_EQ(BG_ScriptableFindPart(&def.def, c.text), c.part) << c.text;
    EXPECT_EQ(BG_ScriptableFindState(&def.parts[0], c.text), c.state) << c.text;
  }
}

}  // namespace
