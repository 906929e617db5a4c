/*
 * Fits a series of shadow squares, each four times as wide as the one before, to a view as the sun
 * sees it, and caches tiles of static shadow for them. R_SetupSunShadow gathers the input, and
 * R_SetupSunPartitions turns it into sun axes, texel sizes, snapped positions, caster planes,
 * viewports and matrices, from which the lookup constants are then built. The footprint and
 * overlap segments pass between these steps through s_sun, so set-ups must run one at a time.
 * R_InitSunShadowTileCache has to run before R_AddCachedSunShadowTiles, and
 * R_SetupSunShadowDrawRecordsInFrame later releases the tiles and fills the frame's cascades.
 */
#include "render/frontend/r_sun_shadow.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/config/dvar.h"
#include "core/math/math_matrix.h"
#include "core/math/math_vector.h"
#include "render/backend/r_backend_data.h"
#include "render/backend/r_device.h"
#include "render/backend/r_rendertarget.h"
#include "render/draw/r_code_mesh.h"
#include "render/frontend/r_cells.h"
#include "render/frontend/r_scene.h"
#include "render/frontend/r_support.h"
#include "render/frontend/r_sun_override.h"

namespace {

// Texel size of each partition relative to partition 0. These must stay the powers of four by
// which R_SetupSunPartitions grows texelSize, because the plane offsets and the lookup constants
// use this table instead of the sizes themselves.
constexpr float kMultipliers[4] = {1.0f, 4.0f, 16.0f, 64.0f};
// Compared with components and products of vectors no longer than one, so it does not depend on
// world units.
constexpr float kTolerance = 0.001f;
constexpr int kCorners = 4;

// The footprint of the view as the sun sees it: the frustum's corner directions in the sun frame.
struct SunFootprint {
  // World-space unit vectors in the order top left, top right, bottom right, bottom left.
  // Neighbours share a frustum side, so stepping the index modulo kCorners walks round the view.
  float dirs[kCorners][3];
  float points[kCorners][2];
  float lo[2], hi[2];
  // The eye projects to (0, 0), so the sign tells which way the outline turns round it. Mixed
  // signs mean that two corners bound the footprint; a single sign throughout means that the sun's
  // axis runs through the view.
  float cross[kCorners];  // of corners k - 1 and k
  float minCross, maxCross;
  // Either both entries are set or both are -1, so callers test only the first.
  int silhouette[2];  // corner numbers, -1 when not found
};

struct SunTileCache {
  // Tiles keep their place in this array and only their ring links change, so a globalIndex stays
  // valid while tiles are reordered.
  GfxSunShadowTile tiles[GFX_SUN_SHADOW_TILE_CACHE];
  GfxSunShadowTile* head[GFX_SUN_SHADOW_PARTITIONS];  // most recently used
};

struct SunShadowGlobals {
  SunTileCache cache;
  SunFootprint footprint;  // the last set-up's, for the overlap and the viewports
  // Cleared whenever a partition's planes are set up. overlap[i] may hold numbers from an earlier
  // set-up and must be read only while this is true.
  bool overlapFound[GFX_SUN_SHADOW_PARTITIONS];
  float overlap[GFX_SUN_SHADOW_PARTITIONS][2][2];
};
SunShadowGlobals s_sun;

float R_Dot2(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1]; }

const float* R_DvarVec3(uint32_t hash) {
  static const float zero[3] = {0, 0, 0};
  const Dvar* dvar = Dvar_FindByHash(hash);
  return dvar ? dvar->current.vector : zero;
}

// Zero doubles as "not set", also for a dvar that was not found, so the world origin itself cannot
// be chosen as the fixed centre.
bool R_FixedCentreSet() {
  const float* p = R_DvarVec3(R_DVAR_HASH_SUN_FIXED_CENTRE);
  return p[0] != 0.0f || p[1] != 0.0f || p[2] != 0.0f;
}

// A partition's square in sun-frame coordinates.
GfxSunRect R_PartitionSquare(const GfxSunShadow* sun, int i, float shrink) {
  const GfxSunProjection& pr = sun->projection;
  const float t = pr.texelSize[i];
  const float n = static_cast<float>(sun->settings.resolution);
  GfxSunRect r;
  for (int a = 0; a < 2; a++) {
    // The position is where originTexel lies, so stepping back that many texels gives the low
    // edge: position 10, origin texel 8.5 and texels of 0.5 give 5.75, and 16 texels then reach
    // 13.75. The high edge takes shrink twice because lo already contains it once.
    r.lo[a] = pr.position[i][a] - pr.originTexel[a] * t + shrink;
    r.hi[a] = r.lo[a] + n * t - 2.0f * shrink;
  }
  return r;
}

