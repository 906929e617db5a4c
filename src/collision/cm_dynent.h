#pragma once
// The collision map's dynamic entities: two lists (0 drawn with a model, 1 with a brush model
// of the map), each a read-only definition per entity and three run-time records per entity
// that the client's dynamic-entity code owns.

#include <cstddef>
#include <cstdint>

struct EffectDef;
struct PhysPreset;
struct SndAliasList;
struct XModel;

constexpr int DYNENT_LIST_COUNT = 2;
constexpr int DYNENT_LIST_MODEL = 0;
constexpr int DYNENT_LIST_BRUSH = 1;
constexpr int DYNENT_KIND_COUNT = 8;

// The hinge: pivot, axis, angle limits in degrees, the rest for the hinge simulator.
struct DynEntityHinge {
  float pivot[3];
  float axis[3];
  float simulator6;
  float minAngle;
  float maxAngle;
  float inertia;
  float damping;
};
static_assert(sizeof(DynEntityHinge) == 44 && offsetof(DynEntityHinge, minAngle) == 28);

// The client entity a linked entity follows: number index + 116.
struct DynEntityLink {
  uint16_t entityIndex;
  uint8_t pad2[2];
  float offset[3];
  float angles[3];  // degrees
};
static_assert(sizeof(DynEntityLink) == 28 && offsetof(DynEntityLink, offset) == 4);

// The zone places the definitions and client records at 4-byte alignment: their 8-byte members
// are read unaligned.
struct __attribute__((packed, aligned(4))) DynEntityDef {
  uint32_t kind;
  float restQuat[4];  // x, y, z, w
  float restOrigin[3];
  const XModel* model;
  uint16_t brushModel;         // inline model of the collision map (list 1)
  uint16_t physCollmapIndex;   // 0 none
  uint16_t scriptableIndex;    // kind 4
  uint16_t health;
  const EffectDef* destroyEffect;
  SndAliasList* destroySound;
  const PhysPreset* physPreset;
  const DynEntityHinge* hinge;  // kind 3
  const DynEntityLink* link;    // kinds 6 and 7
  float collmapPlacement[9];    // origin, then two further rows for the collision map's placement
  uint32_t contents;
  float impactDamageThreshold;
  float impactDamageScale;
};
static_assert(sizeof(DynEntityDef) == 136 && offsetof(DynEntityDef, model) == 32 &&
              offsetof(DynEntityDef, brushModel) == 40 && offsetof(DynEntityDef, health) == 46 &&
              offsetof(DynEntityDef, destroyEffect) == 48 && offsetof(DynEntityDef, link) == 80 &&
              offsetof(DynEntityDef, collmapPlacement) == 88 && offsetof(DynEntityDef, contents) == 124 &&
              offsetof(DynEntityDef, impactDamageScale) == 132);

struct DynEntityPose {
  float quat[4];
  float origin[3];
  float radius;     // about the origin, kept up to date on every relink
  uint32_t marker;  // cleared each frame; the renderer's workers exchange it atomically
};
static_assert(sizeof(DynEntityPose) == 36 && offsetof(DynEntityPose, radius) == 28);

constexpr uint16_t DYNENT_CLIENT_PRESENT = 0x1;
constexpr uint16_t DYNENT_CLIENT_IMPACT_DAMAGE = 0x2;
constexpr uint16_t DYNENT_CLIENT_LINKED = 0x4;
constexpr uint16_t DYNENT_CLIENT_FOLLOWS = 0x8;
constexpr uint16_t DYNENT_CLIENT_NO_SHADOW = 0x10;

struct __attribute__((packed, aligned(4))) DynEntityClient {
  uint64_t body;  // physics world 0's handle, 0 none
  uint16_t flags;
  uint16_t health;
  uint8_t pad12[4];
  void* hinge;  // 0 none
  const XModel* model;
  float impactDamage;
  uint32_t contents;
};
static_assert(sizeof(DynEntityClient) == 40 && offsetof(DynEntityClient, hinge) == 16 &&
              offsetof(DynEntityClient, impactDamage) == 32);

struct DynEntitySectorLink {
  uint16_t sector;  // 0 not linked
  uint16_t next;    // 1 + index of the next entity of the sector, 0 ends
  float mins[2];
  float maxs[2];
};
static_assert(sizeof(DynEntitySectorLink) == 20);

// The collision map's part (at offset 392 of its record, 72 bytes).
struct CollisionDynEntLists {
  uint16_t count[DYNENT_LIST_COUNT];
  uint8_t pad4[4];
  const DynEntityDef* defs[DYNENT_LIST_COUNT];
  DynEntityPose* poses[DYNENT_LIST_COUNT];
  DynEntityClient* clients[DYNENT_LIST_COUNT];
  DynEntitySectorLink* links[DYNENT_LIST_COUNT];
};
static_assert(sizeof(CollisionDynEntLists) == 72 && offsetof(CollisionDynEntLists, defs) == 8 &&
              offsetof(CollisionDynEntLists, poses) == 24 && offsetof(CollisionDynEntLists, clients) == 40 &&
              offsetof(CollisionDynEntLists, links) == 56);

// The current collision map's lists; null without a map.
const CollisionDynEntLists* CM_GetDynEntLists();
