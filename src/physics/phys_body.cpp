/*
 * Wraps the physics library's bodies for the game. Each created body carries a game record in its
 * user data, holding the previous pose, the material, the contents and the game's own mass.
 * Creation goes through one path: a PhysBodyState is filled from a preset or read from a file,
 * then turned into a game record plus a library body. The other functions convert the handle
 * first, then act on the library body, the game record or both, so a property kept in both has to
 * be changed in both. Creation, destruction, contents, transforms and ray casts hold the world
 * lock.
 */
#include "physics/phys_body.h"

#include <cmath>
#include <cstring>

#include "core/config/dvar.h"
#include "core/math/math_quat.h"
#include "core/memory/mem_file.h"
#include "physics/kestrel/wq_body.h"
#include "physics/kestrel/wq_broad_phase.h"
#include "physics/kestrel/wq_dynamic_tree.h"
#include "physics/kestrel/wq_fixture.h"
#include "physics/kestrel/wq_world.h"

namespace {

// The pointer must lead to three readable floats; no null test is made here.
wqVector Phys_Vec(const float* v) { return wqVec(v[0], v[1], v[2]); }
// Component order is x, y, z, w, the same order Phys_Store4 writes, so a rotation survives a round
// trip through float[4].
wqQuat Phys_Quat(const float* q) { return {q[0], q[1], q[2], q[3]}; }
void Phys_Store3(const wqVector& v, float* out) {
  out[0] = v.x;
  out[1] = v.y;
  out[2] = v.z;
}
void Phys_Store4(const wqQuat& q, float* out) {
  out[0] = q.x;
  out[1] = q.y;
  out[2] = q.z;
  out[3] = q.w;
}

// The body's current pose becomes its previous one as well.
void Phys_ResetPreviousPose(wqBodyHandle h) {
  // A handle without a game record has no previous pose to reset, so nothing happens.
  PhysBodyUserData* data = reinterpret_cast<PhysBodyUserData*>(wqBody_GetUserData(h));
  if (!data) return;
  Phys_Store3(wqBody_GetPosition(h), data->previousPosition);
  Phys_Store4(wqBody_GetRotation(h), data->previousRotation);
}

// m (|c|^2 E - c c^T): what the parallel-axis rule adds moving an inertia off the centre of mass.
wqMat33 Phys_ParallelAxis(const wqVector& c, float m) {
  // For c = (0, 0, 2) and m = 3 the result is diagonal (12, 12, 0): moving along z adds nothing to
  // the moment about z.
  const float cc = wqVec_Dot3(c, c);
  const float xy = -m * c.x * c.y;
  const float xz = -m * c.x * c.z;
  const float yz = -m * c.y * c.z;
  return {wqVec(m * (cc - c.x * c.x), xy, xz), wqVec(xy, m * (cc - c.y * c.y), yz),
          wqVec(xz, yz, m * (cc - c.z * c.z))};
}

// Takes a parallel-axis term off again, which brings an inertia about the body origin back to the
// centre of mass.
wqMat33 Phys_Sub(const wqMat33& a, const wqMat33& b) { return {a.ex - b.ex, a.ey - b.ey, a.ez - b.ez}; }

}  // namespace

// Only the handle with all three fields zero is translated. Slot 0 with a non-zero generation is
// an ordinary body and passes through unchanged.
wqBodyHandle Phys_ToLibraryBody(wqBodyHandle h) {
  return Phys_IsNullBody(h) ? wqHandle_Invalid<wqBodyHandle>() : h;
}

// Looks at the index alone, so an invalid handle becomes zero whatever its generation and world
// hold.
wqBodyHandle Phys_FromLibraryBody(wqBodyHandle h) {
  return h.index == WQ_INVALID_INDEX ? wqBodyHandle{0, 0, 0} : h;
}

PhysBodyUserData* Phys_ObjGetUserData(wqBodyHandle body) {
  return reinterpret_cast<PhysBodyUserData*>(wqBody_GetUserData(Phys_ToLibraryBody(body)));
}

// Creation and destruction.

