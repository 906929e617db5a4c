/*
 * Creates, destroys, queries and tunes joints, and routes the island solve's steps to the code of
 * each joint kind. A joint is a pair of records, a generic one in world->joints and a typed one in
 * its kind's pool, tied together by type and kindIndex, so kindIndex means nothing until type has
 * picked the pool. Creation checks both bodies, fills the typed record and threads one edge into
 * each body's joint list; release takes all of that back and wakes the bodies. Public calls
 * resolve their handle first and fall back to a neutral result, and creation and destruction are
 * also refused while the world steps. During a step the velocity initialisation has to come first,
 * because it copies the bodies' masses and inertias into the joint for the later solves. The
 * functions at the end are the point and limit arithmetic the kinds share.
 */
#include "physics/kestrel/wq_joint.h"

#include "physics/kestrel/wq_joint_local.h"
#include "physics/kestrel/wq_world.h"

// Kind pools.

// Takes a slot from a kind's pool and initialises it from the description.
template <class T>
static int32_t wqJoint_AllocTyped(wqPool<T>* pool, const wqJointDef& def,
                                  void (*init)(T*, const wqJointDef&)) {
  // The slot still holds whatever joint used it last, so init has to run before anything reads the
  // record.
  int32_t slot = wqPool_Alloc(pool);
  init(&pool->records[slot], def);
  return slot;
}

// Calls f with the kind's pool of a joint type; false for a type outside 1..7.
template <class F>
static bool wqJoint_WithKindPool(wqWorld* world, uint32_t type, F&& f) {
  // Each case hands f the pool together with the matching init function, so f must be a generic
  // callable: every kind instantiates it with different types. Creation uses both arguments,
  // release only the pool.
  switch (type) {
    case WQ_JOINT_DISTANCE: f(&world->distanceJoints, wqDistanceJoint_Init); return true;
    case WQ_JOINT_MOUSE: f(&world->mouseJoints, wqMouseJoint_Init); return true;
    case WQ_JOINT_PLANE: f(&world->planeJoints, wqPlaneJoint_Init); return true;
    case WQ_JOINT_REVOLUTE: f(&world->revoluteJoints, wqRevoluteJoint_Init); return true;
    case WQ_JOINT_SHOULDER: f(&world->shoulderJoints, wqShoulderJoint_Init); return true;
    case WQ_JOINT_SPHERICAL: f(&world->sphericalJoints, wqSphericalJoint_Init); return true;
    case WQ_JOINT_WELD: f(&world->weldJoints, wqWeldJoint_Init); return true;
    default: return false;
  }
}

// The local anchors of a joint's typed record; side A of a mouse joint has none.
struct wqJointAnchors {
  const wqVector* a;
  const wqVector* b;
};

// The pointers lead into the pool's own records, so they are for immediate use and must not
// outlive the joint. Callers have to test for null, which stands for side A of a mouse joint and
// for both sides of an unknown type.
static wqJointAnchors wqJoint_Anchors(const wqJoint* joint, const wqWorld* world) {
  int32_t k = joint->kindIndex;
  switch (joint->type) {
    case WQ_JOINT_DISTANCE: {
      const wqDistanceJoint& r = world->distanceJoints.records[k];
      return {&r.localAnchorA, &r.localAnchorB};
    }
    case WQ_JOINT_MOUSE: return {nullptr, &world->mouseJoints.records[k].localAnchorB};
    case WQ_JOINT_PLANE: {
      const wqPlaneJoint& r = world->planeJoints.records[k];
      return {&r.localAnchorA, &r.localAnchorB};
    }
    case WQ_JOINT_REVOLUTE: {
      const wqRevoluteJoint& r = world->revoluteJoints.records[k];
      return {&r.localAnchorA, &r.localAnchorB};
    }
    case WQ_JOINT_SHOULDER: {
      const wqShoulderJoint& r = world->shoulderJoints.records[k];
      return {&r.localAnchorA, &r.localAnchorB};
    }
    case WQ_JOINT_SPHERICAL: {
      const wqSphericalJoint& r = world->sphericalJoints.records[k];
      return {&r.localAnchorA, &r.localAnchorB};
    }
    case WQ_JOINT_WELD: {
      const wqWeldJoint& r = world->weldJoints.records[k];
      return {&r.localAnchorA, &r.localAnchorB};
    }
    default: return {nullptr, nullptr};
  }
}

