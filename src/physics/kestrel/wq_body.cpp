/*
 * Creates, reads, moves, pushes and destroys rigid bodies, which live in a world's pool and are
 * reached from outside through handles. Public calls resolve the handle first and do nothing, or
 * return a neutral value, when that fails; those that change structure or placement also refuse
 * while the world steps. A body keeps its fixtures and joints as index lists ending in -1, and
 * most operations walk one of them. Its placement is stored twice, as a current pose and as a
 * sweep start, and the step's functions build swept boxes from the pair. The last part rebalances
 * the masses of bodies linked by joints.
 */
#include "physics/kestrel/wq_body.h"

#include <cstring>

#include "physics/kestrel/wq_array.h"
#include "physics/kestrel/wq_world.h"

wqBody* wqBody_FromHandle(wqBodyHandle handle, wqWorld** world) {
  return wqWorld_FindRecord(handle, &wqWorld::bodies, world);
}

// The body of a handle in a world that is not stepping, for the calls refused while it steps.
static wqBody* wqBody_FromHandleIdle(wqBodyHandle handle, wqWorld** world) {
  wqBody* body = wqBody_FromHandle(handle, world);
  return body && !wqWorld_IsStepping(*world) ? body : nullptr;
}

wqTransform wqBody_GetTransformInternal(const wqBody* body) {
  return {body->rotation, body->position};
}

static wqTransformMatrix wqBody_Matrix(const wqBody* body) {
  return wqTransformMatrix_From(wqBody_GetTransformInternal(body));
}

// Fixtures link to each other by pool index, so each step along a body's list goes through this
// lookup.
static wqFixture* wqBody_Fixture(wqWorld* world, int32_t index) {
  return &world->fixtures.records[index];
}

// The stored inverse inertia is in body axes, while impulses arrive in world axes, so it has to be
// turned by the current rotation before use.
static wqMat33 wqBody_WorldInverseInertia(const wqBody* body) {
  return wqWorldInverseInertia(wqQuat_ToMat33(body->rotation), body->inverseInertia);
}

static void wqBody_ClearMotion(wqBody* body) {
  body->linearVelocity = wqVec_Zero();
  body->angularVelocity = wqVec_Zero();
  body->force = wqVec_Zero();
  body->torque = wqVec_Zero();
}

// An awake body returns at once and keeps its velocity, forces and sleep timer. A sleeping one
// starts from rest with a zero timer.
void wqBody_Wake(wqBody* body) {
  if (!(body->flags & WQ_BODY_ASLEEP)) return;
  body->sleepTime = 0.0f;
  wqBody_ClearMotion(body);
  body->flags &= static_cast<uint8_t>(~WQ_BODY_ASLEEP);
}

void wqBody_Init(wqBody* body, const wqBodyDef& def) {
  // The slot's index and generation are saved because the record is reset as a whole just below.
  uint32_t index = body->index;
  uint16_t generation = body->generation;
  *body = wqBody{};
  body->index = index;
  // Each new occupant of a slot gets the next generation, which tells its handle apart from those
  // of the previous one. The cast lets the count wrap from 65535 to 0.
  body->generation = static_cast<uint16_t>(generation + 1);
  body->rotation = body->sweepRotation = body->rotation0 = def.rotation;
  body->position = body->center = body->center0 = def.position;
  // The type takes the low three bits of the field; wqBody_SetType preserves the bits above them.
  body->type = static_cast<uint32_t>(def.type) & 7u;
  body->linearDamping = def.linearDamping;
  body->angularDamping = def.angularDamping;
  body->inertiaScale = def.inertiaScale;
  body->gravityScale = def.gravityScale;
  body->userData = def.userData;
  // Only the lowest bit of each byte in the definition counts, so a value of 2 reads as off.
  body->flags = static_cast<uint8_t>((def.asleep & 1 ? WQ_BODY_ASLEEP : 0) |
                                     (def.sleepingAllowed & 1 ? WQ_BODY_SLEEP_ALLOWED : 0) |
                                     (def.active & 1 ? WQ_BODY_ACTIVE : 0) |
                                     (def.notify & 1 ? WQ_BODY_NOTIFY : 0));
  if (def.name) {
    // Longer names are cut so that the terminator still fits in the array.
    size_t n = strnlen(def.name, WQ_BODY_NAME_SIZE - 1);
    memcpy(body->name, def.name, n);
    body->name[n] = '\0';
  }
  body->fixtureList = -1;
  body->jointList = -1;
  body->maxLinearSpeed = WQ_BODY_MAX_LINEAR_SPEED;
  body->maxAngularSpeed = WQ_BODY_MAX_ANGULAR_SPEED;
  // A dynamic body has unit mass until its mass is computed from fixtures or set by hand; other
  // types have zero mass and zero inverse mass, so impulses do not change their linear velocity.
  float mass = wqBody_TypeOf(body) == WQ_BODY_DYNAMIC ? 1.0f : 0.0f;
  body->mass = body->inverseMass = mass;
}

int32_t wqWorld_CreateBody(wqWorld* world, const wqBodyDef& def) {
  // Capacity is noted before the allocation to detect growth, because toiBodies must have room for
  // one entry per body slot.
  int32_t capacity = world->bodies.capacity;
  int32_t index = wqPool_Alloc(&world->bodies);
  if (world->bodies.capacity != capacity) {
    // The continuous pass refills the list every step: its contents need not survive.
    wqFree(world->toiBodies);
    world->toiBodies = static_cast<int32_t*>(
        wqAlloc(world->bodies.capacity * static_cast<int32_t>(sizeof(int32_t)), 16));
  }
  wqBody_Init(&world->bodies.records[index], def);
  return index;
}