// Step 3: the corner directions, their projections and the silhouette.
void R_SetupSunFootprint(const GfxViewParms* vp, const GfxSunProjection* pr, SunFootprint* fp) {
  static const float kSigns[kCorners][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
  const float* forward = vp->axis[0];
  const float* left = vp->axis[1];
  const float* up = vp->axis[2];
  for (int k = 0; k < kCorners; k++) {
    float* d = fp->dirs[k];
    for (int c = 0; c < 3; c++) {
      d[c] = forward[c] - kSigns[k][0] * vp->tanHalfFovX * left[c] + kSigns[k][1] * vp->tanHalfFovY * up[c];
    }
    // Unit length lets the fitted scale times a texel size be read as a distance along the corner
    // ray, which depthDistanceBase relies on.
    Math_NormalizeVec3(d);
    fp->points[k][0] = Vec3_Dot(d, pr->axes[0]);
    fp->points[k][1] = Vec3_Dot(d, pr->axes[1]);
  }
  // The bounds hold the eye (0, 0) too: a view that looks away from the sun's axis (all its
  // corners on one side) would otherwise put the eye's origin texel far outside the partition.
  for (int a = 0; a < 2; a++) {
    fp->lo[a] = fp->hi[a] = 0.0f;
    for (int k = 0; k < kCorners; k++) {
      fp->lo[a] = std::min(fp->lo[a], fp->points[k][a]);
      fp->hi[a] = std::max(fp->hi[a], fp->points[k][a]);
    }
  }
  for (int k = 0; k < kCorners; k++) {
    const float* a = fp->points[(k + kCorners - 1) % kCorners];
    const float* b = fp->points[k];
    fp->cross[k] = a[0] * b[1] - a[1] * b[0];
  }
  fp->minCross = *std::min_element(fp->cross, fp->cross + kCorners);
  fp->maxCross = *std::max_element(fp->cross, fp->cross + kCorners);
  fp->silhouette[0] = fp->silhouette[1] = -1;
  if (fp->maxCross >= kTolerance && fp->minCross <= -kTolerance) {
    for (int k = 0; k < kCorners; k++) {
      // The turn into corner k and the turn out of it. When the sign changes at k, both neighbours
      // lie on the same side of the ray through k, so that ray is an edge of the footprint. The
      // footprint lies counterclockwise of silhouette ray 0 and clockwise of ray 1; the plane
      // normals and viewport trims depend on this order.
      const float in = fp->cross[k], out = fp->cross[(k + 1) % kCorners];
      // The first silhouette corner leaves the turn against the frustum's winding.
      if (in < 0.0f && out >= 0.0f) fp->silhouette[0] = k;
      if (in > 0.0f && out <= 0.0f) fp->silhouette[1] = k;
    }
    if (fp->silhouette[0] < 0 || fp->silhouette[1] < 0) fp->silhouette[0] = fp->silhouette[1] = -1;
  }
}

// Step 4: scale and origin texel of one axis.
void R_FitSunAxis(float lo, float hi, float n, float* scale, float* origin) {
  // Two texels are held back so that the outermost corners stay clear of the square's edge. The
  // footprint's bounds include zero, so hi equals lo only when both are zero, and a scale of one
  // then avoids the division.
  float s = hi > lo ? (n - 2.0f) / (hi - lo) : 1.0f;
  // The origin is kept at a texel centre, a number ending in .5. The first value is the lowest
  // that leaves room for lo, and e marks the highest whole texel that leaves room for hi.
  float o = std::ceil(0.5f - s * lo) + 0.5f;
  const float e = std::floor(n - 0.5f - s * hi);
  // When the two limits differ, the origin is settled from the longer side and the scale is solved
  // again for it. With n = 1024, lo = -0.5 and hi = 0.5, the scale starts at 1022 with o = 512.5
  // and e = 512; the low branch then takes o = 511.5 and scale 1021, which puts the corners at
  // texels 1 and 1022.
  if (o != e - 0.5f) {
    if (hi > -lo) {
      o = e + 0.5f;
      if (std::fabs(hi) > 1e-6f) s = (n - 1.0f - o) / hi;
    } else {
      o = o - 1.0f;
      if (std::fabs(lo) > 1e-6f) s = (1.0f - o) / lo;
    }
  }
  *scale = s;
  *origin = o;
}

// A zero vector stays zero instead of turning into NaN.
void R_Normalize2(const float* in, float* out) {
  const float len = std::sqrt(in[0] * in[0] + in[1] * in[1]);
  out[0] = len > 0.0f ? in[0] / len : 0.0f;
  out[1] = len > 0.0f ? in[1] / len : 0.0f;
}

// A point is inside where dot(n, point) + d is positive. A plane that finds the list full is
// dropped, which only lets more casters through.
void R_AddSunPlane(GfxSunShadowPartition* part, const float* n, float d) {
  if (part->planeCount >= GFX_SUN_SHADOW_MAX_PLANES) return;
  float* p = part->planes[part->planeCount++];
  p[0] = n[0];
  p[1] = n[1];
  p[2] = n[2];
  p[3] = d;
}

// A plane that holds the sun direction, from a 2-D normal (nu, nv) in the sun frame.
void R_SunFramePlaneNormal(const GfxSunProjection* pr, float nu, float nv, float* out) {
  for (int c = 0; c < 3; c++) out[c] = nu * pr->axes[0][c] + nv * pr->axes[1][c];
}

void R_PartitionOverlap(const GfxSunShadow* sun, int i, const float* centre);

// Step 7.
void R_SetupSunCasterPlanes(const GfxViewParms* vp, GfxSunShadow* sun, int i, bool shifted) {
  const GfxSunProjection& pr = sun->projection;
  const SunFootprint& fp = s_sun.footprint;
  GfxSunShadowPartition* part = &sun->partitions[i];
  part->planeCount = 0;
  const float t0 = pr.texelSize[0];
  const float* origin = vp->origin;
  float n[3];
  if (fp.silhouette[0] >= 0) {
    // Each silhouette ray, swept along the sun, gives a plane through the eye. The ray is turned a
    // quarter towards the footprint, hence the opposite signs for the two rays.
    for (int j = 0; j < 2; j++) {
      float e[2];
      R_Normalize2(fp.points[fp.silhouette[j]], e);
      if (j == 0)
        R_SunFramePlaneNormal(&pr, -e[1], e[0], n);
      else
        R_SunFramePlaneNormal(&pr, e[1], -e[0], n);
      // How far half a texel of partition 0 extends along the plane's normal. Partition 0 moves
      // its plane out by that much, and a later one by half a texel of its own as well: with
      // multiplier 4 the push is five times reach. Without it, casters that touch only an edge
      // texel would be culled.
      const float reach = (std::fabs(e[0]) + std::fabs(e[1])) * t0 * 0.5f;
      const float push = i == 0 ? reach : (1.0f + kMultipliers[i]) * reach;
      R_AddSunPlane(part, n, push - Vec3_Dot(n, origin));
    }
  } else if (fp.maxCross < -kTolerance) {
    // With no silhouette and negative turns throughout, the view encloses axes[2], so what casts
    // into the partition lies ahead of where its depth range begins. Partition 0 begins at zNear
    // and partition i where the one before ends, so partition 2 begins at 4 * depthDistanceBase.
    const float* forward = vp->axis[0];
    const float ahead = i == 0 ? vp->zNear : kMultipliers[i - 1] * pr.depthDistanceBase;
    R_AddSunPlane(part, forward, -(Vec3_Dot(forward, origin) + ahead));
  }
  // The square's four sides.
  const GfxSunRect sq = R_PartitionSquare(sun, i, 0.0f);
  // Planes that hold the sun direction cut the square into a wedge, and a side wholly outside that
  // wedge would add nothing. If no listed plane is of that kind, the four sides are added
  // untested.
  bool allFacing = true;
  for (uint32_t k = 0; k < part->planeCount; k++) {
    if (std::fabs(Vec3_Dot(part->planes[k], pr.axes[2])) < kTolerance) allFacing = false;
  }
  // The count is taken before the loop, which appends sides to the same array; a side must not be
  // tested against the sides added before it.
  const uint32_t listed = part->planeCount;
  const float depth = Vec3_Dot(origin, pr.axes[2]);
  for (int side = 0; side < 4; side++) {
    const int axis = side >> 1;
    const bool high = side & 1;
    const float sign = high ? -1.0f : 1.0f;
    const float edge = high ? sq.hi[axis] : sq.lo[axis];
    for (int c = 0; c < 3; c++) n[c] = sign * pr.axes[axis][c];
    if (!allFacing) {
      // The side's segment at the view's depth along the sun.
      float a[3], b[3];
      const int other = 1 - axis;
      for (int c = 0; c < 3; c++) {
        a[c] = edge * pr.axes[axis][c] + sq.lo[other] * pr.axes[other][c] + depth * pr.axes[2][c];
        b[c] = edge * pr.axes[axis][c] + sq.hi[other] * pr.axes[other][c] + depth * pr.axes[2][c];
      }
      if (!R_SegmentInsidePlanes(a, b, part->planes, listed)) continue;
    }
    R_AddSunPlane(part, n, -sign * edge);
  }
  // Frustum sides whose inward normal leans towards axes[2] still bound the casters, since moving
  // from a visible point along axes[2] cannot cross them. The other sides are left out, because a
  // caster beyond them can still throw its shadow into the view.
  if (fp.minCross < -kTolerance) {
    for (int k = 0; k < kCorners; k++) {
      if (fp.cross[k] >= -kTolerance) continue;
      Vec3_Cross(fp.dirs[(k + kCorners - 1) % kCorners], fp.dirs[k], n);
      Math_NormalizeVec3(n);
      R_AddSunPlane(part, n, -Vec3_Dot(n, origin));
    }
  }
  s_sun.overlapFound[i] = false;
  if (i > 0 && fp.silhouette[0] >= 0 && !shifted) {
    R_PartitionOverlap(sun, i, pr.centreUV);
    if (s_sun.overlapFound[i]) {
      const float* p1 = s_sun.overlap[i][0];
      const float* p2 = s_sun.overlap[i][1];
      // The segment turned a quarter clockwise. As p1 lies on silhouette ray 0 and p2 on ray 1,
      // this points away from the eye, so the plane drops casters on the near side, which the
      // partition before covers, less half a texel of margin.
      const float raw[2] = {p2[1] - p1[1], p1[0] - p2[0]};
      float e[2];
      R_Normalize2(raw, e);
      R_SunFramePlaneNormal(&pr, e[0], e[1], n);
      R_AddSunPlane(part, n, (std::fabs(e[0]) + std::fabs(e[1])) * pr.texelSize[i] * 0.5f - R_Dot2(e, p1));
    }
  }
}

// Step 7's overlap segment of partition i along the silhouette rays from the centre.
void R_PartitionOverlap(const GfxSunShadow* sun, int i, const float* centre) {
  GfxSunRect rects[3];
  const int count = R_PartitionCoveredRect(sun, i, rects);
  const SunFootprint& fp = s_sun.footprint;
  float e[2][2];
  R_Normalize2(fp.points[fp.silhouette[0]], e[0]);
  R_Normalize2(fp.points[fp.silhouette[1]], e[1]);
  const GfxSunRayCover c1 = R_ClipRayToRect(centre, e[0], rects, count);
  const GfxSunRayCover c2 = R_ClipRayToRect(centre, e[1], rects, count);
  // Both rays must be covered from the centre outwards. Otherwise overlapFound stays false, and
  // the partition gets neither the extra plane nor the tighter viewport.
  if (!c1.found || !c2.found) return;
  float s[2][2], m[2][2];
  for (int k = 0; k < 2; k++) {
    const GfxSunRayCover& c = k == 0 ? c1 : c2;
    // s is the end of the whole covered run and m the end within the shrunk square alone. The
    // corner points tried below are combinations of these, from the farthest inwards.
    s[k][0] = centre[0] + e[k][0] * c.farEnd;
    s[k][1] = centre[1] + e[k][1] * c.farEnd;
    m[k][0] = centre[0] + e[k][0] * c.nearEnd;
    m[k][1] = centre[1] + e[k][1] * c.nearEnd;
  }
  auto accept = [&](const float* a, const float* b) {
    s_sun.overlapFound[i] = true;
    std::memcpy(s_sun.overlap[i][0], a, sizeof(float) * 2);
    std::memcpy(s_sun.overlap[i][1], b, sizeof(float) * 2);
  };
  // One rectangle is convex, so the line between two covered points is covered too. Several
  // rectangles can leave a notch between the far ends, so the line itself must be tested.
  if (count == 1 || R_SegmentInRects(s[0], s[1], rects, count)) return accept(s[0], s[1]);
  const bool longer1 = c1.farEnd > c1.nearEnd, longer2 = c2.farEnd > c2.nearEnd;
  if (longer1 && longer2) {
    // Pulls in first the ray that loses the smaller share of its length, comparing near / far
    // without dividing. For 90 of 100 against 60 of 80 the products are 7200 and 6000, so ray 0 is
    // shortened first.
    const int k = c1.nearEnd * c2.farEnd >= c2.nearEnd * c1.farEnd ? 0 : 1;
    const int o = 1 - k;
    if (R_SegmentInRects(m[k], s[o], rects, count)) {
      return k == 0 ? accept(m[0], s[1]) : accept(s[0], m[1]);
    }
    if (R_SegmentInRects(m[o], s[k], rects, count)) {
      return o == 0 ? accept(m[0], s[1]) : accept(s[0], m[1]);
    }
    if (R_SegmentInRects(m[0], m[1], rects, count)) return accept(m[0], m[1]);
    return;
  }
  // Only one ray has a nearer point to fall back on, so a single candidate is left. If it fails as
  // well, no overlap is recorded.
  if (longer1) {
    if (R_SegmentInRects(m[0], s[1], rects, count)) accept(m[0], s[1]);
    return;
  }
  if (longer2 && R_SegmentInRects(s[0], m[1], rects, count)) accept(s[0], m[1]);
}

struct IntViewport {
  int x, y, width, height;
};

float R_TexelColumn(const GfxSunShadow* sun, int i, float u) {
  const GfxSunProjection& pr = sun->projection;
  return (u - pr.position[i][0]) / pr.texelSize[i] + pr.originTexel[0] + static_cast<float>(sun->settings.border);
}
// Rows count upwards from the bottom of the map, while viewports count from the top, which is why
// callers subtract the result from the map size.
float R_TexelRow(const GfxSunShadow* sun, int i, float v) {
  const GfxSunProjection& pr = sun->projection;
  return (v - pr.position[i][1]) / pr.texelSize[i] + pr.originTexel[1] + static_cast<float>(sun->settings.border);
}

// Moves the low edge up and leaves the high edge in place: start 10, extent 100 and edge 30 give
// 30 and 80. The extent can go below zero here; R_SetupSunPartitions clamps it afterwards.
void R_ShrinkLow(int* lowEdge, int* extent, int edge) {
  if (*lowEdge < edge) {
    *extent -= edge - *lowEdge;
    *lowEdge = edge;
  }
}

// Step 8.3: the viewport shrunk to where the silhouette rays leave the partition's square.
void R_TightenPartitionViewportToFootprint(const GfxSunShadow* sun, int i, IntViewport* vp) {
  const GfxSunProjection& pr = sun->projection;
  const SunFootprint* fp = &s_sun.footprint;
  const GfxSunShadowSettings& st = sun->settings;
  const int w = static_cast<int>(st.size);
  IntViewport& v = *vp;
  const GfxSunRect sq = R_PartitionSquare(sun, i, 0.0f);
  const float t = pr.texelSize[i];
  for (int j = 0; j < 2; j++) {
    const float* d = fp->points[fp->silhouette[j]];
    // Distances from the centre to the square's sides on which the ray is heading.
    const float du = d[0] >= 0.0f ? sq.hi[0] - pr.centreUV[0] : pr.centreUV[0] - sq.lo[0];
    const float dv = d[1] >= 0.0f ? sq.hi[1] - pr.centreUV[1] : pr.centreUV[1] - sq.lo[1];
    const float sj = j == 0 ? -1.0f : 1.0f;
    // Compares slopes without dividing, to tell whether the ray leaves through a u side or a v
    // side. With du = dv = 100 and d = (0.5, -0.25) it leaves through a u side, 25 units below the
    // centre. At 0.5 units a texel that is 100 rows, so with origin texel 512.5 and no border qv
    // is 412.5, and 412 rows can go from the bottom.
    if (dv * std::fabs(d[0]) >= std::fabs(d[1]) * du) {
      // The trim holds only if the footprint lies on the inner side of this ray at the exit. For
      // ray 0 leaving through a u side that needs d[0] and d[1] of opposite sign; ray 1 is its
      // mirror image, which sj expresses. The zero test guards the division below.
      if (d[0] * d[1] * sj < 0.0f || std::fabs(d[0]) * t == 0.0f) continue;
      const float qv = d[1] * du / (std::fabs(d[0]) * t) + pr.originTexel[1] + static_cast<float>(st.border);
      if (d[1] < 0.0f) {
        v.height = std::min(v.height, (w - v.y) - static_cast<int>(std::floor(qv - 0.5f)));
      } else {
        R_ShrinkLow(&v.y, &v.height, w - static_cast<int>(std::ceil(qv + 0.5f)));
      }
    } else {
      if (d[0] * d[1] * -sj < 0.0f || std::fabs(d[1]) * t == 0.0f) continue;
      const float qu = d[0] * dv / (std::fabs(d[1]) * t) + pr.originTexel[0] + static_cast<float>(st.border);
      if (d[0] < 0.0f) {
        R_ShrinkLow(&v.x, &v.width, static_cast<int>(std::floor(qu - 0.5f)));
      } else {
        v.width = std::min(v.width, static_cast<int>(std::ceil(qu + 0.5f)) - v.x);
      }
    }
  }
}

// Step 8.4: the viewport shrunk to leave out what the partition before already covers.
void R_TightenPartitionViewport(const GfxSunShadow* sun, int i, IntViewport* vp) {
  const SunFootprint* fp = &s_sun.footprint;
  const int w = static_cast<int>(sun->settings.size);
  IntViewport& v = *vp;
  const float(*seg)[2] = s_sun.overlap[i];
  const float* c[2] = {fp->points[fp->silhouette[0]], fp->points[fp->silhouette[1]]};
  // k is the end with the smaller u. If its ray heads towards positive u, so does the other one,
  // because an end on a ray heading the other way would lie at a smaller u still. Beyond the
  // segment the footprint then only moves right, and the columns to the left can go.
  const int k = seg[1][0] < seg[0][0] ? 1 : 0;
  if (c[k][0] > 0.0f) R_ShrinkLow(&v.x, &v.width, static_cast<int>(std::floor(R_TexelColumn(sun, i, seg[k][0]) - 0.5f)));
  if (c[1 - k][0] < 0.0f)
    v.width = std::min(v.width, static_cast<int>(std::ceil(R_TexelColumn(sun, i, seg[1 - k][0]) + 0.5f)) - v.x);
  // The same test for rows. Since v grows upwards and viewport rows downwards, the low end
  // shortens the height and the high end moves the top edge.
  const int m = seg[1][1] < seg[0][1] ? 1 : 0;
  if (c[m][1] > 0.0f)
    v.height = std::min(v.height, (w - v.y) - static_cast<int>(std::floor(R_TexelRow(sun, i, seg[m][1]) - 0.5f)));
  if (c[1 - m][1] < 0.0f)
    R_ShrinkLow(&v.y, &v.height, w - static_cast<int>(std::ceil(R_TexelRow(sun, i, seg[1 - m][1]) + 0.5f)));
}

}  // namespace

