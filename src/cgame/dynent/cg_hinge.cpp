// Hinge swings: one angle per slot about its hinge axis, driven by gravity at the entity's point,
// impulses between frames, damping, and bounces at the angle limits.

#include "cgame/dynent/cg_hinge.h"

#include <cmath>
#include <cstring>

#include "core/math/math_quat.h"
#include "core/math/math_vector.h"
#include "physics/phys_preset.h"
#include "physics/phys_world.h"

namespace {

constexpr float kRadToDeg = 57.295776f;
constexpr float kDegToRad = 3.14159265358979f / 180.0f;
// The swings fall under the gravity of the client's dynamic-entity world.
constexpr int kHingeWorld = 0;

struct HingeGlobals {
  HingeSwing slots[HINGE_SLOT_LIMIT];
};
HingeGlobals s_hinge;

void SetRotation(HingeSwing* h, float degrees) { Quat_FromAxisAngle(degrees * kDegToRad, h->desc->axis, h->rotation); }

float Dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// ((point - pivot) x force) . axis
float AxisTorque(const HingeDesc* d, const float* point, const float* force) {
  const float arm[3] = {point[0] - d->pivot[0], point[1] - d->pivot[1], point[2] - d->pivot[2]};
  float cross[3];
  Vec3_Cross(arm, force, cross);
  return Dot(cross, d->axis);
}

// Gravity's torque uses the pose left by the last step, so the world point is taken before the
// angle changes. A swing without a preset has mass 0 and restitution 0: gravity does not turn it
// and a limit stops it dead.
void Step(HingeSwing* h, float dt, const float* gravity) {
  const HingeDesc* d = h->desc;
  const float mass = h->params ? h->params->mass : 0.0f;
  const float restitution = h->params ? h->params->restitution : 0.0f;
  float p[3];
  Hinge_GetWorldPoint(h, p);
  const float force[3] = {gravity[0] * mass, gravity[1] * mass, gravity[2] * mass};
  float torque = AxisTorque(d, p, force) + h->torque;
  // The inertia factor cancels in the division below, so damping does not depend on how heavy the
  // swing is.
  torque -= h->angularVelocity * d->damping * d->inertia * dt;
  // An asset without inertia gives the swing nothing to accelerate: it only coasts.
  const float alpha = d->inertia > 0.0f ? torque / d->inertia * kRadToDeg : 0.0f;
  // Impulses gathered since the last step act for one step and must not carry over.
  h->torque = 0.0f;
  const float w = h->angularVelocity;
  float w1 = w + alpha * dt;
  // Uses the speed from before the step plus the half-square term. With w = 10, alpha = 20 and dt
  // = 0.1 the angle gains 1 + 0.1 = 1.1 degrees and w1 is 12.
  float a1 = h->angle + w * dt + alpha * dt * dt * 0.5f;
  if (a1 <= d->minAngle || a1 >= d->maxAngle) {
    a1 = a1 <= d->minAngle ? d->minAngle : d->maxAngle;
    w1 = -(alpha * dt + w) * restitution;
  }
  h->angle = a1;
  h->angularVelocity = w1;
  SetRotation(h, a1);
  // One faster step restarts the whole rest time.
  if (std::fabs(w1) <= HINGE_REST_SPEED)
    h->restTimer -= dt;
  else
    h->restTimer = HINGE_REST_TIME;
}

}  // namespace

void Hinge_ClearAll() { std::memset(static_cast<void*>(&s_hinge), 0, sizeof(s_hinge)); }

// Takes the first free slot and keeps both pointers, so desc and params must outlive the swing.
HingeSwing* Hinge_Start(const HingeDesc* desc, const PhysPreset* params, const float* localPoint, float angle) {
  if (!desc) return nullptr;
  for (HingeSwing& h : s_hinge.slots) {
    if (h.inUse) continue;
    // Clears the speed and torque a former swing left in the slot.
    h = {};
    h.desc = desc;
    h.params = params;
    h.angle = angle;
    SetRotation(&h, angle);
    h.restTimer = HINGE_REST_TIME;
    for (int i = 0; i < 3; i++) h.localPoint[i] = localPoint ? localPoint[i] : 0.0f;
    h.inUse = 1;
    return &h;
  }
  return nullptr;
}

// The slot may go to another swing at the next start, so a kept pointer must be dropped here.
void Hinge_Stop(HingeSwing* slot) {
  if (slot) slot->inUse = 0;
}

void Hinge_ApplyImpulse(HingeSwing* slot, const float* point, const float* force) {
  if (!slot || !slot->inUse) return;
  slot->torque += AxisTorque(slot->desc, point, force);
}

void Hinge_GetWorldPoint(const HingeSwing* slot, float* out) {
  float r[3];
  Math_QuatTransformVec3(slot->rotation, slot->localPoint, r);
  for (int i = 0; i < 3; i++) out[i] = r[i] + slot->desc->pivot[i];
}

bool Hinge_IsResting(const HingeSwing* slot) { return slot->restTimer < 0.0f; }

void Hinge_RunFrame(float dt) {
  // Written as a negation so that a NaN is turned away too.
  if (!(dt > 0.0f)) return;
  float gravity[3];
  Phys_GetGravity(kHingeWorld, gravity);
  for (HingeSwing& h : s_hinge.slots) {
    if (h.inUse) Step(&h, dt, gravity);
  }
}

HingeSwing* Hinge_GetSlot(int index) {
  return index >= 0 && index < HINGE_SLOT_LIMIT ? &s_hinge.slots[index] : nullptr;
}
