/*
 * Turns wind settings and short-lived disturbances into per-point motion vectors for reactive
 * models. Callers queue gusts, impulses and benders in shared static state; the update folds them,
 * with the player's position, into one constants block. The evaluation reads only the snapshot of
 * that block, so the order is add, update, snapshot, compute, and an update stays invisible to it
 * until the next snapshot. Impulses and benders last for one update and must be queued again,
 * while a gust stays until its duration has run out.
 */
#include "render/frontend/r_reactive_motion.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "core/config/dvar.h"
#include "core/math/math_vector.h"
#include "render/backend/r_dynamic_buffers.h"

namespace {

// Twelve hours in seconds. Gust starts and the wave phase are wrapped at it, which keeps the
// floats small enough to resolve a frame's step.
constexpr float R_REACTIVE_DAY_SECONDS = 43200.0f;
constexpr float R_TWO_PI = 6.2831853f;

// The order must match kDvarHashes entry for entry; moving a name in only one of them makes
// settings read each other's values without a compile error.
enum ReactiveDvar : int {
  RM_WIND_DIR,
  RM_WIND_STRENGTH,
  RM_WAVE_A,
  RM_WAVE_B,
  RM_WAVE_RATE,
  RM_PLAYER_RADIUS,
  RM_PLAYER_HEIGHT,
  RM_IMPULSE_RADIUS,
  RM_IMPULSE_HEIGHT,
  RM_IMPULSE_FULL,
  RM_SLOT_REACH,
  RM_PUSH,
  RM_BENDERS_KEPT,
  RM_BENDER_RADIUS,
  RM_BENDER_STRENGTH,
  RM_DVAR_COUNT,
};

// The settings, registered with the shared game rules' settings, by the enum above.
constexpr uint32_t kDvarHashes[RM_DVAR_COUNT] = {
    0x3A4E8FB8, 0xD103D9FA, 0xBCD821E0, 0x2E97733E, 0xAD1C57CB, 0xB19DD5F8, 0x6BDF806F, 0x65CF3428,
    0xE25B375F, 0xAD6222A3, 0x10DE046C, 0x5F5BBA84, 0xA0CC0529, 0x958381CC, 0x5F0D2F61,
};

struct ReactiveGlobals {
  GfxReactiveGust gusts[GFX_REACTIVE_GUSTS];
  uint32_t gustCount;
  GfxReactiveImpulse impulses[GFX_REACTIVE_IMPULSES];
  uint32_t impulseCount;
  GfxReactiveBender benders[GFX_REACTIVE_BENDERS];
  uint32_t benderCount;
  float phaseTime;
  GfxReactiveConstants constants;
  GfxReactiveConstants snapshot;
};
ReactiveGlobals s_rm;
float s_blocks[2][GFX_REACTIVE_MODEL_BLOCKS][GFX_REACTIVE_MODEL_POINTS][4];
GfxReactiveMotionArea s_areas[2] = {{s_blocks[0], nullptr}, {s_blocks[1], nullptr}};

const Dvar* R_RmDvar(int i) { return Dvar_FindByHash(kDvarHashes[i]); }
// A setting that is not registered reads as 0, which switches its effect off instead of failing.
float R_RmFloat(int i) {
  const Dvar* d = R_RmDvar(i);
  return d ? Dvar_GetFloat(d) : 0.0f;
}

float R_DistSq(const float* a, const float* b) {
  const float d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
  return d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
}

// Step 3 of a point: the wave's sine-like value of one phase.
float R_WaveOfPhase(float phase) {
  // The result follows cos(phase). m - r is the fraction of a turn, q folds it into -0.25 to 0.25,
  // and the polynomial approximates sin(2 pi q). Phase 0 gives q = 0.25 and about 1; phase pi
  // gives q = -0.25 and about -1.
  const float r = -std::fabs(phase) / R_TWO_PI;
  const float m = std::nearbyint(r + 0.49999988f);
  const float q = std::fabs(m - r - 0.5f) - 0.25f;
  const float q2 = q * q;
  return q * (6.283185f + q2 * (-41.341675f + q2 * (81.60223f + q2 * (-76.57496f + q2 * 39.71066f))));
}

// A cheap whole-model test: the slot's radius, widened by its strength, is added to the model's
// extent on each axis, and the squared diagonal is compared with the squared distance. With radius
// 10, strength 0 and scaled extents of 20, the limit is 3 * 30 * 30 = 2700, or about 52 units.
bool R_SlotReaches(const GfxReactiveSlot& slot, const GfxReactiveModel* model, const float* origin, float scale,
                   float reach) {
  float v2 = 0.0f;
  for (int k = 0; k < 3; k++) {
    const float v = (slot.strength * reach * model->factors[3] + 1.0f) * slot.radius + model->bend[k] * scale;
    v2 += v * v;
  }
  return R_DistSq(origin, slot.origin) < v2;
}

}  // namespace