void R_SetupSunAxes(const float* sunDir, float (*axes)[3]) {
  static const float kX[3] = {1, 0, 0}, kZ[3] = {0, 0, 1};
  Vec3_Copy(sunDir, axes[2]);
  // A reference nearly parallel to the sun would make the cross product vanish, so a steep sun
  // uses x instead of z. sunDir must already have unit length, because it is copied as it is and
  // axes[1] is not normalized.
  const float* reference = std::fabs(sunDir[2]) > 0.9f ? kX : kZ;
  Vec3_Cross(axes[2], reference, axes[0]);
  Math_NormalizeVec3(axes[0]);
  Vec3_Cross(axes[0], axes[2], axes[1]);
}

// Gives the smallest and largest value of the plane's equation over a box, either the bounds of
// the world's cells or a box taken from dvars.
void R_GetSunShadowDepthRange(const float* plane, float* outMin, float* outMax) {
  float centre[3] = {0, 0, 0}, half[3] = {0, 0, 0};
  const GfxCellWorld* world = R_GetCellWorld();
  if (Dvar_GetBoolByHash(R_DVAR_HASH_SUN_DEPTH_FROM_BOX) || !world || !world->cellCount) {
    static const float kMin[3] = {-6400, -10240, -512}, kMax[3] = {6400, 10240, 2048};
    const float* lo = R_DvarVec3(R_DVAR_HASH_SUN_DEPTH_BOX_MIN);
    const float* hi = R_DvarVec3(R_DVAR_HASH_SUN_DEPTH_BOX_MAX);
    for (int k = 0; k < 3; k++) {
      // An axis whose minimum exceeds its maximum falls back to the built-in bounds, independently
      // of the other two axes.
      const float a = lo[k] > hi[k] ? kMin[k] : lo[k];
      const float b = lo[k] > hi[k] ? kMax[k] : hi[k];
      centre[k] = (a + b) * 0.5f;
      half[k] = (b - a) * 0.5f;
    }
  } else {
    float lo[3], hi[3];
    for (int k = 0; k < 3; k++) {
      lo[k] = world->cells[0].centre[k] - world->cells[0].halfSize[k];
      hi[k] = world->cells[0].centre[k] + world->cells[0].halfSize[k];
    }
    for (uint32_t c = 1; c < world->cellCount; c++) {
      for (int k = 0; k < 3; k++) {
        lo[k] = std::min(lo[k], world->cells[c].centre[k] - world->cells[c].halfSize[k]);
        hi[k] = std::max(hi[k], world->cells[c].centre[k] + world->cells[c].halfSize[k]);
      }
    }
    for (int k = 0; k < 3; k++) {
      centre[k] = (lo[k] + hi[k]) * 0.5f;
      half[k] = (hi[k] - lo[k]) * 0.5f;
    }
  }
  // The value at the box's centre, plus or minus the farthest a corner can reach along the normal.
  // For normal (0, 0, -1) and heights from -512 to 2048 the centre gives -768 and the reach is
  // 1280, so the range is -2048 to 512.
  const float mid = Vec3_Dot(plane, centre) + plane[3];
  const float reach = std::fabs(plane[0]) * half[0] + std::fabs(plane[1]) * half[1] + std::fabs(plane[2]) * half[2];
  *outMin = mid - reach;
  *outMax = mid + reach;
}