wqBodyHandle wqBody_Create(uint16_t worldIndex, const wqBodyDef& def) {
  wqWorld* world = wqWorld_Get(worldIndex);
  if (!world) return wqHandle_Invalid<wqBodyHandle>();
  const char* name = def.name ? def.name : "";
  if (!wqVec_IsFinite3(def.position)) {
    wqPrintf("Invalid position used to create body %s.\n", name);
    return wqHandle_Invalid<wqBodyHandle>();
  }
  if (!wqQuat_IsFinite(def.rotation) || !(wqQuat_LengthSq(def.rotation) > WQ_TAU)) {
    wqPrintf("Invalid quaternion used to create body %s.\n", name);
    return wqHandle_Invalid<wqBodyHandle>();
  }
  // A stepping world refuses silently, whereas bad arguments print a message first.
  if (wqWorld_IsStepping(world)) return wqHandle_Invalid<wqBodyHandle>();
  int32_t index = wqWorld_CreateBody(world, def);
  // The generation is read after creation because wqBody_Init has just advanced it.
  return {static_cast<uint32_t>(index), world->bodies.records[index].generation, worldIndex};
}

void wqBody_Teardown(wqBody* body, wqWorld* world) {
  // Each destruction unlinks the head, so the head is always the next one.
  while (body->jointList != -1) {
    int32_t joint = wqJointEdge_Joint(body->jointList);
    wqWorld_DestroyJoint(world, joint);
  }
  for (int32_t f = body->fixtureList; f != -1;) {
    wqFixture* fixture = wqBody_Fixture(world, f);
    // The next index is taken before the release, since the link is then overwritten with -1 and
    // the record goes back to the pool.
    int32_t next = fixture->next;
    wqFixture_Release(fixture, world);
    fixture->body = -1;
    fixture->next = -1;
    wqPool_Release(&world->fixtures, f);
    f = next;
  }
  body->fixtureList = -1;
}

// Teardown runs while the record is still allocated, because it reads the body's joint and fixture
// lists; only then does the slot return to the pool.
void wqWorld_DestroyBody(wqWorld* world, int32_t index) {
  wqBody_Teardown(&world->bodies.records[index], world);
  wqPool_Release(&world->bodies, index);
}

void wqBody_Destroy(wqBodyHandle handle) {
  wqWorld* world;
  if (wqBody_FromHandleIdle(handle, &world)) wqWorld_DestroyBody(world, static_cast<int32_t>(handle.index));
}

// Getters: the neutral value for a handle that fails its check.

template <class R, class F>
static R wqBody_Read(wqBodyHandle handle, R neutral, F&& read) {
  wqWorld* world;
  const wqBody* body = wqBody_FromHandle(handle, &world);
  return body ? read(body) : neutral;
}

wqVector wqBody_GetPosition(wqBodyHandle h) {
  return wqBody_Read(h, wqVec_Zero(), [](const wqBody* b) { return b->position; });
}
// Reads the sweep rotation, not the pose rotation that wqBody_GetTransformInternal uses. Creation
// and wqBody_SetTransformInternal set both to the same value.
wqQuat wqBody_GetRotation(wqBodyHandle h) {
  return wqBody_Read(h, wqQuat_Identity(), [](const wqBody* b) { return b->sweepRotation; });
}
wqVector wqBody_GetWorldCenter(wqBodyHandle h) {
  return wqBody_Read(h, wqVec_Zero(), [](const wqBody* b) { return b->center; });
}
wqVector wqBody_GetLocalCenter(wqBodyHandle h) {
  return wqBody_Read(h, wqVec_Zero(), [](const wqBody* b) { return b->localCenter; });
}
wqVector wqBody_GetLinearVelocity(wqBodyHandle h) {
  return wqBody_Read(h, wqVec_Zero(), [](const wqBody* b) { return b->linearVelocity; });
}
wqVector wqBody_GetAngularVelocity(wqBodyHandle h) {
  return wqBody_Read(h, wqVec_Zero(), [](const wqBody* b) { return b->angularVelocity; });
}
// Adds the spin's share, the cross product of angular velocity and the offset from the center of
// mass. With a spin of 2 about z and a point 3 along x from the center, that share is 6 along y.
wqVector wqBody_GetVelocityAtPoint(wqBodyHandle h, const wqVector& point) {
  return wqBody_Read(h, wqVec_Zero(), [&](const wqBody* b) {
    return wqVec_Xyz(b->linearVelocity + wqVec_Cross(b->angularVelocity, point - b->center));
  });
}
float wqBody_GetMass(wqBodyHandle h) {
  return wqBody_Read(h, 0.0f, [](const wqBody* b) { return b->mass; });
}
float wqBody_GetInverseMass(wqBodyHandle h) {
  return wqBody_Read(h, 0.0f, [](const wqBody* b) { return b->inverseMass; });
}
// A failed handle yields the identity here, which differs from the zero matrix of a body that has
// no rotational inertia.
wqMat33 wqBody_GetInertia(wqBodyHandle h) {
  return wqBody_Read(h, wqMat33_Identity(), [](const wqBody* b) { return b->inertia; });
}
wqMat33 wqBody_GetInverseInertia(wqBodyHandle h) {
  return wqBody_Read(h, wqMat33_Identity(), [](const wqBody* b) { return b->inverseInertia; });
}
int32_t wqBody_GetType(wqBodyHandle h) {
  // The neutral argument alone fixes the return type of wqBody_Read, hence the explicit int32_t.
  // Valid types are 0 to 2, so -1 cannot be confused with one.
  return wqBody_Read(h, int32_t{-1}, [](const wqBody* b) { return wqBody_TypeOf(b); });
}
uint64_t wqBody_GetUserData(wqBodyHandle h) {
  return wqBody_Read(h, uint64_t{0}, [](const wqBody* b) { return b->userData; });
}
bool wqBody_IsAsleep(wqBodyHandle h) {
  return wqBody_Read(h, false, [](const wqBody* b) { return (b->flags & WQ_BODY_ASLEEP) != 0; });
}
bool wqBody_GetNotifyFlag(wqBodyHandle h) {
  return wqBody_Read(h, false, [](const wqBody* b) { return (b->flags & WQ_BODY_NOTIFY) != 0; });
}