// Edges.

static wqJointEdge* wqJoint_EdgeOf(wqWorld* world, int32_t id) {
  // Id 7, for example, is joint 3 (7 >> 1), side B (7 & 1).
  wqJoint& j = world->joints.records[wqJointEdge_Joint(id)];
  return wqJointEdge_Side(id) ? &j.edgeB : &j.edgeA;
}

// Links the edge in at the head of its body's list. edge->body must already be set, and id must be
// the edge's own id, since the neighbours and the body store ids and not pointers. The old head,
// if there is one, gets its prev pointed at the newcomer before the head is replaced.
static void wqJoint_PushEdge(wqWorld* world, wqJointEdge* edge, int32_t id) {
  wqBody& body = world->bodies.records[edge->body];
  edge->prev = -1;
  edge->next = body.jointList;
  if (body.jointList != -1) wqJoint_EdgeOf(world, body.jointList)->prev = id;
  body.jointList = id;
}

// Closes the gap around an edge. The edge keeps its own next and prev, so it counts as unlinked
// only because nothing refers to it any more. The body's head moves on only if this edge was the
// head; for a sole edge next is -1 and the list becomes empty.
static void wqJoint_UnlinkEdge(wqWorld* world, const wqJointEdge& edge, int32_t id) {
  if (edge.prev != -1) wqJoint_EdgeOf(world, edge.prev)->next = edge.next;
  if (edge.next != -1) wqJoint_EdgeOf(world, edge.next)->prev = edge.prev;
  wqBody& body = world->bodies.records[edge.body];
  if (body.jointList == id) body.jointList = edge.next;
}

// Creation and destruction.

static int32_t wqJoint_CheckBody(wqWorld* world, const wqBodyHandle& handle) {
  // The world is compared first because an index and generation from another world could happen to
  // match a body here. A handle the pool does not find gives -1 as well.
  if (handle.world != world->index) return -1;
  return wqPool_Find(&world->bodies, handle.index, handle.generation)
             ? static_cast<int32_t>(handle.index)
             : -1;
}

// Contacts between the fixtures of body B and those of body A.
static void wqJoint_DestroyContactsBetween(wqWorld* world, int32_t a, int32_t b) {
  // Walking B's fixtures alone is enough: a contact between the two bodies has one of its edges in
  // the contact list of a fixture of B.
  for (int32_t f = world->bodies.records[b].fixtureList; f != -1; f = world->fixtures.records[f].next) {
    for (int32_t key = world->fixtures.records[f].contactList; key != -1;) {
      int32_t c = wqContactEdge_Contact(key);
      wqContact* contact = &world->contacts.records[c];
      bool sideB = wqContactEdge_Side(key) != 0;
      // Step to the next edge before the contact may be destroyed, as its links cannot be relied
      // on afterwards.
      key = (sideB ? contact->edgeB : contact->edgeA).next;
      const wqFixture& other = world->fixtures.records[(sideB ? contact->edgeA : contact->edgeB).fixture];
      // The owner kind is checked along with the index, so a fixture that does not belong to a
      // body is passed over even if its body field equals a.
      if (other.ownerKind == WQ_OWNER_BODY && other.body == a) wqWorld_DestroyContact(world, c);
    }
  }
}