// The steps build on each other. The footprint needs the axes, and the positions need the fitted
// origin texels and the texel sizes. All positions must be known before the last loop, because
// partition i is compared with the square of i - 1, and there the planes come before the viewport
// because they find the overlap that trims it.
void R_SetupSunPartitions(const GfxViewParms* vp, const GfxSunShadowInput* in, GfxSunShadow* sun) {
  GfxSunShadowSettings& st = sun->settings;
  st.size = in->size;
  st.rows = std::max(in->rows, 1u);
  // The used part may not exceed the map, or the border computed next would drop below zero.
  st.resolution = std::min(in->resolution, in->size);
  st.border = (st.size - st.resolution) / 2;
  st.tileResolution = in->tileResolution;
  sun->partitionCount = std::clamp<uint32_t>(in->partitionCount, 1, GFX_SUN_SHADOW_PARTITIONS);
  GfxSunProjection& pr = sun->projection;
  R_SetupSunAxes(in->sunDir, pr.axes);
  const float depthPlane[4] = {-pr.axes[2][0], -pr.axes[2][1], -pr.axes[2][2], 0.0f};
  R_GetSunShadowDepthRange(depthPlane, &st.depthNear, &st.depthFar);

  SunFootprint* fp = &s_sun.footprint;
  R_SetupSunFootprint(vp, &pr, fp);
  const float n = static_cast<float>(st.resolution);
  for (int a = 0; a < 2; a++) R_FitSunAxis(fp->lo[a], fp->hi[a], n, &pr.scale[a], &pr.originTexel[a]);

  // Step 5.
  const float q = st.size ? n / static_cast<float>(st.size) : 1.0f;
  const float base = in->baseTexelSize > 0.0f ? in->baseTexelSize : 1.0f;
  // Texels grow by the share of the map that is lost to the border, so the used square spans the
  // same world width as the full map would. With size 1024, resolution 960 and base 1, texels
  // become about 1.0667 and 960 of them still cover 1024 units.
  pr.texelSize[0] = base / (q > 0.0f ? q : 1.0f);
  for (int i = 1; i < GFX_SUN_SHADOW_PARTITIONS; i++) pr.texelSize[i] = 4.0f * pr.texelSize[i - 1];

  // Step 6.
  const float* forward = vp->axis[0];
  const float height = Dvar_GetFloatByHash(R_DVAR_HASH_SUN_CENTRE_HEIGHT);
  const bool shifted = height > 0.0f && std::fabs(forward[2]) > 1.1920929e-7f;
  Vec3_Copy(vp->origin, pr.centre);
  // Slides the centre along the view until its height has changed by the given amount: height 100
  // with forward[2] = -0.5 moves it 200 units. The epsilon test above keeps a level view from
  // dividing by zero.
  if (shifted) Vec3_MA(vp->origin, std::fabs(height / forward[2]), forward, pr.centre);
  pr.centreUV[0] = Vec3_Dot(pr.centre, pr.axes[0]);
  pr.centreUV[1] = Vec3_Dot(pr.centre, pr.axes[1]);
  float nearest = Vec3_Dot(forward, fp->dirs[0]);
  for (int k = 1; k < kCorners; k++) nearest = std::min(nearest, Vec3_Dot(forward, fp->dirs[k]));
  // The view depth that partition 0 covers. Along a corner ray the square reaches scale * texel
  // size, and nearest turns that into depth along forward: 1021 * 0.25 * 0.8 is about 204. Later
  // partitions cover this times their multiplier.
  pr.depthDistanceBase = std::min(pr.scale[0], pr.scale[1]) * pr.texelSize[0] * nearest;
  const bool fixedSet = R_FixedCentreSet();
  const bool fixedAll = Dvar_GetBoolByHash(R_DVAR_HASH_SUN_FIXED_CENTRE_ALL);
  const float* fixed = R_DvarVec3(R_DVAR_HASH_SUN_FIXED_CENTRE);
  for (int i = 0; i < GFX_SUN_SHADOW_PARTITIONS; i++) {
    const float t = pr.texelSize[i];
    // The fixed centre replaces the view's for partition 1 alone, or for every partition when the
    // second dvar is set. A centre shifted by height takes precedence over it.
    const bool useFixed = !shifted && fixedSet && (i == 1 || fixedAll);
    const float* c = useFixed ? fixed : pr.centre;
    for (int a = 0; a < 2; a++) {
      // Snapping to texel centres makes the map move in whole texels, which keeps shadow edges
      // from crawling as the camera moves. With texels of 0.25, a coordinate of 10.3 becomes texel
      // 41.5, or 10.375.
      const float snapped = std::floor(Vec3_Dot(c, pr.axes[a]) / t) + 0.5f;
      // Normally the eye sits at originTexel. A shifted or fixed centre goes to the middle of the
      // square instead, so half the resolution is taken off and the origin texel, which
      // R_PartitionSquare subtracts again, is added.
      pr.position[i][a] = (shifted || useFixed ? snapped - n * 0.5f + pr.originTexel[a] : snapped) * t;
    }
  }

  // Steps 7 and 8.
  const bool useOverlap = !shifted && !fixedSet;
  const int w = static_cast<int>(st.size);
  for (uint32_t i = 0; i < sun->partitionCount; i++) {
    R_SetupSunCasterPlanes(vp, sun, static_cast<int>(i), !useOverlap);
    IntViewport v = {static_cast<int>(st.border), static_cast<int>(st.border), static_cast<int>(st.resolution),
                     static_cast<int>(st.resolution)};
    // A fixed centre used by partition 1 alone leaves the later partitions at their whole square,
    // as does a footprint without silhouette.
    if (fp->silhouette[0] >= 0 && (i == 0 || !(fixedSet && !fixedAll))) {
      R_TightenPartitionViewportToFootprint(sun, static_cast<int>(i), &v);
      if (i > 0 && s_sun.overlapFound[i]) R_TightenPartitionViewport(sun, static_cast<int>(i), &v);
    }
    // A degenerate footprint keeps the whole square.
    v.x = std::clamp(v.x, 0, w);
    v.y = std::clamp(v.y, 0, w);
    v.width = std::clamp(v.width, 0, w - v.x);
    v.height = std::clamp(v.height, 0, w - v.y);
    // Trimming can leave nothing. An empty viewport is replaced by the whole used square, so the
    // partition still gets an area to draw.
    if (!v.width || !v.height) v = {static_cast<int>(st.border), static_cast<int>(st.border), static_cast<int>(st.resolution),
                                    static_cast<int>(st.resolution)};
    sun->partitions[i].viewport = {static_cast<uint16_t>(v.x), static_cast<uint16_t>(v.y),
                                   static_cast<uint16_t>(v.width), static_cast<uint16_t>(v.height)};
    R_SetupSunPartitionMatrices(sun, static_cast<int>(i));
  }
}