wqBodyHandle Phys_ObjCreate(int world, const float* position, const float* rotation,
                            const float* linearVelocity, const PhysPreset* preset, uint32_t group) {
  // Fields not set below stay zero, among them the angular velocity, and without a preset the mass
  // and restitution too. A body without a preset is kinematic.
  PhysBodyState state = {};
  state.type = preset ? WQ_BODY_DYNAMIC : WQ_BODY_KINEMATIC;
  std::memcpy(state.position, position, sizeof(state.position));
  std::memcpy(state.rotation, rotation, sizeof(state.rotation));
  std::memcpy(state.linearVelocity, linearVelocity, sizeof(state.linearVelocity));
  if (preset) {
    state.mass = preset->mass;
    state.friction = preset->friction;
    state.restitution = preset->restitution;
    state.impactSoundClass = preset->impactSoundClass;
    state.contentsMask = preset->contentsMask;
  } else {
    state.friction = PHYS_DEFAULT_FRICTION;
    state.impactSoundClass = PHYS_NO_IMPACT_SOUND;
    state.contentsMask = PHYS_DEFAULT_CONTENTS;
  }
  state.group = group;
  state.sleepAllowed = 1;
  state.active = 1;
  // Restore is false because inertia, sweep, speed caps and gravity scale are still zero in this
  // state; restoring would write those zeros over what the library set up.
  return Phys_FromLibraryBody(Phys_CreateBodyFromState(world, &state, false));
}

// Same as Phys_ObjCreate for callers that hold the orientation as axes; the quaternion is what
// gets stored.
wqBodyHandle Phys_ObjCreateAxis(int world, const float* position, const Mat33 axes,
                                const float* linearVelocity, const PhysPreset* preset, uint32_t group) {
  quat_t q;
  Math_AxisToQuat(axes, q);
  return Phys_ObjCreate(world, position, q, linearVelocity, preset, group);
}

// On failure this returns the library's invalid handle, not zero, so callers on the game's side
// pass the result through Phys_FromLibraryBody. Every way out releases the lock.
wqBodyHandle Phys_CreateBodyFromState(int world, const PhysBodyState* state, bool restore) {
  Phys_LockWorld(world);
  // The record is allocated before the body because the body definition carries its address.
  PhysBodyUserData* data = Phys_AllocBodyUserData(world);
  if (!data) {
    Phys_UnlockWorld(world);
    return wqHandle_Invalid<wqBodyHandle>();
  }
  std::memset(data, 0, sizeof(*data));
  // The previous pose starts equal to the current one, so a new body has no movement behind it.
  std::memcpy(data->previousPosition, state->position, sizeof(data->previousPosition));
  std::memcpy(data->previousRotation, state->rotation, sizeof(data->previousRotation));
  data->impactSoundClass = state->impactSoundClass;
  data->friction = state->friction;
  data->restitution = state->restitution;
  data->mass = state->mass;
  data->contentsMask = state->contentsMask;
  data->group = state->group;

  wqBodyDef def = {};
  def.position = Phys_Vec(state->position);
  def.rotation = Phys_Quat(state->rotation);
  def.type = state->type;
  // Damping comes from the current settings and is not part of the state, so a restored body takes
  // the values in force now.
  def.linearDamping = Dvar_GetFloatByHash(PHYS_DVAR_LINEAR_DAMPING);
  def.angularDamping = Dvar_GetFloatByHash(PHYS_DVAR_ANGULAR_DAMPING);
  def.inertiaScale = 1.0f;
  def.gravityScale = 1.0f;
  def.sleepingAllowed = state->sleepAllowed;
  def.asleep = state->asleep;
  def.active = state->active;
  def.notify = state->breaksGlass;
  def.userData = reinterpret_cast<uint64_t>(data);
  const wqBodyHandle h = wqBody_Create(Phys_GetLibraryWorld(world), def);
  if (h.index == WQ_INVALID_INDEX) {
    // No body owns the record yet, so it has to be given back here or it would stay allocated.
    Phys_FreeBodyUserData(world, data);
    Phys_UnlockWorld(world);
    return h;
  }
  wqBody_SetLinearVelocity(h, Phys_Vec(state->linearVelocity));
  wqBody_SetAngularVelocity(h, Phys_Vec(state->angularVelocity));
  // Runs last, so the stored mass properties, sweep and gravity scale replace the defaults from
  // the definition. The velocities set above are not among the fields it writes.
  if (restore) Phys_RestoreBodyMotion(h, state, false);
  Phys_UnlockWorld(world);
  return h;
}

