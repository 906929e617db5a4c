#include "cgame/cg_view_services.h"

#include <cstring>

// Not built yet: the killcam and follow camera never run.
void CG_AdjustViewOrigin(int, const PlayerState*, float*) {}
bool CG_ThirdPersonFlag(int) { return false; }
bool CG_FollowCameraActive(int) { return false; }

#include "cgame/cg_playerstate.h"

// Not built yet: every sound-zone transition counts as ended.
bool CG_SoundZoneTransitionDone(int32_t) { return true; }

// Not built yet: a pickup makes no sound and shows no notice.
void CG_PickupFeedback(int, int, int, WeaponValue, int) {}

#include "cgame/cg_view_effects.h"
#include "core/text/q_string.h"

namespace {
char s_visionOverride[64];
}  // namespace

// Not built yet: no thermal sights, no vision and film blend; the vision override is only remembered.
void CG_UpdateVisionBlend(int, bool, int) {}
int CG_GetFogBlendDirection(int) { return 0; }
void CG_SetVisionOverride(int, const char* name) { I_strncpy(s_visionOverride, name ? name : "", sizeof(s_visionOverride)); }
const char* CG_GetVisionOverride(int) { return s_visionOverride; }
float CG_GetViewBlur(int localClient) { return CG_GetBlur(localClient); }
bool CG_GetViewWaterDepth(int, float*) { return false; }
bool CG_MayChangeWeapon(int) { return true; }
