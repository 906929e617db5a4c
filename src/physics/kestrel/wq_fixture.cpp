/*
 * Creates, destroys and queries fixtures, the records in a world's pool that tie a collision shape
 * to a body. Creation takes a pool slot, fills the record, builds its shape from the world's block
 * allocator, links the record into the body's list and makes a proxy if the body is active.
 * Destruction unlinks the record, drops contacts and proxy, frees the shape and gives the slot
 * back. Functions taking handles resolve them first, and the ones that change fixtures refuse
 * while the world steps. Those taking raw pointers or indices make neither check and leave it to
 * their callers.
 */
#include "physics/kestrel/wq_fixture.h"

#include <cmath>
#include <new>

#include "physics/kestrel/wq_height_field.h"
#include "physics/kestrel/wq_polytope.h"
#include "physics/kestrel/wq_sphere.h"
#include "physics/kestrel/wq_tree_mesh.h"
#include "physics/kestrel/wq_world.h"

wqFixture* wqFixture_FromHandle(wqFixtureHandle handle, wqWorld** world) {
  return wqWorld_FindRecord(handle, &wqWorld::fixtures, world);
}

// Builds the shape object in block-allocator memory and sets the two radii it gives. An unknown
// kind, a polytope or mesh without data, a tree mesh whose arrays lead outside themselves (the
// collision data gives its node count as the first count and its vertex count as the second)
// and a height field its Init refuses build no shape.
static void wqFixture_BuildShape(wqFixture* fixture, wqWorld* world, const wqFixtureDef& def) {
  // The branches that build nothing also write nothing, so wqFixture_Init must have set the shape
  // to null and both radii to 0 before this runs.
  if (def.shapeKind == WQ_FIXTURE_SPHERE) {
    void* memory = wqBlockAllocator_Alloc(&world->blockAllocator, sizeof(wqSphere), false);
    auto* sphere = new (memory) wqSphere();
    wqSphere_Set(sphere, def.sphere.center, def.sphere.radius);
    fixture->shape = sphere;
    fixture->innerRadius = def.sphere.radius;
    // The reach is measured to the centre and leaves the radius out: a sphere of radius 0.5
    // centred at (0, 3, 4) gives 5, not 5.5.
    fixture->outerReach = wqVec_Length3(def.sphere.center);
  } else if (def.shapeKind == WQ_FIXTURE_CAPSULE) {
    void* memory = wqBlockAllocator_Alloc(&world->blockAllocator, sizeof(wqCapsule), false);
    auto* capsule = new (memory) wqCapsule();
    wqCapsule_Set(capsule, def.capsule.pointA, def.capsule.pointB, def.capsule.radius);
    fixture->shape = capsule;
    fixture->innerRadius = def.capsule.radius;
    float a = wqVec_Length3(def.capsule.pointA);
    float b = wqVec_Length3(def.capsule.pointB);
    // As with the sphere, the farther end point counts without the radius: end points at distances
    // 1 and 5 give 5.
    fixture->outerReach = a > b ? a : b;
  } else if (def.shapeKind == WQ_FIXTURE_POLYTOPE && def.polytope.data) {
    void* memory = wqBlockAllocator_Alloc(&world->blockAllocator, sizeof(wqPolytope), false);
    wqPolytope* polytope = wqPolytope_Construct(memory);
    wqTransform placement = {def.polytope.rotation, def.polytope.offset};
    wqPolytope_CopyFromData(polytope, def.polytope.data, placement, def.polytope.scale,
                            &world->blockAllocator, def.polytope.shareData != 0);
    fixture->shape = polytope;
    fixture->innerRadius = wqPolytope_GetInnerRadius(polytope);
    fixture->outerReach = wqPolytope_GetExtent(polytope);
  } else if (def.shapeKind == WQ_FIXTURE_TREE_MESH && def.treeMesh.mesh &&
             wqTreeMesh_IsValid(*def.treeMesh.mesh, def.treeMesh.mesh->firstCount,
                                def.treeMesh.mesh->secondCount)) {
    void* memory = wqBlockAllocator_Alloc(&world->blockAllocator, sizeof(wqTreeMesh), false);
    wqTreeMesh* mesh = wqTreeMesh_Construct(memory);
    wqTreeMesh_Init(mesh, *def.treeMesh.mesh, def.treeMesh.scale);
    fixture->shape = mesh;
    // outerReach keeps the 0 from wqFixture_Init for a tree mesh; a height field leaves both
    // values at 0.
    fixture->innerRadius = mesh->radius;
  } else if (def.shapeKind == WQ_FIXTURE_HEIGHT_FIELD && def.heightField.data) {
    void* memory = wqBlockAllocator_Alloc(&world->blockAllocator, sizeof(wqHeightField), false);
    wqHeightField* field = wqHeightField_Construct(memory);
    if (wqHeightField_Init(field, *def.heightField.data)) {
      fixture->shape = field;
    } else {
      // The object was built by placement new, so it is destroyed by hand before its block goes
      // back, with the size it was allocated with. The fixture's shape stays null.
      field->~wqHeightField();
      wqBlockAllocator_Free(&world->blockAllocator, memory, sizeof(wqHeightField), false);
    }
  }
}

