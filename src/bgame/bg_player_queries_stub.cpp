#include "bgame/bg_player_queries.h"

#include "bgame/bg_state.h"
#include "core/math/math_angles.h"

// Not built yet: the view bob is not added.
void BG_GetPlayerEyePosition(uint8_t, const PlayerState* ps, float* out, int32_t) {
  out[0] = ps->origin[0];
  out[1] = ps->origin[1];
  out[2] = ps->origin[2] + ps->viewHeightCurrent;
  Math_AddLeanToPosition(out, ps->viewAngles[YAW], ps->lean, 16.0f, 20.0f);
  if (out[2] < ps->origin[2] + 8.0f) out[2] = ps->origin[2] + 8.0f;
}
