/*
 * Converts points and orientations between effect placements, element frames and the world, and
 * works out where an element spawns. Spawn values are drawn from the element's seed with a fixed
 * offset for each quantity, which lets a caller rebuild a frame from the seed instead of storing
 * it. FX_GetElemSpawnFrame builds on the rest: it picks a placement by frame mode, and for the
 * offset-direction mode it runs the spawn origin and the shape offset itself. Axes are expected to
 * be orthonormal and quaternions to have unit length.
 */
#include "fx/fx_motion.h"

#include <cmath>
#include <cstring>

#include "core/math/math_quat.h"
#include "fx/fx_effect_def.h"

namespace {

constexpr float FX_TWO_PI = 6.2831855f;

float FX_Draw(uint32_t seed, int offset, const float* baseRange) {
  return baseRange[0] + FX_RandomFloat(seed, offset) * baseRange[1];
}

void FX_FrameFromPlacement(const FxFrame* p, FxElemFrame* out) {
  std::memcpy(out->origin, p->origin, sizeof(out->origin));
  Quat_UnitToAxis(p->quat, out->axis);
}

void FX_Cross(const float* a, const float* b, float* out) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

// Returns the length before scaling; a zero vector is left as it is, which lets
// FX_GetElemSpawnFrame spot it and choose a direction.
float FX_Normalize(float* v) {
  const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (len > 0) {
    for (int k = 0; k < 3; ++k) v[k] /= len;
  }
  return len;
}

}  // namespace

// Two unit axes perpendicular to a unit forward axis and to each other.
void FX_AxesFromForward(const float* f, float* second, float* third) {
  const float up[3] = {0, 0, 1};
  const float side[3] = {0, 1, 0};
  // Crossing with up would give nearly nothing for a near-vertical forward, so those use the y
  // axis. Forward (1, 0, 0) gives second (0, 1, 0) and third (0, 0, 1); forward (0, 0, 1) gives
  // (1, 0, 0) and (0, 1, 0).
  FX_Cross(std::fabs(f[2]) >= 0.999f ? side : up, f, second);
  FX_Normalize(second);
  FX_Cross(f, second, third);
}


void FX_TransformPoint(const FxFrame* placement, const float* local, float* out) {
  Mat33 axis;
  Quat_UnitToAxis(placement->quat, axis);
  for (int k = 0; k < 3; ++k)
    out[k] = placement->origin[k] + local[0] * axis[0][k] + local[1] * axis[1][k] + local[2] * axis[2][k];
}

void FX_InverseTransformPoint(const FxElemFrame* frame, const float* world, float* out) {
  const float d[3] = {world[0] - frame->origin[0], world[1] - frame->origin[1], world[2] - frame->origin[2]};
  // Dotting with each axis applies the transposed rotation, which is the inverse only while the
  // axes are orthonormal.
  for (int k = 0; k < 3; ++k) out[k] = frame->axis[k][0] * d[0] + frame->axis[k][1] * d[1] + frame->axis[k][2] * d[2];
}

void FX_InvertPlacement(const FxFrame* p, FxFrame* out) {
  FxFrame inv;
  Quat_Conjugate(p->quat, inv.quat);
  const float negated[3] = {-p->origin[0], -p->origin[1], -p->origin[2]};
  // The origin must be zero here so that the transform only rotates the negated origin; the result
  // then becomes the inverse's origin.
  std::memset(inv.origin, 0, sizeof(inv.origin));
  float rotated[3];
  FX_TransformPoint(&inv, negated, rotated);
  std::memcpy(inv.origin, rotated, sizeof(inv.origin));
  *out = inv;
}

void FX_ComposePlacements(const FxFrame* a, const FxFrame* b, FxFrame* out) {
  // Built in a local so that out may be a or b.
  FxFrame c;
  Quat_Multiply(a->quat, b->quat, c.quat);
  FX_TransformPoint(b, a->origin, c.origin);
  *out = c;
}

void FX_IdentityPlacement(FxFrame* out) { *out = {{0, 0, 0, 1}, {0, 0, 0}}; }

void FX_GetElemSpawnOrigin(const FxFrame* placement, const EffectElemDef* e, uint32_t seed, float* out) {
  const float offset[3] = {FX_Draw(seed, 6, e->spawnOrigin[0]), FX_Draw(seed, 7, e->spawnOrigin[1]),
                           FX_Draw(seed, 8, e->spawnOrigin[2])};
  if (e->flags & FX_ELEM_OFFSET_IN_AXES) {
    FX_TransformPoint(placement, offset, out);
    return;
  }
  for (int k = 0; k < 3; ++k) out[k] = placement->origin[k] + offset[k];
}