// Clears the snapshot and the accumulated wave phase too, but leaves the model blocks and their
// buffers alone.
void R_ResetReactiveMotion() { s_rm = {}; }

void R_AddReactiveMotionGust(const GfxReactiveGust* desc) {
  if (s_rm.gustCount >= GFX_REACTIVE_GUSTS) return;
  GfxReactiveGust& g = s_rm.gusts[s_rm.gustCount++];
  g = *desc;
  g.value = 0.0f;
  // A start of 43210000 ms becomes 10 s. The update subtracts this from its own time argument, so
  // that must run on the same wrapped clock.
  g.startSeconds = std::fmod(static_cast<float>(desc->startMs) * 0.001f, R_REACTIVE_DAY_SECONDS);
}

void R_AddReactiveMotionImpulse(const float* origin, const float* direction, uint32_t tag) {
  if (s_rm.impulseCount >= GFX_REACTIVE_IMPULSES) return;
  GfxReactiveImpulse& i = s_rm.impulses[s_rm.impulseCount++];
  i = {};
  const float radius = R_RmFloat(RM_IMPULSE_RADIUS);
  i.origin[0] = origin[0];
  i.origin[1] = origin[1];
  i.origin[2] = origin[2] + radius + R_RmFloat(RM_IMPULSE_HEIGHT);
  i.radius = radius;
  // Only the horizontal heading is kept, as a unit vector. A vertical direction leaves dir at
  // zero, so the impulse then pushes without a preferred side.
  const float flat = std::sqrt(direction[0] * direction[0] + direction[1] * direction[1]);
  if (flat > 0.0f) {
    i.dir[0] = direction[0] / flat;
    i.dir[1] = direction[1] / flat;
  }
  const float full = R_RmFloat(RM_IMPULSE_FULL);
  const float length = Vec3_Length(direction);
  // Uses the full 3D length, clamped to 0..1: with a full value of 200, a length of 50 gives 0.25.
  i.strength = full > 0.0f ? std::min(length, full) / full : 0.0f;
  i.tag = tag;
}

void R_AddReactiveMotionBender(const float* origin) {
  if (s_rm.benderCount >= GFX_REACTIVE_BENDERS) return;
  GfxReactiveBender& b = s_rm.benders[s_rm.benderCount++];
  Vec3_Copy(origin, b.origin);
  b.radius = R_RmFloat(RM_BENDER_RADIUS);
  for (float& s : b.strength) s = R_RmFloat(RM_BENDER_STRENGTH);
}