// Lists where partition i - 1 is expected to serve in place of partition i, so i must be at least
// 1. The result is one rectangle plus at most one strip for each axis, and callers provide room
// for three.
int R_PartitionCoveredRect(const GfxSunShadow* sun, int i, GfxSunRect* rects) {
  const float n = static_cast<float>(sun->settings.resolution);
  const float* t = sun->projection.texelSize;
  int count = 0;
  // The earlier square less a sixteenth of its width on every side, a margin near its edge: 1024
  // texels of 0.25 span 256 units and lose 16 at each side.
  rects[count++] = R_PartitionSquare(sun, i - 1, n * t[i - 1] / 16.0f);
  const GfxSunRect p = R_PartitionSquare(sun, i - 1, 0.0f);
  const GfxSunRect q = R_PartitionSquare(sun, i, n * t[i] / 16.0f);
  for (int a = 0; a < 2; a++) {
    GfxSunRect strip = p;
    // Where partition i's own shrunk square does not reach across the earlier one, the uncovered
    // strip is added at full size, since only the earlier partition can serve it.
    if (q.lo[a] > p.lo[a]) {
      strip.hi[a] = q.lo[a];
    } else if (p.hi[a] > q.hi[a]) {
      strip.lo[a] = q.hi[a];
    } else {
      continue;
    }
    rects[count++] = strip;
  }
  return count;
}

void R_RayRectInterval(const float* a, const float* e, const GfxSunRect* r, float* entry, float* exit) {
  auto slab = [&](int k, float* in, float* out) {
    if (e[k] >= 0.0f) {
      *in = r->lo[k] - a[k];
      *out = r->hi[k] - a[k];
    } else {
      *in = a[k] - r->hi[k];
      *out = a[k] - r->lo[k];
    }
  };
  if (std::fabs(e[0]) < kTolerance) return slab(1, entry, exit);
  if (std::fabs(e[1]) < kTolerance) return slab(0, entry, exit);
  // The usual slab test: the latest entry and the earliest exit over both axes. An entry beyond
  // the exit means that the ray misses the rectangle, and a negative entry means that it starts
  // past the entry side.
  float in = -INFINITY, out = INFINITY;
  for (int k = 0; k < 2; k++) {
    float t1 = (r->lo[k] - a[k]) / e[k], t2 = (r->hi[k] - a[k]) / e[k];
    if (t1 > t2) std::swap(t1, t2);
    in = std::max(in, t1);
    out = std::min(out, t2);
  }
  *entry = in;
  *exit = out;
}

GfxSunRayCover R_ClipRayToRect(const float* a, const float* e, const GfxSunRect* rects, int count) {
  struct Interval {
    float entry, exit;
    int rect;
  } list[4];
  int n = 0;
  float firstExit = 0.0f;
  bool firstGave = false;
  for (int r = 0; r < count && r < 4; r++) {
    float in, out;
    R_RayRectInterval(a, e, &rects[r], &in, &out);
    // Drops misses and rectangles that end behind the start or within 0.01 of it. Writing the test
    // as a negation rejects NaN as well.
    if (!(in < out) || out < 0.01f) continue;
    if (r == 0) {
      firstGave = true;
      firstExit = out;
    }
    list[n++] = {in, out, r};
  }
  std::stable_sort(list, list + n, [](const Interval& x, const Interval& y) { return x.entry < y.entry; });
  GfxSunRayCover cover = {false, 0.0f, 0.0f};
  // Coverage must begin at the start of the ray, within 0.01.
  if (n == 0 || list[0].entry > 0.01f) return cover;
  float end = list[0].exit;
  for (int k = 1; k < n; k++) {
    // Follows rectangles that join on, allowing a gap of 0.01, and stops at the first real gap.
    // Intervals -5 to 10, 9 to 14 and 20 to 30 give farEnd 14; if the first one is rectangle 0,
    // nearEnd is 10.
    if (!(list[k].entry < list[k - 1].exit + 0.01f)) break;
    end = std::max(end, list[k].exit);
  }
  cover.found = true;
  cover.farEnd = end;
  cover.nearEnd = firstGave ? std::min(end, firstExit) : end;
  return cover;
}

