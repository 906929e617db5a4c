/*
 * Keeps a fixed-size static list that callers append to, read through a pointer and empty by
 * resetting its count.
 */
#include "render/draw/r_ground_disturbance.h"

#include <cstring>

namespace {

struct GfxGroundDisturbanceGlobals {
  GfxGroundDisturbance list[GFX_MAX_GROUND_DISTURBANCES];
  int count;
};
GfxGroundDisturbanceGlobals s_groundDisturbance;

}  // namespace

void R_AddGroundDisturbance(const float* origin, const float* displacement) {
  if (s_groundDisturbance.count >= GFX_MAX_GROUND_DISTURBANCES) return;
  GfxGroundDisturbance& d = s_groundDisturbance.list[s_groundDisturbance.count++];
  memcpy(d.origin, origin, sizeof(d.origin));
  memcpy(d.displacement, displacement, sizeof(d.displacement));
}

const GfxGroundDisturbance* R_GetGroundDisturbances(int* count) {
  *count = s_groundDisturbance.count;
  // Points at the static list itself, not a copy: only the first *count entries are current, and
  // later adds overwrite entries after a clear.
  return s_groundDisturbance.list;
}

void R_ClearGroundDisturbances() { s_groundDisturbance.count = 0; }
