/*
 * Moves a box along its velocity for one frame by tracing, bending the velocity along each new
 * plane and repeating with the time that is left. The step variant runs this slide first and, when
 * it was blocked, may repeat it from a raised start and then lower the box by the height gained.
 * Both work directly on the caller's origin and velocity, so the order of saving and restoring
 * them matters. The caller's clip function must accept the same array as input and output.
 */
#include "game/g_slide.h"

#include "core/math/math_vector.h"
#include "game/g_records.h"
#include "game/g_trace.h"

namespace {

// Unit normals less than about 8 degrees apart count as the same plane.
constexpr float kSamePlaneDot = 0.99f;
// Above zero, so a velocity that merely grazes a plane is clipped as well.
constexpr float kIntoPlaneDot = 0.1f;
constexpr float kStepGroundZ = 0.7f;

void TraceEnd(const float* start, const float* end, float fraction, float* out) {
  for (int i = 0; i < 3; i++) out[i] = start[i] + fraction * (end[i] - start[i]);
}

void TraceFrom(const SlideMoveParams* p, TraceResult* tr, const float* start, const float* end) {
  G_TraceBox(tr, start, end, &p->box, p->passEntity, p->clipMask);
}

struct PlaneList {
  float normals[G_SLIDE_MAX_PLANES][3];
  int count = 0;
};

// Step 4.8: the velocity leaves every plane it goes into, along a crease where two meet; false
// when a third plane stops it (the velocity is then zero).
bool ClipIntoPlanes(const SlideMoveParams* p, const PlaneList& planes, float* velocity, float* endVelocity) {
  // One pass is enough: the inner loop tests the first plane entered against all others, then the
  // break ends the search.
  for (int i = 0; i < planes.count; i++) {
    const float* pi = planes.normals[i];
    if (Vec3_Dot(velocity, pi) >= kIntoPlaneDot) continue;
    float clipped[3], clippedEnd[3];
    p->clip(velocity, pi, clipped);
    p->clip(endVelocity, pi, clippedEnd);
    for (int j = 0; j < planes.count; j++) {
      if (j == i) continue;
      const float* pj = planes.normals[j];
      if (Vec3_Dot(clipped, pj) >= kIntoPlaneDot) continue;
      p->clip(clipped, pj, clipped);
      p->clip(clippedEnd, pj, clippedEnd);
      // Still leaving the first plane after the second clip, so no crease is needed.
      if (Vec3_Dot(clipped, pi) >= 0.0f) continue;
      float dir[3];
      Vec3_Cross(pi, pj, dir);
      Math_NormalizeVec3(dir);
      // Only the part along the crease survives: with normals (1,0,0) and (-0.6,0.8,0) the crease
      // is (0,0,1), and (-3,-4,5) becomes (0,0,5).
      Vec3_Scale(dir, Vec3_Dot(dir, velocity), clipped);
      Vec3_Scale(dir, Vec3_Dot(dir, endVelocity), clippedEnd);
      for (int k = 0; k < planes.count; k++) {
        if (k == i || k == j) continue;
        if (Vec3_Dot(clipped, planes.normals[k]) >= kIntoPlaneDot) continue;
        Vec3_Set(velocity, 0.0f, 0.0f, 0.0f);
        return false;
      }
    }
    Vec3_Copy(clipped, velocity);
    Vec3_Copy(clippedEnd, endVelocity);
    break;
  }
  return true;
}

}  // namespace