// Fills a freshly allocated generic record whose index already names its own slot. The handles in
// def are taken as checked: only their indices are used here.
bool wqJoint_CreateTyped(wqJoint* joint, wqWorld* world, const wqJointDef& def) {
  int32_t index = static_cast<int32_t>(joint->index);
  joint->type = def.type;
  joint->edgeA.body = static_cast<int32_t>(def.bodyA.index);
  joint->edgeB.body = static_cast<int32_t>(def.bodyB.index);
  joint->invInertiaA = joint->invInertiaB = wqMat33_Zero();
  joint->invMassA = joint->invMassB = 0.0f;
  joint->islandStamp = 0;
  joint->solverIndexA = joint->solverIndexB = -1;
  joint->collideConnected = def.collideConnected;
  // The lambda runs only for a known type, so kindIndex is left unset when the call returns false.
  bool known = wqJoint_WithKindPool(world, def.type, [&](auto* pool, auto init) {
    joint->kindIndex = wqJoint_AllocTyped(pool, def, init);
  });
  // Leaving before the edges are pushed means a refused type has touched no body list, and the
  // caller only has to give the generic slot back.
  if (!known) return false;
  wqJoint_PushEdge(world, &joint->edgeA, index * 2);
  wqJoint_PushEdge(world, &joint->edgeB, index * 2 + 1);
  // Removes contacts the two bodies already have. It relies on both edge bodies having been set
  // above.
  if (!def.collideConnected) wqJoint_DestroyContactsBetween(world, joint->edgeA.body, joint->edgeB.body);
  // The bump comes last and only on success, so a handle has to be built after this call to carry
  // the right generation.
  joint->generation++;
  return true;
}

// Both handles must name live bodies of this world, even for a mouse joint, whose solve works on
// body B alone. Returns the joint's index, or -1 with nothing left allocated.
int32_t wqWorld_CreateJoint(wqWorld* world, const wqJointDef& def) {
  int32_t a = wqJoint_CheckBody(world, def.bodyA);
  int32_t b = wqJoint_CheckBody(world, def.bodyB);
  // A joint of a body with itself constrains nothing, and its two sides would write one body's
  // solver velocities over each other.
  if (a < 0 || b < 0 || a == b) return -1;
  int32_t index = wqPool_Alloc(&world->joints);
  if (!wqJoint_CreateTyped(&world->joints.records[index], world, def)) {
    wqPool_Release(&world->joints, index);
    return -1;
  }
  return index;
}

wqJointHandle wqJoint_Create(uint16_t worldIndex, const wqJointDef& def) {
  wqWorld* world = wqWorld_Get(worldIndex);
  if (!world || wqWorld_IsStepping(world)) return wqHandle_Invalid<wqJointHandle>();
  int32_t index = wqWorld_CreateJoint(world, def);
  if (index < 0) return wqHandle_Invalid<wqJointHandle>();
  // The generation is read from the record after creation, since creating the joint has just
  // raised it.
  return {static_cast<uint32_t>(index), world->joints.records[index].generation, worldIndex};
}

// Undoes everything wqJoint_CreateTyped set up except the generic slot, which stays allocated
// because type, kindIndex and the edges are still being read here. Both bodies are woken, as they
// may have been resting on the constraint that is going away.
void wqJoint_Release(wqJoint* joint, wqWorld* world) {
  int32_t index = static_cast<int32_t>(joint->index);
  wqJoint_WithKindPool(world, joint->type, [&](auto* pool, auto) { wqPool_Release(pool, joint->kindIndex); });
  wqBody_Wake(&world->bodies.records[joint->edgeA.body]);
  wqBody_Wake(&world->bodies.records[joint->edgeB.body]);
  wqJoint_UnlinkEdge(world, joint->edgeA, index * 2);
  wqJoint_UnlinkEdge(world, joint->edgeB, index * 2 + 1);
  // The counterpart of the contact removal at creation: the pair may collide again, so the
  // fixtures of B have their proxies touched and the world is flagged as if fixtures had been
  // added.
  if (!joint->collideConnected) {
    wqBody& bodyB = world->bodies.records[joint->edgeB.body];
    for (int32_t f = bodyB.fixtureList; f != -1; f = world->fixtures.records[f].next) {
      wqFixture_TouchProxy(&world->fixtures.records[f], world);
    }
    world->flags |= WQ_WORLD_NEW_FIXTURE;
  }
}