// The union of the fixtures' shape boxes under a transform; the zero box without any.
static wqAABB wqBody_UnionOfShapes(wqWorld* world, const wqBody* body, const wqTransformMatrix& xf) {
  wqAABB total = {wqVec_Zero(), wqVec_Zero()};
  bool any = false;
  for (int32_t f = body->fixtureList; f != -1; f = wqBody_Fixture(world, f)->next) {
    const wqFixture* fixture = wqBody_Fixture(world, f);
    if (!fixture->shape) continue;
    wqAABB box;
    fixture->shape->ComputeAABB(&box, xf);
    // The first box replaces the total instead of merging with it. Otherwise the zero box would
    // pull the origin in, and a shape spanning 5 to 6 on x would report 0 to 6.
    total = any ? wqAABB_Union(total, box) : box;
    any = true;
  }
  return total;
}

wqAABB wqBody_GetAABB(wqBodyHandle h) {
  wqWorld* world;
  const wqBody* body = wqBody_FromHandle(h, &world);
  if (!body) return {wqVec_Zero(), wqVec_Zero()};
  return wqBody_UnionOfShapes(world, body, wqBody_Matrix(body));
}

// Uses the identity transform, so the box is in the body's own axes and does not change as the
// body moves.
wqAABB wqBody_GetLocalAABB(wqBodyHandle h) {
  wqWorld* world;
  const wqBody* body = wqBody_FromHandle(h, &world);
  if (!body) return {wqVec_Zero(), wqVec_Zero()};
  return wqBody_UnionOfShapes(world, body, wqTransformMatrix_From({wqQuat_Identity(), wqVec_Zero()}));
}

wqFixtureHandle wqBody_GetFirstFixture(wqBodyHandle h) {
  wqWorld* world;
  const wqBody* body = wqBody_FromHandle(h, &world);
  if (!body || body->fixtureList == -1) return wqHandle_Invalid<wqFixtureHandle>();
  const wqFixture* fixture = wqBody_Fixture(world, body->fixtureList);
  return {static_cast<uint32_t>(body->fixtureList), fixture->generation, h.world};
}

// Transforms.

void wqBody_SetTransformInternal(wqBody* body, wqWorld* world, const wqTransform& transform) {
  const wqQuat& q = transform.rotation;
  // Normalizes the rotation, so its length must not be zero; wqBody_SetTransform checks this
  // first. A quaternion with w = 2 and the rest zero has squared length 4, giving r = 0.5 and w =
  // 1.
  float r = 1.0f / std::sqrt(wqQuat_LengthSq(q));
  wqQuat unit = {q.x * r, q.y * r, q.z * r, q.w * r};
  // The sweep start is moved together with the current pose. If rotation0 and center0 kept their
  // old values, the next swept box would stretch from the old place to the new one.
  body->rotation = body->sweepRotation = body->rotation0 = unit;
  body->position = transform.position;
  body->center = body->center0 =
      wqQuat_Rotate(unit, body->localCenter) + wqVec_Xyz(transform.position);
  wqTransformMatrix xf = wqBody_Matrix(body);
  // Fixtures are synchronized at once, so their world data does not wait for the next step.
  for (int32_t f = body->fixtureList; f != -1; f = wqBody_Fixture(world, f)->next) {
    wqFixture_Synchronize(wqBody_Fixture(world, f), world, xf);
  }
}

void wqBody_SetPosition(wqBodyHandle h, const wqVector& p) {
  if (!wqVec_IsFinite3(p)) {
    wqPrintf("Bad argument passed to wqBody_SetPosition: p=[%g, %g, %g]\n", double(p.x),
             double(p.y), double(p.z));
    return;
  }
  wqWorld* world;
  wqBody* body = wqBody_FromHandleIdle(h, &world);
  // Keeps the body's rotation, which passes through the same normalization as in a full transform
  // change.
  if (body) wqBody_SetTransformInternal(body, world, {body->sweepRotation, p});
}

void wqBody_SetTransform(wqBodyHandle h, const wqTransform& xf) {
  const wqQuat& q = xf.rotation;
  const wqVector& p = xf.position;
  if (!wqQuat_IsFinite(q) || !(wqQuat_LengthSq(q) > WQ_TAU) || !wqVec_IsFinite3(p)) {
    wqPrintf("Bad arguments passed to wqBody_SetTransform: q=[%g, %g, %g, %g], p=[%g, %g, %g]\n",
             double(q.x), double(q.y), double(q.z), double(q.w), double(p.x), double(p.y),
             double(p.z));
    return;
  }
  wqWorld* world;
  wqBody* body = wqBody_FromHandleIdle(h, &world);
  if (body) wqBody_SetTransformInternal(body, world, xf);
}