// Writes straight into the library body. With keepMass only the mass is kept; the centre and the
// inertia still come from the state.
void Phys_RestoreBodyMotion(wqBodyHandle h, const PhysBodyState* state, bool keepMass) {
  wqWorld* lw = nullptr;
  wqBody* body = wqBody_FromHandle(Phys_ToLibraryBody(h), &lw);
  if (!body) return;
  const float* I = state->inertia;
  // The nine floats are the vectors ex, ey and ez in turn, the layout Phys_ObjGetState writes.
  wqBody_SetMassDataInternal(body, keepMass ? body->mass : state->mass, Phys_Vec(state->localCentre),
                             {wqVec(I[0], I[1], I[2]), wqVec(I[3], I[4], I[5]), wqVec(I[6], I[7], I[8])});
  // The sweep is written after the mass data, so the stored centres and rotations are the values
  // that remain.
  body->center0 = Phys_Vec(state->sweepCentre0);
  body->rotation0 = Phys_Quat(state->sweepRotation0);
  body->center = Phys_Vec(state->worldCentre);
  body->sweepRotation = Phys_Quat(state->sweepRotation);
  // The library holds this time in every lane of a vector; the state keeps one float, read back
  // from the x lane.
  body->alpha0 = wqVec_Splat(state->sweepTime);
  body->force = Phys_Vec(state->force);
  body->torque = Phys_Vec(state->torque);
  body->maxLinearSpeed = state->motionA;
  body->maxAngularSpeed = state->motionB;
  body->toiCount = state->motionByte;
  body->sleepTime = state->sleepTime;
  body->gravityScale = state->gravityScale;
}

void Phys_ObjGetState(wqBodyHandle handle, PhysBodyState* out) {
  // Clearing first gives a missing body an all-zero state, and also zeroes the padding bytes, so a
  // state written to a file holds no stray memory.
  std::memset(out, 0, sizeof(*out));
  wqWorld* lw = nullptr;
  const wqBody* body = wqBody_FromHandle(Phys_ToLibraryBody(handle), &lw);
  if (!body) return;
  out->type = wqBody_TypeOf(body);
  Phys_Store3(body->position, out->position);
  Phys_Store4(body->rotation, out->rotation);
  Phys_Store3(body->linearVelocity, out->linearVelocity);
  Phys_Store3(body->angularVelocity, out->angularVelocity);
  Phys_Store3(body->center0, out->sweepCentre0);
  Phys_Store4(body->rotation0, out->sweepRotation0);
  Phys_Store3(body->center, out->worldCentre);
  Phys_Store4(body->sweepRotation, out->sweepRotation);
  Phys_Store3(body->localCenter, out->localCentre);
  out->sweepTime = body->alpha0.x;
  Phys_Store3(body->force, out->force);
  Phys_Store3(body->torque, out->torque);
  Phys_Store3(body->inertia.ex, out->inertia);
  Phys_Store3(body->inertia.ey, out->inertia + 3);
  Phys_Store3(body->inertia.ez, out->inertia + 6);
  out->motionA = body->maxLinearSpeed;
  out->motionB = body->maxAngularSpeed;
  out->motionByte = body->toiCount;
  out->sleepTime = body->sleepTime;
  out->gravityScale = body->gravityScale;
  // Each flag bit becomes a byte of 0 or 1; creation hands the same four bytes back through the
  // body definition.
  out->sleepAllowed = (body->flags & WQ_BODY_SLEEP_ALLOWED) != 0;
  out->asleep = (body->flags & WQ_BODY_ASLEEP) != 0;
  out->active = (body->flags & WQ_BODY_ACTIVE) != 0;
  out->breaksGlass = (body->flags & WQ_BODY_NOTIFY) != 0;
  if (const PhysBodyUserData* data = reinterpret_cast<const PhysBodyUserData*>(body->userData)) {
    out->contentsMask = data->contentsMask;
    out->group = data->group;
    // This is the game's mass, which can differ from body->mass, for instance after a restore with
    // keepMass.
    out->mass = data->mass;
    out->friction = data->friction;
    out->restitution = data->restitution;
    out->impactSoundClass = data->impactSoundClass;
  }
}

// Refused while the world steps: freeing the game data first would leave the body without it.
void Phys_ObjDestroy(int world, wqBodyHandle handle) {
  // A handle that no longer finds a body frees nothing, so destroying the same body twice is
  // harmless. During a step the body and its record both stay alive, and the caller is not told.
  const wqBodyHandle h = Phys_ToLibraryBody(handle);
  Phys_LockWorld(world);
  wqWorld* lw = nullptr;
  wqBody* body = wqBody_FromHandle(h, &lw);
  if (body && !wqWorld_IsStepping(lw)) {
    // The record goes first because its address is read from the body, which is gone after the
    // destroy call.
    Phys_FreeBodyUserData(world, reinterpret_cast<PhysBodyUserData*>(body->userData));
    wqBody_Destroy(h);
  }
  Phys_UnlockWorld(world);
}