// The order matters: the release reads the generic record, so its slot goes back to the pool only
// afterwards. There is no check for a running step here; wqJoint_Destroy makes it for outside
// callers.
void wqWorld_DestroyJoint(wqWorld* world, int32_t index) {
  wqJoint_Release(&world->joints.records[index], world);
  wqPool_Release(&world->joints, index);
}

static wqJoint* wqJoint_FromHandle(wqJointHandle handle, wqWorld** world) {
  return wqWorld_FindRecord(handle, &wqWorld::joints, world);
}

void wqJoint_Destroy(wqJointHandle handle) {
  wqWorld* world;
  // The handle is resolved first because world is only used once a joint has been found; the &&
  // keeps the stepping test from reading it otherwise.
  if (wqJoint_FromHandle(handle, &world) && !wqWorld_IsStepping(world)) {
    wqWorld_DestroyJoint(world, static_cast<int32_t>(handle.index));
  }
}

// Anchors, bodies and arms.

static wqVector wqJoint_WorldAnchor(const wqBody& body, const wqVector& local) {
  // Rotates first, then translates: local (1, 0, 0) on a body turned 90 degrees about z at (5, 0,
  // 0) lands on (5, 1, 0).
  return wqQuat_Rotate(body.rotation, local) + wqVec_Xyz(body.position);
}

wqVector wqJoint_ComputeAnchorA(const wqJoint* joint, const wqWorld* world) {
  // A mouse joint is held to a world point, not to body A, so its target is returned
  // untransformed. Without this branch the null anchor would yield the zero vector.
  if (joint->type == WQ_JOINT_MOUSE) return world->mouseJoints.records[joint->kindIndex].target;
  wqJointAnchors anchors = wqJoint_Anchors(joint, world);
  if (!anchors.a) return wqVec_Zero();
  return wqJoint_WorldAnchor(world->bodies.records[joint->edgeA.body], *anchors.a);
}

wqVector wqJoint_ComputeAnchorB(const wqJoint* joint, const wqWorld* world) {
  wqJointAnchors anchors = wqJoint_Anchors(joint, world);
  if (!anchors.b) return wqVec_Zero();
  return wqJoint_WorldAnchor(world->bodies.records[joint->edgeB.body], *anchors.b);
}

// Distance from the centre of mass to the anchor, taken in the body's local frame; a rotation
// keeps lengths, so no transform is needed. With the centre at the origin, anchor (3, 4, 0) gives
// 5. A null anchor gives 0.
static float wqJoint_ArmLength(const wqVector* anchor, const wqBody& body) {
  return anchor ? wqVec_Length3(*anchor - body.localCenter) : 0.0f;
}

float wqJoint_ComputeArmLengthA(const wqJoint* joint, const wqWorld* world) {
  return wqJoint_ArmLength(wqJoint_Anchors(joint, world).a, world->bodies.records[joint->edgeA.body]);
}

float wqJoint_ComputeArmLengthB(const wqJoint* joint, const wqWorld* world) {
  return wqJoint_ArmLength(wqJoint_Anchors(joint, world).b, world->bodies.records[joint->edgeB.body]);
}

// The shared path of the getters. R is deduced from neutral, which is returned for a handle that
// finds no joint, and read is then not called.
template <class R, class F>
static R wqJoint_Read(wqJointHandle handle, R neutral, F&& read) {
  wqWorld* world;
  const wqJoint* joint = wqJoint_FromHandle(handle, &world);
  return joint ? read(joint, world) : neutral;
}

wqVector wqJoint_GetAnchorA(wqJointHandle h) {
  return wqJoint_Read(h, wqVec_Zero(), wqJoint_ComputeAnchorA);
}
wqVector wqJoint_GetAnchorB(wqJointHandle h) {
  return wqJoint_Read(h, wqVec_Zero(), wqJoint_ComputeAnchorB);
}
float wqJoint_GetArmLengthA(wqJointHandle h) { return wqJoint_Read(h, 0.0f, wqJoint_ComputeArmLengthA); }
float wqJoint_GetArmLengthB(wqJointHandle h) { return wqJoint_Read(h, 0.0f, wqJoint_ComputeArmLengthB); }