// Velocities, forces and impulses.

void wqBody_SetLinearVelocity(wqBodyHandle h, const wqVector& v) {
  wqWorld* world;
  wqBody* body = wqBody_FromHandle(h, &world);
  if (body && wqVec_IsFinite3(v) && wqBody_TypeOf(body) != WQ_BODY_STATIC) body->linearVelocity = v;
}

void wqBody_SetAngularVelocity(wqBodyHandle h, const wqVector& w) {
  wqWorld* world;
  wqBody* body = wqBody_FromHandle(h, &world);
  if (body && wqVec_IsFinite3(w) && wqBody_TypeOf(body) != WQ_BODY_STATIC) body->angularVelocity = w;
}

// The body to push, woken first unless keepAsleep; null when it stays asleep.
static wqBody* wqBody_ForPush(wqBodyHandle h, uint8_t keepAsleep) {
  wqWorld* world;
  wqBody* body = wqBody_FromHandle(h, &world);
  if (!body) return nullptr;
  // Waking has to come before the push, because wqBody_Wake zeroes velocity, force and torque and
  // would wipe out what was just added.
  if (!keepAsleep) wqBody_Wake(body);
  return body->flags & WQ_BODY_ASLEEP ? nullptr : body;
}

// Accumulates into force and torque and leaves velocity alone. A force of 10 along y, applied 2
// along x from the center of mass, adds a torque of 20 about z.
void wqBody_ApplyForce(wqBodyHandle h, const wqVector& force, const wqVector& point,
                       uint8_t keepAsleep) {
  if (!wqVec_IsFinite3(force) || !wqVec_IsFinite3(point)) return;
  wqBody* body = wqBody_ForPush(h, keepAsleep);
  if (!body) return;
  body->force = wqVec_Xyz(body->force + force);
  body->torque = wqVec_Xyz(body->torque + wqVec_Cross(point - body->center, force));
}

void wqBody_ApplyTorque(wqBodyHandle h, const wqVector& torque, uint8_t keepAsleep) {
  if (!wqVec_IsFinite3(torque)) return;
  wqBody* body = wqBody_ForPush(h, keepAsleep);
  if (body) body->torque = wqVec_Xyz(body->torque + torque);
}

// Changes velocity immediately, with no time step involved. An impulse of 6 on a body of mass 2
// adds 3 to its speed, while zero inverse mass leaves linear velocity as it was. The offset from
// the center of mass decides how much spin is added.
void wqBody_ApplyLinearImpulse(wqBodyHandle h, const wqVector& impulse, const wqVector& point,
                               uint8_t keepAsleep) {
  if (!wqVec_IsFinite3(impulse) || !wqVec_IsFinite3(point)) return;
  wqBody* body = wqBody_ForPush(h, keepAsleep);
  if (!body) return;
  body->linearVelocity = wqVec_Xyz(body->linearVelocity + impulse * body->inverseMass);
  wqVector angular = wqVec_Cross(point - body->center, impulse);
  body->angularVelocity =
      wqVec_Xyz(body->angularVelocity + wqMat33_Mul(wqBody_WorldInverseInertia(body), angular));
}

void wqBody_ApplyAngularImpulse(wqBodyHandle h, const wqVector& impulse, uint8_t keepAsleep) {
  if (!wqVec_IsFinite3(impulse)) return;
  wqBody* body = wqBody_ForPush(h, keepAsleep);
  if (!body) return;
  body->angularVelocity =
      wqVec_Xyz(body->angularVelocity + wqMat33_Mul(wqBody_WorldInverseInertia(body), impulse));
}

// Zero and negative scales are accepted; only non-finite ones are ignored.
void wqBody_SetGravityScale(wqBodyHandle h, float scale) {
  wqWorld* world;
  wqBody* body = wqBody_FromHandle(h, &world);
  if (body && wqIsFinite(scale)) body->gravityScale = scale;
}

void wqBody_SetMaxLinearSpeed(wqBodyHandle h, float speed) {
  wqWorld* world;
  wqBody* body = wqBody_FromHandle(h, &world);
  // Zero is a valid limit; a negative or non-finite speed leaves the old limit in place.
  if (body && wqIsFinite(speed) && speed >= 0.0f) body->maxLinearSpeed = speed;
}

void wqBody_SetMaxAngularSpeed(wqBodyHandle h, float speed) {
  wqWorld* world;
  wqBody* body = wqBody_FromHandle(h, &world);
  if (body && wqIsFinite(speed) && speed >= 0.0f) body->maxAngularSpeed = speed;
}

// Mass.

static void wqBody_PlaceCenter(wqBody* body) {
  // The sweep start's center moves too, so a shift of the center of mass is not taken for motion
  // during the step.
  body->center = body->center0 =
      wqQuat_Rotate(body->sweepRotation, body->localCenter) + wqVec_Xyz(body->position);
}

