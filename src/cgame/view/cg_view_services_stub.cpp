#include "cgame/view/cg_view_services.h"

#include <cstring>

// Not built yet: the follow camera never runs.
bool CG_FollowCameraActive(int) { return false; }

#include "cgame/predict/cg_playerstate.h"

// Not built yet: every sound-zone transition counts as ended.
bool CG_SoundZoneTransitionDone(int32_t) { return true; }

#include "cgame/view/cg_view_effects.h"

// Not built yet: the atmospheric-fog command keeps no blend direction (backward).
int CG_GetFogBlendDirection(int) { return 0; }
float CG_GetViewBlur(int localClient) { return CG_GetBlur(localClient); }
bool CG_MayChangeWeapon(int) { return true; }