void R_UpdateReactiveMotion(float time, float frameTime, const float* viewOrigin) {
  GfxReactiveConstants& c = s_rm.constants;
  float player[3];
  Vec3_Copy(viewOrigin, player);
  player[2] += R_RmFloat(RM_PLAYER_HEIGHT) + R_RmFloat(RM_PLAYER_RADIUS);
  for (uint32_t i = 0; i < s_rm.gustCount;) {
    GfxReactiveGust& g = s_rm.gusts[i];
    const float x = g.duration > 0.0f ? (time - g.startSeconds) / g.duration : 2.0f;
    // Written as a negated range so that a NaN also removes the gust. The range keeps the base of
    // the pow below from going negative. A removal shifts the later gusts down, so i must not
    // advance.
    if (!(x >= 0.0f && x <= 1.0f)) {
      std::copy(s_rm.gusts + i + 1, s_rm.gusts + s_rm.gustCount, s_rm.gusts + i);
      s_rm.gustCount--;
      continue;
    }
    // A falloff envelope plus a cosine ripple that fades linearly. At x = 0 the value is strengthA
    // * strengthB + cosAmplitude; at x = 1 the ripple is gone, and so is the envelope for a
    // positive exponent.
    g.value = std::max(0.0f, std::pow(1.0f - x, g.falloffExponent)) * g.strengthB * g.strengthA +
              std::cos(x * g.cosFrequency) * (1.0f - x) * g.cosAmplitude;
    i++;
  }
  float dir[3] = {0, 0, 0};
  if (const Dvar* wind = R_RmDvar(RM_WIND_DIR)) Vec3_Copy(wind->current.vector, dir);
  float length = Vec3_Length(dir);
  // A zero wind vector is divided by 1 and stays zero instead of becoming NaN.
  if (length == 0.0f) length = 1.0f;
  for (int k = 0; k < 3; k++) c.wind[k] = dir[k] / length;
  c.wind[3] = R_RmFloat(RM_WIND_STRENGTH);
  // The phase is accumulated rather than computed from time, so changing the rate alters the speed
  // without a jump in the sway.
  s_rm.phaseTime = std::fmod(frameTime * R_RmFloat(RM_WAVE_RATE) + s_rm.phaseTime, R_REACTIVE_DAY_SECONDS);
  c.wave[0] = R_RmFloat(RM_WAVE_A);
  c.wave[1] = R_RmFloat(RM_WAVE_B);
  c.wave[2] = s_rm.phaseTime;
  c.wave[3] = R_RmFloat(RM_SLOT_REACH);
  c.pushAmplitude = R_RmFloat(RM_PUSH);

  for (uint32_t i = 0; i < s_rm.impulseCount; i++) s_rm.impulses[i].distSq = R_DistSq(s_rm.impulses[i].origin, viewOrigin);
  // Nearest first, because the player and the gusts take their slots before the impulses: with
  // three gusts only 11 of the 15 slots remain, and farther impulses are dropped.
  std::sort(s_rm.impulses, s_rm.impulses + s_rm.impulseCount,
            [](const GfxReactiveImpulse& a, const GfxReactiveImpulse& b) { return a.distSq < b.distSq; });
  uint32_t n = 0;
  c.slots[n++] = {{player[0], player[1], player[2]}, R_RmFloat(RM_PLAYER_RADIUS), {0, 0, 0}, 0};
  for (uint32_t i = 0; i < s_rm.gustCount && n < GFX_REACTIVE_SLOTS; i++) {
    const GfxReactiveGust& g = s_rm.gusts[i];
    c.slots[n++] = {{g.origin[0], g.origin[1], g.origin[2]}, g.value, {0, 0, 0}, 0};
  }
  for (uint32_t i = 0; i < s_rm.impulseCount && n < GFX_REACTIVE_SLOTS; i++) {
    const GfxReactiveImpulse& p = s_rm.impulses[i];
    c.slots[n++] = {{p.origin[0], p.origin[1], p.origin[2]}, p.radius, {p.dir[0], p.dir[1], p.dir[2]}, p.strength};
  }
  c.slotCount = n;
  s_rm.impulseCount = 0;

  // A missing or negative setting keeps none. With six queued, a setting of 3 keeps three and a
  // setting of 10 keeps four.
  const uint32_t kept = std::min({s_rm.benderCount, uint32_t{GFX_REACTIVE_KEPT_BENDERS},
                                  static_cast<uint32_t>(std::max(R_RmDvar(RM_BENDERS_KEPT) ? Dvar_GetInt(R_RmDvar(RM_BENDERS_KEPT)) : 0, 0))});
  // Sorting matters only when some are dropped, since the evaluation sums them all. Distance is
  // taken from the raised player point, not the view origin.
  if (kept < s_rm.benderCount) {
    std::sort(s_rm.benders, s_rm.benders + s_rm.benderCount, [&player](const GfxReactiveBender& a, const GfxReactiveBender& b) {
      return R_DistSq(a.origin, player) < R_DistSq(b.origin, player);
    });
  }
  std::copy(s_rm.benders, s_rm.benders + kept, c.benders);
  c.benderCount = kept;
  s_rm.benderCount = 0;
}

