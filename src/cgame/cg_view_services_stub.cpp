#include "cgame/cg_view_services.h"

#include <cstring>

// Not built yet: the movers carry nothing, the killcam and follow camera never run.
void CG_AdjustPositionForMover(int, const float* in, int, int32_t, int32_t, float* out, float* angleChange) {
  if (out != in) memcpy(out, in, 3 * sizeof(float));
  memset(angleChange, 0, 3 * sizeof(float));
}
void CG_AdjustViewOrigin(int, const PlayerState*, float*) {}
bool CG_ThirdPersonFlag(int) { return false; }
bool CG_FollowCameraActive(int) { return false; }

#include "cgame/cg_playerstate.h"

// Not built yet: the player's maximum health is the standard 100.
float CG_GetHealthFraction(const PlayerState* ps) {
  const float f = static_cast<float>(ps->stats[0]) / 100.0f;
  return f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
}

// Not built yet: no sound zone is ever set.
void CG_SetSoundZoneByName(const char*, float, int) {}
void CG_ReleaseSoundZone(float) {}
bool CG_SoundZoneTransitionDone(int32_t) { return true; }

// Not built yet: a pickup makes no sound and shows no notice.
void CG_PickupFeedback(int, int, int, WeaponValue, int) {}
