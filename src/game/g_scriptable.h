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
constexpr int SCRIPTABLE_FIRST_DYNAMIC_ENTITY = 2048;  // client-only instances: 2048 + dynamic entity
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

enum ScriptableEventKind : uint32_t {
  SCRIPTABLE_EVENT_MODEL = 0,
  SCRIPTABLE_EVENT_EFFECT = 1,
  SCRIPTABLE_EVENT_STOP_EFFECT = 2,
  SCRIPTABLE_EVENT_SOUND = 3,
  SCRIPTABLE_EVENT_ANIMATION = 4,
  SCRIPTABLE_EVENT_EXPLOSION = 5,
  SCRIPTABLE_EVENT_DAMAGE_OVER_TIME = 6,
  SCRIPTABLE_EVENT_PHYSICS_LAUNCH = 7,
  SCRIPTABLE_EVENT_LIGHT = 8,
  SCRIPTABLE_EVENT_SUN = 9,
  SCRIPTABLE_EVENT_RUMBLE_SHAKE = 10,
  SCRIPTABLE_EVENT_MOVE = 11,
  SCRIPTABLE_EVENT_ROTATE = 12,
  SCRIPTABLE_EVENT_TIMED_STATE_CHANGE = 13,
};

struct ScriptableEventDef {
  uint32_t kind;
  uint8_t data[36];  // kind-specific, offsets of the record minus 4
};
static_assert(sizeof(ScriptableEventDef) == 40);

// Fields of an event record by their offset in the 40-byte record.
inline uint8_t BG_EventU8(const ScriptableEventDef* e, int at) { return e->data[at - 4]; }
inline uint16_t BG_EventU16(const ScriptableEventDef* e, int at) {
  return static_cast<uint16_t>(e->data[at - 4] | e->data[at - 3] << 8);
}
inline const void* BG_EventPtr(const ScriptableEventDef* e, int at) {
  const void* p;
  __builtin_memcpy(&p, e->data + at - 4, sizeof(p));
  return p;
}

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
// Explosive damage spread over the parts by how near each is to the blast.
void BG_ScriptableSplashDamage(const ScriptableDamageInfo* info);
// Per part (at most 32): the distance from the damage's start and how many of its states the
// damage may carry it through; the nearest distance.
float BG_ScriptablePartDistances(const ScriptableDamageInfo* info, float* distance, int* count);
// The client game's world position of a tag on a scriptable's entity; false when not found.
using ScriptableTagPositionFn = bool (*)(int side, int entityNumber, uint32_t tag, float* out);
void BG_SetScriptableClientTagPosition(ScriptableTagPositionFn fn);
void BG_ScriptableDamagePartScaled(const ScriptableDamageInfo* info, int part, float scale);
int BG_ScriptableWeaponDamage(WeaponValue weapon, bool alternate, uint32_t meansOfDeath);
// The weapon's damage of an explosive bullet, and its two explosion damages (centre, edge).
float BG_GetWeaponExplosiveBulletDamage(WeaponValue weapon, bool alternate);
void BG_GetWeaponExplosionDamages(WeaponValue weapon, bool alternate, int* inner, int* outer);
bool BG_ScriptableStateAccepts(const ScriptableStateDef* state, int mask);
// Part or state by name, or by a decimal index; -1 when not found.
int BG_ScriptableFindPart(const ScriptableDef* def, const char* name);
int BG_ScriptableFindState(const ScriptablePartDef* part, const char* name);
// Zone records checked before use: counts within what instances and events hold.
bool BG_ScriptableDefIsValid(const ScriptableDef* def);

// Timers in an instance's event data (4 bytes at a data offset; -1 none).
int32_t BG_ScriptableGetTimer(const ScriptableInstance* inst, int offset);
void BG_ScriptableSetTimer(ScriptableInstance* inst, int offset, int32_t value);
void BG_ScriptableStartDamageTimer(const ScriptableEventContext* ctx, const ScriptableEventDef* ev, int32_t time);
// Runs a due damage-over-time tick; true when the part changed state. *next: the timer.
bool BG_ScriptableRunDamageTimer(const ScriptableEventContext* ctx, const ScriptableEventDef* ev, int32_t time,
                                 int32_t* next);
// Arms a timed state change; the part's earliest pending change (timer B).
int32_t BG_ScriptableStartStateTimer(const ScriptableEventContext* ctx, const ScriptableEventDef* ev, int32_t time,
                                     uint32_t* seed);
// Fires a due timed state change; true when it did. *next: timer B.
bool BG_ScriptableRunStateTimer(const ScriptableEventContext* ctx, const ScriptableEventDef* ev, int32_t time,
                                int32_t* next);
