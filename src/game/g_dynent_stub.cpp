/*
 * Keeps a fixed list of spheres that point traces can hit and logs the damage calls made on them.
 * Placing a sphere extends the list, a trace walks the whole list and keeps the nearest hit, and
 * the log is read back by position. Both live in one static record, so clearing wipes the two
 * together.
 */
#include "game/g_dynent.h"

#include <cmath>
#include <cstring>

#include "collision/cm_trace.h"
#include "game/g_dynent_stub.h"

namespace {

constexpr int DYNENT_STAND_IN_DAMAGE_MAX = 64;

struct DynEntStandIn {
  int count;
  float centre[DYNENT_STAND_IN_MAX][3];
  float radius[DYNENT_STAND_IN_MAX];
  int damageCount;
  DynEntStandInDamage damage[DYNENT_STAND_IN_DAMAGE_MAX];
};
DynEntStandIn s_dynEnts;

}  // namespace

void DynEnt_ClipPointTrace(const float* start, const float* end, TraceResult* result) {
  const float d[3] = {end[0] - start[0], end[1] - start[1], end[2] - start[2]};
  const float a = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  // A zero-length trace has no direction, and the division by a below needs it positive.
  if (a <= 0.0f) return;
  for (int i = 0; i < s_dynEnts.count; i++) {
    const float* c = s_dynEnts.centre[i];
    const float r = s_dynEnts.radius[i];
    const float w[3] = {start[0] - c[0], start[1] - c[1], start[2] - c[2]};
    const float cw = w[0] * w[0] + w[1] * w[1] + w[2] * w[2] - r * r;
    if (cw <= 0.0f) continue;  // a shot that starts inside has passed it
    const float b = w[0] * d[0] + w[1] * d[1] + w[2] * d[2];
    const float disc = b * b - a * cw;
    if (disc < 0.0f) continue;
    // The smaller root is the entry point: from x = 0 to 10 against a sphere at 5 with radius 1, a
    // = 100, b = -50, cw = 24 and disc = 100, so t = (50 - 10) / 100 = 0.4.
    const float t = (-b - std::sqrt(disc)) / a;
    // The caller must set fraction beforehand, since only a nearer hit replaces what the result
    // holds.
    if (t < 0.0f || t >= result->fraction) continue;
    result->fraction = t;
    for (int k = 0; k < 3; k++) result->normal[k] = (w[k] + d[k] * t) / r;
    result->hitType = TRACE_HIT_DYNENT_MODEL;
    result->hitId = static_cast<uint16_t>(i);
    result->contents = 0;
    result->surfaceFlags = 0;
    result->partIndex = 0;
    result->partName = 0;
  }
}

void G_DamageDynEnt(uint16_t index, bool, GameEntity*, int damage, const float* point, const float* dir) {
  // A full log drops further calls and keeps the earlier ones.
  if (s_dynEnts.damageCount >= DYNENT_STAND_IN_DAMAGE_MAX) return;
  DynEntStandInDamage& d = s_dynEnts.damage[s_dynEnts.damageCount++];
  d.index = index;
  d.damage = damage;
  std::memcpy(d.point, point, sizeof(d.point));
  std::memcpy(d.dir, dir, sizeof(d.dir));
}

void DynEntStandIn_Clear() { std::memset(&s_dynEnts, 0, sizeof(s_dynEnts)); }

void DynEntStandIn_Place(const float* centre, float radius) {
  if (s_dynEnts.count >= DYNENT_STAND_IN_MAX) return;
  std::memcpy(s_dynEnts.centre[s_dynEnts.count], centre, sizeof(s_dynEnts.centre[0]));
  s_dynEnts.radius[s_dynEnts.count++] = radius;
}

int DynEntStandIn_DamageCount() { return s_dynEnts.damageCount; }

const DynEntStandInDamage* DynEntStandIn_GetDamage(int i) {
  return i >= 0 && i < s_dynEnts.damageCount ? &s_dynEnts.damage[i] : nullptr;
}

void G_PushDynEnt(uint16_t, bool, const float*, const float*, float) {}