// Material, contents and mass.

void Phys_ObjSetContents(int world, wqBodyHandle handle, uint32_t mask, uint32_t category, bool noNewPairs) {
  const wqBodyHandle h = Phys_ToLibraryBody(handle);
  PhysBodyUserData* data = Phys_ObjGetUserData(handle);
  if (!data) return;
  Phys_LockWorld(world);
  data->contentsMask = mask;
  // The filter takes category before mask, the reverse of this function's parameters. The group is
  // carried over from the record, since replacing the filter replaces all three.
  const wqFilter filter = {category, mask, data->group};
  // The filter belongs to the fixtures, so each one is updated; the record keeps only the mask and
  // group, not the category.
  for (wqFixtureHandle f = wqBody_GetFirstFixture(h); f.index != WQ_INVALID_INDEX; f = wqFixture_GetNext(f)) {
    wqFixture_SetFilterData(f, filter, noNewPairs ? 0 : 1);
  }
  Phys_UnlockWorld(world);
}

void Phys_ObjSetFriction(int, wqBodyHandle handle, float friction) {
  PhysBodyUserData* data = Phys_ObjGetUserData(handle);
  // The comparison is with the recorded friction, so setting the same value again does not touch
  // the fixtures.
  if (!data || data->friction == friction) return;
  data->friction = friction;
  const wqBodyHandle h = Phys_ToLibraryBody(handle);
  for (wqFixtureHandle f = wqBody_GetFirstFixture(h); f.index != WQ_INVALID_INDEX; f = wqFixture_GetNext(f)) {
    wqFixture_SetFriction(f, friction);
  }
}

// Callback and context are stored as given, replacing the earlier pair. Only the context pointer
// is kept, so its target has to outlive its use by the callback.
void Phys_ObjSetContactCallback(int, wqBodyHandle handle, PhysBodyContactCallback callback, void* context) {
  if (PhysBodyUserData* data = Phys_ObjGetUserData(handle)) {
    data->contactCallback = callback;
    data->callbackContext = context;
  }
}

void Phys_ObjSetUserValue(int, wqBodyHandle handle, uint32_t value) {
  if (PhysBodyUserData* data = Phys_ObjGetUserData(handle)) data->userValue = value;
}

// Returns 0 for a missing body, which looks the same as a stored value of 0.
uint32_t Phys_ObjGetUserValue(int, wqBodyHandle handle) {
  const PhysBodyUserData* data = Phys_ObjGetUserData(handle);
  return data ? data->userValue : 0;
}

// The nine properties are the centre (0 to 2), the diagonal xx, yy, zz (3 to 5) and the products
// xy, xz, yz (6 to 8). The inertia is per unit of mass and about the body origin, while the
// library is given it about the centre of mass. With mass 10, centre (0, 0, 1) and xx = 3, the
// result is 30 - 10 = 20.
void Phys_ObjSetMassProperties(int, wqBodyHandle handle, float mass, const float* p) {
  PhysBodyUserData* data = Phys_ObjGetUserData(handle);
  if (!data) return;
  const wqVector c = wqVec(p[0], p[1], p[2]);
  const wqMat33 unit = {wqVec(p[3], p[6], p[7]), wqVec(p[6], p[4], p[8]), wqVec(p[7], p[8], p[5])};
  wqBody_SetMassData(Phys_ToLibraryBody(handle), mass, c,
                     Phys_Sub(wqMat33_Scale(unit, mass), Phys_ParallelAxis(c, mass)));
  // Keeps the record in step with the library, since Phys_ObjGetState reports the recorded mass.
  data->mass = mass;
}

// A body without mass keeps its inertia: there is no ratio to scale it by.
void Phys_ObjSetMass(int, wqBodyHandle handle, float mass) {
  PhysBodyUserData* data = Phys_ObjGetUserData(handle);
  const wqBodyHandle h = Phys_ToLibraryBody(handle);
  const float old = wqBody_GetMass(h);
  if (!data || mass == old) return;
  const wqMat33 inertia = wqBody_GetInertia(h);
  // Inertia grows in proportion to mass while the centre stays: going from 10 to 25 multiplies it
  // by 2.5.
  wqBody_SetMassData(h, mass, wqBody_GetLocalCenter(h), old > 0.0f ? wqMat33_Scale(inertia, mass / old) : inertia);
  data->mass = mass;
}

