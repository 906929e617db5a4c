#pragma once
// The level's dynamic entities on the client: small world objects that only the client moves,
// damages and draws. Two lists (0 model entities, 1 brush entities) whose records come with the
// collision map, a two-dimensional sector tree per list to find them, the frame update, and
// their reactions to bullets, explosions, jitter and the approaching player.

#include <cstdint>

#include "collision/cm_dynent.h"

struct GameEntity;
struct TraceResult;
struct TraceJobRequest;
struct XModel;

constexpr uint32_t DYNENT_DVAR_ENABLE = 0x5A143154u;
constexpr uint32_t DYNENT_DVAR_WAKE_RADIUS = 0xB37477B6u;
constexpr uint32_t DYNENT_DVAR_WAKE_HEIGHT_OFFSET = 0xA45FB301u;

constexpr int DYNENT_SECTOR_COUNT = 1024;
constexpr float DYNENT_SECTOR_MIN_SPLIT = 512.0f;  // extents of this or less are not split
constexpr int DYNENT_FIRST_ENTITY_NUMBER = 2048;   // list 0 entity i as the scriptables name it
constexpr int DYNENT_LINK_ENTITY_BASE = 116;
constexpr int DYNENT_WORLD_ENTITY = 2046;
constexpr uint32_t DYNENT_QUERY_CONTENTS = 0x802013u;
constexpr int DYNENT_QUERY_MAX = 4096;
constexpr int DYNENT_EXPLOSION_CANDIDATES = 32;
constexpr int DYNENT_BULLET_EXPLOSION_CANDIDATES = 5;

enum DynEntKindNumber : uint32_t {
  DYNENT_KIND_INVALID,
  DYNENT_KIND_CLUTTER,
  DYNENT_KIND_DESTRUCT,
  DYNENT_KIND_HINGE,
  DYNENT_KIND_SCRIPTABLE_INST,
  DYNENT_KIND_SCRIPTABLE_PHYS,
  DYNENT_KIND_LINKED,
  DYNENT_KIND_LINKED_NOSHADOW,
};

struct DynEntKind {
  const char* name;
  bool valid;
  bool blocksWorldTraces;  // as a brush
  bool physics;
  bool takesDamage;
  bool onDemand;
};

struct DynEntSector {
  float distance;
  uint16_t axis;    // 0 x, 1 y
  uint16_t parent;  // while free: the next free sector
  uint16_t child[2];  // 0 above the split, 1 below; 0 none
  uint32_t contents;  // of its entities and of every sector below it
  uint16_t firstEntity;  // 1 + index, 0 none
};

struct DynEntSectorTree {
  float centre[3];
  float half[3];
  uint16_t freeHead;
  DynEntSector sectors[DYNENT_SECTOR_COUNT];
};

void DynEnt_RegisterDvars();
const DynEntKind* DynEnt_GetKindInfo(uint32_t kind);

void DynEnt_InitForLevel(int localClient);
void DynEnt_RunFrame(int localClient);
void DynEnt_Shutdown(int localClient);

void DynEnt_InitSectorTree(int list);
uint16_t DynEnt_AllocSector(int list, const float* mins2, const float* maxs2);
void DynEnt_Link(int list, uint16_t index, const float* mins2, const float* maxs2);
void DynEnt_SortSector(int list, uint16_t sector, const float* mins2, const float* maxs2);
void DynEnt_Unlink(int list, uint16_t index);
const DynEntSector* DynEnt_GetSector(int list, uint16_t sector);
const DynEntSectorTree* DynEnt_GetSectorTree(int list);

// The number of entities found, their indices in out.
int DynEnt_QuerySphere(int list, const float* centre, float radius, uint32_t contentsMask, int maxCount,
                       uint16_t* out);
int DynEnt_QueryCylinder(int list, const float* centre, float radius, uint32_t contentsMask, int maxCount,
                         uint16_t* out);

void DynEnt_RelinkModel(uint16_t index);
void DynEnt_RelinkBrush(uint16_t index);
// The radius of a brush entity about its pose's origin; also writes the entity's renderer record
// (its brush model's box, that box placed by the pose, the pose).
float DynEnt_UpdateBrushBounds(const DynEntityDef* def, const DynEntityPose* pose);
void DynEnt_UpdateHingePose(DynEntityClient* client, const DynEntityDef* def, DynEntityPose* pose);
void DynEnt_UpdateLinked(int localClient, int list, uint16_t index, DynEntityClient* client, const DynEntityDef* def,
                         DynEntityPose* pose);
void DynEnt_SetModel(int localClient, uint16_t index, const XModel* model);
void DynEnt_SetPose(int localClient, uint16_t index, const float* origin, const float* angles);

// The list's records (null past its count).
const DynEntityDef* DynEnt_GetDef(int list, uint16_t index);
DynEntityPose* DynEnt_GetPose(int list, uint16_t index);
DynEntityClient* DynEnt_GetClient(int list, uint16_t index);
const DynEntitySectorLink* DynEnt_GetLink(int list, uint16_t index);
int DynEnt_GetCount(int list);

// Hits, explosions, damage and physics.
bool DynEnt_BulletHit(int localClient, int attacker, const float* start, const float* end, int damage,
                      int meansOfDeath, uint32_t weapon, bool melee, bool alternate);
void DynEnt_Explosion(int localClient, int attacker, bool cylinder, const float* origin, float innerRadius,
                      float outerRadius, const float* jolt, float forceScale, int maxDamage, int minDamage,
                      bool explosiveBullet);
void DynEnt_Jitter(int localClient, const float* origin, float a, float radius, float c, float d);
void DynEnt_Damage(int localClient, uint16_t index, int attacker, int list, const float* position,
                   const float* direction, int damage, int meansOfDeath);
void DynEnt_WakeNear(const float* centre, float radius);
uint64_t DynEnt_CreatePhysicsBody(const DynEntityDef* def, const DynEntityPose* pose, uint16_t index, int list);
void DynEnt_AddPhysicsGeometry(const DynEntityDef* def, uint64_t body, bool flag);
void* DynEnt_CreateHinge(const DynEntityDef* def, const DynEntityPose* pose, DynEntityClient* client);
void DynEnt_SpawnScriptablePhysics(int localClient, const XModel* model, const float* origin, const float (*axis)[3],
                                   const float* direction, float strength, bool explosion);
// The collision map's and the client game's world traces meet no dynamic entity: no kind blocks
// them.
void DynEnt_ClipWorldTrace(const TraceJobRequest* trace, TraceResult* result);
void DynEnt_ClipTrace(const TraceJobRequest* request, TraceResult* result);
void CG_PhysApplyAccelerationEvent(int localClient, int entityNum, const float* offset, const float* vector);
void CG_PhysApplyImpulseEvent(int localClient, int entityNum, const float* offset, const float* vector);