// Rebuilds a full handle from the bare index an edge stores, using the body's current generation.
static wqBodyHandle wqJoint_BodyHandle(const wqWorld* world, int32_t body) {
  return {static_cast<uint32_t>(body), world->bodies.records[body].generation, world->index};
}

wqBodyHandle wqJoint_GetBodyA(wqJointHandle h) {
  return wqJoint_Read(h, wqHandle_Invalid<wqBodyHandle>(), [](const wqJoint* j, const wqWorld* w) {
    return wqJoint_BodyHandle(w, j->edgeA.body);
  });
}
wqBodyHandle wqJoint_GetBodyB(wqJointHandle h) {
  return wqJoint_Read(h, wqHandle_Invalid<wqBodyHandle>(), [](const wqJoint* j, const wqWorld* w) {
    return wqJoint_BodyHandle(w, j->edgeB.body);
  });
}

// Setters: f stores into the joint's typed record and says whether it stored anything.

template <class F>
static void wqJoint_Set(wqJointHandle handle, uint8_t keepAsleep, F&& store) {
  wqWorld* world;
  wqJoint* joint = wqJoint_FromHandle(handle, &world);
  // The store runs before keepAsleep is looked at, so that flag suppresses the waking and not the
  // change. A call that stores nothing wakes nobody, which lets a host set the same value every
  // frame without keeping the bodies awake.
  if (!joint || !store(joint, world) || keepAsleep) return;
  wqBody_Wake(&world->bodies.records[joint->edgeA.body]);
  wqBody_Wake(&world->bodies.records[joint->edgeB.body]);
}

template <class T>
static bool wqJoint_StoreScalar(T* field, T value) {
  // An exact comparison: any difference at all, however small, counts as a change.
  if (*field == value) return false;
  *field = value;
  return true;
}

// Targets move only by more than the single-precision epsilon over x, y and z; w is not compared.
template <class T>
static bool wqJoint_StoreTarget(T* field, const T& value) {
  // The distance is measured from the stored target, so small steps are not lost for good: they
  // add up over several calls until one exceeds the threshold.
  wqVector d = wqVec(value.x - field->x, value.y - field->y, value.z - field->z);
  // Written as a negated greater-than so that a NaN length is refused too; a plain less-or-equal
  // test would let it through.
  if (!(wqVec_Length3(d) > WQ_FLT_EPSILON)) return false;
  *field = value;
  return true;
}

void wqJoint_SetMaxMotorTorque(wqJointHandle h, float value, uint8_t keepAsleep) {
  wqJoint_Set(h, keepAsleep, [&](wqJoint* j, wqWorld* w) {
    int32_t k = j->kindIndex;
    switch (j->type) {
      case WQ_JOINT_REVOLUTE: return wqJoint_StoreScalar(&w->revoluteJoints.records[k].maxMotorTorque, value);
      case WQ_JOINT_SHOULDER: return wqJoint_StoreScalar(&w->shoulderJoints.records[k].maxMotorTorque, value);
      case WQ_JOINT_SPHERICAL:
        // A spherical joint has no motor, so for it the value becomes the limit of its friction
        // torque.
        return wqJoint_StoreScalar(&w->sphericalJoints.records[k].maxFrictionTorque, value);
      default: return false;
    }
  });
}

void wqJoint_SetMotorMode(wqJointHandle h, int32_t mode, uint8_t keepAsleep) {
  wqJoint_Set(h, keepAsleep, [&](wqJoint* j, wqWorld* w) {
    int32_t k = j->kindIndex;
    switch (j->type) {
      case WQ_JOINT_REVOLUTE: return wqJoint_StoreScalar(&w->revoluteJoints.records[k].motorMode, mode);
      case WQ_JOINT_PLANE: return wqJoint_StoreScalar(&w->planeJoints.records[k].motorMode, mode);
      case WQ_JOINT_SHOULDER: return wqJoint_StoreScalar(&w->shoulderJoints.records[k].motorMode, mode);
      default: return false;
    }
  });
}

