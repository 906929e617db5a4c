#include <cstring>

#include "bgame/bg_view_state.h"
#include "bgame/bg_weapon_fields.h"

// Not built yet: the view never kicks.
void BG_UpdateViewKick(const PlayerState*, int, float* outAngles, float* outVelocityA, float* outVelocityB) {
  for (float* out : {outAngles, outVelocityA, outVelocityB}) memset(out, 0, 3 * sizeof(float));
}

// Not built yet: a shot starts no kick.
void BG_StartViewKick(const PlayerState*, float*, float*, uint32_t, bool) {}
