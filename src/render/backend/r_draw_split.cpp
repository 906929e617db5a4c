/*
 * Splits one merged draw list among worker lists, turns a sphere into a clip rectangle in pixels,
 * and prepares a surface for drawing from default constants. The split cuts each list in place and
 * hands its tail to the next, so the lists must be filled front to back. Surface setup has two
 * steps sharing the code state: the first tests the material and binds pass 0, the second resets
 * the constants again for pass 1 and relies on the technique already being bound.
 */
#include "render/backend/r_draw_split.h"

#include <algorithm>
#include <cmath>

#include "database/db_unload.h"
#include "render/backend/r_code_state.h"
#include "render/backend/r_shader_binding.h"
#include "render/draw/r_code_constants.h"
#include "render/draw/r_techniques.h"

namespace {

// Streams 2 and 3 share a kind; ties go to the lower kind, then the lower stream.
constexpr int kStreamKind[R_DRAW_LIST_STREAMS] = {0, 1, 2, 2, 3};

uint32_t R_TotalSurfaces(const GfxSplitDrawList& list) {
  uint32_t total = 0;
  for (const GfxSurfaceStream& s : list.streams) total += s.count;
  return total;
}

}  // namespace

void R_SplitDrawListsForWorkers(GfxSplitDrawList* lists, int parts, GfxStreamPriorityFn priority, const void* context) {
  if (parts <= 1) return;
  // Each list takes up to per + 1 surfaces, so the last is never overfilled: 25 surfaces over 12
  // lists give per = 2, eight lists of 3, one of 1 and three empty.
  const uint32_t per = R_TotalSurfaces(lists[0]) / uint32_t(parts);
  for (int k = 1; k < parts; k++) {
    GfxSplitDrawList& from = lists[k - 1];
    uint32_t reached[R_DRAW_LIST_STREAMS];
    for (int s = 0; s < R_DRAW_LIST_STREAMS; s++) reached[s] = from.streams[s].begin;
    for (uint32_t step = 0; step < per + 1; step++) {
      int best = -1;
      uint16_t bestPriority = 0;
      for (int s = 0; s < R_DRAW_LIST_STREAMS; s++) {
        // Only the next surface of each stream competes, so the order inside a stream is kept.
        if (reached[s] >= from.streams[s].begin + from.streams[s].count) continue;
        uint16_t p = priority(s, reached[s], context);
        if (best < 0 || p < bestPriority || (p == bestPriority && kStreamKind[s] < kStreamKind[best])) {
          best = s;
          bestPriority = p;
        }
      }
      if (best < 0) break;  // every stream is used up
      reached[best]++;
    }
    GfxSplitDrawList& to = lists[k];
    for (int s = 0; s < R_DRAW_LIST_STREAMS; s++) {
      // Taken before the count shrinks below, since the next list gets everything from reached to
      // the old end.
      const uint32_t end = from.streams[s].begin + from.streams[s].count;
      to.streams[s] = {reached[s], end - reached[s]};
      from.streams[s].count = reached[s] - from.streams[s].begin;
    }
  }
}

void R_ComputeSphereScissor(const float* centre, float radius, const GfxScissorView* view, int16_t* out) {
  float side[4] = {1.0f, -1.0f, 1.0f, -1.0f};  // right, left, top, bottom
  float d[3] = {centre[0] - view->eye[0], centre[1] - view->eye[1], centre[2] - view->eye[2]};
  const float dd = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  // Squared tangent length from eye to sphere; at 1 or less the sides keep their full-viewport
  // values.
  const float k = dd - radius * radius;
  if (k > 1.0f) {
    // The tangent points form a circle: distance 5 and radius 3 give k = 16 and q = 0.64, so its
    // centre lies 3.2 from the eye and its radius is 2.4.
    const float q = k / dd;
    const float c[3] = {view->eye[0] + d[0] * q, view->eye[1] + d[1] * q, view->eye[2] + d[2] * q};
    const float circleRadius = radius * std::sqrt(q);
    for (int i = 0; i < 4; i++) {
      const float* a = view->axis[i < 2 ? 2 : 1];
      float n[3] = {d[1] * a[2] - d[2] * a[1], d[2] * a[0] - d[0] * a[2], d[0] * a[1] - d[1] * a[0]};
      float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
      // The cross product is zero when d runs along the axis; dividing by 1 then leaves the point
      // at the circle's centre.
      if (len == 0.0f) len = 1.0f;
      const float sign = (i == 0 || i == 2) ? circleRadius / len : -circleRadius / len;
      const float t[3] = {c[0] + n[0] * sign, c[1] + n[1] * sign, c[2] + n[2] * sign};
      const float* plane = view->sidePlanes[i];
      // A point beyond its own side plane leaves that side at the viewport edge.
      if (plane[0] * t[0] + plane[1] * t[1] + plane[2] * t[2] + plane[3] <= 0.0f) continue;
      const float v[4] = {t[0] - view->eye[0], t[1] - view->eye[1], t[2] - view->eye[2], 1.0f};
      auto clip = [&](int column) {
        return v[0] * view->viewProj[0][column] + v[1] * view->viewProj[1][column] + v[2] * view->viewProj[2][column] +
               v[3] * view->viewProj[3][column];
      };
      const float w = clip(3);
      if (w <= 0.0f) continue;
      side[i] = std::clamp(clip(i < 2 ? 0 : 1) / w, -1.0f, 1.0f);
    }
  }
  const float w = view->viewport[2], h = view->viewport[3];
  // Rounding outwards keeps partly covered pixels: at width 1920, sides -0.25 and 0.5 give 720 and
  // 1440. Pixel rows grow downwards, hence the flipped y.
  const int left = int(std::floor((side[1] + 1.0f) * w / 2.0f));
  const int top = int(std::floor((1.0f - side[2]) * h / 2.0f));
  const int right = int(std::ceil((side[0] + 1.0f) * w / 2.0f));
  const int bottom = int(std::ceil((1.0f - side[3]) * h / 2.0f));
  out[0] = int16_t(view->viewport[0] + left);
  out[1] = int16_t(view->viewport[1] + top);
  out[2] = int16_t(right - left);
  out[3] = int16_t(bottom - top);
}

void R_ResetSurfaceConstants(GfxCodeState* state) {
  static const float kIdentityQuat[4] = {0, 0, 0, 1};
  R_SetMaterialTimeConstant(state, 0.0f);
  R_SetMaterialColor(state, 0);
  R_SetSurfaceFloatConstant(state, 0.0f);
  R_SetHeadRotation(state, kIdentityQuat);
  R_ResetMaterialOverrides(state);
}

// A context without a code state (a bare device pass) has no per-surface constants to reset.
bool R_SetupSurfaceDefaults(GfxCmdBufContext context, const void* surface) {
  const Material* material = R_PrepareSurface(context, surface);
  // Leaves before any constant, mark or pass is set here, so a caller must not draw after false.
  if (!material || DB_IsAssetPendingUnload(material)) return false;
  if (context.state) {
    R_ResetSurfaceConstants(context.state);
    context.state->surfaceFlags |= GFX_CODE_SURFACE_DEFAULTS;
  }
  R_SetupPass(context, 0);
  return true;
}

void R_SetupSurfaceDefaultsPass1(GfxCmdBufContext context) {
  if (context.state) R_ResetSurfaceConstants(context.state);
  R_SetupPass(context, 1);
}