void wqJoint_SetTargetTranslation(wqJointHandle h, float value, uint8_t keepAsleep) {
  wqJoint_Set(h, keepAsleep, [&](wqJoint* j, wqWorld* w) {
    // The type test must come before the pool access: for another kind, kindIndex is a slot number
    // in a different pool. The two setters below depend on the same order.
    return j->type == WQ_JOINT_PLANE &&
           wqJoint_StoreScalar(&w->planeJoints.records[j->kindIndex].targetTranslation, value);
  });
}

void wqJoint_SetTargetAngularVelocity(wqJointHandle h, const wqVector& value, uint8_t keepAsleep) {
  wqJoint_Set(h, keepAsleep, [&](wqJoint* j, wqWorld* w) {
    return j->type == WQ_JOINT_SHOULDER &&
           wqJoint_StoreTarget(&w->shoulderJoints.records[j->kindIndex].targetAngularVelocity, value);
  });
}

void wqJoint_SetTargetOrientation(wqJointHandle h, const wqQuat& value, uint8_t keepAsleep) {
  wqJoint_Set(h, keepAsleep, [&](wqJoint* j, wqWorld* w) {
    return j->type == WQ_JOINT_SHOULDER &&
           wqJoint_StoreTarget(&w->shoulderJoints.records[j->kindIndex].targetOrientation, value);
  });
}

// The island solve's dispatch.

void wqJoint_InitVelocityConstraints(wqJoint* joint, const wqJointKindRecords* kinds, wqBody* bodyA,
                                     wqBody* bodyB, wqSolverData* data) {
  if (joint->type < WQ_JOINT_DISTANCE || joint->type > WQ_JOINT_WELD) return;
  // Refreshed before the kind's own step runs, because the shared point helpers take the inverse
  // masses from the joint, and the later solves are handed no bodies at all.
  joint->invMassA = bodyA->inverseMass;
  joint->invMassB = bodyB->inverseMass;
  joint->invInertiaA = bodyA->inverseInertia;
  joint->invInertiaB = bodyB->inverseInertia;
  int32_t k = joint->kindIndex;
  switch (joint->type) {
    case WQ_JOINT_DISTANCE:
      wqDistanceJoint_InitVelocityConstraints(&kinds->distance[k], bodyA, bodyB, joint, data);
      break;
    // Only body B is passed: the other end of a mouse joint is its target point.
    case WQ_JOINT_MOUSE: wqMouseJoint_InitVelocityConstraints(&kinds->mouse[k], bodyB, joint, data); break;
    case WQ_JOINT_PLANE:
      wqPlaneJoint_InitVelocityConstraints(&kinds->plane[k], bodyA, bodyB, joint, data);
      break;
    case WQ_JOINT_REVOLUTE:
      wqRevoluteJoint_InitVelocityConstraints(&kinds->revolute[k], bodyA, bodyB, joint, data);
      break;
    case WQ_JOINT_SHOULDER:
      wqShoulderJoint_InitVelocityConstraints(&kinds->shoulder[k], bodyA, bodyB, joint, data);
      break;
    case WQ_JOINT_SPHERICAL:
      wqSphericalJoint_InitVelocityConstraints(&kinds->spherical[k], bodyA, bodyB, joint, data);
      break;
    case WQ_JOINT_WELD:
      wqWeldJoint_Prepare(&kinds->weld[k], bodyA, bodyB, joint, data);
      break;
    default: break;
  }
}