// Sums mass, first moment and inertia over the fixtures, all about the body origin, then moves the
// inertia to the combined center. There is no type check here: callers in this file make sure the
// body is dynamic, since any other type would gain mass.
void wqBody_ResetMassData(wqBody* body, wqWorld* world) {
  // Without fixtures the smallest extent stays at the float maximum and the largest at zero.
  body->minExtent = WQ_FLT_MAX;
  body->maxExtent = 0.0f;
  float m = 0.0f;
  wqVector s = wqVec_Zero();
  wqMat33 I = wqMat33_Zero();
  for (int32_t f = body->fixtureList; f != -1; f = wqBody_Fixture(world, f)->next) {
    const wqFixture* fixture = wqBody_Fixture(world, f);
    if (fixture->shape && wqIsFinite(fixture->density) && fixture->density > 0.0f) {
      wqMassData md;
      fixture->shape->ComputeMass(&md, fixture->density);
      m += md.mass;
      s = s + md.center * md.mass;
      I = wqMat33_Add(I, md.inertia);
    }
    // Extents count every fixture, including those skipped above for having no shape or no
    // positive density.
    if (fixture->innerRadius < body->minExtent) body->minExtent = fixture->innerRadius;
    if (fixture->outerReach > body->maxExtent) body->maxExtent = fixture->outerReach;
  }
  wqVector c = wqVec_Zero();
  if (wqIsFinite(m) && m > WQ_TAU) {
    body->mass = m;
    body->inverseMass = 1.0f / m;
    c = wqVec_Xyz(s * (1.0f / m));
    // Parallel-axis shift from the origin to the center, which requires each shape's inertia to be
    // given about the body origin. Two unit point masses at x = 1 and x = 3 give m = 2, c.x = 2
    // and a y inertia of 1 + 9 = 10; subtracting 2 * 4 leaves 2, which is each mass at distance 1
    // from the center.
    I.ex.x -= m * (c.y * c.y + c.z * c.z);
    I.ey.y -= m * (c.x * c.x + c.z * c.z);
    I.ez.z -= m * (c.x * c.x + c.y * c.y);
    I.ex.y += m * c.x * c.y;
    I.ey.x += m * c.x * c.y;
    I.ex.z += m * c.x * c.z;
    I.ez.x += m * c.x * c.z;
    I.ey.z += m * c.y * c.z;
    I.ez.y += m * c.y * c.z;
  } else {
    // With too little mass the center falls back to the body origin, as c is still zero.
    body->mass = body->inverseMass = 0.0f;
  }
  float d = wqMat33_Determinant(I);
  // A determinant this small or non-finite cannot be inverted reliably. Both matrices become zero,
  // so impulses do not turn the body.
  if (!wqIsFinite(d) || !(d > WQ_TAU)) {
    body->inertia = body->inverseInertia = wqMat33_Zero();
  } else {
    // The scale is applied before inverting, which keeps the two matrices inverses of each other.
    body->inertia = wqMat33_Scale(I, body->inertiaScale);
    body->inverseInertia = wqMat33_GetInverse(body->inertia);
  }
  body->localCenter = c;
  wqBody_PlaceCenter(body);
}

// Takes the values as given, without applying inertiaScale. Mass and inertia are judged
// separately, so one can fall back to zero while the other is kept.
void wqBody_SetMassDataInternal(wqBody* body, float mass, const wqVector& center,
                                const wqMat33& inertia) {
  if (mass >= WQ_TAU) {
    body->mass = mass;
    body->inverseMass = 1.0f / mass;
  } else {
    body->mass = body->inverseMass = 0.0f;
  }
  body->localCenter = wqVec_Xyz(center);
  if (wqMat33_Determinant(inertia) > WQ_TAU) {
    body->inertia = inertia;
    body->inverseInertia = wqMat33_GetInverse(inertia);
  } else {
    body->inertia = body->inverseInertia = wqMat33_Zero();
  }
  wqBody_PlaceCenter(body);
}

// Symmetry is tested by exact equality, with no tolerance. A zero determinant passes, so the
// all-zero inertia of a body that does not turn counts as valid.
bool wqInertia_IsValid(const wqMat33& rows) {
  if (!wqVec_IsFinite3(rows.ex) || !wqVec_IsFinite3(rows.ey) || !wqVec_IsFinite3(rows.ez)) {
    return false;
  }
  float d = wqMat33_Determinant(rows);
  if (!wqIsFinite(d) || d < 0.0f) return false;
  return rows.ex.y == rows.ey.x && rows.ex.z == rows.ez.x && rows.ey.z == rows.ez.y;
}

void wqBody_SetMassData(wqBodyHandle h, float mass, const wqVector& center, const wqMat33& inertia) {
  wqWorld* world;
  wqBody* body = wqBody_FromHandle(h, &world);
  if (!body || !wqIsFinite(mass) || mass < 0.0f || !wqVec_IsFinite3(center) ||
      !wqInertia_IsValid(inertia)) {
    return;
  }
  wqBody_SetMassDataInternal(body, mass, center, inertia);
}

// Type, activity, sleep.

