/*
 * Eases the view towards its new position during a killcam and builds look-at axes for cameras.
 * CG_UpdateKillCamCamera takes the origin and angles already in the client's view state as the
 * goal, blends from the view saved by its previous call, and writes the result to the view state
 * and the scene. It therefore has to run after the frame's view is set, and on every frame, so
 * that the saved view stays current. The two look-at functions keep no state: they turn points
 * into a forward direction and complete it to three axes.
 */
#include "cgame/killcam/cg_killcam_camera.h"

#include <cmath>
#include <cstring>

#include "cgame/cg_active_frame.h"
#include "cgame/cg_globals.h"
#include "cgame/entities/cg_entity_fields.h"
#include "cgame/entities/cg_trace.h"
#include "cgame/view/cg_view.h"
#include "collision/cm_trace.h"
#include "core/math/math_quat.h"

namespace {

constexpr uint32_t CG_KILLCAM_TRACE_MASK = 0x811;
constexpr float CG_KILLCAM_TRACE_HALF = 4.0f;
constexpr float CG_COS_10 = 0.9848078f;  // targets within 20 degrees of each other
constexpr float CG_COS_30 = 0.8660254f;  // more than 60 degrees apart
constexpr float CG_DEG_TO_RAD = 0.017453292f;

KillCamCamera s_killcam[CG_MAX_LOCAL_CLIENTS];

// The result runs from -180 up to but not including 180: 350 gives -10, and 180 gives -180.
float Wrap180(float x) { return x - 360.0f * std::floor(x / 360.0f + 0.5f); }

float Length(const float* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// Returns the length before scaling; a zero vector stays zero and returns 0.
float Normalize(float* v) {
  const float len = Length(v);
  if (len > 0.0f) {
    for (int i = 0; i < 3; i++) v[i] /= len;
  }
  return len;
}

// right and up from a unit forward.
void CompleteAxis(float (*axis)[3]) {
  const float* f = axis[0];
  float right[3] = {-f[1], f[0], 0.0f};
  // A vertical forward has no horizontal part to turn, so a fixed direction is used.
  if (Normalize(right) == 0.0f) {
    right[0] = 1.0f;
    right[1] = right[2] = 0.0f;
  }
  memcpy(axis[1], right, sizeof(right));
  axis[2][0] = f[1] * right[2] - f[2] * right[1];
  axis[2][1] = f[2] * right[0] - f[0] * right[2];
  axis[2][2] = f[0] * right[1] - f[1] * right[0];
}

// v rotated by angle about the unit axis k (Rodrigues).
void Rotate(const float* v, const float* k, float angle, float* out) {
  const float c = std::cos(angle), s = std::sin(angle);
  const float kv = k[0] * v[0] + k[1] * v[1] + k[2] * v[2];
  const float cross[3] = {k[1] * v[2] - k[2] * v[1], k[2] * v[0] - k[0] * v[2], k[0] * v[1] - k[1] * v[0]};
  for (int i = 0; i < 3; i++) out[i] = v[i] * c + cross[i] * s + k[i] * kv * (1.0f - c);
}

}  // namespace

KillCamCamera* CG_GetKillCamCamera(int localClient) {
  return localClient >= 0 && localClient < CG_MAX_LOCAL_CLIENTS ? &s_killcam[localClient] : nullptr;
}

void CG_UpdateKillCamCamera(int localClient) {
  KillCamCamera* k = CG_GetKillCamCamera(localClient);
  CgActiveFrameState* cg = CG_GetActiveFrameState(localClient);
  CgViewState* V = CG_GetViewState(localClient);
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  if (!k || !cg || !V || !cgs) return;
  if (cg->killCamState != 0 && k->targetTime > cg->time) {
    const float frame = static_cast<float>(cg->frameTime);
    // A share of the time left, not of the whole blend, which gives even motion towards a still
    // goal: with 100 ms left a 20 ms frame covers 1/5, and the next covers 20/80 = 1/4 of the
    // remainder.
    const float f = frame / static_cast<float>(k->targetTime - cg->oldTime);
    float velocity[3] = {0.0f, 0.0f, 0.0f};
    const ClientEntity* cent = k->entityNum != CG_ENTITY_NONE ? CG_GetClientEntity(localClient, k->entityNum) : nullptr;
    if (cent && k->referenceValid && (cent->flags & CG_CENT_VALID) && cg->frameTime >= 1) {
      for (int i = 0; i < 3; i++) velocity[i] = (cent->lerpOrigin[i] - k->referencePoint[i]) / frame;
    }
    const float ahead = static_cast<float>(k->targetTime - cg->time);
    float predicted[3], goal[3];
    for (int i = 0; i < 3; i++) predicted[i] = V->origin[i] + velocity[i] * ahead;
    const Bounds box = {{0.0f, 0.0f, 0.0f}, {CG_KILLCAM_TRACE_HALF, CG_KILLCAM_TRACE_HALF, CG_KILLCAM_TRACE_HALF}};
    TraceResult tr;
    CG_TraceWorldAndEntities(&tr, V->origin, predicted, &box, cgs->clientNum, CG_KILLCAM_TRACE_MASK, false, false,
                             nullptr, nullptr, false, false);
    for (int i = 0; i < 3; i++) {
      // The predicted point stops where the trace is blocked; if the trace starts in solid, the
      // prediction is dropped.
      goal[i] = tr.startSolid ? V->origin[i] : V->origin[i] + (predicted[i] - V->origin[i]) * tr.fraction;
    }
    for (int i = 0; i < 3; i++) {
      V->origin[i] = k->prevOrigin[i] + (goal[i] - k->prevOrigin[i]) * f;
      // Wrapped so that the view turns the short way: from 170 to -170 is +20, not -340.
      V->angles[i] = k->prevAngles[i] + Wrap180(V->angles[i] - k->prevAngles[i]) * f;
    }
    Math_AnglesToAxis(V->angles, V->axis);
    memcpy(cg->scene.viewOrigin, V->origin, sizeof(cg->scene.viewOrigin));
    memcpy(cg->scene.viewAxis, V->axis, sizeof(cg->scene.viewAxis));
    k->viewChanged = 1;
    if (k->referenceUpdate) {
      memcpy(k->referencePoint, k->nextReference, sizeof(k->referencePoint));
      k->referenceValid = 1;
    }
  }
  // Saved even when no blend runs, so that the next one starts from the latest view.
  memcpy(k->prevOrigin, V->origin, sizeof(k->prevOrigin));
  memcpy(k->prevAngles, V->angles, sizeof(k->prevAngles));
}

float CG_LookAtAxis(const float* a, const float* b, float (*axis)[3]) {
  for (int i = 0; i < 3; i++) axis[0][i] = b[i] - a[i];
  const float len = Normalize(axis[0]);
  CompleteAxis(axis);
  return len;
}

// Aims between a and b when they are close together and at a alone when they are far apart.
// Returns the distance from origin to a.
float CG_KillcamLookAxis(const float* a, const float* b, const float* origin, float (*axis)[3]) {
  float d1[3], d2[3], m[3];
  for (int i = 0; i < 3; i++) {
    d1[i] = a[i] - origin[i];
    d2[i] = b[i] - origin[i];
  }
  const float len = Normalize(d1);
  Normalize(d2);
  for (int i = 0; i < 3; i++) m[i] = 0.5f * (d1[i] + d2[i]);
  Normalize(m);
  const float c = m[0] * d1[0] + m[1] * d1[1] + m[2] * d1[2];
  float* forward = axis[0];
  if (c >= CG_COS_10) {
    memcpy(forward, m, sizeof(m));
  } else if (c < CG_COS_30) {
    memcpy(forward, d1, sizeof(d1));
  } else {
    float n[3] = {d1[1] * d2[2] - d1[2] * d2[1], d1[2] * d2[0] - d1[0] * d2[2], d1[0] * d2[1] - d1[1] * d2[0]};
    Normalize(n);
    float r[3];
    Rotate(d1, n, 10.0f * CG_DEG_TO_RAD, r);
    // c is the cosine of half the angle between the targets. t goes from 0 at 10 degrees, where r
    // equals m, to 1 at 30 degrees, where only d1 is left, so the aim does not jump at either
    // bound.
    const float t = (c - CG_COS_10) / -0.1187824f;
    for (int i = 0; i < 3; i++) forward[i] = r[i] + (d1[i] - r[i]) * t;
  }
  if (forward[2] < -0.98f) {
    memcpy(forward, d1, sizeof(d1));
  } else if (forward[2] < -0.95f) {
    const float span = 0.98f - 0.95f;  // single precision, as the bounds
    // Near straight down the aim slides back to a: a forward[2] of -0.965 gives t = 0.5.
    const float t = (forward[2] + 0.98f) / span;
    for (int i = 0; i < 3; i++) forward[i] = d1[i] + (forward[i] - d1[i]) * t;
  }
  Normalize(forward);
  CompleteAxis(axis);
  return len;
}