void BG_ScriptableClearStateTimers(const ScriptableEventContext* ctx, const ScriptableEventDef* ev);
// Shows exactly the current state's tag of the part among its states' tags in hiddenParts.
void BG_ScriptableUpdateHiddenParts(ScriptableInstance* inst, int part);
// The model of part 0's most recent model event up to its current state, else the
// definition's; whether the instance's model changed.
bool BG_ScriptableChooseModel(ScriptableInstance* inst);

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
// The player held responsible for the instance: a client itself, or the client owning a
// turret, helicopter, plane, vehicle or agent; nothing changes for anyone else.
void G_SetScriptableAttackerFrom(ScriptableInstance* inst, GameEntity* attacker);
const char* G_GetScriptableName(int index);
// Part and state by name or index; only networked parts. False when either is not found.
bool G_SetScriptablePartState(GameEntity* ent, const char* partName, const char* stateName);
// A hit on a scriptable, in place of the entity's own damage: the damage is the weapon's; the
// amount and flags only travel on to the notify.
void G_DamageScriptable(GameEntity* target, GameEntity* inflictor, GameEntity* attacker, int index, const float* point,
                        const float* direction, uint32_t meansOfDeath, WeaponValue weapon, bool alternate,
                        uint32_t hitPart, int amount, uint32_t flags, uint32_t attachedSlot);
// The same with the damage given: start and hit points, the attacker handle set as for a hit.
void G_ApplyScriptableDamage(GameEntity* target, GameEntity* inflictor, GameEntity* attacker, int index,
                             const float* start, const float* hit, uint32_t meansOfDeath, WeaponValue weapon,
                             bool alternate, uint32_t hitPart, int damage, uint32_t flags, uint32_t attachedSlot);
extern const ScriptableCallbacks g_scriptableServerCallbacks;

// ---- radius damage and the explosion queue ----

struct ScriptableRadiusCallbacks {
  ScriptableInstance* (*getInstance)(int side, int entityNumber, int* index);
  void (*applyDamage)(int side, int entityNumber, int index, int inflictor, int attacker, const float* start,
                      const float* hit, uint32_t meansOfDeath, WeaponValue weapon, bool alternate, int amount);
  int (*queryBox)(int side, const float* centre, const float* half, int* entityNumbers, int capacity);
  int (*trace)(const float* start, const float* end, uint32_t mask);  // 0 when nothing is hit
  bool (*sightCheck)(const float* start, const float* end, uint32_t mask);  // true when clear
};

constexpr int SCRIPTABLE_RADIUS_MAX_ENTITIES = 256;
constexpr float SCRIPTABLE_RADIUS_MAX_HALF = 256.0f;
constexpr int SCRIPTABLE_EXPLOSION_QUEUE_SIZE = 10;
constexpr uint32_t SCRIPTABLE_VISIBILITY_MASK = 0x802011;

void BG_ScriptableRadiusDamage(int side, const ScriptableRadiusCallbacks* callbacks, int inflictorNumber,
                               int attackerNumber, WeaponValue weapon, bool alternate, const float* origin,
                               float radius, float innerDamage, float outerDamage);
// Whether the instance's origin cube of its model's radius overlaps the box; a world trace
// (1 when it hits).
bool BG_ScriptableOverlapsBox(const ScriptableInstance* inst, const float* centre, const float* half);
int BG_ScriptableTraceWorld(const float* start, const float* end, uint32_t mask);
bool BG_ScriptableIsVisibleFrom(const ScriptableRadiusCallbacks* callbacks, const float* origin,
                                const ScriptableInstance* inst);

struct ScriptableExplosion {
  GameEntity* inflictor;
  GameEntity* attacker;
  WeaponValue weapon;
  bool alternate;
  float origin[3];
  float radius;
  float innerDamage;
  float outerDamage;
};

// The pending explosions of scriptables, run in arrival order at the end of the level frame.
struct ScriptableExplosionQueue {
  ScriptableExplosion records[SCRIPTABLE_EXPLOSION_QUEUE_SIZE];
  int8_t next[SCRIPTABLE_EXPLOSION_QUEUE_SIZE];
  int8_t freeHead;
  int8_t pendingHead;
  int8_t pendingTail;
};

void G_ResetScriptableExplosionQueue();
// False when ten are pending: the explosion is dropped.
bool G_QueueScriptableExplosion(const ScriptableExplosion* explosion);
void G_RunScriptableExplosionQueue();
int G_PendingScriptableExplosions();
extern const ScriptableRadiusCallbacks g_scriptableServerRadiusCallbacks;

// ---- server events ----

void G_RefreshScriptableModel(int index, GameEntity* ent);
void G_UpdateScriptableEntityCollision(ScriptableInstance* inst, GameEntity* ent);
void G_ScriptableEnterState(const ScriptableEventContext* ctx, uint32_t seed);
void G_ScriptableExitState(const ScriptableEventContext* ctx);
void G_ScriptableExplode(const ScriptableEventContext* ctx, const ScriptableEventDef* ev);
void G_ScriptableCbExitState(const ScriptableEventContext* ctx);
void G_ScriptableCbEnterState(const ScriptableEventContext* ctx);
void G_ScriptableCbUpdateParts(const ScriptableEventContext* ctx);
void G_ScriptableCbDamaged(const ScriptableEventContext* ctx, int amount, int oldState, int newState);
void G_NotifyScriptableStateChanged(const ScriptableInstance* inst, GameEntity* ent, GameEntity* attacker,
                                    int oldState, int newState, WeaponValue weapon, uint32_t meansOfDeath);
// The think of destructible entities: runs the timers of the server parts.
void G_ScriptableThink(GameEntity* ent);
void G_ScriptableThinkPart(ScriptableInstance* inst, int index, int part, GameEntity* ent);
void G_RegisterScriptableBotDangers();
// The entity that represents the instance on the server, null when none.
GameEntity* G_GetScriptableEntity(const ScriptableInstance* inst);
