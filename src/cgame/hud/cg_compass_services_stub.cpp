// Stand-ins for what the compass reads from parts not built yet.

#include "cgame/hud/cg_compass.h"
#include "cgame/hud/cg_compass_local.h"
#include "cgame/hud/cg_hud_draw.h"
#include "cgame/hud/cg_motion_tracker.h"
#include "cgame/cg_active_frame.h"

namespace {
CgCompassPlayerFields s_fields[CG_MAX_LOCAL_CLIENTS] = {{0, 0, 0, 0, 0, 0, -1, 0, 0, 0, {0, 0}, 0, 0}};
}  // namespace

// Not built yet: the player state does not carry its radar, remote-view and location-selection
// fields; they stay off (no radar, no remote view, no selection) unless set here.
CgCompassPlayerFields* CG_GetCompassPlayerFields(int localClient) {
  return localClient >= 0 && localClient < CG_MAX_LOCAL_CLIENTS ? &s_fields[localClient] : nullptr;
}

// Not built yet: the HUD fade of the owner-draw helpers, as its rule reads: no fade time shows
// the panel; else it holds 700 ms after the shown time and fades over the fade time.
float CG_GetHudFadeAlpha(int localClient, int32_t fadeMs, int32_t lastShownTime) {
  if (fadeMs <= 0) return 1.0f;
  const CgActiveFrameState* cg = CG_GetActiveFrameState(localClient);
  if (!cg || lastShownTime == 0) return 0.0f;
  const float* c = CG_FadeColor(cg->time, lastShownTime, fadeMs + 700, fadeMs);
  return c ? c[3] : 0.0f;
}