// Casts a ray from a towards b and asks whether the unbroken coverage lasts for the segment's
// length, with 0.01 of slack for rounding.
bool R_SegmentInRects(const float* a, const float* b, const GfxSunRect* rects, int count) {
  const float d[2] = {b[0] - a[0], b[1] - a[1]};
  const float len = std::sqrt(d[0] * d[0] + d[1] * d[1]);
  float e[2];
  R_Normalize2(d, e);
  const GfxSunRayCover c = R_ClipRayToRect(a, e, rects, count);
  return c.found && c.farEnd >= len - 0.01f;
}

// Clips the segment's parameter range 0 to 1 against each plane in turn. A segment with both ends
// on or behind one plane counts as outside.
bool R_SegmentInsidePlanes(const float* a, const float* b, const float (*planes)[4], uint32_t count) {
  float lo = 0.0f, hi = 1.0f;
  for (uint32_t k = 0; k < count; k++) {
    const float da = Vec3_Dot(planes[k], a) + planes[k][3];
    const float db = Vec3_Dot(planes[k], b) + planes[k][3];
    if (da <= 0.0f && db <= 0.0f) return false;
    // da / (da - db) is where the signed distance reaches zero: -1 at a and 3 at b give 0.25, so
    // the first quarter is cut off.
    if (da < 0.0f) lo = std::max(lo, da / (da - db));
    if (db < 0.0f) hi = std::min(hi, da / (da - db));
  }
  // What remains is measured against half the side's length.
  return hi - lo >= 0.02f * 0.5f;
}

void R_SetupSunPartitionMatrices(GfxSunShadow* sun, int i) {
  GfxSunShadowPartition* part = &sun->partitions[i];
  const GfxSunProjection& pr = sun->projection;
  const GfxSunShadowSettings& st = sun->settings;
  std::memset(&part->view, 0, sizeof(part->view));
  for (int k = 0; k < 3; k++) {
    part->view.m[k][0] = pr.axes[0][k];
    part->view.m[k][1] = pr.axes[1][k];
    // axes[0] x axes[1] equals -axes[2], so the negated axis keeps the view free of mirroring. It
    // also makes view depth match the plane that gave depthNear and depthFar.
    part->view.m[k][2] = -pr.axes[2][k];
  }
  part->view.m[3][0] = -pr.position[i][0];
  part->view.m[3][1] = -pr.position[i][1];
  part->view.m[3][3] = 1.0f;
  const float w = static_cast<float>(st.size ? st.size : 1);
  const float range = st.depthFar - st.depthNear != 0.0f ? st.depthFar - st.depthNear : 1.0f;
  std::memset(&part->projection, 0, sizeof(part->projection));
  part->projection.m[0][0] = 2.0f / (w * pr.texelSize[i]);
  part->projection.m[1][1] = 2.0f / (w * pr.texelSize[i]);
  // Places the partition's position at border + originTexel, measured from the left and bottom
  // edges of the full map. Points are row vectors, so the translation sits in row 3 and the view
  // matrix multiplies first.
  part->projection.m[3][0] = 2.0f * (static_cast<float>(st.border) + pr.originTexel[0]) / w - 1.0f;
  part->projection.m[3][1] = 2.0f * (static_cast<float>(st.border) + pr.originTexel[1]) / w - 1.0f;
  // Depth is reversed, with depthNear mapping to 1 and depthFar to 0. For a range of -2048 to 512,
  // a depth of -2048 gives (512 + 2048) / 2560 = 1.
  part->projection.m[2][2] = -1.0f / range;
  part->projection.m[3][2] = st.depthFar / range;
  part->projection.m[3][3] = 1.0f;
  Mat44_Multiply(part->view.m, part->projection.m, part->viewProjection.m);
  Mat44_Inverse(part->viewProjection.m, part->inverseViewProjection.m);
}

void R_SetupSunShadowLookup(const GfxViewParms* vp, GfxSunShadow* sun) {
  const GfxMatrix& m = sun->partitions[0].viewProjection;
  const float rows = static_cast<float>(sun->settings.rows);
  const float ddb = sun->projection.depthDistanceBase != 0.0f ? sun->projection.depthDistanceBase : 1.0f;
  const float* forward = vp->axis[0];
  for (int r = 0; r < 4; r++) {
    sun->lookupMatrix[r][0] = (m.m[r][0] + m.m[r][3]) * 0.5f;
    // Flips y to run downwards and squeezes it into the first of the map's stacked rows; with 3
    // rows, the bottom edge y = -1 lands at one third.
    sun->lookupMatrix[r][1] = (m.m[r][3] - m.m[r][1]) / (2.0f * rows);
    sun->lookupMatrix[r][2] = m.m[r][2];
    // The fourth output is the distance along forward from the eye in units of partition 0's
    // depth, so 1 marks the end of partition 0's range and 4 that of partition 1.
    sun->lookupMatrix[r][3] = r < 3 ? forward[r] / ddb : -Vec3_Dot(vp->origin, forward) / ddb;
  }
}

void R_SetupSunShadowConstants(GfxSunShadow* sun, float q) {
  const GfxSunProjection& pr = sun->projection;
  const GfxSunShadowSettings& st = sun->settings;
  const float w = static_cast<float>(st.size ? st.size : 1);
  const float rows = static_cast<float>(st.rows);
  const float border = static_cast<float>(st.border);
  const bool flag = !(R_FixedCentreSet() && !Dvar_GetBoolByHash(R_DVAR_HASH_SUN_FIXED_CENTRE_ALL));
  float* c = sun->lookup;
  std::memset(c, 0, sizeof(sun->lookup));
  for (uint32_t i = 1; i < sun->partitionCount; i++) {
    const float inv = 1.0f / kMultipliers[i];
    float* rec = c + 4 * (i - 1);
    // Each record carries partition 0's lookup coordinates into partition i as coordinate * rec[3]
    // + rec[0] or rec[1]. With equal positions, origin plus border 512 and w = 1024, partition 1
    // gets 0.75 * 0.5 = 0.375, and a coordinate of 0.5 maps to 0.125 + 0.375 = 0.5, so the origin
    // texel stays put. rec[1] also adds i rows and the downward flip.
    rec[0] = ((1.0f - inv) * (pr.originTexel[0] + border) + (pr.position[0][0] - pr.position[i][0]) / pr.texelSize[i]) / w;
    rec[1] = (static_cast<float>(i) + 1.0f - inv -
              ((1.0f - inv) * (pr.originTexel[1] + border) + (pr.position[0][1] - pr.position[i][1]) / pr.texelSize[i]) / w) /
             rows;
    rec[2] = flag ? 1.0f : 0.0f;
    rec[3] = inv;
  }
  const uint32_t last = sun->partitionCount - 1;
  const float ml = kMultipliers[last];
  const float tl = pr.texelSize[last];
  const float tail[10] = {16.0f / q, 16.0f * rows / q, -8.0f / q, -24.0f / q, 0.0f, 2.0f / rows, 0.0f, 0.0f,
                          (ml * pr.depthDistanceBase) * (ml * pr.depthDistanceBase),
                          1.0f / ((w * tl / 16.0f) * (w * tl / 16.0f))};
  // The records of partitions 1 and 2 fill the first eight floats; a further record would be
  // overwritten by this tail.
  std::memcpy(c + 8, tail, sizeof(tail));
  const int32_t count = static_cast<int32_t>(sun->partitionCount);
  // Stored as integer bits in a float array, so the reader must take it as an integer and not as a
  // float.
  std::memcpy(c + 20, &count, sizeof(count));
}

