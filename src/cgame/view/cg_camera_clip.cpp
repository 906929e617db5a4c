// A camera position kept out of the world: a small box traced from a start point towards the
// wanted point, sliding along what it hits, pushed out when it starts inside solid.

#include <cstring>

#include "cgame/cg_module.h"
#include "cgame/entities/cg_trace.h"
#include "cgame/view/cg_view_services.h"
#include "collision/cm_trace.h"

namespace {

constexpr uint32_t kCameraMask = 0x811;
constexpr int kTries = 3;
constexpr float kPushOut = 6.0f;
constexpr float kPlaneGap = 0.1f;
const Bounds kCameraBox = {{0, 0, 0}, {5, 5, 5}};

void Trace(TraceResult* tr, const float* from, const float* to, int skip) {
  CG_TraceBox(tr, from, to, &kCameraBox, static_cast<uint16_t>(skip), kCameraMask, 0);
}

void Lerp(const float* a, const float* b, float f, float* out) {
  for (int i = 0; i < 3; i++) out[i] = a[i] + (b[i] - a[i]) * f;
}

}  // namespace

void CG_ClipCameraPosition(int, const float* startIn, const float* wanted, int skipEntity, float* out) {
  float start[3];
  memcpy(start, startIn, sizeof(start));
  memcpy(out, wanted, 3 * sizeof(float));
  TraceResult tr;
  Trace(&tr, start, out, skipEntity);
  for (int i = 0; tr.startSolid && i < kTries; i++) {
    TraceResult point;
    CG_TracePoint(&point, start, out, skipEntity, kCameraMask);
    if (point.fraction < 1.0f) {
      for (int k = 0; k < 3; k++) start[k] += point.normal[k] * kPushOut;
    } else {
      start[2] += kPushOut;
    }
    Trace(&tr, start, out, skipEntity);
  }
  if (tr.startSolid) {
    memcpy(out, start, sizeof(start));
    return;
  }
  if (tr.fraction >= 1.0f) return;
  float hit[3];
  Lerp(start, out, tr.fraction, hit);
  for (int slide = 0; slide < kTries; slide++) {
    // The rest of the move, projected onto the hit plane and held just off it.
    float rest[3];
    for (int k = 0; k < 3; k++) rest[k] = out[k] - hit[k];
    const float into = rest[0] * tr.normal[0] + rest[1] * tr.normal[1] + rest[2] * tr.normal[2];
    for (int k = 0; k < 3; k++) out[k] = hit[k] + rest[k] + tr.normal[k] * (kPlaneGap - into);
    Trace(&tr, hit, out, skipEntity);
    if (tr.fraction >= 1.0f) return;
    float next[3];
    Lerp(hit, out, tr.fraction, next);
    if (slide == kTries - 1) {
      memcpy(out, next, sizeof(next));
      return;
    }
    memcpy(hit, next, sizeof(next));
  }
}
