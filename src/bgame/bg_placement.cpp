// Carried-object placement shared by the client game and the game logic.

#include "bgame/bg_placement.h"

#include <cmath>
#include <cstring>

#include "bgame/bg_callbacks.h"
#include "bgame/bg_shared_rules.h"
#include "core/config/dvar.h"
#include "core/math/math_angles.h"
#include "core/math/math_vector.h"

namespace {

// Serves two purposes: the height above the carrier's feet where the downward probes start, and,
// in BG_TracePlacement, the length of that probe.
constexpr float kStandingEyeHeight = 60.0f;

struct PlacementDvars {
  const Dvar* footprint;
  const Dvar* probeDepth;
  const Dvar* defaultDistance;
  const Dvar* forwardA;
  const Dvar* forwardB;
  const Dvar* probePitch;
  const Dvar* minNormal;
  const Dvar* traceOption;
};
PlacementDvars s_dvars;

// Null: the module's own box trace.
BGPlacementTraceFn s_traces[2];

// The side indexes the override array directly, so it must be 0 or 1. The choice is made on each
// call, so an override takes effect from the next trace.
BGPlacementTraceFn TraceOf(int side) {
  if (s_traces[side]) return s_traces[side];
  return side ? g_gameModuleCallbacks.boxTrace : g_cgameModuleCallbacks.boxTrace;
}

// The minimum of zero keeps the default distance setting from turning negative, the value callers
// pass to ask for that default.
Dvar* Register(const char* name, float value) {
  return Dvar_RegisterFloat(Dvar_HashName(name), name, value, 0.0f, 3.4028235e38f, 0);
}

// Each read falls back to its default before the settings exist (tools and tests).
float Get(const Dvar* d, float fallback, int component = 0) {
  return d ? (component ? d->current.vector[component] : Dvar_GetFloat(d)) : fallback;
}

// These are half sizes along forward, left and up. With the defaults the footprint is 34 by 40,
// and the corner probes start 10 above the origin.
void Footprint(float* h) {
  const float defaults[3] = {17.0f, 20.0f, 10.0f};
  for (int i = 0; i < 3; i++) h[i] = s_dvars.footprint ? s_dvars.footprint->current.vector[i] : defaults[i];
}

// The traces' option flag in the third byte.
uint32_t TraceExtra() {
  const int option = s_dvars.traceOption ? Dvar_GetInt(s_dvars.traceOption) : 1;
  return option == 1 ? 0x10000u : 0u;
}

// The result is cleared before the call, so no field of an earlier trace survives in it. A side
// other than zero counts as the game logic.
void Trace(int side, TraceResult* r, const float* start, const float* end, const Bounds* box, int skip) {
  *r = TraceResult{};
  TraceOf(side != 0)(r, start, end, box, static_cast<uint16_t>(skip), BG_PLACEMENT_CONTENTS, TraceExtra());
}

bool IsDynamicEntityHit(const TraceResult& r) {
  return r.hitType == TRACE_HIT_DYNENT_MODEL || r.hitType == TRACE_HIT_DYNENT_BRUSH;
}

// The range stops short of the world and none numbers, which are handled apart.
bool IsStandableEntity(int e) { return e >= BG_PLACEMENT_FIRST_ENTITY && e < CM_ENTITY_WORLD; }

void Cross(const float* a, const float* b, float* out) { Vec3_Cross(a, b, out); }

}  // namespace

// The defaults here repeat the fallbacks at the places of use. Change both together, or placement
// will differ before and after registration.
void BG_RegisterPlacementDvars() {
  s_dvars.footprint = Dvar_RegisterVec3(Dvar_HashName("placementFootprint"), "placementFootprint", 17.0f, 20.0f,
                                        10.0f, 0.0f, 3.4028235e38f, 0);
  s_dvars.probeDepth = Register("placementCornerDepth", 20.0f);
  s_dvars.defaultDistance = Register("placementDistance", 30.0f);
  s_dvars.forwardA = Register("placementForwardA", 5.0f);
  s_dvars.forwardB = Register("placementForwardB", 42.0f);
  s_dvars.probePitch = Register("placementPitch", 20.0f);
  s_dvars.minNormal = Register("placementMinNormal", 0.7f);
  s_dvars.traceOption = Dvar_RegisterInt(Dvar_HashName("placementTraceOption"), "placementTraceOption", 1, 0, 2, 0);
}

