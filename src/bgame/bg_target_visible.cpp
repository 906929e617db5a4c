// The game logic's sight test of a target: how many of five points around it the eye sees.

#include <cmath>

#include "bgame/bg_aim.h"
#include "bgame/bg_callbacks.h"
#include "collision/cm_trace.h"
#include "collision/sv_world_trace.h"

namespace {

constexpr int SAMPLE_COUNT = 5;
constexpr float MIN_SAMPLE_SPREAD = 32.0f;

float Dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Normalises v; false for a zero vector.
bool Normalize(float* v) {
  const float len = std::sqrt(Dot(v, v));
  if (len == 0.0f) return false;
  for (int i = 0; i < 3; ++i) v[i] /= len;
  return true;
}

void Offset(const float* base, const float* a, float sa, const float* b, float sb, float* out) {
  for (int i = 0; i < 3; ++i) out[i] = base[i] + a[i] * sa + b[i] * sb;
}

// Five points on the sides of an upright cylinder facing the eye: the middle, then the top and
// bottom of each side.
void CylinderSamples(const float* target, const float* eye, float width, float height,
                     float pts[SAMPLE_COUNT][3]) {
  float d[3] = {eye[0] - target[0], eye[1] - target[1], 0.0f};
  Normalize(d);
  const float r[3] = {-d[1] * width * 0.5f, d[0] * width * 0.5f, 0.0f};
  for (int i = 0; i < SAMPLE_COUNT; ++i) {
    for (int a = 0; a < 3; ++a) pts[i][a] = target[a];
  }
  pts[0][2] += height * 0.5f;
  for (int a = 0; a < 2; ++a) {
    pts[1][a] += r[a];
    pts[2][a] += r[a];
    pts[3][a] -= r[a];
    pts[4][a] -= r[a];
  }
  pts[1][2] += height;
  pts[3][2] += height;
}

// The box seen from the eye: its centre and the corners of its outline, where the outline is
// at least 32 units across; false when the eye is at the box origin.
bool BoxSamples(const TargetBox* box, const float* eye, float pts[SAMPLE_COUNT][3],
                bool enabled[SAMPLE_COUNT]) {
  float n[3] = {eye[0] - box->origin[0], eye[1] - box->origin[1], eye[2] - box->origin[2]};
  if (!Normalize(n)) return false;
  float r[3] = {-n[1], n[0], 0.0f};
  if (!Normalize(r)) {
    r[0] = 0.0f;
    r[1] = 1.0f;
  }
  const float u[3] = {n[1] * r[2] - n[2] * r[1], n[2] * r[0] - n[0] * r[2],
                      n[0] * r[1] - n[1] * r[0]};
  const float* e = box->extents;
  float w = std::fabs(r[0] * e[0]) + std::fabs(r[1] * e[1]);
  float h = std::fabs(u[0] * e[0]) + std::fabs(u[1] * e[1]) + std::fabs(u[2] * e[2]);
  if (w < MIN_SAMPLE_SPREAD) {
    w = 0.0f;
    enabled[1] = enabled[3] = false;
  }
  if (h < MIN_SAMPLE_SPREAD) {
    h = 0.0f;
    enabled[1] = enabled[2] = false;
    if (w == 0.0f) enabled[4] = false;
  }
  Offset(box->origin, r, 0.0f, u, 0.0f, pts[0]);
  Offset(box->origin, r, w, u, h, pts[1]);
  Offset(box->origin, r, -w, u, h, pts[2]);
  Offset(box->origin, r, w, u, -h, pts[3]);
  Offset(box->origin, r, -w, u, -h, pts[4]);
  return true;
}

bool PointVisible(const float* eye, const float* point, int ignore1, int ignore2,
                  uint32_t contentMask, int traceKind) {
  if (traceKind == BG_SIGHT_TRACE_SERVER) {
    const Bounds point0 = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
    return SV_IsPathClear(eye, point, &point0, ignore1, ignore2, contentMask, false, 0, false) != 0;
  }
  TraceResult tr;
  g_cgameModuleCallbacks.pointTrace(&tr, eye, point, static_cast<uint16_t>(ignore1), contentMask);
  return tr.fraction == 1.0f;
}

}  // namespace

float BG_GetTargetVisibleFraction(int ignore1, const float* target, const TargetBox* box,
                                  int ignore2, const float* eye, bool rangeCheck, float range,
                                  float coneCos, const float* coneDir, bool cylinder, float width,
                                  float height, uint32_t contentMask, int needed, int traceKind,
                                  bool doTraces) {
  // Asking for no points is met at once (and must not divide by zero).
  if (needed <= 0) return 1.0f;
  const float* centre = cylinder ? target : box->origin;
  if (rangeCheck) {
    const float d[3] = {centre[0] - eye[0], centre[1] - eye[1], centre[2] - eye[2]};
    if (Dot(d, d) > range * range) return 0.0f;
  }
  float pts[SAMPLE_COUNT][3];
  bool enabled[SAMPLE_COUNT] = {true, true, true, true, true};
  if (cylinder) {
    CylinderSamples(target, eye, width, height, pts);
  } else if (!BoxSamples(box, eye, pts, enabled)) {
    return 1.0f;
  }
  int counted = 0;
  for (int i = 0; i < SAMPLE_COUNT && counted < needed; ++i) {
    if (!enabled[i]) continue;
    if (coneCos != -1.0f && coneDir) {
      float dir[3] = {pts[i][0] - eye[0], pts[i][1] - eye[1], pts[i][2] - eye[2]};
      Normalize(dir);
      if (Dot(dir, coneDir) < coneCos) continue;
    }
    if (!doTraces || PointVisible(eye, pts[i], ignore1, ignore2, contentMask, traceKind)) {
      ++counted;
    }
  }
  return static_cast<float>(counted) / static_cast<float>(needed);
}
