/*
 * Hands out hinges from a fixed pool of 64 slots: freeing only clears the in-use mark, and
 * impulses are ignored, so the point read back is the one given at creation.
 */
#include <cstring>

#include "cgame/cg_dynent_services.h"

// Not built yet: a hinge is a slot that holds its point and never turns or sleeps.
struct HingeSwing {
  bool inUse;
  float point[3];
};
namespace {
HingeSwing s_hinges[64];
}
void Hinge_ResetAll() { std::memset(s_hinges, 0, sizeof(s_hinges)); }
// Takes the first unused slot, and returns null when all are taken.
HingeSwing* Hinge_Create(const DynEntityHinge*, const PhysPreset*, const float* point, float) {
  for (HingeSwing& h : s_hinges) {
    if (h.inUse) continue;
    h.inUse = true;
    std::memcpy(h.point, point, sizeof(h.point));
    return &h;
  }
  return nullptr;
}
void Hinge_Free(HingeSwing* hinge) {
  if (hinge) hinge->inUse = false;
}
bool Hinge_IsAsleep(const HingeSwing*) { return false; }
void Hinge_GetRotation(const HingeSwing*, float* quat) {
  // The identity rotation, with w last.
  quat[0] = quat[1] = quat[2] = 0.0f;
  quat[3] = 1.0f;
}
void Hinge_ApplyImpulse(HingeSwing*, const float*, const float*) {}
void Hinge_GetWorldPoint(const HingeSwing* hinge, float* out) { std::memcpy(out, hinge->point, sizeof(hinge->point)); }