// Moves the centre of mass along the body's z axis without changing the inertia about the body
// origin. With mass 10, height 2, factor 0.5 and xx = 100, the moment at the origin is 100 + 40 =
// 140, and about the new centre at height 1 it is 140 - 10 = 130.
void Phys_ObjScaleCentreOfMassHeight(int, wqBodyHandle handle, float factor) {
  const PhysBodyUserData* data = Phys_ObjGetUserData(handle);
  if (!data) return;
  const wqBodyHandle h = Phys_ToLibraryBody(handle);
  wqVector c = wqBody_GetLocalCenter(h);
  // Has to be taken before c.z changes, because the current inertia is about the old centre.
  const wqMat33 atOrigin = wqMat33_Add(wqBody_GetInertia(h), Phys_ParallelAxis(c, data->mass));
  c.z *= factor;
  wqBody_SetMassData(h, wqBody_GetMass(h), c, Phys_Sub(atOrigin, Phys_ParallelAxis(c, data->mass)));
}

void Phys_ObjBalanceJointMasses(int, wqBodyHandle handle, float a, float b) {
  // Ignores the request unless both values are finite and above the epsilon, so zero, negative and
  // NaN values never reach the library.
  if (!(std::isfinite(a) && std::isfinite(b) && a > WQ_FLT_EPSILON && b > WQ_FLT_EPSILON)) return;
  wqBody_ConditionJointMasses(Phys_ToLibraryBody(handle), a, b);
}

void Phys_ObjSetMaxAngularSpeed(int, wqBodyHandle handle, float value) {
  wqBody_SetMaxAngularSpeed(Phys_ToLibraryBody(handle), value);
}

void Phys_ObjSetMaxLinearSpeed(int, wqBodyHandle handle, float value) {
  wqBody_SetMaxLinearSpeed(Phys_ToLibraryBody(handle), value);
}

// Forces and velocities.

void Phys_ObjApplyImpulse(int, wqBodyHandle handle, const float* point, const float* impulse) {
  // The library takes the vector before the point, the reverse of this interface; both are
  // wqVector, so a swap would compile.
  wqBody_ApplyLinearImpulse(Phys_ToLibraryBody(handle), Phys_Vec(impulse), Phys_Vec(point), 0);
}

void Phys_ObjApplyForce(int, wqBodyHandle handle, const float* point, const float* force) {
  wqBody_ApplyForce(Phys_ToLibraryBody(handle), Phys_Vec(force), Phys_Vec(point), 0);
}

void Phys_ObjApplyAngularImpulse(int, wqBodyHandle handle, const float* impulse) {
  wqBody_ApplyAngularImpulse(Phys_ToLibraryBody(handle), Phys_Vec(impulse), 0);
}

void Phys_ObjApplyLocalTorque(int, wqBodyHandle handle, const float* torque) {
  const wqBodyHandle h = Phys_ToLibraryBody(handle);
  // The library call is given a world-space torque, so the body's rotation is applied first. For a
  // body turned 90 degrees about z, a local (1, 0, 0) becomes (0, 1, 0).
  wqBody_ApplyTorque(h, wqQuat_Rotate(wqBody_GetRotation(h), Phys_Vec(torque)), 0);
}

// Waking clears the velocities, so it comes first.
void Phys_ObjSetLinearVelocity(int, wqBodyHandle handle, const float* velocity) {
  const wqBodyHandle h = Phys_ToLibraryBody(handle);
  wqBody_SetAsleep(h, 0);
  wqBody_SetLinearVelocity(h, Phys_Vec(velocity));
}

void Phys_ObjSetAngularVelocity(int, wqBodyHandle handle, const float* velocity) {
  const wqBodyHandle h = Phys_ToLibraryBody(handle);
  // Wakes first for the same reason as the linear setter.
  wqBody_SetAsleep(h, 0);
  wqBody_SetAngularVelocity(h, Phys_Vec(velocity));
}

void Phys_ObjSetVelocityInternal(int world, wqBodyHandle handle, const float* linear, const float* angular) {
  // The null test comes first, so a missing vector is never read. Each vector is judged alone: a
  // bad linear one does not hold back a good angular one.
  const auto finite = [](const float* v) {
    return v && std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
  };
  if (finite(linear)) Phys_ObjSetLinearVelocity(world, handle, linear);
  if (finite(angular)) Phys_ObjSetAngularVelocity(world, handle, angular);
}