// The block size a shape object was allocated with.
static int32_t wqShape_BlockSize(const wqShape* shape) {
  // Must agree with the sizes used in wqFixture_BuildShape, because wqFixture_Release frees with
  // this value. A new shape kind needs an entry in both places. Meshes share one shape type and
  // are told apart by meshKind; 0 means the block's size is not known here.
  switch (shape->type) {
    case WQ_SHAPE_SPHERE: return sizeof(wqSphere);
    case WQ_SHAPE_CAPSULE: return sizeof(wqCapsule);
    case WQ_SHAPE_POLYTOPE: return sizeof(wqPolytope);
    case WQ_SHAPE_MESH:
      switch (static_cast<const wqMesh*>(shape)->meshKind) {
        case WQ_MESH_TREE: return sizeof(wqTreeMesh);
        case WQ_MESH_HEIGHT_FIELD: return sizeof(wqHeightField);
        default: return 0;
      }
    default: return 0;
  }
}

// Resets a pool slot that may have held another fixture, so the list heads, proxy and body must
// all be cleared here. The pool's link word is left alone, and ownerKind is set by
// wqWorld_CreateFixture.
void wqFixture_Init(wqFixture* fixture, wqWorld* world, const wqFixtureDef& def) {
  fixture->userData = def.userData;
  fixture->friction = def.friction;
  fixture->restitution = def.restitution;
  fixture->radiusFactor = def.radiusFactor;
  fixture->density = def.density;
  fixture->filter = def.filter;
  fixture->isSensor = def.isSensor;
  fixture->body = -1;
  fixture->next = -1;
  fixture->proxy = -1;
  fixture->contactList = -1;
  fixture->touchingList = -1;
  fixture->contactCount = 0;
  fixture->shape = nullptr;
  fixture->innerRadius = 0.0f;
  fixture->outerReach = 0.0f;
  fixture->shapeKind = def.shapeKind;
  fixture->box = {wqVec_Zero(), wqVec_Zero()};
  wqFixture_BuildShape(fixture, world, def);
  world->flags |= WQ_WORLD_NEW_FIXTURE;
  // Handles to the slot's former fixture stop matching from here on, so a handle to the new one
  // has to be made after this call, as wqFixture_Create does.
  fixture->generation++;
}