const GfxReactiveConstants* R_GetReactiveMotionConstants() { return &s_rm.constants; }
void R_SnapshotReactiveMotion() { s_rm.snapshot = s_rm.constants; }
const GfxReactiveConstants* R_GetReactiveMotionSnapshot() { return &s_rm.snapshot; }

// Writes at most the smallest of count, the model's point count and 16 vectors; later entries of
// out are left untouched.
void R_ComputeReactiveMotion(const GfxReactiveModel* model, const float* transform, float scale, uint32_t count,
                             float (*out)[4]) {
  static constexpr float F[4] = {3.623052f, 8.250203f, 19.577715f, 0.0f};
  static constexpr float M[4] = {0.9f, 1.5f, 1.2f, 0.0f};
  const GfxReactiveConstants& c = s_rm.snapshot;
  const float* axis = transform;        // three rows
  const float* origin = transform + 9;  // then the origin
  const float* f = model->factors;
  const float A = c.wave[0], C = c.wave[3], phaseTime = c.wave[2];
  float B[4];
  for (float& b : B) b = c.wave[1] * f[1];
  bool reached = false;
  const uint32_t slots = std::min<uint32_t>(c.slotCount, GFX_REACTIVE_SLOTS);
  for (uint32_t s = 0; s < slots && !reached; s++) reached = R_SlotReaches(c.slots[s], model, origin, scale, C);
  for (uint32_t b = std::min<uint32_t>(c.benderCount, GFX_REACTIVE_KEPT_BENDERS); b-- > 0;) {
    const GfxReactiveBender& bender = c.benders[b];
    float reach = 0.0f;
    for (int k = 0; k < 3; k++) {
      const float v = bender.radius + model->bend[k] * scale;
      reach += v * v;
    }
    const float d2 = R_DistSq(origin, bender.origin);
    // reach is already a squared distance, so at half the reach distance a bender adds 0.75 of its
    // strength to the wave amplitude. A zero reach fails the test and is never divided by.
    if (d2 < reach)
      for (int k = 0; k < 4; k++) B[k] += (1.0f - d2 / reach) * bender.strength[k];
  }
  count = std::min<uint32_t>({count, model->pointCount, GFX_REACTIVE_MODEL_POINTS});
  for (uint32_t i = 0; i < count; i++) {
    const float* p = model->points[i];
    float l[3];
    for (int k = 0; k < 3; k++) {
      const float size = model->bend[k] * scale;
      // Scales the point by the model's extent for the wave phase only; a flat axis contributes 0.
      l[k] = size != 0.0f ? p[k] / size : 0.0f;
    }
    const float x = origin[0] + l[0] * axis[0] + l[1] * axis[3] + l[2] * axis[6];
    const float y = origin[1] + l[0] * axis[1] + l[1] * axis[4] + l[2] * axis[7];
    const float u = 1.0f - x * A * f[0], v = 1.0f - y * A * f[0];
    float w[3];
    // The phase depends on world position, so models in different places sway out of step. The
    // final 4.712389 is three quarters of a turn and makes the cosine act as a sine.
    for (int k = 0; k < 3; k++) w[k] = R_WaveOfPhase((u + v) * F[k] + (0.5f + phaseTime * f[2]) * R_TWO_PI * M[k] + 4.712389f);
    // Each axis is an oscillation around a steady lean along the wind; without wind direction both
    // vanish.
    const float W[4] = {w[0] * 7.5f * B[0] * c.wind[0] + c.wind[3] * c.wind[0],
                        w[1] * 1.7f * B[1] * c.wind[1] + c.wind[3] * c.wind[1],
                        w[2] * 1.7f * B[2] * c.wind[2] + c.wind[3] * c.wind[2], c.wind[3] * c.wind[3]};
    if (!reached) {
      std::memcpy(out[i], W, sizeof(W));
      continue;
    }
    float P[3];
    for (int k = 0; k < 3; k++)
      P[k] = origin[k] + (p[0] * axis[k] + p[1] * axis[3 + k] + p[2] * axis[6 + k]) * scale;
    float push[3] = {0, 0, 0};
    for (uint32_t s = 0; s < slots; s++) {
      const GfxReactiveSlot& slot = c.slots[s];
      float d[3] = {P[0] - slot.origin[0], P[1] - slot.origin[1], 0.0f};
      // Height counts half, so a slot reaches twice as far vertically, and the sign is always
      // negative, so the push never lifts a point: 20 units above or below both give -10.
      d[2] = -0.5f * std::fabs(P[2] - slot.origin[2]);
      const float dist2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
      const float R = slot.radius;
      // At the slot's centre there is no direction to push in, and a zero radius would divide by
      // zero below.
      if (dist2 <= 0.0f || R == 0.0f) continue;
      const float dist = std::sqrt(dist2);
      const float n[3] = {d[0] / dist, d[1] / dist, d[2] / dist};
      const float Ro = R + slot.strength * R * C * f[3];
      const float inner = std::max((R * R - dist2) / (R * R), 0.0f);
      const float outer = Ro != 0.0f ? std::max((Ro * Ro - dist2) / (Ro * Ro), 0.0f) : 0.0f;
      const float k = std::min(Vec3_Dot(slot.dir, n), 0.0f);
      // Blends from the inner to the wider outer falloff for points on the side facing against
      // dir. With R = 100, Ro = 200 and a distance of 100, inner is 0 and outer 0.75: k = -1
      // pushes by 0.75, k = 0 not at all. The player and gusts have a zero dir and use inner
      // alone.
      for (int a = 0; a < 3; a++) push[a] += n[a] * (inner + (outer - inner) * k * k);
    }
    const float len2 = Vec3_LengthSquared(push);
    // The push replaces wind as it grows: a length of 0.5 gives t = 0.25, a quarter of the push
    // amplitude plus three quarters of the wind. From length 1 on, the wind is gone and the push
    // is capped at pushAmplitude.
    const float t = std::min(len2, 1.0f);
    const float len = std::sqrt(len2);
    for (int a = 0; a < 3; a++) out[i][a] = (len > 0.0f ? push[a] / len * t * c.pushAmplitude : 0.0f) + (1.0f - t) * W[a];
    out[i][3] = (1.0f - t) * W[3];
  }
}

// Frames alternate between the two areas by the lowest bit, so any frame counter works as the
// index.
GfxReactiveMotionArea* R_GetReactiveMotionArea(int frame) { return &s_areas[frame & 1]; }

void R_CreateReactiveMotionBuffers(GfxReactiveMotionArea* area) {
  // 16 points of 16 bytes make 256 bytes a block, 888832 bytes for all 3472; the size must stay
  // equal to that of the block array cleared below.
  area->buffer = R_CreateConstantBuffer(GFX_REACTIVE_MODEL_POINTS * 16 * GFX_REACTIVE_MODEL_BLOCKS, "reactive motion");
  if (area->blocks) std::memset(area->blocks, 0, sizeof(float) * 4 * GFX_REACTIVE_MODEL_POINTS * GFX_REACTIVE_MODEL_BLOCKS);
}

void R_ReleaseReactiveMotionBuffers(GfxReactiveMotionArea* area) {
  // The blocks are static storage, so only the buffer is released.
  R_ReleaseBufferObject(&area->buffer);
}