// The inertia is in the body frame, so the axis is taken into it for the moment about the axis;
// the spin is measured in the world.
void Phys_ObjPushToward(int, wqBodyHandle handle, const float* point, const float* direction,
                        float targetSpeed, float strength) {
  // Pushes only as hard as the body falls short of the target speed along the push direction,
  // counting both its travel and its spin at the push point.
  const wqBodyHandle h = Phys_ToLibraryBody(handle);
  wqWorld* lw = nullptr;
  if (!wqBody_FromHandle(h, &lw)) return;
  const wqVector c = wqBody_GetWorldCenter(h);
  const float bias = Dvar_GetFloatByHash(PHYS_DVAR_PUSH_UPWARD_BIAS);
  const float lever = Dvar_GetFloatByHash(PHYS_DVAR_PUSH_LEVER_ARM);
  // The bias tilts the push upward before normalizing. A direction that cancels out gives a zero
  // vector, and with it a zero impulse.
  const wqVector u = wqVec_NormalizeOr(Phys_Vec(direction) + wqVec(0.0f, 0.0f, bias), wqVec_Zero());
  const wqVector p = Phys_Vec(point);
  // Moves the push point away from the centre to lengthen the lever: with a setting of 0.5, a
  // point 10 units from the centre acts at 15.
  const wqVector q = p + (p - c) * lever;
  float need = targetSpeed - wqVec_Dot3(wqBody_GetLinearVelocity(h), u);
  // The cross product gives the turning axis, and its length is the distance from the centre to
  // the line of the push.
  wqVector a = wqVec_Cross(q - c, u);
  float length = wqVec_Length3(a);
  float w = 0.0f;
  float spin = 0.0f;
  // For a push almost through the centre the axis is poorly defined and the division would blow
  // up, so rotation is left out.
  if (length > 0.1f) {
    a = a * (1.0f / length);
    const wqVector local = wqQuat_InvRotate(wqBody_GetRotation(h), a);
    w = wqVec_Dot3(local, wqMat33_Mul(wqBody_GetInertia(h), local));
    // Angular speed about the axis times the lever arm is the speed the spin already gives the
    // push point along u.
    spin = wqVec_Dot3(wqBody_GetAngularVelocity(h), a) * length;
  } else {
    length = 0.0f;
  }
  need -= spin;
  // A body already fast enough is left alone, never braked. Written as a negation so that NaN also
  // returns.
  if (!(need > 0.0f)) return;
  const float m = wqBody_GetMass(h);
  float d = m + 0.5f;
  // Part of an off-centre push goes into rotation, which enlarges the divisor. With m = 10, length
  // = 2 and w = 20 it adds 4 * 10 * 0.5 / 20 = 1, so d goes from 10.5 to 11.5.
  if (w > WQ_FLT_EPSILON) d += length * length * m * 0.5f / w;
  // With m = 10, strength = 21, need = 5 and no lever, the impulse is 10 * 21 * 5 / 10.5 = 100, a
  // speed change of 10.
  wqBody_ApplyLinearImpulse(h, u * (m * strength * need / d), q, 0);
}

// Sleep and flags.

void Phys_ObjSetAsleep(int, wqBodyHandle handle, bool asleep) {
  wqBody_SetAsleep(Phys_ToLibraryBody(handle), asleep ? 1 : 0);
}

// Two separate things: the first call forbids sleep from now on, the second wakes a body that is
// sleeping already.
void Phys_ObjDisableSleep(int, wqBodyHandle handle) {
  const wqBodyHandle h = Phys_ToLibraryBody(handle);
  wqBody_SetSleepingAllowed(h, 0);
  wqBody_SetAsleep(h, 0);
}

// The library knows this as its notify flag; Phys_ObjGetState saves it as breaksGlass and creation
// sets it again.
void Phys_ObjSetBreaksGlass(int, wqBodyHandle handle) { wqBody_SetNotifyFlag(Phys_ToLibraryBody(handle), 1); }

void Phys_ObjMakeKinematic(int, wqBodyHandle handle) {
  wqBody_SetType(Phys_ToLibraryBody(handle), WQ_BODY_KINEMATIC);
}

// Transforms.

