// Its own file: a physics test links the client game and observes its own sound.
#include "cgame/cg_small_services.h"

#include <algorithm>

#include "cgame/art/cg_level_sounds.h"
#include "sound/snd_helpers.h"

namespace {

// Curve 0 is linear and 1 is quadratic: from 0.2 to 1.0 at f = 0.5 they give 0.6 and 0.4. Other
// curves give 1 whatever the range.
float CG_CollisionCurve(int32_t curve, float low, float high, float f) {
  switch (curve) {
    case 0: return low + (high - low) * f;
    case 1: return low + (high - low) * f * f;
    default: return 1.0f;
  }
}

}  // namespace

void CG_PlayCollisionSound(const float* point, uint32_t collisionGroup, float speed, int surfaceType) {
  const CgCollisionGroup* group = CG_GetCollisionSoundGroup(collisionGroup);
  if (!group || surfaceType < 0 || surfaceType >= CG_SURFACE_TYPE_COUNT) return;
  SndAliasList* list = group->surfaces.entries[surfaceType];
  const PhysCollisionSoundValues& v = group->values;
  if (!list || speed < v.minSpeed) return;
  // Speeds of 100 to 300 map to 0 to 1, so 200 gives 0.5 and 400 is held at 1. Equal limits would
  // divide by zero and count as full strength.
  const float f = v.maxSpeed == v.minSpeed ? 1.0f : (std::min(speed, v.maxSpeed) - v.minSpeed) / (v.maxSpeed - v.minSpeed);
  const float volume = CG_CollisionCurve(v.volumeCurve, v.minVolume, v.maxVolume, f);
  const float pitch = CG_CollisionCurve(v.pitchCurve, v.minPitch, v.maxPitch, f);
  SND_QueueWorldSound(list, point, volume, pitch);
}