void FX_AddElemSpawnOffset(const FxFrame* placement, const EffectElemDef* e, uint32_t seed, float* inout) {
  const uint32_t shape = e->flags & FX_ELEM_SHAPE_MASK;
  // Other shapes leave the point untouched, so the offset-direction mode sees a zero offset for
  // them.
  if (shape != FX_ELEM_SHAPE_SPHERE && shape != FX_ELEM_SHAPE_CYLINDER) return;
  const float radius = FX_RandomFloat(seed, 11) * e->spawnRadius[1] + e->spawnRadius[0];
  if (shape == FX_ELEM_SHAPE_SPHERE) {
    float dir[3];
    FX_RandomDirection(seed, dir);
    for (int k = 0; k < 3; ++k) inout[k] += dir[k] * radius;
    return;
  }
  Mat33 axis;
  Quat_UnitToAxis(placement->quat, axis);
  const float a = FX_RandomFloat(seed, 9) * FX_TWO_PI;
  const float height = FX_RandomFloat(seed, 10) * e->spawnHeight[1] + e->spawnHeight[0];
  const float c = radius * std::cos(a), s = radius * std::sin(a);
  // The circle lies in the plane of the second and third axes, and the height runs along the
  // first.
  for (int k = 0; k < 3; ++k) inout[k] += c * axis[1][k] + s * axis[2][k] + height * axis[0][k];
}

void FX_GetElemSpawnFrame(const EffectElemDef* e, const FxEffect* effect, const FxFrame* placement, uint32_t seed,
                          FxElemFrame* frame, const FxView* view) {
  const uint32_t mode = e->flags & FX_ELEM_FRAME_MASK;
  const bool onEntity = effect->flags & FX_EFFECT_BOLTED_TO_ENTITY;
  // On an effect bolted to an entity the given placement overrides the view, spawn and world
  // modes; only the offset-direction mode still builds its own frame.
  if (onEntity && mode != FX_ELEM_FRAME_OFFSET_DIR) {
    FX_FrameFromPlacement(placement, frame);
    return;
  }
  switch (mode) {
    case FX_ELEM_FRAME_VIEW:
      std::memcpy(frame->origin, view->origin, sizeof(frame->origin));
      std::memcpy(frame->axis, view->axis, sizeof(frame->axis));
      return;
    case FX_ELEM_FRAME_SPAWN:
      FX_FrameFromPlacement(&effect->spawn, frame);
      return;
    case FX_ELEM_FRAME_EFFECT:
      FX_FrameFromPlacement(placement, frame);
      return;
    case FX_ELEM_FRAME_OFFSET_DIR: {
      FX_GetElemSpawnOrigin(onEntity ? placement : &effect->spawn, e, seed, frame->origin);
      float o[3] = {0, 0, 0};
      FX_AddElemSpawnOffset(onEntity ? placement : &effect->spawn, e, seed, o);
      for (int k = 0; k < 3; ++k) frame->origin[k] += o[k];
      float* f = frame->axis[0];
      std::memcpy(f, o, sizeof(o));
      // With no offset there is no direction to follow, so the frame faces along world x.
      if (FX_Normalize(f) == 0) {
        f[0] = 1;
        f[1] = f[2] = 0;
      }
      FX_AxesFromForward(f, frame->axis[1], frame->axis[2]);
      return;
    }
    default:  // world
      std::memset(frame, 0, sizeof(*frame));
      frame->axis[0][0] = frame->axis[1][1] = frame->axis[2][2] = 1;
      return;
  }
}

void FX_FramePoint(const FxElemFrame* frame, const float* local, float* out) {
  for (int k = 0; k < 3; ++k)
    out[k] = frame->origin[k] + local[0] * frame->axis[0][k] + local[1] * frame->axis[1][k] + local[2] * frame->axis[2][k];
}

void FX_LerpPlacement(const FxFrame* a, const FxFrame* b, float f, FxFrame* out) {
  for (int k = 0; k < 4; ++k) out->quat[k] = a->quat[k] + (b->quat[k] - a->quat[k]) * f;
  for (int k = 0; k < 3; ++k) out->origin[k] = a->origin[k] + (b->origin[k] - a->origin[k]) * f;
  Quat_Normalize(out->quat);
}
