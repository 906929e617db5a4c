// Stand-ins for the layers and per-frame steps the 2-D HUD pass runs.

#include "cgame/hud/cg_hud_sets.h"

#include "client/cl_gamemsg.h"
#include "client/cl_scrn.h"
#include "ui/menus/ui_main.h"

// Not built yet: the client game shows no cinematic of its own.
bool CG_IsShowingCinematic(int) { return false; }
// Not built yet: the HUD-hidden setting is off.
bool CG_IsHudHiddenSetting() { return false; }
// Not built yet: no overlays to reset.
void CG_ResetOverlays(int) {}
// Not built yet: no player markers.
void CG_PlayerMarkerStepA(int, int, const float*) {}
// Not built yet: no player markers.
void CG_PlayerMarkerStepB(int) {}
// Not built yet: no overlays to hand over.
void CG_SubmitOverlays(int) {}