void BG_OverridePlacementTrace(int side, BGPlacementTraceFn fn) {
  s_traces[side != 0] = fn;
}

// Probes down from the four footprint corners along the object's own up axis, lowers the origin by
// the drops found, then rebuilds the axis from the plane of the corners. Both outputs are inputs
// too, so the caller must fill them with a first estimate.
int BG_FitPlacementToGround(int side, int carrierEntity, const TraceResult*, float* origin, float (*axis)[3]) {
  float h[3];
  Footprint(h);
  const float depth = Get(s_dvars.probeDepth, 20.0f);
  float* fwd = axis[0];
  float* left = axis[1];
  float* up = axis[2];
  float c[4][3];
  // The corners run round the footprint, so 0 and 2 are diagonal opposites, as are 1 and 3. With
  // level axes and default sizes they are (17,20), (-17,20), (-17,-20) and (17,-20), each 10 above
  // the origin.
  for (int k = 0; k < 3; k++) {
    c[0][k] = origin[k] + fwd[k] * h[0] + left[k] * h[1] + up[k] * h[2];
    c[1][k] = c[0][k] - fwd[k] * 2.0f * h[0];
    c[2][k] = c[1][k] - left[k] * 2.0f * h[1];
    c[3][k] = c[2][k] + fwd[k] * 2.0f * h[0];
  }
  bool grounded[4];
  float drop[4];
  int misses = 0;
  for (int i = 0; i < 4; i++) {
    float below[3];
    Vec3_MA(c[i], -depth, up, below);
    TraceResult r;
    Trace(side, &r, c[i], below, nullptr, carrierEntity);
    grounded[i] = r.fraction < 1.0f && !IsDynamicEntityHit(r);
    if (grounded[i]) {
      // The probe starts h[2] above the origin's plane, so that height is taken off. With depth
      // 20, a fraction of 0.75 gives 15 - 10 = 5 below the plane, while 0.25 gives -5, ground that
      // rises above it.
      drop[i] = depth * r.fraction - h[2];
    } else {
      misses++;
      // A corner without ground counts as level with the origin's plane when the tilt is worked
      // out.
      drop[i] = 0.0f;
    }
    Vec3_MA(c[i], -drop[i], up, c[i]);
  }
  // For the height, a missing corner borrows the drop of its diagonal opposite, so one overhanging
  // corner doesn't pull the average. If both of a pair are missing, their drop is zero.
  const float a = grounded[0] ? drop[0] : drop[2];
  const float b = grounded[1] ? drop[1] : drop[3];
  const float cc = grounded[2] ? drop[2] : a;
  const float d = grounded[3] ? drop[3] : b;
  // Each diagonal gives a mean drop at the centre, and the larger one wins. Means of 2 and 4 lower
  // the origin by 4.
  const float lower = std::fmax(0.5f * a + 0.5f * cc, 0.5f * b + 0.5f * d);
  Vec3_MA(origin, -lower, up, origin);
  float d02[3], d13[3], n[3];
  Vec3_Sub(c[0], c[2], d02);
  Vec3_Sub(c[1], c[3], d13);
  // The order of the diagonals makes the normal point up: on level ground (34,40,0) crossed with
  // (-34,40,0) gives z = 2720.
  Cross(d02, d13, n);
  const float length = Vec3_Length(n);
  // The length test avoids a division by zero when the diagonals are parallel or empty.
  Vec3_Scale(n, 1.0f / (length > 0.0f ? length : 1.0f), up);
  float f[3];
  Vec3_Copy(fwd, f);
  Cross(up, f, left);
  Cross(left, up, fwd);
  return misses <= 1 ? 1 : 0;
}