// Returns the pool index. A definition from which no shape could be built still gives a linked
// fixture, with a null shape.
int32_t wqWorld_CreateFixture(wqBody* body, wqWorld* world, const wqFixtureDef& def) {
  int32_t index = wqPool_Alloc(&world->fixtures);
  wqFixture* fixture = &world->fixtures.records[index];
  wqFixture_Init(fixture, world, def);
  fixture->ownerKind = WQ_OWNER_BODY;
  fixture->body = static_cast<int32_t>(body->index);
  // Pushed at the head: with a list 4, 2 and a new index 7 the body's list becomes 7, 4, 2.
  fixture->next = body->fixtureList;
  body->fixtureList = index;
  if (body->flags & WQ_BODY_ACTIVE) {
    wqFixture_CreateProxy(fixture, world,
                          wqTransformMatrix_From(wqBody_GetTransformInternal(body)),
                          def.addToMoveBuffer);
  }
  world->flags |= WQ_WORLD_NEW_FIXTURE;
  // Runs after the fixture is linked, since the mass is computed from the fixtures in the body's
  // list. When several fixtures are added, updateMass can stay 0 for all but the last.
  if (wqBody_TypeOf(body) == WQ_BODY_DYNAMIC && def.updateMass) wqBody_ResetMassData(body, world);
  return index;
}

// A valid handle does not prove that a shape was built: wqFixture_GetShape then gives null and
// wqFixture_GetMass gives 0.
wqFixtureHandle wqFixture_Create(wqBodyHandle bodyHandle, const wqFixtureDef& def) {
  wqWorld* world;
  wqBody* body = wqBody_FromHandle(bodyHandle, &world);
  if (!body || wqWorld_IsStepping(world)) return wqHandle_Invalid<wqFixtureHandle>();
  int32_t index = wqWorld_CreateFixture(body, world, def);
  return {static_cast<uint32_t>(index), world->fixtures.records[index].generation, bodyHandle.world};
}

// Contacts and proxy go while the shape still exists. The pool slot is not returned here;
// wqWorld_DestroyFixture does that afterwards.
void wqFixture_Release(wqFixture* fixture, wqWorld* world) {
  wqFixture_DestroyContacts(fixture, world);
  wqFixture_DestroyProxy(fixture, world);
  if (wqShape* shape = fixture->shape) {
    // Read before the destructor runs, because the size is found from the object's own type
    // fields.
    int32_t size = wqShape_BlockSize(shape);
    // A shape of a kind this library does not make is only detached.
    if (size > 0) {
      shape->~wqShape();
      wqBlockAllocator_Free(&world->blockAllocator, shape, size, false);
    }
    fixture->shape = nullptr;
  }
}

// The body must be the fixture's owner. Unlike creation, this does not call wqBody_ResetMassData.
void wqWorld_DestroyFixture(wqBody* body, wqWorld* world, int32_t index) {
  wqFixture* fixture = &world->fixtures.records[index];
  // link points at the index that leads to the fixture, either the list head or another record's
  // next, so both cases unlink alike. Removing 4 from 7, 4, 2 writes 2 into the next of 7.
  int32_t* link = &body->fixtureList;
  while (*link != -1 && *link != index) link = &world->fixtures.records[*link].next;
  // Has to happen before next is reset to -1 below, or the rest of the body's list would be cut
  // off.
  if (*link == index) *link = fixture->next;
  wqFixture_Release(fixture, world);
  fixture->body = -1;
  fixture->next = -1;
  wqPool_Release(&world->fixtures, index);
}

void wqFixture_Destroy(wqBodyHandle bodyHandle, wqFixtureHandle fixtureHandle) {
  wqWorld* world;
  wqWorld* fixtureWorld;
  wqBody* body = wqBody_FromHandle(bodyHandle, &world);
  if (!body || wqWorld_IsStepping(world)) return;
  wqFixture* fixture = wqFixture_FromHandle(fixtureHandle, &fixtureWorld);
  // A fixture of another body or world is refused: freeing it here would leave it linked there.
  if (!fixture || fixtureWorld != world || fixture->body != static_cast<int32_t>(bodyHandle.index)) {
    return;
  }
  wqWorld_DestroyFixture(body, world, static_cast<int32_t>(fixtureHandle.index));
}