void R_SetupSunShadow(const GfxSceneView* view, const GfxViewParms* vp, GfxSunShadow* sun) {
  GfxSunShadowInput in = {};
  in.partitionCount = static_cast<uint32_t>(std::clamp(view->shadowSettings.sunCascadeCount, 1, 3));
  in.size = view->sunShadowResolution;
  in.rows = view->sunShadowRows;
  in.resolution = view->sunShadowUsedSize;
  in.baseTexelSize = view->sunShadowWorldTexelSize;
  const float* dir = R_GetFrameSun()->dir;
  if (Vec3_LengthSquared(dir) > 0.0f) {
    // Without a sun direction the set-up uses straight up, which keeps the axes valid; normalizing
    // a zero vector could not.
    Vec3_Copy(dir, in.sunDir);
  } else {
    Vec3_Set(in.sunDir, 0.0f, 0.0f, 1.0f);
  }
  Math_NormalizeVec3(in.sunDir);
  const GfxVidConfig* vid = R_GetVidConfig();
  in.tileResolution = vid ? vid->sunShadowSize / 2u : 0u;
  sun->cacheMode = R_HaveCachedSunShadows() ? 1u : 0u;
  sun->target = view->sunShadowTarget;
  sun->transTarget = view->sunShadowTransTarget;
  R_SetupSunPartitions(vp, &in, sun);
  for (uint32_t i = 0; i < sun->partitionCount; i++) {
    GfxSunShadowPartition* part = &sun->partitions[i];
    part->drawRecord = i;
    part->tileCount = 0;
    // Without the cache the old records remain, so tileCount, reset just above, decides what may
    // be read.
    if (sun->cacheMode) std::memset(part->tiles, 0, sizeof(part->tiles));
    GfxFrustumSource source = {};
    source.word = i + 1;
    R_SetPartitionFrustum(&source, part->planes, static_cast<int>(part->planeCount), static_cast<int>(part->planeCount),
                          static_cast<int>(i), view->viewIndex);
  }
  const float q = in.size ? static_cast<float>(sun->settings.resolution) / static_cast<float>(in.size) : 1.0f;
  // Reads partition 0's viewProjection and depthDistanceBase, so it must follow
  // R_SetupSunPartitions.
  R_SetupSunShadowLookup(vp, sun);
  R_SetupSunShadowConstants(sun, q > 0.0f ? q : 1.0f);
}

void R_QueueSunPartitionCulling(const GfxSunShadow* sun, int viewIndex) {
  // Partition i's frustum is the view's slot i + 1; its cells' jobs set visibility set i + 1,
  // which the view's sun jobs then read.
  for (uint32_t i = 0; i < sun->partitionCount; i++) R_QueueSunShadowCells(static_cast<int>(i) + 1, viewIndex);
}

// Repacks the lookup constants into the view's flat array, so R_SetupSunShadow must have filled
// sun first. Slots of partitions that are not in use are written as zero, so nothing stays from an
// earlier frame.
void R_CopySunShadowCascades(const GfxSunShadow* sun, GfxSceneView* view) {
  float* out = view->sunCascades;
  std::memcpy(out, sun->lookup, 8 * sizeof(float));
  for (uint32_t i = 0; i < 3; i++) out[8 + i] = i < sun->partitionCount ? 8.0f : 0.0f;
  std::memcpy(out + 11, sun->lookup + 8, 8 * sizeof(float));
  const float n = static_cast<float>(sun->settings.resolution);
  for (uint32_t i = 0; i < 4; i++) {
    out[19 + i] = i < sun->partitionCount && i < GFX_SUN_SHADOW_PARTITIONS ? n * sun->projection.texelSize[i] : 0.0f;
  }
  out[23] = sun->partitionCount >= 3 ? 1.0f : 0.0f;
  out[24] = sun->partitionCount >= 4 ? 1.0f : 0.0f;
  out[25] = out[26] = 1.0f;
}

// The tile cache.

void R_InitSunShadowTileCache() {
  SunTileCache* c = &s_sun.cache;
  std::memset(c->tiles, 0, sizeof(c->tiles));
  int at = 0;
  for (int p = 0; p < GFX_SUN_SHADOW_PARTITIONS; p++) {
    // Each partition owns a run of consecutive tiles linked into its own ring, so a busy partition
    // cannot evict another's tiles. The ring sizes together must not exceed
    // GFX_SUN_SHADOW_TILE_CACHE.
    const int n = R_SUN_TILE_RING_SIZES[p];
    for (int k = 0; k < n; k++) {
      GfxSunShadowTile* t = &c->tiles[at + k];
      t->globalIndex = static_cast<uint16_t>(at + k);
      t->worldSize = -1.0f;  // no key
    }
    R_LinkRing(c->tiles + at, n);
    c->head[p] = &c->tiles[at];
    at += n;
  }
}

GfxSunShadowTile* R_GetSunShadowTile(int globalIndex) {
  return globalIndex >= 0 && globalIndex < GFX_SUN_SHADOW_TILE_CACHE ? &s_sun.cache.tiles[globalIndex] : nullptr;
}

namespace {

void R_MoveTileToFront(int ring, GfxSunShadowTile* t) { R_MoveToRingFront(&s_sun.cache.head[ring], t); }

GfxSunShadowTile* R_FindTile(int ring, const float* dir, int tx, int ty, float size) {
  GfxSunShadowTile* t = s_sun.cache.head[ring];
  for (int k = 0; k < R_SUN_TILE_RING_SIZES[ring]; k++, t = t->next) {
    // The key is compared exactly, floats included. Any change of sun direction or tile size
    // therefore misses, and the stale tiles are replaced as they reach the end of the ring.
    if (t->tx == tx && t->ty == ty && t->worldSize == size && t->sunDir[0] == dir[0] && t->sunDir[1] == dir[1] &&
        t->sunDir[2] == dir[2])
      return t;
  }
  return nullptr;
}

// Rounds towards minus infinity, where plain division rounds towards zero and would give the tiles
// on either side of zero the same number. For b = 256, -1 and -256 give -1 and -257 gives -2. b
// must be positive.
int R_FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

}  // namespace