// Position and angles are written on failure as well, so a caller can still show the object where
// it was refused. The angles stay level with the carrier's yaw until usable ground has been found.
int BG_TracePlacement(int side, int carrierEntity, const float* carrierOrigin, const float* eye, const float* angles,
                      float* outOrigin, float* outAngles, int* outEntity, float distance) {
  // 1.
  if (outEntity) *outEntity = CM_ENTITY_NONE;
  outAngles[0] = 0.0f;
  outAngles[1] = angles[1];
  outAngles[2] = 0.0f;
  if (distance < 0.0f) distance = Get(s_dvars.defaultDistance, 30.0f);
  // 2-3.
  const float pitched[3] = {Get(s_dvars.probePitch, 20.0f), angles[1], 0.0f};
  float forward[3];
  Math_AngleVectors(pitched, forward, nullptr, nullptr);
  const float offset = Get(s_dvars.forwardA, 5.0f) + Get(s_dvars.forwardB, 42.0f);
  float p[3] = {carrierOrigin[0], carrierOrigin[1], carrierOrigin[2] + kStandingEyeHeight};
  Vec3_MA(p, offset, forward, p);
  const float q[3] = {p[0], p[1], p[2] - kStandingEyeHeight};
  const float far[3] = {p[0] + forward[0] * distance, p[1] + forward[1] * distance, p[2]};
  // 4.
  TraceResult r;
  // The line from the eye runs past the spot by the distance, so a wall in front of or just behind
  // it refuses the placement.
  Trace(side, &r, eye, far, nullptr, carrierEntity);
  if (r.startSolid || r.allSolid || r.fraction < 1.0f) {
    outOrigin[0] = p[0];
    outOrigin[1] = p[1];
    outOrigin[2] = carrierOrigin[2];
    return 0;
  }
  // 5-6.
  const Bounds box = {{0, 0, 0}, {distance, distance, distance}};
  TraceResult ground;
  Trace(side, &ground, p, q, &box, carrierEntity);
  for (int k = 0; k < 3; k++) outOrigin[k] = p[k] + (q[k] - p[k]) * ground.fraction;
  // A normal z of 0.7 is a slope of about 45 degrees, and steeper ground is refused.
  if (ground.startSolid || ground.allSolid || ground.normal[2] < Get(s_dvars.minNormal, 0.7f)) {
    outOrigin[2] = carrierOrigin[2];
    return 0;
  }
  outOrigin[2] -= distance;
  // 7-8.
  if (IsDynamicEntityHit(ground)) return 0;
  const int e = Trace_GetEntityHitId(&ground);
  if (e != CM_ENTITY_WORLD) {
    // A caller without outEntity can't learn what the object would stand on, so for it an entity
    // underneath is a refusal.
    if (!outEntity || !IsStandableEntity(e)) return 0;
    *outEntity = e;
  } else if (outEntity) {
    // The wide box may touch the world first while an entity lies under its centre. This thin
    // probe, 80 long, looks for one and reports it, without changing whether placement succeeds.
    const float below[3] = {q[0], q[1], q[2] - BG_PLACEMENT_GROUND_PROBE};
    TraceResult under;
    Trace(side, &under, p, below, nullptr, carrierEntity);
    const int u = Trace_GetEntityHitId(&under);
    if (IsStandableEntity(u)) *outEntity = u;
  }
  // 9.
  float axis[3][3];
  Vec3_Copy(ground.normal, axis[2]);
  Cross(ground.normal, forward, axis[1]);
  Cross(axis[1], ground.normal, axis[0]);
  // Written before the fit so that a failed fit still returns angles tilted to the ground. A
  // successful fit replaces them.
  Math_AxisToAngles(axis, outAngles);
  if (!BG_FitPlacementToGround(side, carrierEntity, &ground, outOrigin, axis)) return 0;
  Math_AxisToAngles(axis, outAngles);
  return 1;
}

namespace {

constexpr float kGroundAhead = 26.0f;
constexpr float kGroundBox = 40.0f;
constexpr float kGroundMaxPitch = 20.0f;
constexpr float kGroundMaxRoll = 25.0f;
constexpr float kGroundMaxStep = 30.0f;
// Has one bit, 0x80, that BG_PLACEMENT_CONTENTS lacks, so the two searches can stop at different
// things.
constexpr uint32_t kGroundContents = 0x2814091;
constexpr uint8_t kScriptMoverType = 6;
constexpr uint32_t kMoverFlagPlaceable = 0x4;  // the mover flags byte, set by a game script method
constexpr uint32_t kPlayerUprightCapsule = 1u << 26;

// The remainder lies between -360 and 360, so one correction is enough: 350 becomes -10 and -190
// becomes 170.
float Normalize180(float a) {
  a = std::fmod(a, 360.0f);
  if (a > 180.0f) a -= 360.0f;
  if (a < -180.0f) a += 360.0f;
  return a;
}

}  // namespace

