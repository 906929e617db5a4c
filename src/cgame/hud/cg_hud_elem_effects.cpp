/*
 * Rebuilds two renderer-side HUD effect lists, radar pings and screen flashes, from the predicted
 * player's hud elements. Both entry points go through one helper that clears a list, stamps the
 * frame time and enabled flag, then adds the matching elements in sorted order. The world entry
 * afterwards collects the elements a second time to pick out waypoints.
 */
#include "cgame/cg_active_frame.h"
#include "cgame/hud/cg_hud_elem.h"
#include "cgame/predict/cg_predict.h"
#include "render/resources/post/r_hud_effects.h"

namespace {

using CgHudEffectStep = void (*)(int localClient, const HudElem* elem, int32_t now);

// The state's list cleared, then every element of the kind added in sort order.
void CG_DrawHudElemEffects(int localClientNum, void (*clear)(HudFxState*), uint32_t kind, CgHudEffectStep add) {
  // All three lookups must succeed before the clear, so a missing one leaves the previous list and
  // time stamp untouched.
  HudFxState* state = R_GetHudFxState(localClientNum);
  const PlayerState* ps = CG_PredictedPlayerState(localClientNum);
  const CgActiveFrameState* cg = CG_GetActiveFrameState(localClientNum);
  if (!state || !ps || !cg) return;
  clear(state);
  state->time = cg->time;
  state->effectsOn = cg->hudEffectsEnabled;
  const HudElem* elems[CG_HUDELEM_MAX];
  const int count = CG_CollectHudElems(ps, elems);
  for (int i = 0; i < count; i++) {
    if (elems[i]->type == kind) add(localClientNum, elems[i], cg->time);
  }
}

}  // namespace

void CG_DrawHudElemWorldEffects(int localClientNum) {
  CG_DrawHudElemEffects(localClientNum, R_ClearHudPings, CG_HE_RADAR_PING, CG_AddHudElemWorldEffect);
  // The waypoints drawn in the world join the frame's sprites here, once per frame.
  const PlayerState* ps = CG_PredictedPlayerState(localClientNum);
  const CgActiveFrameState* cg = CG_GetActiveFrameState(localClientNum);
  // The helper reports nothing back about its own lookups, so the pointers are tested again here.
  if (!ps || !cg) return;
  const HudElem* elems[CG_HUDELEM_MAX];
  const int count = CG_CollectHudElems(ps, elems);
  for (int i = 0; i < count; i++) {
    if (elems[i]->type == CG_HE_WAYPOINT && (static_cast<uint32_t>(elems[i]->flags) & CG_HEF_WAYPOINT_IN_WORLD)) {
      CG_AddHudElemWorldSprite(localClientNum, elems[i], cg->time);
    }
  }
}

void CG_DrawHudElemScreenEffects(int localClientNum) {
  CG_DrawHudElemEffects(localClientNum, R_ClearHudFlashes, CG_HE_FLASH, CG_AddHudElemScreenEffect);
}