bool G_SlideMove(SlideMoveParams* p) {
  float* origin = p->origin;
  float* velocity = p->velocity;
  float t = p->frameTime;
  p->hitEntity = ENTITYNUM_NONE;
  float endVelocity[3];
  Vec3_Copy(velocity, endVelocity);
  if (p->gravity) {
    endVelocity[2] -= t * G_SLIDE_GRAVITY;
    // The frame moves at the mean of start and end speed: over 0.05 s a fall from rest ends at -40
    // and moves at -20.
    velocity[2] = (velocity[2] + endVelocity[2]) * 0.5f;
    if (p->hasGroundPlane) p->clip(velocity, p->groundNormal, velocity);
  }
  PlaneList planes;
  if (p->hasGroundPlane) Vec3_Copy(p->groundNormal, planes.normals[planes.count++]);
  // The starting direction joins as a plane, so deflections that turn back against it are clipped
  // too.
  Vec3NormalizeTo(velocity, planes.normals[planes.count++]);

  int bump = 0;
  for (; bump < G_SLIDE_MAX_BUMPS; bump++) {
    float end[3];
    Vec3_MA(origin, t, velocity, end);
    TraceResult tr;
    TraceFrom(p, &tr, origin, end);
    if (tr.allSolid) {
      if (p->stuck) *p->stuck = 1;
      if (!p->stopOnSolid) velocity[2] = 0.0f;
      return true;
    }
    if (tr.fraction > 0.0f) TraceEnd(origin, end, tr.fraction, origin);
    if (tr.fraction == 1.0f) break;
    // With 0.05 s left and a fraction of 0.4, 0.03 s remain for the next trace.
    t -= tr.fraction * t;
    if (bump == 0) p->hitEntity = Trace_GetEntityHitId(&tr);
    if (planes.count >= G_SLIDE_MAX_PLANES) {
      Vec3_Set(velocity, 0.0f, 0.0f, 0.0f);
      return true;
    }
    bool seen = false;
    for (int i = 0; i < planes.count && !seen; i++) seen = Vec3_Dot(tr.normal, planes.normals[i]) > kSamePlaneDot;
    if (seen) {
      // The same plane again: nudge out of it.
      p->clip(velocity, tr.normal, velocity);
      Vec3_Add(tr.normal, velocity, velocity);
      continue;
    }
    Vec3_Copy(tr.normal, planes.normals[planes.count++]);
    if (!ClipIntoPlanes(p, planes, velocity, endVelocity)) return true;
  }
  // The mean speed served only for the movement; the caller gets the end-of-frame velocity,
  // clipped along the way.
  if (p->gravity) Vec3_Copy(endVelocity, velocity);
  return bump != 0;
}

void G_StepSlideMove(SlideMoveParams* p) {
  float startOrigin[3], startVelocity[3];
  Vec3_Copy(p->origin, startOrigin);
  Vec3_Copy(p->velocity, startVelocity);
  if (!G_SlideMove(p)) return;

  TraceResult tr;
  float end[3] = {startOrigin[0], startOrigin[1], startOrigin[2] - G_STEP_HEIGHT};
  TraceFrom(p, &tr, startOrigin, end);
  // No stepping while rising without ground below.
  if (startVelocity[2] > 0.0f && (tr.fraction == 1.0f || tr.normal[2] < kStepGroundZ)) return;

  Vec3_Set(end, startOrigin[0], startOrigin[1], startOrigin[2] + G_STEP_HEIGHT);
  TraceFrom(p, &tr, startOrigin, end);
  // No room above: the result of the first slide stands.
  if (tr.startSolid) return;
  TraceEnd(startOrigin, end, tr.fraction, p->origin);
  // A ceiling can make this less than the full step height, and the box must come down by no more
  // than it rose.
  const float gained = p->origin[2] - startOrigin[2];
  // The first slide changed the velocity, so the retry needs the saved one.
  Vec3_Copy(startVelocity, p->velocity);
  G_SlideMove(p);

  const float* at = p->origin;
  float start[3] = {at[0], at[1], at[2]};
  Vec3_Set(end, at[0], at[1], at[2] - gained);
  TraceFrom(p, &tr, start, end);
  if (!tr.startSolid) TraceEnd(start, end, tr.fraction, p->origin);
  if (tr.fraction < 1.0f) p->clip(p->velocity, tr.normal, p->velocity);
}
