#pragma once
// Fixtures: one collision shape on a body, with the material values contacts use, a collision
// filter and one broad-phase proxy while the body is active. A body lists its fixtures newest
// first.

#include <cstddef>
#include <cstdint>

#include "physics/kestrel/wq_broad_phase.h"
#include "physics/kestrel/wq_handle.h"
#include "physics/kestrel/wq_shape.h"

struct wqWorld;
struct wqBody;
struct wqPolytopeData;
struct wqTreeMeshDesc;
struct wqHeightFieldDesc;

// The description's shape kinds; the numbering differs from wqShapeType.
enum wqFixtureShapeKind : uint32_t {
  WQ_FIXTURE_SPHERE = 0,
  WQ_FIXTURE_CAPSULE = 1,
  WQ_FIXTURE_POLYTOPE = 2,
  WQ_FIXTURE_TREE_MESH = 3,
  WQ_FIXTURE_HEIGHT_FIELD = 4,
};

// Every fixture the library makes sits on a body.
constexpr uint32_t WQ_OWNER_BODY = 1;

struct wqFixtureDef {
  uint64_t userData;
  float friction;
  float restitution;
  float radiusFactor;  // times the shape's radius when a contact is made
  float density;       // 0 or less adds no mass
  wqFilter filter;
  uint8_t isSensor;
  uint8_t addToMoveBuffer;  // the new proxy looks for pairs at the next pair update
  uint8_t updateMass;       // recompute a dynamic body's mass from its fixtures
  uint32_t shapeKind;
  union {
    struct {
      wqVector center;
      float radius;
    } sphere;
    struct {
      wqVector pointA;
      wqVector pointB;
      float radius;
    } capsule;
    struct {
      const wqPolytopeData* data;
      wqQuat rotation;
      wqVector offset;
      float scale;
      uint8_t shareData;
    } polytope;
    struct {
      wqVector scale;
      const wqTreeMeshDesc* mesh;
    } treeMesh;
    struct {
      const wqHeightFieldDesc* data;
    } heightField;
  };
};

struct alignas(16) wqFixture {
  wqAABB box;  // the shape's box under the body transform, refreshed with the proxy
  uint32_t shapeKind;
  wqShape* shape;  // owned; from the world's block allocator
  uint64_t userData;
  int32_t contactList;  // first contact edge key, -1 none
  int32_t contactCount;
  int32_t body;  // -1 while unattached
  int32_t next;  // the next fixture of the same body, -1 ends
  float density;
  float innerRadius;
  float outerReach;
  float friction;
  float restitution;
  float radiusFactor;
  wqFilter filter;
  uint32_t index;  // the pool link word
  int32_t proxy;   // -1 none
  uint16_t generation;
  uint8_t isSensor;
  uint32_t ownerKind;
  int32_t touchingList;  // the touching contacts' edges in contact-list order, -1 none
};
static_assert(offsetof(wqFixture, index) == 108, "the link word follows the filter");

wqFixtureHandle wqFixture_Create(wqBodyHandle body, const wqFixtureDef& def);
void wqFixture_Destroy(wqBodyHandle body, wqFixtureHandle fixture);
wqFixtureHandle wqFixture_GetNext(wqFixtureHandle fixture);

// Handle queries: a stale handle gives the all-zero box, 0, null or the invalid handle; the
// mass is 0 while the world steps too.
void wqFixture_GetAABB(wqFixtureHandle fixture, wqAABB* out);
// density x the shape's volume.
float wqFixture_GetMass(wqFixtureHandle fixture);
wqBodyHandle wqFixture_GetBody(wqFixtureHandle fixture);
uint32_t wqFixture_GetKind(wqFixtureHandle fixture);
wqShape* wqFixture_GetShape(wqFixtureHandle fixture);
// Remixes the friction of every contact of the fixture; nothing for a stale handle, while the
// world steps or when the value is the stored one.
void wqFixture_SetFriction(wqFixtureHandle fixture, float friction);
bool wqWorldIndex_NotEqual(uint16_t a, uint16_t b);

// Internal.
int32_t wqWorld_CreateFixture(wqBody* body, wqWorld* world, const wqFixtureDef& def);
void wqFixture_Init(wqFixture* fixture, wqWorld* world, const wqFixtureDef& def);
void wqWorld_DestroyFixture(wqBody* body, wqWorld* world, int32_t index);
void wqFixture_Release(wqFixture* fixture, wqWorld* world);
void wqFixture_GetLinearVelocity(const wqFixture* fixture, const wqWorld* world, wqVector* out);
void wqFixture_GetBodyHandleInternal(const wqFixture* fixture, wqBodyHandle* out,
                                     const wqWorld* world);
// The fixture's record when the handle passes the check, else null.
wqFixture* wqFixture_FromHandle(wqFixtureHandle handle, wqWorld** world);
