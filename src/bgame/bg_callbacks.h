#pragma once
// The rows of world operations through which the shared rules reach the running game: row 0
// for the client game on the main thread, row 1 for the game logic on the server thread. Every
// caller names the module it runs for; a null slot is a service that module does not have.

#include <cstdint>

#include "bgame/bg_state.h"
#include "collision/cm_trace.h"

constexpr uint8_t GAME_MODULE_CGAME = 0;
constexpr uint8_t GAME_MODULE_GAME = 1;
constexpr int GAME_MODULE_COUNT = 2;

constexpr uint32_t ENTITY_POSE_ORIENTATION = 0;  // angles, origin and esMember9
constexpr uint32_t ENTITY_POSE_PLAYER_BOX = 1;   // angles, origin and the standing box

struct EntityPoseQuery {
  uint32_t mode;
  float angles[3];
  float origin[3];
  union {
    uint32_t word;
    Bounds box;
  } tail;
};

struct GameModuleCallbacks {
  void (*trace)(TraceResult* result, const float* start, const float* end, const Bounds* box,
                uint16_t skipEntity, uint32_t contentMask, uint32_t extra);
  bool (*entityPose)(int selector, int16_t entityNum, EntityPoseQuery* query);
  bool (*entityOrigin)(int selector, int entityNum, float* out);
  bool (*entityVelocity)(int selector, int entityNum, float* out);
  bool (*tagPosition)(int selector, int entityNum, uint32_t tagName, float* out);
  void (*playerEvent)(uint8_t clientNum, uint32_t event);
  WeaponValue (*usedWeapon)(const PlayerState* ps);
  EntityState* (*entityState)(int selector, int entityNum);
  void (*moved)(const float* velocity, const float* startOrigin, const PlayerState* ps,
                float frameTime, uint32_t flag);
  bool (*glassSolid)(uint32_t glassIndex);
  void (*groundState)(const PlayerState* ps, uint32_t onGround);
  // A box trace of the world and the module's entities, without the movement trace's options
  // (the game logic's takes no extra word).
  void (*boxTrace)(TraceResult* result, const float* start, const float* end, const Bounds* box,
                   uint16_t skipEntity, uint32_t contentMask, uint32_t extra);
  // Client game: a point trace of the world and the client's entities.
  void (*pointTrace)(TraceResult* result, const float* start, const float* end, uint16_t skipEntity,
                     uint32_t contentMask);
  // Game logic: runs the call with the others moved back to the client's time.
  void (*runRewound)(int clientNum, void (*call)(void* argument), void* argument);
  // Game logic: a weapon by its full name.
  WeaponValue (*weaponForName)(const char* name);
  // Client game, for the collision trace job: the fraction alone, the end point on an entity
  // (false when it cannot be used), and the clips against its entities and dynamic entities.
  float (*traceFraction)(const float* start, const float* end, const Bounds* shape, uint16_t skipEntity,
                         uint32_t contents);
  bool (*traceEndEntity)(int16_t entity, float* outEnd);
  void (*clipToEntities)(const TraceJobRequest* request, TraceResult* result);
  void (*clipToDynamicEntities)(const TraceJobRequest* request, TraceResult* result);
};

// Each module's own row, defined by the module; the shared rules reach the running game only
// through these.
extern const GameModuleCallbacks g_cgameModuleCallbacks;
extern const GameModuleCallbacks g_gameModuleCallbacks;

struct BGPlayerAnimRecord;
struct ClientInfo;
struct DObj;
struct DObjModelEntry;
struct XAnim;
struct XAnimTree;
struct XModel;
using BGWeaponAnimTable = const XAnim* [PS_ANIM_TABLES][WEAPON_ANIM_COUNT];

// The module running on the calling thread, set by the client game on the main thread and by
// the game logic on the server thread.
struct GameModuleContext {
  uint8_t module;
  int localClient;  // client game: the local client it runs for
  // An entity's current angles; false when it has none.
  bool (*getEntityAngles)(int entityNum, float* outAngles);
  // A model by name, registered for the module's use.
  XModel* (*registerModel)(const char* name) = nullptr;
  // The animation record the module keeps per client, or null.
  BGPlayerAnimRecord* (*clientAnimRecord)(int clientNum) = nullptr;
  // The weapon view animations the client game keeps for a player in place of the player
  // state's own table, or null.
  const BGWeaponAnimTable* (*weaponAnimTable)(const PlayerState* ps) = nullptr;
  // The model instance of an entity whose tree plays its animations, or null.
  DObj* (*entityModel)(int entityNum) = nullptr;
  // Player model assembly; a module without these builds no player models.
  void (*freeEntityModel)(int entityNum) = nullptr;
  // The body entry of a client info's slot 0; false when no model has its name.
  bool (*bodyModelEntry)(const ClientInfo* ci, DObjModelEntry* out) = nullptr;
  // An entry of a model by name; false when no model has that name.
  bool (*modelEntry)(const char* name, DObjModelEntry* out) = nullptr;
  // Appends the weapon entries at *count (never past capacity): the client info's main weapon,
  // then the carried, extra and left ones; the entry indices of the main and the carried weapon,
  // -1 when absent. oldHideParts: the old instance's 256 hidden-part bits.
  void (*addWeaponModelEntries)(const ClientInfo* ci, WeaponValue carried, WeaponValue extra, WeaponValue left,
                                const uint32_t* oldHideParts, DObjModelEntry* entries, int* count, int capacity,
                                int* mainIndex, int* carriedIndex) = nullptr;
  DObj* (*createEntityModel)(const DObjModelEntry* entries, int count, XAnimTree* tree, int entityNum,
                             int clientNum) = nullptr;
  // Memory that lasts as long as the level.
  void* (*allocate)(int size) = nullptr;
};

const GameModuleCallbacks* BG_GetGameModuleCallbacks(uint8_t module);
// Tests only: puts another row in place of a module's; null restores the module's own.
void BG_OverrideGameModuleCallbacks(uint8_t module, const GameModuleCallbacks* row);

void BG_SetThreadGameContext(const GameModuleContext* context);
const GameModuleContext* BG_GetThreadGameContext();

// The local client number for module 0, -1 for module 1.
int BG_GetModuleSelector(uint8_t module);
EntityState* BG_GetEntityState(uint8_t module, int entityNum);
bool BG_GetEntityVelocity(uint8_t module, int entityNum, float* out);
bool BG_GetEntityTagPos(uint8_t module, int entityNum, uint32_t tagName, float* out);
void BG_TraceForModule(uint8_t module, TraceResult* result, const float* start, const float* end,
                       const Bounds* box, uint16_t skipEntity, uint32_t contentMask,
                       uint32_t extra);
WeaponValue BG_GetUsedWeapon(uint8_t module, const PlayerState* ps);
// Each output may be null.
void BG_GetPlayerViewDirections(uint8_t module, const PlayerState* ps, float* forward, float* right,
                                float* up);