// Uses what wqJoint_InitVelocityConstraints prepared in the same step, so it must not run for a
// joint that was not initialised first.
void wqJoint_SolveVelocityConstraints(wqJoint* joint, const wqJointKindRecords* kinds, wqSolverData* data) {
  int32_t k = joint->kindIndex;
  switch (joint->type) {
    case WQ_JOINT_DISTANCE: wqDistanceJoint_SolveVelocityConstraints(&kinds->distance[k], data, joint); break;
    case WQ_JOINT_MOUSE: wqMouseJoint_SolveVelocityConstraints(&kinds->mouse[k], data, joint); break;
    case WQ_JOINT_PLANE: wqPlaneJoint_SolveVelocityConstraints(&kinds->plane[k], data, joint); break;
    case WQ_JOINT_REVOLUTE: wqRevoluteJoint_SolveVelocityConstraints(&kinds->revolute[k], data, joint); break;
    case WQ_JOINT_SHOULDER: wqShoulderJoint_SolveVelocityConstraints(&kinds->shoulder[k], data, joint); break;
    case WQ_JOINT_SPHERICAL:
      wqSphericalJoint_SolveVelocityConstraints(&kinds->spherical[k], data, joint);
      break;
    case WQ_JOINT_WELD: wqWeldJoint_SolveVelocity(&kinds->weld[k], data, joint); break;
    default: break;
  }
}

void wqJoint_SolvePositionConstraints(wqJoint* joint, const wqJointKindRecords* kinds, wqSolverData* data) {
  int32_t k = joint->kindIndex;
  switch (joint->type) {
    case WQ_JOINT_DISTANCE: wqDistanceJoint_SolvePositionConstraints(&kinds->distance[k], data, joint); break;
    case WQ_JOINT_PLANE: wqPlaneJoint_SolvePositionConstraints(&kinds->plane[k], data, joint); break;
    case WQ_JOINT_REVOLUTE: wqRevoluteJoint_SolvePositionConstraints(&kinds->revolute[k], data, joint); break;
    case WQ_JOINT_SHOULDER: wqShoulderJoint_SolvePositionConstraints(&kinds->shoulder[k], data, joint); break;
    case WQ_JOINT_SPHERICAL:
      wqSphericalJoint_SolvePositionConstraints(&kinds->spherical[k], data, joint);
      break;
    case WQ_JOINT_WELD: wqWeldJoint_SolvePosition(&kinds->weld[k], data, joint); break;
    default: break;  // the mouse joint has no position step
  }
}

// What the kinds share.

wqMat33 wqJoint_InitPointBlock(const wqJoint* joint, const wqQuat& qA, const wqVector& anchorA,
                               const wqVector& centreA, const wqQuat& qB, const wqVector& anchorB,
                               const wqVector& centreB, const wqMat33& iA, const wqMat33& iB,
                               wqMat33* crossA, wqMat33* iCrossA, wqMat33* crossB, wqMat33* iCrossB) {
  *crossA = wqMat33_Cross(wqJoint_Arm(qA, anchorA, centreA));
  *crossB = wqMat33_Cross(wqJoint_Arm(qB, anchorB, centreB));
  *iCrossA = wqMat33_MulMat(iA, *crossA);
  *iCrossB = wqMat33_MulMat(iB, *crossB);
  // The result is the effective mass of the point constraint, which turns a relative anchor
  // velocity into the impulse that cancels it. The four matrices written above are outputs as well
  // as inputs here, so the kinds can keep them for their velocity iterations.
  return wqMat33_GetInverse(
      wqJoint_PointMatrix(joint->invMassA, joint->invMassB, *crossA, *iCrossA, *crossB, *iCrossB));
}