void Phys_ObjSetTransform(int world, wqBodyHandle handle, const float* position, const float* rotation) {
  const wqBodyHandle h = Phys_ToLibraryBody(handle);
  // The lock spans both writes, so no other holder of it sees the new pose paired with the old
  // previous one.
  Phys_LockWorld(world);
  wqBody_SetTransform(h, {Phys_Quat(rotation), Phys_Vec(position)});
  Phys_ResetPreviousPose(h);
  Phys_UnlockWorld(world);
}

void Phys_ObjSetTransformAxis(int world, wqBodyHandle handle, const float* position, const Mat33 axes) {
  quat_t q;
  Math_AxisToQuat(axes, q);
  Phys_ObjSetTransform(world, handle, position, q);
}

void Phys_ObjSetPosition(int world, wqBodyHandle handle, const float* position) {
  const wqBodyHandle h = Phys_ToLibraryBody(handle);
  Phys_LockWorld(world);
  wqBody_SetPosition(h, Phys_Vec(position));
  // The rotation does not change here, but the previous rotation is brought up to the current one
  // as well.
  Phys_ResetPreviousPose(h);
  Phys_UnlockWorld(world);
}

// Queries.

void Phys_ObjGetPosition(int, wqBodyHandle handle, float* position) {
  Phys_Store3(wqBody_GetPosition(Phys_ToLibraryBody(handle)), position);
}

void Phys_ObjGetPositionQuat(int world, wqBodyHandle handle, float* position, float* rotation) {
  Phys_ObjGetPosition(world, handle, position);
  Phys_Store4(wqBody_GetRotation(Phys_ToLibraryBody(handle)), rotation);
}

void Phys_ObjGetAxis(int, wqBodyHandle handle, Mat33 axes) {
  quat_t q;
  Phys_Store4(wqBody_GetRotation(Phys_ToLibraryBody(handle)), q);
  Quat_UnitToAxis(q, axes);
}

void Phys_ObjGetPositionAxis(int world, wqBodyHandle handle, float* position, Mat33 axes) {
  Phys_ObjGetPosition(world, handle, position);
  Phys_ObjGetAxis(world, handle, axes);
}

void Phys_ObjGetLinearVelocity(int, wqBodyHandle handle, float* velocity) {
  Phys_Store3(wqBody_GetLinearVelocity(Phys_ToLibraryBody(handle)), velocity);
}

void Phys_ObjGetAngularVelocity(int, wqBodyHandle handle, float* velocity) {
  Phys_Store3(wqBody_GetAngularVelocity(Phys_ToLibraryBody(handle)), velocity);
}

void Phys_ObjGetCentreOfMass(int, wqBodyHandle handle, float* centre) {
  Phys_Store3(wqBody_GetWorldCenter(Phys_ToLibraryBody(handle)), centre);
}

// The moments are about the centre of mass. The matrix is symmetric, so rows and columns read the
// same.
void Phys_ObjGetInertia(int, wqBodyHandle handle, Mat33 inertia) {
  const wqMat33 m = wqBody_GetInertia(Phys_ToLibraryBody(handle));
  Phys_Store3(m.ex, inertia[0]);
  Phys_Store3(m.ey, inertia[1]);
  Phys_Store3(m.ez, inertia[2]);
}

// The library's mass, which need not equal the game's mass that Phys_ObjGetState reports.
float Phys_ObjGetMass(int, wqBodyHandle handle) { return wqBody_GetMass(Phys_ToLibraryBody(handle)); }

bool Phys_ObjIsAsleep(int, wqBodyHandle handle) { return wqBody_IsAsleep(Phys_ToLibraryBody(handle)); }

bool Phys_ObjIsKinematic(int, wqBodyHandle handle) {
  const wqBodyHandle h = Phys_ToLibraryBody(handle);
  wqWorld* lw = nullptr;
  // The lookup comes first so that a missing body answers false whatever type the library would
  // report for it.
  return wqBody_FromHandle(h, &lw) && wqBody_GetType(h) == WQ_BODY_KINEMATIC;
}