// Traces twice over the same path, first a line and then a box, and judges world ground and movers
// by different rules. The tilt is tested but not returned.
bool BG_FindPlacementGround(const PlayerState* ps, float* outPoint, float* outAngles, int* outEntity,
                            uint8_t module) {
  *outEntity = CM_ENTITY_NONE;
  outAngles[0] = 0.0f;
  outAngles[1] = ps->viewAngles[1];
  outAngles[2] = 0.0f;
  const float yaw = ps->viewAngles[1] * static_cast<float>(M_PI / 180.0);
  const float forward[3] = {std::cos(yaw), std::sin(yaw), 0.0f};
  const float low[3] = {ps->origin[0] + forward[0] * kGroundAhead, ps->origin[1] + forward[1] * kGroundAhead,
                        ps->origin[2]};
  const float high[3] = {low[0], low[1], low[2] + kStandingEyeHeight};
  const Dvar* option = Dvar_FindByHash(BG_DVAR_PLACEMENT_GROUND);
  const uint32_t extra = ((ps->eFlags & kPlayerUprightCapsule) ? 0x100u : 0u) |
                         ((!option || Dvar_GetInt(option) == 1) ? 0x10000u : 0u);
  // Takes the module's trace directly, so BG_OverridePlacementTrace has no effect here.
  const auto trace = BG_GetGameModuleCallbacks(module)->boxTrace;
  TraceResult r = {};
  trace(&r, high, low, nullptr, static_cast<uint16_t>(ps->clientNum), kGroundContents, extra);
  // The line must meet ground first, because the wide box could bridge a hole under its centre. On
  // this return outPoint has not been written.
  if (!(r.fraction < 1.0f) || r.hitType == TRACE_HIT_GLASS) return false;
  for (int k = 0; k < 3; k++) outPoint[k] = high[k] + (low[k] - high[k]) * r.fraction;
  const Bounds box = {{0, 0, 0}, {kGroundBox, kGroundBox, kGroundBox}};
  r = TraceResult{};
  trace(&r, high, low, &box, static_cast<uint16_t>(ps->clientNum), kGroundContents, extra);
  for (int k = 0; k < 3; k++) outPoint[k] = high[k] + (low[k] - high[k]) * r.fraction;
  // A fraction near zero means the box was blocked at its start, which leaves no room for the
  // object.
  if (r.startSolid || r.allSolid || r.fraction < 0.0001f || r.normal[2] < 0.7f || r.hitType == TRACE_HIT_GLASS) {
    return false;
  }
  outPoint[2] -= kGroundBox;
  const int e = Trace_GetEntityHitId(&r);
  *outEntity = e;
  if (e == CM_ENTITY_WORLD) {
    // Forward is level and follows the player's yaw, so the limits hold relative to the way the
    // player faces, for uphill and downhill alike.
    float axis[3][3];
    Vec3_Copy(r.normal, axis[2]);
    Cross(r.normal, forward, axis[1]);
    Cross(axis[1], r.normal, axis[0]);
    float ground[3];
    Math_AxisToAngles(axis, ground);
    return std::fabs(Normalize180(ground[0])) <= kGroundMaxPitch &&
           std::fabs(Normalize180(ground[2])) <= kGroundMaxRoll &&
           std::fabs(outPoint[2] - ps->origin[2]) <= kGroundMaxStep;
  }
  if (e < 0 || e >= CM_ENTITY_WORLD) return false;
  const EntityState* es = BG_GetEntityState(module, e);
  // An entity other than the world must be a mover flagged for placing. The tilt and step limits
  // aren't applied to it.
  return es && es->eType == kScriptMoverType && (es->typeData[0] & kMoverFlagPlaceable);
}