// One position correction that pulls the two anchors together, working on the positions in p.
// Example with zero arms and inverse masses 1 and 3: the matrix is 4 times the identity, a gap of
// 0.4 along x gives lambda -0.1, A moves by +0.1 and B by -0.3, and the gap is closed.
void wqJoint_SolvePointPosition(wqJointPositions* p, const wqVector& anchorA, const wqVector& centreA,
                                const wqVector& anchorB, const wqVector& centreB) {
  // The arms are worked out afresh from the current rotations, as earlier corrections may have
  // turned the bodies since the velocity phase.
  wqVector rA = wqJoint_Arm(p->qA, anchorA, centreA);
  wqVector rB = wqJoint_Arm(p->qB, anchorB, centreB);
  wqVector c = (p->cB + rB) - (p->cA + rA);
  wqMat33 crossA = wqMat33_Cross(rA), crossB = wqMat33_Cross(rB);
  wqMat33 k = wqJoint_PointMatrix(p->joint->invMassA, p->joint->invMassB, crossA,
                                  wqMat33_MulMat(p->iA, crossA), crossB, wqMat33_MulMat(p->iB, crossB));
  // c points from A's anchor to B's, so solving for -c gives an impulse that moves B back towards
  // A.
  wqVector lambda = wqMat33_Solve33Clean(k, -c);
  p->cA = wqVec_Xyz(p->cA - lambda * p->joint->invMassA);
  p->cB = wqVec_Xyz(p->cB + lambda * p->joint->invMassB);
  p->TurnAngular(wqVec_Cross(rA, lambda), wqVec_Cross(rB, lambda));
}

// Chooses the limit state for this step and decides whether last step's impulse may be reused.
// With limits -1 and 1 and a state of LOWER, value -1.2 stays LOWER and keeps the impulse, 0
// becomes INACTIVE and clears it, and 1.3 becomes UPPER and clears it.
int32_t wqJoint_UpdateLimitState(int32_t state, float value, float lower, float upper, float equalBelow,
                                 float* impulse) {
  // The state is also the on/off switch, so OFF is never left through this function. An enabled
  // limit has to start from some other state.
  if (state == WQ_LIMIT_OFF) {
    *impulse = 0.0f;
    return WQ_LIMIT_OFF;
  }
  int32_t next;
  // Tested first, so nearly equal limits lock the joint wherever value happens to be.
  if (std::fabs(upper - lower) < equalBelow) {
    next = WQ_LIMIT_EQUAL;
  } else if (value <= lower) {
    next = WQ_LIMIT_LOWER;
  } else if (value >= upper) {
    next = WQ_LIMIT_UPPER;
  } else {
    next = WQ_LIMIT_INACTIVE;
  }
  // A lower limit's impulse is never negative and an upper one's never positive, so crossing from
  // one to the other must drop it. EQUAL holds in both directions and accepts either sign, which
  // is why the impulse survives entering it.
  if (next == WQ_LIMIT_INACTIVE || (next != WQ_LIMIT_EQUAL && next != state)) *impulse = 0.0f;
  return next;
}

// Clamps the accumulated impulse rather than the increment, so a later iteration can take back
// what an earlier one applied too much. At a lower limit with 2 accumulated, lambda -5 leaves 0
// and returns -2, the part the caller has to apply. EQUAL is not clamped.
float wqJoint_SolveLimitRow(int32_t state, float* impulse, float lambda) {
  float old = *impulse;
  float next = old + lambda;
  if (state == WQ_LIMIT_LOWER && next < 0.0f) next = 0.0f;
  if (state == WQ_LIMIT_UPPER && next > 0.0f) next = 0.0f;
  *impulse = next;
  return next - old;
}

// Position error of a limit, negative below the range and positive above it. Apart from EQUAL it
// goes by value and not by state, since integration may have carried the joint past a limit that
// was inactive before. OFF is not tested either, so that is for the caller to do.
float wqJoint_LimitError(int32_t state, float value, float lower, float upper, float slop,
                         float maxCorrection) {
  if (state == WQ_LIMIT_EQUAL) {
    // A locked limit is pulled to the middle of the range from both sides, with no slop.
    return wqJoint_Clamp(value - 0.5f * (lower + upper), -maxCorrection, maxCorrection);
  }
  // The slop leaves a small violation standing, and the upper bound of 0 keeps it from turning
  // into a push the wrong way. With lower 0, slop 0.01 and maxCorrection 0.2, value -0.05 gives
  // -0.04, -0.005 gives 0 and -1 gives -0.2.
  if (value <= lower) return wqJoint_Clamp(value - lower + slop, -maxCorrection, 0.0f);
  if (value >= upper) return wqJoint_Clamp(value - upper - slop, 0.0f, maxCorrection);
  return 0.0f;
}
