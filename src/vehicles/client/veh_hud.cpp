// The vehicles' icons on the compass and the full map.

#include <cmath>

#include "bgame/bg_state.h"
#include "cgame/cg_globals.h"
#include "cgame/hud/cg_compass.h"
#include "cgame/hud/cg_compass_local.h"
#include "cgame/hud/cg_hud_sets.h"
#include "core/config/dvar.h"
#include "vehicles/veh_client.h"
#include "vehicles/veh_hud.h"
#include "vehicles/veh_record.h"

namespace {

constexpr int32_t VEH_EFLAG_MAP_VISIBLE = 0x200;

float Setting(const Dvar* d, float fallback) { return d ? d->current.value : fallback; }

}  // namespace

// Draws one icon per valid, map-visible vehicle slot, in slot order, so later slots lie over
// earlier ones.
void VEH_DrawHud(int localClient, int mode, const UIRectDef* rect, const float* color, const float (*corners)[2]) {
  const ClientGameGlobals* cg = CG_GetLocalClientGlobals(localClient);
  if (!cg || !cg->nextSnapshot) return;
  const float fade = CG_GetCompassAlpha(localClient, CG_GetHudSetTimes()->compass, mode);
  // A fully faded compass ends the work before any layout or placement is done.
  if (fade == 0.0f) return;
  float drawn[4], up[2];
  CG_CompassCalcDimensions(mode, rect, nullptr, &drawn[0], &drawn[1], &drawn[2], &drawn[3]);
  CG_GetCompassUpAxis(localClient, up);
  const float scale = CG_CompassWorldScale(localClient, mode, drawn);
  const CgClientGameGlobalsView view = CG_CompassViewer(localClient);
  // A missing setting counts as enabled, so clamped icons are drawn by default.
  const bool drawClamped = !g_compassDvars.clampIcons || g_compassDvars.clampIcons->current.enabled;
  const float iconScale = Setting(g_compassDvars.scale, 1.0f);
  for (int i = 0; i < VEH_CLIENT_SLOTS; i++) {
    // Also guarantees that the slot and entity fetched below exist, which is why neither is
    // tested.
    if (!VEH_ClientIsVehicleValid(localClient, i)) continue;
    const ClientVehicle* v = VEH_GetClientVehicleBySlot(localClient, i);
    const ClientEntity* cent = CG_GetClientEntity(localClient, v->entityNum);
    const VehicleDef* def = VEH_GetClientVehicleDef(i);
    if (!def || !(cent->currentState.eFlags & VEH_EFLAG_MAP_VISIBLE)) continue;
    const bool enemy = VEH_IsEnemyVehicle(localClient, v);
    // Each side prefers its main icon and falls back to the plain one; with neither, the vehicle
    // is skipped.
    const Material* icon = enemy ? (def->mapIconEnemyMain ? def->mapIconEnemyMain : def->mapIconEnemy)
                                 : (def->mapIconFriendlyMain ? def->mapIconFriendlyMain : def->mapIconFriendly);
    if (!icon) continue;
    float centre[2];
    // The placement call must stay first in the condition: it fills centre, which the drawing
    // below needs even when clamped icons are allowed.
    if (CG_CompassPlace(mode, drawn, up, view.viewOrigin, cent->lerpOrigin, scale, nullptr, centre) && !drawClamped) {
      continue;
    }
    // Takes the lower alpha instead of multiplying: a colour at 0.8 with a fade of 0.5 draws at
    // 0.5.
    const float c[4] = {color[0], color[1], color[2], std::fmin(color[3], fade)};
    CG_CompassDrawIcon(localClient, drawn, rect, centre, static_cast<float>(def->mapIconWidth) * iconScale,
                       static_cast<float>(def->mapIconHeight) * iconScale,
                       CG_CompassIconAngle(localClient, mode, cent->lerpAngles[1]), true, c, icon, corners);
  }
}