void wqBody_SetType(wqBodyHandle h, int32_t type) {
  wqWorld* world;
  wqBody* body = wqBody_FromHandleIdle(h, &world);
  // The unsigned cast also catches negative values, since -1 becomes 4294967295. Setting the
  // current type again returns before any contact is touched.
  if (!body || static_cast<uint32_t>(type) >= 3 || type == wqBody_TypeOf(body)) return;
  body->type = (body->type & ~7u) | static_cast<uint32_t>(type);
  if (type == WQ_BODY_DYNAMIC) {
    // Mass is rebuilt from the fixtures, so values set earlier through wqBody_SetMassData are
    // replaced.
    wqBody_ResetMassData(body, world);
  } else {
    // Only a static body loses its velocity; the remaining massless type keeps moving at the speed
    // it had.
    if (type == WQ_BODY_STATIC) {
      body->linearVelocity = wqVec_Zero();
      body->angularVelocity = wqVec_Zero();
    }
    body->inertia = body->inverseInertia = wqMat33_Zero();
    body->mass = body->inverseMass = 0.0f;
  }
  body->force = wqVec_Zero();
  body->torque = wqVec_Zero();
  for (int32_t f = body->fixtureList; f != -1; f = wqBody_Fixture(world, f)->next) {
    wqFixture* fixture = wqBody_Fixture(world, f);
    // Which pairs may collide depends on the body types, as wqBody_ShouldCollide shows, so
    // contacts made under the old type cannot be kept.
    wqFixture_DestroyContacts(fixture, world);
    wqFixture_TouchProxy(fixture, world);
  }
  world->flags |= WQ_WORLD_NEW_FIXTURE;
}

void wqBody_SetActive(wqBodyHandle h, uint8_t active) {
  wqWorld* world;
  wqBody* body = wqBody_FromHandleIdle(h, &world);
  bool on = active & 1;
  // Returning when nothing changes keeps a second activation from creating proxies twice and a
  // second deactivation from destroying them twice.
  if (!body || on == ((body->flags & WQ_BODY_ACTIVE) != 0)) return;
  if (on) {
    body->flags |= WQ_BODY_ACTIVE;
    // Proxies are created at the present pose, which may have changed while the body was inactive.
    wqTransformMatrix xf = wqBody_Matrix(body);
    for (int32_t f = body->fixtureList; f != -1; f = wqBody_Fixture(world, f)->next) {
      wqFixture_CreateProxy(wqBody_Fixture(world, f), world, xf, 1);
    }
    world->flags |= WQ_WORLD_NEW_FIXTURE;
  } else {
    body->flags &= static_cast<uint8_t>(~WQ_BODY_ACTIVE);
    // The fixtures stay in the body's list and lose only their contacts and proxies, which is what
    // lets a later activation restore them.
    for (int32_t f = body->fixtureList; f != -1; f = wqBody_Fixture(world, f)->next) {
      wqFixture* fixture = wqBody_Fixture(world, f);
      wqFixture_DestroyContacts(fixture, world);
      wqFixture_DestroyProxy(fixture, world);
    }
  }
}

void wqBody_SetSleepingAllowed(wqBodyHandle h, uint8_t allowed) {
  wqWorld* world;
  wqBody* body = wqBody_FromHandle(h, &world);
  bool on = allowed & 1;
  if (!body || on == ((body->flags & WQ_BODY_SLEEP_ALLOWED) != 0)) return;
  // A body that may no longer sleep must not remain asleep, so it is woken before the permission
  // is removed.
  if (!on) wqBody_Wake(body);
  body->flags = static_cast<uint8_t>(on ? body->flags | WQ_BODY_SLEEP_ALLOWED
                                        : body->flags & ~WQ_BODY_SLEEP_ALLOWED);
}

void wqBody_SetAsleep(wqBodyHandle h, uint8_t asleep) {
  wqWorld* world;
  wqBody* body = wqBody_FromHandle(h, &world);
  bool on = asleep & 1;
  if (!body || on == ((body->flags & WQ_BODY_ASLEEP) != 0)) return;
  // Motion is cleared in both directions: a body put to sleep keeps no velocity or pending force,
  // and a woken one starts from rest.
  wqBody_ClearMotion(body);
  body->flags = static_cast<uint8_t>(on ? body->flags | WQ_BODY_ASLEEP : body->flags & ~WQ_BODY_ASLEEP);
  if (!on) body->sleepTime = 0.0f;
}

void wqBody_SetNotifyFlag(wqBodyHandle h, uint8_t notify) {
  wqWorld* world;
  wqBody* body = wqBody_FromHandleIdle(h, &world);
  if (!body) return;
  body->flags = static_cast<uint8_t>(notify & 1 ? body->flags | WQ_BODY_NOTIFY
                                                : body->flags & ~WQ_BODY_NOTIFY);
}

void wqBody_RefreshProxyKeys(wqBodyHandle h) {
  wqWorld* world;
  wqBody* body = wqBody_FromHandleIdle(h, &world);
  // The key is the body type, whose values 0 to 2 fit in the two bits kept by the mask.
  if (body) wqBody_SetProxyKeys(body, world, static_cast<uint32_t>(wqBody_TypeOf(body)) & 3u);
}

void wqBody_Rebuild(wqBodyHandle h) {
  wqWorld* world;
  wqBody* body = wqBody_FromHandleIdle(h, &world);
  if (!body) return;
  // Only dynamic bodies recompute their mass; the others must keep their zero mass. The proxy keys
  // are refreshed for every type.
  if (wqBody_TypeOf(body) == WQ_BODY_DYNAMIC) wqBody_ResetMassData(body, world);
  wqBody_SetProxyKeys(body, world, static_cast<uint32_t>(wqBody_TypeOf(body)) & 3u);
}

// The step's use of bodies.

static wqTransformMatrix wqBody_SweepStart(const wqBody* body) {
  // The sweep stores the center of mass, so the origin is recovered by subtracting the rotated
  // local center. With no rotation, center0 at x = 5 and a local center at x = 1 put the origin at
  // x = 4.
  wqTransform xf0 = {body->rotation0,
                     body->center0 - wqQuat_Rotate(body->rotation0, body->localCenter)};
  return wqTransformMatrix_From(xf0);
}

