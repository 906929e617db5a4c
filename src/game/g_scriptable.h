#pragma once
// Scriptables: the level's destructible and animated props and the props bound to agents and
// their corpses. An instance of a ScriptableDef is made of parts; each part walks an ordered
// list of states, and entering a state runs its events. The map's records are used in place
// on the server; reserved instances 0..31 are bound to agents (0..23) and agent corpses
// (24..31) while those carry a scriptable.

#include <cstddef>
#include <cstdint>

#include "ai/ai_enthandle.h"
#include "bgame/bg_state.h"

struct XModel;
struct GameEntity;

constexpr uint16_t SCRIPTABLE_NONE = 65000;  // no instance, end of lists
constexpr uint16_t SCRIPTABLE_NO_ENTITY = 2047;
constexpr int SCRIPTABLE_RESERVED_AGENTS = 24;
constexpr int SCRIPTABLE_RESERVED_CORPSES = 8;
constexpr int SCRIPTABLE_MAX_STATES = 8;  // states travel in 3 bits
constexpr int SCRIPTABLE_MAX_RESERVED_EVENT_DATA = 128;
constexpr int SCRIPTABLE_EVENT_KIND_COUNT = 14;
constexpr uint8_t SCRIPTABLE_PART_SERVER_TIMERS = 0x2;
constexpr uint8_t SCRIPTABLE_PART_NET_STATE = 0x4;
constexpr uint8_t SCRIPTABLE_PART_NETWORKED = SCRIPTABLE_PART_SERVER_TIMERS | SCRIPTABLE_PART_NET_STATE;
// Script movers carry their scriptable index + 1 in this entity-state type data word.
constexpr int SCRIPTABLE_TD_INDEX = 1;

// Damage mask bits: kind, then attacker.
constexpr uint8_t SCRIPTABLE_DAMAGE_DIRECT = 1;
constexpr uint8_t SCRIPTABLE_DAMAGE_SPLASH = 2;
constexpr uint8_t SCRIPTABLE_DAMAGE_MELEE = 4;
constexpr uint8_t SCRIPTABLE_DAMAGE_BY_CLIENT = 8;
constexpr uint8_t SCRIPTABLE_DAMAGE_BY_PLAYER_OR_AGENT = 16;
constexpr uint8_t SCRIPTABLE_DAMAGE_BY_OTHER = 32;
constexpr uint8_t SCRIPTABLE_DAMAGE_ANY = 63;

struct ScriptableEventDef {
  uint32_t kind;
  uint8_t data[36];  // kind-specific, offsets of the record minus 4
};
static_assert(sizeof(ScriptableEventDef) == 40);

struct ScriptableStateDef {
  uint32_t name;  // script strings
  uint32_t tag;
  ScriptableEventDef* events;
  uint8_t eventCount;
  uint8_t damageMask;
  uint8_t parentDamageScale;  // /255
  uint8_t childDamageScale;   // /255
  uint16_t health;            // 0: a passing state
  uint8_t pad22[2];
};
static_assert(sizeof(ScriptableStateDef) == 24);
static_assert(offsetof(ScriptableStateDef, eventCount) == 16 && offsetof(ScriptableStateDef, health) == 20);

struct ScriptablePartDef {
  ScriptableStateDef* states;
  uint32_t name;
  uint8_t stateCount;
  uint8_t flags;
  uint8_t timerSlotA;  // event data offsets of the two shared timers
  uint8_t timerSlotB;
};
static_assert(sizeof(ScriptablePartDef) == 16);
static_assert(offsetof(ScriptablePartDef, stateCount) == 12);

struct ScriptableNotetrackDef {
  uint32_t name;
  uint32_t kind;  // 0 effect, 1 sound
  const void* asset;
  uint32_t tag;
  uint8_t oriented;
  uint8_t pad21[3];
};
static_assert(sizeof(ScriptableNotetrackDef) == 24);

struct ScriptableDef {
  const char* name;
  XModel* model;
  const char* text16;
  const char* text24;
  ScriptablePartDef* parts;
  ScriptableNotetrackDef* notetracks;
  uint8_t pad48[4];
  uint8_t flags;
  uint8_t partCount;
  uint8_t serverPartCount;
  uint8_t replicatedPartCount;
  uint8_t notetrackCount;
  uint8_t eventDataSize;
  uint8_t instanceDataSize;
  uint8_t pad59[5];
};
static_assert(sizeof(ScriptableDef) == 64);
static_assert(offsetof(ScriptableDef, parts) == 32 && offsetof(ScriptableDef, notetracks) == 40);
static_assert(offsetof(ScriptableDef, partCount) == 53 && offsetof(ScriptableDef, notetrackCount) == 56);
static_assert(offsetof(ScriptableDef, eventDataSize) == 57 && offsetof(ScriptableDef, instanceDataSize) == 58);

struct ScriptablePartState {
  uint16_t health;
  uint8_t state;           // high nibble the current state, low nibble the last handled by the client
  uint8_t networkedState;  // low nibble: the server's state of a part with flag bit 2
};
static_assert(sizeof(ScriptablePartState) == 4);

struct ScriptableInstance {
  ScriptableDef* def;
  uint8_t* instanceData;
  uint8_t* lightLinks;  // lightLinkCount records of 68 bytes
  uint32_t targetname;
  float origin[3];
  float angles[3];
  float baseOrigin[3];
  float baseAngles[3];
  uint16_t intactBrush;
  uint16_t damagedBrush;
  uint8_t flags;
  uint8_t lightLinkCount;
  uint8_t pad82[6];
  XModel* model;
  ScriptablePartState* partStates;
  uint8_t* eventData;
  uint32_t hiddenParts[8];
  EntHandle attacker;
  uint16_t nextActive;
  uint16_t entityNumber;
};
static_assert(sizeof(ScriptableInstance) == 152);
static_assert(offsetof(ScriptableInstance, targetname) == 24 && offsetof(ScriptableInstance, lightLinkCount) == 81);
static_assert(offsetof(ScriptableInstance, model) == 88 && offsetof(ScriptableInstance, partStates) == 96);
static_assert(offsetof(ScriptableInstance, eventData) == 104 && offsetof(ScriptableInstance, hiddenParts) == 112);