// Walks a body's list from newer to older fixtures; the invalid handle marks the end. The
// neighbour's handle carries its current generation, so it passes the check until that slot is
// reused.
wqFixtureHandle wqFixture_GetNext(wqFixtureHandle handle) {
  wqWorld* world;
  const wqFixture* fixture = wqFixture_FromHandle(handle, &world);
  if (!fixture || fixture->ownerKind != WQ_OWNER_BODY || fixture->next == -1) {
    return wqHandle_Invalid<wqFixtureHandle>();
  }
  return {static_cast<uint32_t>(fixture->next), world->fixtures.records[fixture->next].generation,
          handle.world};
}

// Queries.

void wqFixture_GetLinearVelocity(const wqFixture* fixture, const wqWorld* world, wqVector* out) {
  *out = world->bodies.records[fixture->body].linearVelocity;
}

// Needs an attached fixture, since body is used as an array index; wqFixture_GetBody tests for a
// negative one first.
void wqFixture_GetBodyHandleInternal(const wqFixture* fixture, wqBodyHandle* out,
                                     const wqWorld* world) {
  const wqBody& body = world->bodies.records[fixture->body];
  *out = {static_cast<uint32_t>(fixture->body), body.generation, world->index};
}

// Gives the stored box without recomputing it, so it is all zero until the box is first refreshed.
void wqFixture_GetAABB(wqFixtureHandle handle, wqAABB* out) {
  wqWorld* world;
  const wqFixture* fixture = wqFixture_FromHandle(handle, &world);
  *out = fixture ? fixture->box : wqAABB{wqVec_Zero(), wqVec_Zero()};
}

float wqFixture_GetMass(wqFixtureHandle handle) {
  wqWorld* world;
  const wqFixture* fixture = wqFixture_FromHandle(handle, &world);
  if (!fixture || !fixture->shape || wqWorld_IsStepping(world)) return 0.0f;
  wqVector volume;
  fixture->shape->GetVolume(&volume);
  return fixture->density * volume.x;
}

wqBodyHandle wqFixture_GetBody(wqFixtureHandle handle) {
  wqWorld* world;
  const wqFixture* fixture = wqFixture_FromHandle(handle, &world);
  if (!fixture || fixture->body < 0) return wqHandle_Invalid<wqBodyHandle>();
  wqBodyHandle body;
  wqFixture_GetBodyHandleInternal(fixture, &body, world);
  return body;
}

uint32_t wqFixture_GetKind(wqFixtureHandle handle) {
  wqWorld* world;
  const wqFixture* fixture = wqFixture_FromHandle(handle, &world);
  // Creation stores WQ_OWNER_BODY, which is 1, so 0 can only mean that the handle found no
  // fixture.
  return fixture ? fixture->ownerKind : 0;
}

// The fixture keeps ownership: the pointer must not be freed by the caller and is dead once the
// fixture is destroyed.
wqShape* wqFixture_GetShape(wqFixtureHandle handle) {
  wqWorld* world;
  const wqFixture* fixture = wqFixture_FromHandle(handle, &world);
  return fixture ? fixture->shape : nullptr;
}

void wqFixture_SetFriction(wqFixtureHandle handle, float friction) {
  wqWorld* world;
  wqFixture* fixture = wqFixture_FromHandle(handle, &world);
  if (!fixture || wqWorld_IsStepping(world) || fixture->friction == friction) return;
  fixture->friction = friction;
  int32_t self = static_cast<int32_t>(handle.index);
  // A key names a contact and one of its two sides. The next key has to come from the edge on this
  // fixture's side; the other edge belongs to the other fixture's list.
  for (int32_t key = fixture->contactList; key != -1;) {
    wqContact* contact = &world->contacts.records[wqContactEdge_Contact(key)];
    const wqContactEdge& edge = *wqContact_Edge(contact, wqContactEdge_Side(key));
    int32_t other = contact->edgeA.fixture == self ? contact->edgeB.fixture : contact->edgeA.fixture;
    // The mix is the geometric mean: 0.4 against 0.9 gives sqrt(0.36) = 0.6, and a friction of 0
    // on either side gives 0.
    contact->friction = std::sqrt(world->fixtures.records[other].friction * friction);
    key = edge.next;
  }
}

bool wqWorldIndex_NotEqual(uint16_t a, uint16_t b) { return a != b; }