void wqBody_SynchronizeFixtures(wqBody* body, wqWorld* world) {
  wqTransformMatrix m0 = wqBody_SweepStart(body);
  wqTransformMatrix m1 = wqBody_Matrix(body);
  for (int32_t f = body->fixtureList; f != -1; f = wqBody_Fixture(world, f)->next) {
    wqFixture_SynchronizeSwept(wqBody_Fixture(world, f), world, m0, m1);
  }
}

// Covers the same sweep as wqBody_SynchronizeFixtures, but only rewrites each fixture's stored box
// and makes no synchronize call.
void wqBody_SweepFixtureBoxes(wqBody* body, wqWorld* world) {
  wqTransformMatrix m0 = wqBody_SweepStart(body);
  wqTransformMatrix m1 = wqBody_Matrix(body);
  for (int32_t f = body->fixtureList; f != -1; f = wqBody_Fixture(world, f)->next) {
    wqFixture* fixture = wqBody_Fixture(world, f);
    if (fixture->shape) fixture->shape->ComputeSweptAABB(&fixture->box, m0, m1);
  }
}

// The body on the other side of a joint edge, and the next edge of this side.
static int32_t wqBody_EdgeOther(const wqWorld* world, int32_t edge, int32_t* next) {
  const wqJoint& joint = world->joints.records[wqJointEdge_Joint(edge)];
  // A joint is linked into the lists of both its bodies, with a separate link for each side. The
  // edge value says which side is being walked, so the link comes from that side and the body from
  // the opposite one.
  bool sideB = wqJointEdge_Side(edge) != 0;
  *next = sideB ? joint.edgeB.next : joint.edgeA.next;
  return sideB ? joint.edgeA.body : joint.edgeB.body;
}

// At least one body must be dynamic. Walking only a's joints is enough because a joint appears in
// both bodies' lists. A single joint that forbids contact decides the matter, even if another
// joint between the same pair allows it.
bool wqBody_ShouldCollide(wqWorld* world, const wqBody* a, const wqBody* b) {
  if (wqBody_TypeOf(a) != WQ_BODY_DYNAMIC && wqBody_TypeOf(b) != WQ_BODY_DYNAMIC) return false;
  for (int32_t e = a->jointList, next; e != -1; e = next) {
    int32_t other = wqBody_EdgeOther(world, e, &next);
    if (other == static_cast<int32_t>(b->index) &&
        !world->joints.records[wqJointEdge_Joint(e)].collideConnected) {
      return false;
    }
  }
  return true;
}

// Joint-group conditioning.

using wqBodyList = wqInlineArray<int32_t, WQ_BODY_GROUP_INLINE>;

// Frames of a depth-first walk: body, its parent in the walk, and the next edge to look at.
struct wqBodyWalk {
  // Three parallel stacks, in which one index describes one frame. They must be pushed and popped
  // together, and entries are reached by index because a push can move the arrays.
  wqBodyList body, parent, edge;
  void Enter(const wqWorld* world, int32_t b, int32_t p) {
    body.Push(b);
    parent.Push(p);
    edge.Push(world->bodies.records[b].jointList);
  }
  void Leave() {
    body.count--;
    parent.count--;
    edge.count--;
  }
};

// Visits the group depth first from start in joint-list order, calling visit(body, parent) as
// each body is entered; a body is entered once.
template <class F>
static void wqBody_WalkGroup(wqWorld* world, int32_t start, F&& visit) {
  // The walk keeps its own stack, so a long joint chain does not deepen the call stack. It expects
  // mark bit 0 to be clear throughout the group on entry and leaves it set;
  // wqBody_SumMassesClearingMarks clears it afterwards.
  wqBodyWalk walk;
  world->bodies.records[start].groupMark |= 1;
  visit(start, -1);
  walk.Enter(world, start, -1);
  while (walk.body.count > 0) {
    int32_t top = walk.body.count - 1;
    int32_t e = walk.edge.items[top];
    if (e == -1) {
      walk.Leave();
      continue;
    }
    int32_t next;
    int32_t other = wqBody_EdgeOther(world, e, &next);
    // The following edge is stored before going deeper, so the walk resumes there once the branch
    // below is finished.
    walk.edge.items[top] = next;
    int32_t b = walk.body.items[top];
    // Marks end the walk around closed loops. For a triangle of bodies 0, 1 and 2 entered in that
    // order, the visits are (0, -1), (1, 0) and (2, 1), and the joint from 2 back to 0 is skipped.
    if (other == walk.parent.items[top] || (world->bodies.records[other].groupMark & 1)) continue;
    world->bodies.records[other].groupMark |= 1;
    visit(other, b);
    walk.Enter(world, other, b);
  }
}

// Clearing the marks is as important as the sum: with them still set, a second walk would visit
// the start body and nothing else.
static float wqBody_SumMassesClearingMarks(wqWorld* world, const wqBodyList& group) {
  float sum = 0.0f;
  for (int32_t i = 0; i < group.count; i++) {
    wqBody& b = world->bodies.records[group.items[i]];
    b.groupMark &= static_cast<uint8_t>(~1u);
    sum += b.mass;
  }
  return sum;
}