constexpr uint8_t SCRIPTABLE_INST_MODEL_CHANGED = 0x4;
constexpr uint8_t SCRIPTABLE_INST_FIRST_UPDATE = 0x8;
constexpr uint8_t SCRIPTABLE_INST_RESET = 0x10;

struct ScriptableMapData {
  uint32_t totalSize;
  uint32_t instanceCount;
  uint32_t reservedCount;
  uint8_t pad12[4];
  ScriptableInstance* instances;
  uint32_t serverCount;  // the leading instances that the server spawns and archives
  uint8_t pad28[20];
};
static_assert(sizeof(ScriptableMapData) == 48);
static_assert(offsetof(ScriptableMapData, instances) == 16 && offsetof(ScriptableMapData, serverCount) == 24);

// ---- state changes, shared by server and client game ----

struct ScriptableCallbacks;
struct ScriptableDamageInfo;

struct ScriptableEventContext {
  int side;  // 0 server, local client + 1 on the client
  const ScriptableCallbacks* callbacks;
  ScriptableInstance* instance;
  const ScriptableDamageInfo* damage;  // may be null
  int instanceIndex;
  int partIndex;
  int entityNumber;
};

struct ScriptableCallbacks {
  void (*exitState)(const ScriptableEventContext* ctx);
  void (*enterState)(const ScriptableEventContext* ctx);
  void (*updateParts)(const ScriptableEventContext* ctx);
  void (*netState)(const ScriptableEventContext* ctx);  // null on the client
  void (*damaged)(const ScriptableEventContext* ctx, int amount, int oldState, int newState);  // null on the client
};

struct ScriptableDamageInfo {
  uint32_t side;
  const ScriptableCallbacks* callbacks;
  ScriptableInstance* instance;
  int16_t entityNumber;
  uint32_t instanceIndex;
  int16_t inflictorNumber;
  uint32_t inflictorInstance;  // SCRIPTABLE_NONE none
  const GameEntity* inflictor;
  int16_t attackerNumber;
  const GameEntity* attacker;
  float start[3];
  float hit[3];
  uint32_t hitPart;  // script string of the tag or bone hit; 0 none
  uint32_t meansOfDeath;
  int32_t damage;
  uint32_t flags;
  uint32_t attachedSlot;  // slot + 1, 0 none
  WeaponValue weapon;
  uint8_t alternate;
};

inline int BG_ScriptablePartState(const ScriptablePartState& p) { return p.state >> 4; }
// True when the part changed state.
bool BG_ScriptableDamagePart(const ScriptableEventContext* ctx, int mask, int amount);
void BG_ScriptableSetPartState(const ScriptableEventContext* ctx, int state, int carry);
// Whether a state changed.
bool BG_ScriptableApplyDamage(const ScriptableDamageInfo* info);
void BG_ScriptableDamagePartScaled(const ScriptableDamageInfo* info, int part, float scale);
int BG_ScriptableWeaponDamage(WeaponValue weapon, bool alternate, uint32_t meansOfDeath);
bool BG_ScriptableStateAccepts(const ScriptableStateDef* state, int mask);
// Part or state by name, or by a decimal index; -1 when not found.
int BG_ScriptableFindPart(const ScriptableDef* def, const char* name);
int BG_ScriptableFindState(const ScriptablePartDef* part, const char* name);
// Zone records checked before use: counts within what instances and events hold.
bool BG_ScriptableDefIsValid(const ScriptableDef* def);

// ---- server instances ----

// Level start: clears the networked block and spawns the map's instances from the section.
void G_InitScriptables();
void G_InitScriptablesFrom(ScriptableMapData* map);
void G_SpawnScriptables();
const ScriptableMapData* G_GetScriptableMapData();
ScriptableInstance* G_GetScriptableInstance(int index);
int G_GetScriptableFirstSlot(int index);
bool G_IsScriptableEntity(const GameEntity* ent);
bool G_GetScriptableIndex(const GameEntity* ent, int* index);
bool G_IsReservedScriptableEntity(const GameEntity* ent);
void G_LinkReservedScriptable(GameEntity* ent, ScriptableDef* def);
void G_UnlinkReservedScriptable(GameEntity* ent);
void G_UpdateScriptableOrigin(GameEntity* ent);
XModel* G_GetScriptableModel(int index);
bool G_GetScriptableAttacker(int index, int* entityNumber);
void G_SetScriptableAttacker(int index, GameEntity* attacker);
const char* G_GetScriptableName(int index);
// Part and state by name or index; only networked parts. False when either is not found.
bool G_SetScriptablePartState(GameEntity* ent, const char* partName, const char* stateName);
// A hit on a scriptable, in place of the entity's own damage: the damage is the weapon's; the
// amount and flags only travel on to the notify.
void G_DamageScriptable(GameEntity* target, GameEntity* inflictor, GameEntity* attacker, int index, const float* point,
                        const float* direction, uint32_t meansOfDeath, WeaponValue weapon, bool alternate,
                        uint32_t hitPart, int amount, uint32_t flags, uint32_t attachedSlot);
extern const ScriptableCallbacks g_scriptableServerCallbacks;