// Derives planes, depth range and matrix from the tile's tx, ty and worldSize, so the caller has
// to write these first. The planes bound the tile's square in the sun frame and face inwards.
void R_GenerateSunShadowTile(const GfxSunShadow* sun, int partition, GfxSunShadowTile* tile) {
  const GfxSunProjection& pr = sun->projection;
  std::memcpy(tile->axes, pr.axes, sizeof(tile->axes));
  const float size = tile->worldSize;
  const float edges[4] = {tile->tx * size, (tile->tx + 1) * size, tile->ty * size, (tile->ty + 1) * size};
  for (int k = 0; k < 4; k++) {
    const float sign = (k & 1) ? -1.0f : 1.0f;
    const float* axis = pr.axes[k >> 1];
    for (int c = 0; c < 3; c++) tile->planes[k][c] = sign * axis[c];
    tile->planes[k][3] = -sign * edges[k];
  }
  const float depthPlane[4] = {-pr.axes[2][0], -pr.axes[2][1], -pr.axes[2][2], 0.0f};
  R_GetSunShadowDepthRange(depthPlane, &tile->depthNear, &tile->depthFar);
  const float range = tile->depthFar - tile->depthNear != 0.0f ? tile->depthFar - tile->depthNear : 1.0f;
  GfxMatrix& m = tile->viewProjection;
  std::memset(&m, 0, sizeof(m));
  for (int k = 0; k < 3; k++) {
    m.m[k][0] = pr.axes[0][k] * 2.0f / size;
    m.m[k][1] = pr.axes[1][k] * 2.0f / size;
    m.m[k][2] = pr.axes[2][k] / range;
  }
  // Maps the tile's square to -1 to 1: for tx = 3 and size 64, u = 192 gives 6 - 7 = -1 and u =
  // 256 gives 8 - 7 = 1. Depth is reversed, as in the partition matrices.
  m.m[3][0] = -2.0f * static_cast<float>(tile->tx) - 1.0f;
  m.m[3][1] = -2.0f * static_cast<float>(tile->ty) - 1.0f;
  m.m[3][2] = tile->depthFar / range;
  m.m[3][3] = 1.0f;
  (void)partition;
}

// Picks the cached tiles that cover each partition's viewport and takes over the least recently
// used ones for those not found. Tile counts are cleared even when caching is off, so that no old
// records are drawn.
void R_AddCachedSunShadowTiles(const GfxSceneView* view, GfxSunShadow* sun, bool allowed) {
  for (auto& part : sun->partitions) part.tileCount = 0;
  if (!sun->cacheMode || !allowed) return;
  const int tileRes = static_cast<int>(sun->settings.tileResolution);
  if (tileRes <= 0) return;
  const GfxSunProjection& pr = sun->projection;
  const int w = static_cast<int>(sun->settings.size);
  const int border = static_cast<int>(sun->settings.border);
  for (uint32_t p = 0; p < sun->partitionCount; p++) {
    GfxSunShadowPartition* part = &sun->partitions[p];
    const float t = pr.texelSize[p];
    const float size = t * static_cast<float>(tileRes);
    // The partition's column 0 and row origin in world texels.
    const int ox = static_cast<int>(std::lround(pr.position[p][0] / t - pr.originTexel[0])) - border;
    // When a partition follows the eye, both terms end in .5 and their difference is a whole
    // number, so rounding only removes float noise.
    const int oy = static_cast<int>(std::lround(pr.position[p][1] / t - pr.originTexel[1])) - border;
    const GfxViewport& v = part->viewport;
    const int tx0 = R_FloorDiv(v.x + ox, tileRes), tx1 = R_FloorDiv(v.x + v.width - 1 + ox, tileRes);
    // The viewport's rows run downwards and the tile rows upwards, so the bottom edge gives the
    // lowest tile. The last row is one less than the end, or a viewport ending exactly on a tile
    // border would claim an extra tile.
    const int ty0 = R_FloorDiv(w - (v.y + v.height) + oy, tileRes), ty1 = R_FloorDiv(w - v.y - 1 + oy, tileRes);
    for (int ty = ty0; ty <= ty1; ty++) {
      for (int tx = tx0; tx <= tx1; tx++) {
        if (part->tileCount >= GFX_SUN_SHADOW_TILES_PER_PARTITION) break;
        GfxSunShadowTile* entry = R_FindTile(static_cast<int>(p), pr.axes[2], tx, ty, size);
        if (entry) {
          // Moved to the front before it may be rejected below, so that with more than one tile in
          // the ring the last one, taken on a miss, is a different tile.
          R_MoveTileToFront(static_cast<int>(p), entry);
          // A tile still in use by an earlier request must not be handed out again, and mode 2
          // forces a redraw. Clearing the size takes the old entry out of later searches.
          if (sun->cacheMode == 2 || entry->inUse) {
            entry->worldSize = -1.0f;
            entry = nullptr;
          }
        }
        const bool miss = entry == nullptr;
        if (miss) {
          entry = s_sun.cache.head[p]->prev;
          Vec3_Copy(pr.axes[2], entry->sunDir);
          entry->tx = tx;
          entry->ty = ty;
          entry->worldSize = size;
          R_GenerateSunShadowTile(sun, static_cast<int>(p), entry);
          R_MoveTileToFront(static_cast<int>(p), entry);
          // Asks for the static models within the tile's planes. Each partition has nine request
          // numbers starting at 4, so the third tile of partition 1 gets 4 + 9 + 2 = 15; tileCount
          // must still be the value from before this tile is added.
          R_QueueCellStaticInPlanes(entry->planes, 4 + static_cast<int>(9 * p + part->tileCount));
        }
        GfxSunShadowTileRecord* rec = &part->tiles[part->tileCount++];
        rec->entry = entry;
        rec->rebuild = miss ? 1 : 0;
        rec->dirtyCount = 0;
        rec->dirtyRects = nullptr;
        rec->viewport = {static_cast<uint16_t>(tileRes * tx - ox), static_cast<uint16_t>(w - (ty + 1) * tileRes + oy),
                         static_cast<uint16_t>(tileRes), static_cast<uint16_t>(tileRes)};
        entry->inUse = 1;
      }
    }
  }
  (void)view;
}

void R_SetupSunShadowDrawRecords(const GfxSceneView* view) {
  GfxBackEndData* frame = R_GetCurrentFrontEndFrame();
  if (frame) R_SetupSunShadowDrawRecordsInFrame(frame, view);
}

void R_SetupSunShadowDrawRecordsInFrame(GfxBackEndData* frame, const GfxSceneView* view) {
  // The index selects an element of frame->views, so a view outside the range is ignored.
  if (view->viewIndex < 0 || view->viewIndex >= GFX_MAX_FRAME_VIEWS) return;
  GfxSunShadow* sun = &frame->sunShadow;
  GfxViewInfo* info = &frame->views[view->viewIndex];
  uint32_t codeMeshSurfs = 0;
  const uint32_t count = std::min<uint32_t>(sun->partitionCount, GFX_SUN_SHADOW_PARTITIONS);
  frame->sunCascadeCount = count;
  for (uint32_t p = 0; p < count; p++) {
    GfxSunShadowPartition* part = &sun->partitions[p];
    part->drawRecord = p;
    codeMeshSurfs += R_AddCodeMeshSurfsToView(&info->codeMeshLists[2 + p], static_cast<int>(2 + p));
    GfxSunCascade* cascade = &frame->sunCascades[p];
    // Only as many tiles as the cascade can hold are copied and released.
    cascade->partitionCount = std::min<uint32_t>(part->tileCount, GFX_SUN_PARTITIONS);
    for (uint32_t j = 0; j < cascade->partitionCount; j++) {
      GfxSunShadowTileRecord* rec = &part->tiles[j];
      cascade->partitions[j].redraw = rec->rebuild;
      cascade->partitions[j].redrawMask = rec->dirtyCount;
      // The tile's static models are gathered by now: a later request may reuse it.
      if (rec->entry) rec->entry->inUse = 0;
    }
  }
  // The first partition's tiles decide for the whole view whether the cached sun path is used.
  info->cachedSun = sun->cacheMode && count && sun->partitions[0].tileCount ? 1u : 0u;
  // The translucent target is kept only if some partition received code mesh surfaces; otherwise
  // there is nothing to draw into it.
  sun->transTarget = codeMeshSurfs ? view->sunShadowTransTarget : static_cast<uint32_t>(R_RENDERTARGET_NONE);
}
