/*
 * Turns a portal's polygon into the planes that bound what can be seen through it. A polygon is
 * cut by planes, its points in 2-D are reduced to a convex hull, and the hull's points in 3-D give
 * side planes through the eye, to which the near and far planes are added. The opening functions
 * read the eye, matrices and planes from one shared view, so that view must be filled through
 * R_GetPortalViewParms first; clipping, hull and distance walks depend on their arguments alone. A
 * plane's inside is its positive side.
 */
#include "render/frontend/r_portal_clip.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/config/dvar.h"
#include "core/math/math_vector.h"

namespace {

constexpr uint32_t R_DVAR_HASH_PORTAL_RECT_DOT = 0x8EBF1CA1;
constexpr uint32_t R_DVAR_HASH_PORTAL_SMALL_AREA = 0xE1EED2E9;
constexpr uint32_t R_DVAR_HASH_PORTAL_ALWAYS_RECT = 0xBC396C2D;

constexpr float CLIP_EPSILON = 0.001f;
constexpr float HULL_EPSILON = 0.001f;
constexpr float PLANE_EPSILON = 0.001f;
// Below this clip w a point is behind the eye, or so close to it that the perspective divide gives
// no usable screen position.
constexpr float BEHIND_EYE_W = 0.125f;

enum ClipSide { SIDE_FRONT, SIDE_BACK, SIDE_ON };

// The near and far planes are held as pointers, not copies, so they must stay alive while the
// opening functions run.
PortalViewParms s_portalView;

float R_PlaneDistance(const float* p, const float* plane) {
  return plane[0] * p[0] + plane[1] * p[1] + plane[2] * p[2] + plane[3];
}

// The right-hand unit normal of the edge a -> b and the signed distance of p from that edge.
struct HullEdge {
  float n[2];
  float base;
};
// Two equal points give length 0 and NaN results. The hull code's comparisons are all false for a
// NaN distance, so no point is then picked as farthest and the set ends as degenerate.
HullEdge R_HullEdge(const float* a, const float* b) {
  float n[2] = {b[1] - a[1], a[0] - b[0]};
  const float len = std::sqrt(n[0] * n[0] + n[1] * n[1]);
  HullEdge e;
  e.n[0] = n[0] / len;
  e.n[1] = n[1] / len;
  e.base = e.n[0] * a[0] + e.n[1] * a[1];
  return e;
}
float R_HullDist(const HullEdge& e, const float* p) { return e.n[0] * p[0] + e.n[1] * p[1] - e.base; }

// Emits, in order, the hull points strictly between a and b that lie outside (left of) the edge.
void R_HullSide(const float (*pts)[2], int a, int b, const int* set, int n, int* out, int* outCount) {
  const HullEdge e = R_HullEdge(pts[a], pts[b]);
  int outside[GFX_PORTAL_CLIP_MAX_POINTS];
  int count = 0, far = -1;
  float farDist = -HULL_EPSILON;
  for (int i = 0; i < n; i++) {
    const float d = R_HullDist(e, pts[set[i]]);
    if (!(d < -HULL_EPSILON)) continue;
    outside[count++] = set[i];
    if (d < farDist) {
      farDist = d;
      far = set[i];
    }
  }
  if (far < 0) return;
  // Only points outside a -> b can lie outside the two new edges, so each level passes on a
  // smaller set. The farthest point is at distance 0 from both edges and drops out, which ends the
  // recursion.
  R_HullSide(pts, a, far, outside, count, out, outCount);
  out[(*outCount)++] = far;
  R_HullSide(pts, far, b, outside, count, out, outCount);
}

// A side plane's normal through the eye and two points (or along the direction to infinity).
// The cross product and the normalisation are written out here (the same arithmetic as the
// math library's): the flood makes several of these per portal and the calls showed in profiles.
void R_EdgeNormal(const float* from, const float* to, float* n) {
  const PortalViewParms& v = s_portalView;
  float a[3], b[3];
  // For an eye at infinity the eye field is a direction. Its product with (to - from) is what the
  // finite product tends to as the eye moves away, so both branches turn the normal the same way.
  if (v.directional) {
    a[0] = v.eye[0], a[1] = v.eye[1], a[2] = v.eye[2];
    b[0] = to[0] - from[0], b[1] = to[1] - from[1], b[2] = to[2] - from[2];
  } else {
    a[0] = to[0] - v.eye[0], a[1] = to[1] - v.eye[1], a[2] = to[2] - v.eye[2];
    b[0] = from[0] - v.eye[0], b[1] = from[1] - v.eye[1], b[2] = from[2] - v.eye[2];
  }
  const float c[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  const float length = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
  // Coincident points, or an edge in line with the eye, give a zero vector instead of NaN; the
  // loops over hull edges look for it and make no plane.
  const float divisor = length == 0.0f ? 1.0f : length;
  n[0] = c[0] / divisor;
  n[1] = c[1] / divisor;
  n[2] = c[2] / divisor;
}

void R_Project(const float m[4][4], float x, float y, float z, float w, float* out) {
  for (int j = 0; j < 4; j++) out[j] = x * m[0][j] + y * m[1][j] + z * m[2][j] + w * m[3][j];
}

}  // namespace

PortalViewParms* R_GetPortalViewParms() { return &s_portalView; }

const float (*R_ClipPolygonToPlane(const float (*points)[3], int* count, const float* plane,
                                   float (*out)[3]))[3] {
  const int n = std::min(*count, GFX_PORTAL_CLIP_MAX_POINTS);
  float dist[GFX_PORTAL_CLIP_MAX_POINTS];
  uint8_t side[GFX_PORTAL_CLIP_MAX_POINTS];
  bool anyFront = false, anyBack = false;
  for (int i = 0; i < n; i++) {
    // The shift centres the tolerance band: a raw distance below 0 is back, one above 0.002 is
    // front, and 0 to 0.002 is on the plane.
    dist[i] = R_PlaneDistance(points[i], plane) - CLIP_EPSILON;
    side[i] = dist[i] < -CLIP_EPSILON ? SIDE_BACK : dist[i] > CLIP_EPSILON ? SIDE_FRONT : SIDE_ON;
    anyFront |= side[i] == SIDE_FRONT;
    anyBack |= side[i] == SIDE_BACK;
  }
  // Without a point clearly in front nothing is kept, even if points lie on the plane. An empty
  // polygon ends here too.
  if (!anyFront) {
    *count = 0;
    return nullptr;
  }
  if (!anyBack) return points;
  int made = 0;
  for (int i = 0; i < n && made < GFX_PORTAL_CLIP_MAX_POINTS; i++) {
    const float* p = points[i];
    // A point on the plane is itself the corner of the cut, so no crossing is made on the edges
    // next to it. Output can run ahead of the input index, so out must not overlap points.
    if (side[i] == SIDE_ON) {
      std::memcpy(out[made++], p, sizeof(out[0]));
      continue;
    }
    if (side[i] == SIDE_FRONT) std::memcpy(out[made++], p, sizeof(out[0]));
    const int j = i + 1 == n ? 0 : i + 1;
    if (side[j] == SIDE_ON || side[j] == side[i] || made == GFX_PORTAL_CLIP_MAX_POINTS) continue;
    const float* q = points[j];
    // Cuts where the shifted distance is 0, that is 0.001 in front of the plane. Shifted distances
    // 3 and -1 give t = 3 / 4. The two ends lie beyond the band on opposite sides, so the divisor
    // is not 0.
    const float t = dist[i] / (dist[i] - dist[j]);
    for (int k = 0; k < 3; k++) out[made][k] = p[k] + (q[k] - p[k]) * t;
    made++;
  }
  *count = made;
  return out;
}

int R_ConvexHull2D(const float (*points)[2], int count, float (*out)[2]) {
  if (count < 3) return 0;
  const int n = std::min(count, GFX_PORTAL_CLIP_MAX_POINTS);
  float pts[GFX_PORTAL_CLIP_MAX_POINTS][2];
  // Coordinates relative to the first point keep the edge products small when the input lies far
  // from the origin. The copy also lets out be the same array as points.
  const float ox = points[0][0], oy = points[0][1];
  for (int i = 0; i < n; i++) {
    pts[i][0] = points[i][0] - ox;
    pts[i][1] = points[i][1] - oy;
  }
  int low = 0, high = 0;
  for (int i = 1; i < n; i++) {
    if (pts[i][1] < pts[low][1]) low = i;
    // With >= here and < above, low and high differ even if all points share one height: low stays
    // 0 and high becomes the last point.
    if (pts[i][1] >= pts[high][1]) high = i;
  }
  const HullEdge e = R_HullEdge(pts[low], pts[high]);
  int neg[GFX_PORTAL_CLIP_MAX_POINTS], pos[GFX_PORTAL_CLIP_MAX_POINTS];
  int negCount = 0, posCount = 0, farNeg = -1, farPos = -1;
  float farNegDist = -HULL_EPSILON, farPosDist = HULL_EPSILON;
  for (int i = 0; i < n; i++) {
    if (i == low || i == high) continue;
    const float d = R_HullDist(e, pts[i]);
    if (d > 0.0f) {
      pos[posCount++] = i;
      if (d > farPosDist) {
        farPosDist = d;
        farPos = i;
      }
    } else {
      neg[negCount++] = i;
      if (d < farNegDist) {
        farNegDist = d;
        farNeg = i;
      }
    }
  }
  // No point is farther than the tolerance from the line low-high on either side, so there is no
  // area.
  if (farNeg < 0 && farPos < 0) return 0;
  int order[GFX_PORTAL_CLIP_MAX_POINTS];
  int made = 0;
  // Goes up the left side from low to high and down the right side back, which gives the clockwise
  // order. Each index enters once, so the hull has at most n points.
  order[made++] = low;
  if (farNeg >= 0) {
    R_HullSide(pts, low, farNeg, neg, negCount, order, &made);
    order[made++] = farNeg;
    R_HullSide(pts, farNeg, high, neg, negCount, order, &made);
  }
  order[made++] = high;
  if (farPos >= 0) {
    R_HullSide(pts, high, farPos, pos, posCount, order, &made);
    order[made++] = farPos;
    R_HullSide(pts, farPos, low, pos, posCount, order, &made);
  }
  for (int i = 0; i < made; i++) {
    out[i][0] = pts[order[i]][0] + ox;
    out[i][1] = pts[order[i]][1] + oy;
  }
  return made;
}

PortalOpeningSettings R_GetPortalOpeningSettings() {
  return {Dvar_GetFloatByHash(R_DVAR_HASH_PORTAL_RECT_DOT), Dvar_GetFloatByHash(R_DVAR_HASH_PORTAL_SMALL_AREA),
          Dvar_GetBoolByHash(R_DVAR_HASH_PORTAL_ALWAYS_RECT)};
}

int R_PortalOpeningPlanes(float (*out)[4], int k, const float (*hull)[3], bool* largeOnScreen) {
  return R_PortalOpeningPlanesWith(R_GetPortalOpeningSettings(), out, k, hull, largeOnScreen);
}

// Needs at least one hull point and room for 16 planes in out. The hull should run
// counterclockwise on screen with y up, which makes the side normals point into the opening.
int R_PortalOpeningPlanesWith(const PortalOpeningSettings& settings, float (*out)[4], int k, const float (*hull)[3],
                              bool* largeOnScreen) {
  const PortalViewParms& v = s_portalView;
  k = std::min(k, GFX_PORTAL_CLIP_MAX_POINTS);
  float normals[GFX_PORTAL_CLIP_MAX_POINTS][3];
  for (int i = 0; i < k; i++) R_EdgeNormal(hull[i], hull[i + 1 == k ? 0 : i + 1], normals[i]);

  const float rectDot = settings.rectDot;
  const float smallArea = settings.smallArea;
  const bool alwaysRect = settings.alwaysRect;
  // Keeps the plane count within GFX_PORTAL_MAX_OPENING_PLANES: 4 rectangle planes, 10 edge
  // planes, near and far make 16. A hull with more points gets the rectangle instead of its edges.
  const bool manyPoints = k > GFX_PORTAL_EDGE_PLANE_MAX_POINTS;
  int planes = 0;
  *largeOnScreen = true;
  if (manyPoints || alwaysRect || rectDot > 0.0f || smallArea > 0.0f) {
    float screen[GFX_PORTAL_CLIP_MAX_POINTS][2];
    float minX = 1.0f, maxX = -1.0f, minY = 1.0f, maxY = -1.0f;
    bool behind = false;
    for (int i = 0; i < k; i++) {
      float clip[4];
      R_Project(v.viewProj, hull[i][0], hull[i][1], hull[i][2], 1.0f, clip);
      if (clip[3] < BEHIND_EYE_W) {
        behind = true;
        break;
      }
      screen[i][0] = clip[0] / clip[3];
      screen[i][1] = clip[1] / clip[3];
      if (i == 0) {
        minX = maxX = screen[i][0];
        minY = maxY = screen[i][1];
      } else {
        minX = std::min(minX, screen[i][0]);
        maxX = std::max(maxX, screen[i][0]);
        minY = std::min(minY, screen[i][1]);
        maxY = std::max(maxY, screen[i][1]);
      }
    }
    // With a point behind the eye the projected bounds mean nothing, so the rectangle becomes the
    // whole screen and the portal counts as large.
    if (behind) {
      minX = minY = -1.0f;
      maxX = maxY = 1.0f;
    } else if ((maxX - minX) * (maxY - minY) * 0.25f < smallArea) {
      *largeOnScreen = false;
    } else {
      // Sums twice the signed area; 0.125 turns that into a share of the screen's area of 4. A
      // hull filling the screen gives 8, so a share of 1. The box test before it settles small
      // portals early, since a hull is never larger than its box.
      float sum = 0.0f;
      for (int i = 0; i < k; i++) {
        const float* next = screen[i + 1 == k ? 0 : i + 1];
        const float* prev = screen[i == 0 ? k - 1 : i - 1];
        sum += screen[i][0] * (next[1] - prev[1]);
      }
      *largeOnScreen = 0.125f * sum >= smallArea;
    }

    if (manyPoints || alwaysRect || rectDot > 0.0f) {
      const float corners2d[4][2] = {{minX, maxY}, {minX, minY}, {maxX, minY}, {maxX, maxY}};
      float corners[4][3];
      for (int c = 0; c < 4; c++) {
        float p[4];
        // The depth of 1 is no constraint: every point on a corner's view ray lies in the same
        // plane through the eye.
        R_Project(v.invViewProj, corners2d[c][0], corners2d[c][1], 1.0f, 1.0f, p);
        for (int j = 0; j < 3; j++) corners[c][j] = p[j] / p[3];
      }
      const bool testDots = !alwaysRect && !manyPoints;
      for (int c = 0; c < 4; c++) {
        float n[3];
        R_EdgeNormal(corners[c], corners[c + 1 == 4 ? 0 : c + 1], n);
        bool skip = false;
        // A rectangle plane nearly parallel to an edge plane adds little, as the edge plane is
        // emitted below. Without edge planes (many points) or with alwaysRect all four stay.
        for (int i = 0; testDots && i < k && !skip; i++) skip = Vec3_Dot(n, normals[i]) > rectDot;
        if (skip) continue;
        const float nc = Vec3_Dot(n, corners[c]);
        std::memcpy(out[planes], n, sizeof(n));
        // Moves the plane outwards by at least 0.001, and by more far from the origin, where float
        // error grows: nc = 5000 gives 0.005.
        out[planes][3] = std::max(PLANE_EPSILON, 1e-6f * std::fabs(nc)) - nc;
        planes++;
      }
    }
  }
  if (!manyPoints) {
    for (int i = 0; i < k; i++) {
      const float* n = normals[i];
      if (n[0] * n[0] + n[1] * n[1] + n[2] * n[2] == 0.0f) continue;
      std::memcpy(out[planes], n, 3 * sizeof(float));
      // The same outward slack for an edge: normal (1, 0, 0) through x = 5 gives -4.999, so points
      // from x = 4.999 on are inside.
      out[planes][3] = PLANE_EPSILON - Vec3_Dot(n, hull[i]);
      planes++;
    }
  }
  if (v.nearPlane) {
    std::memcpy(out[planes], v.nearPlane, 4 * sizeof(float));
    // Pushes the near plane forward to the hull's nearest point, so what lies between the eye and
    // the portal is outside. A nearest distance of 30 lowers the plane's last term by 30.
    const float m = R_MinPlaneDistance(hull, k, v.nearPlane);
    if (m > 0.0f) out[planes][3] -= m;
    planes++;
  }
  if (v.farPlane) {
    std::memcpy(out[planes], v.farPlane, 4 * sizeof(float));
    planes++;
  }
  return planes;
}

// Relies on the shared view's directional flag being set already. Makes edge planes only, with no
// rectangle, near or far plane; 0 also results when the hull has too many points.
int R_PortalOpeningPlanesDirectional(float (*out)[4], int k, const float (*hull)[3]) {
  if (k > GFX_PORTAL_EDGE_PLANE_MAX_POINTS) return 0;
  int planes = 0;
  for (int i = 0; i < k; i++) {
    float n[3];
    R_EdgeNormal(hull[i], hull[i + 1 == k ? 0 : i + 1], n);
    if (n[0] * n[0] + n[1] * n[1] + n[2] * n[2] == 0.0f) continue;
    std::memcpy(out[planes], n, sizeof(n));
    out[planes][3] = PLANE_EPSILON - Vec3_Dot(n, hull[i]);
    planes++;
  }
  return planes;
}

float R_PortalQueueKey(const float (*polygon)[3], int count, const float* plane) {
  const float first = R_PlaneDistance(polygon[0], plane);
  const float last = R_PlaneDistance(polygon[count - 1], plane);
  // Convex: the distances rise to one peak and fall again, so the walk stops at the peak.
  float best;
  // Starts at the higher end, from which the distances can only rise towards the peak: 4, 6, 7, 5,
  // 3 starts at 4 and stops at 5 with 7. The polygon needs at least one point.
  if (first > last) {
    best = first;
    for (int i = 1; i < count; i++) {
      const float d = R_PlaneDistance(polygon[i], plane);
      if (!(d > best)) break;
      best = d;
    }
  } else {
    best = last;
    for (int i = count - 2; i >= 0; i--) {
      const float d = R_PlaneDistance(polygon[i], plane);
      if (!(d > best)) break;
      best = d;
    }
  }
  return best;
}

float R_MinPlaneDistance(const float (*polygon)[3], int count, const float* plane) {
  // Rounding noise grows with the plane's offset, so the walks end only at a rise larger than
  // this. An offset of 2000 gives 0.002.
  const float t = 1e-6f * std::fabs(plane[3]);
  const float first = R_PlaneDistance(polygon[0], plane);
  const float last = R_PlaneDistance(polygon[count - 1], plane);
  // Ends this close do not tell which way the distances fall, so all points are read.
  if (std::fabs(first - last) <= t) {
    float best = first;
    for (int i = 1; i < count; i++) best = std::min(best, R_PlaneDistance(polygon[i], plane));
    return best;
  }
  if (last <= first) {
    float best = last;
    for (int i = count - 2; i >= 0; i--) {
      const float d = R_PlaneDistance(polygon[i], plane);
      if (d > best + t) break;
      best = std::min(best, d);
    }
    return best;
  }
  float best = first;
  for (int i = 1; i < count; i++) {
    const float d = R_PlaneDistance(polygon[i], plane);
    if (d > best + t) break;
    best = std::min(best, d);
  }
  return best;
}