bool Phys_ObjRayCast(int world, wqBodyHandle handle, const float* start, const float* end, uint32_t contentMask,
                     float* fraction, float* normal) {
  const wqRayCastInput ray = {Phys_Vec(start), Phys_Vec(end), wqVec_Splat(1.0f), wqVec_Zero(), 0xFFFFFFFFu};
  // Tested before the lock is taken, so this return has nothing to release.
  if (!wqTree_RayInputIsFinite(ray)) return false;
  const wqBodyHandle h = Phys_ToLibraryBody(handle);
  Phys_LockWorld(world);
  wqWorld* lw = nullptr;
  const wqBody* body = wqBody_FromHandle(h, &lw);
  if (!body) {
    Phys_UnlockWorld(world);
    return false;
  }
  const wqTransform xf = wqBody_GetTransformInternal(body);
  bool hit = false;
  // Starting at the full length with a <= test below lets a hit exactly at the end count. On a tie
  // the later fixture wins.
  float best = 1.0f;
  for (wqFixtureHandle f = wqBody_GetFirstFixture(h); f.index != WQ_INVALID_INDEX; f = wqFixture_GetNext(f)) {
    wqWorld* fw = nullptr;
    const wqFixture* fixture = wqFixture_FromHandle(f, &fw);
    // Sensors never stop the ray, and neither does a fixture whose category shares no bit with the
    // mask.
    if (!fixture || !fixture->shape || fixture->isSensor || !(fixture->filter.categoryBits & contentMask)) continue;
    wqRayCastResult result{};
    result.triangleIndex = -1;
    // Each fixture is cast against the whole segment and the nearest hit kept: fractions 0.6, 0.3,
    // 0.4 leave 0.3. The negated test also drops a NaN fraction.
    if (!fixture->shape->RayCast(&result, ray, xf) || !(result.fraction.x <= best)) continue;
    best = result.fraction.x;
    Phys_Store3(result.normal, normal);
    hit = true;
  }
  Phys_UnlockWorld(world);
  // On a miss neither fraction nor normal is written, so the caller's values stay.
  if (hit) *fraction = best;
  return hit;
}

// Only the slot number is kept; generation and world are dropped and filled in again on the way
// back.
int32_t Phys_GetBodyArchiveIndex(int, wqBodyHandle body) {
  return Phys_IsNullBody(body) ? -1 : static_cast<int32_t>(body.index);
}

wqBodyHandle Phys_GetBodyFromArchiveIndex(int world, int32_t index) {
  const wqWorld* lw = wqWorld_Get(Phys_GetLibraryWorld(world));
  // The bound is the capacity, not the number of bodies, because live bodies may lie in any slot.
  // The -1 stored for no body ends here too, before any record is read.
  if (!lw || index < 0 || index >= lw->bodies.capacity) return {0, 0, 0};
  // Takes the slot's present generation, so the result is whichever body lives there now, not
  // necessarily the one the index was made from.
  const wqBodyHandle h = {static_cast<uint32_t>(index), lw->bodies.records[index].generation, lw->index};
  wqWorld* found = nullptr;
  return wqBody_FromHandle(h, &found) ? h : wqBodyHandle{0, 0, 0};
}

bool Phys_IsValidBodyState(const PhysBodyState* state) {
  if (state->type < WQ_BODY_DYNAMIC || state->type > WQ_BODY_STATIC) return false;
  const float* f = reinterpret_cast<const float*>(state);
  // Walks the state as an array of floats, words 1 to 48, from position to the angular speed cap.
  // A non-float member added within this range would be tested as a float.
  for (size_t i = offsetof(PhysBodyState, position) / 4; i < offsetof(PhysBodyState, motionByte) / 4; i++) {
    if (!std::isfinite(f[i])) return false;
  }
  // Covers mass, friction and restitution. The motion byte, contents mask and group in between are
  // skipped, since any bit pattern is valid for them.
  for (size_t i = offsetof(PhysBodyState, mass) / 4; i < offsetof(PhysBodyState, impactSoundClass) / 4; i++) {
    if (!std::isfinite(f[i])) return false;
  }
  // These two follow the sound class, an integer, so they fall outside both loops.
  return std::isfinite(state->sleepTime) && std::isfinite(state->gravityScale);
}

// A stored state is outside input.
wqBodyHandle Phys_ReadBodyState(int world, MemFile* file) {
  PhysBodyState state;
  MemFile_ReadData(file, sizeof(state), &state);
  // The failure flag is tested first, because after a short read the state may not have been
  // filled in.
  if (file->failed || !Phys_IsValidBodyState(&state)) return {0, 0, 0};
  return Phys_FromLibraryBody(Phys_CreateBodyFromState(world, &state, true));
}

// A missing body still writes a full record, all zeros, so whatever follows in the file keeps its
// place.
void Phys_WriteBodyState(int, wqBodyHandle body, MemFile* file) {
  PhysBodyState state;
  Phys_ObjGetState(body, &state);
  MemFile_WriteData(file, sizeof(state), &state);
}