// Each joint reports a separate arm for either side, so the edge's side selects the function. A
// body without joints gets zero.
static float wqBody_LongestArm(wqWorld* world, const wqBody* body) {
  float arm = 0.0f;
  for (int32_t e = body->jointList, next; e != -1; e = next) {
    wqBody_EdgeOther(world, e, &next);
    const wqJoint* joint = &world->joints.records[wqJointEdge_Joint(e)];
    float a = wqJointEdge_Side(e) ? wqJoint_ComputeArmLengthB(joint, world)
                                  : wqJoint_ComputeArmLengthA(joint, world);
    if (a > arm) arm = a;
  }
  return arm;
}

static void wqBody_ConditionOne(wqWorld* world, int32_t index, int32_t parentIndex, float factor,
                                float ratio) {
  wqBody* b = &world->bodies.records[index];
  if (wqBody_TypeOf(b) != WQ_BODY_DYNAMIC) return;
  float arm = wqBody_LongestArm(world, b);
  float largest = b->inertia.ex.x;
  if (b->inertia.ey.y > largest) largest = b->inertia.ey.y;
  if (b->inertia.ez.z > largest) largest = b->inertia.ez.z;
  // Radius of gyration about the axis with the largest diagonal inertia: the distance at which the
  // whole mass would give that inertia.
  float gyr = std::sqrt(largest * b->inverseMass);
  float scale = factor;
  // Raises the inertia to that of the mass placed at the joint arm. With mass 2, inertia 0.5 and
  // arm 1, the radius is 0.5 and the scale is 4 times the factor; at factor 1 the inertia becomes
  // 2, which equals 2 * 1 * 1. Shorter arms get the plain factor.
  if (arm > gyr && gyr > 0.0f) scale = (arm / gyr) * (arm / gyr) * factor;
  const wqBody* p = parentIndex >= 0 ? &world->bodies.records[parentIndex] : nullptr;
  // A massless body has no mass to cap: scaling by newMass / mass would make NaNs.
  if (p && p->mass > 0.0f && b->mass > 0.0f) {
    // Caps the mass at a multiple of the parent's. The walk enters parents first, so p->mass is
    // already the capped value and the limit carries down the chain. With a parent of 2 and a
    // ratio of 0.5, a body of mass 4 drops to 1.
    float newMass = p->mass * ratio < b->mass ? p->mass * ratio : b->mass;
    float k = newMass * scale;
    // Inertia follows the mass change as well as the scale: going from mass 4 to 1 at scale 1
    // multiplies it by 1/4, and the inverse by 4. Using the reciprocal avoids a matrix inversion
    // and leaves a zero inverse at zero.
    b->inertia = wqMat33_Scale(b->inertia, k / b->mass);
    b->inverseInertia = wqMat33_Scale(b->inverseInertia, b->mass / k);
    b->mass = newMass;
    b->inverseMass = 1.0f / newMass;
  } else {
    b->inertia = wqMat33_Scale(b->inertia, scale);
    b->inverseInertia = wqMat33_Scale(b->inverseInertia, 1.0f / scale);
  }
}

// Works on the whole group reachable through joints from the given body, which acts as the root
// and has no parent to cap it. The first walk only collects the group and its total mass, the
// second conditions each body, and the last loop rescales everything so that the total is what it
// was before.
void wqBody_ConditionJointMasses(wqBodyHandle h, float inertiaFactor, float parentMassRatio) {
  wqWorld* world;
  wqBody* start = wqBody_FromHandle(h, &world);
  if (!start || !wqIsFinite(inertiaFactor) || inertiaFactor < WQ_TAU ||
      !wqIsFinite(parentMassRatio) || parentMassRatio < WQ_TAU) {
    return;
  }
  int32_t first = static_cast<int32_t>(h.index);
  wqBodyList group;
  wqBody_WalkGroup(world, first, [&](int32_t b, int32_t) { group.Push(b); });
  // This sum must be taken before the second walk, both to record the original masses and to clear
  // the marks that walk relies on.
  float before = wqBody_SumMassesClearingMarks(world, group);
  wqBody_WalkGroup(world, first, [&](int32_t b, int32_t parent) {
    wqBody_ConditionOne(world, b, parent, inertiaFactor, parentMassRatio);
  });
  float after = wqBody_SumMassesClearingMarks(world, group);
  // A zero total on either side leaves no usable ratio: q would be zero or a division by zero.
  if (before == 0.0f || after == 0.0f) return;

  // One common ratio restores the total without changing the proportions just set. If the group
  // went from 10 to 4, q is 2.5, so a mass of 1 becomes 2.5 and its inverse is multiplied by 0.4.
  float q = before / after;
  for (int32_t i = 0; i < group.count; i++) {
    wqBody* b = &world->bodies.records[group.items[i]];
    float mass = b->mass * q;
    float inverseMass = b->inverseMass * (1.0f / q);
    wqMat33 inertia = wqMat33_Scale(b->inertia, q);
    wqMat33 inverseInertia = wqMat33_Scale(b->inverseInertia, 1.0f / q);
    if (!wqIsFinite(mass) || mass < 0.0f || !wqIsFinite(inverseMass) || inverseMass < 0.0f ||
        !wqInertia_IsValid(inertia) || !wqInertia_IsValid(inverseInertia)) {
      return;
    }
    b->mass = mass;
    b->inverseMass = inverseMass;
    b->inertia = inertia;
    b->inverseInertia = inverseInertia;
    // Massless members of the group, such as static anchors, do not get the flag.
    if (mass > 0.0f) b->flags |= WQ_BODY_CONDITIONED;
  }
}
