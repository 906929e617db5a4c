#pragma once
// The geometric core of the portal flood: polygons clipped against planes, the 2-D convex hull
// of a portal's clipped points, the planes of the opening a clipped portal leaves, and the two
// distance walks over convex polygons.

#include <cstdint>

constexpr int GFX_PORTAL_CLIP_MAX_POINTS = 128;
constexpr int GFX_PORTAL_HULL_MAX_POINTS = 64;
constexpr int GFX_PORTAL_MAX_OPENING_PLANES = 16;
constexpr int GFX_PORTAL_EDGE_PLANE_MAX_POINTS = 10;  // more hull points: the rectangle planes

// The view the flood works for: the eye (w 0 for an eye at infinity, the directional flag set),
// its near and far planes, and the view-projection matrix with its inverse, rows applied as
// clip = x row0 + y row1 + z row2 + row3.
struct PortalViewParms {
  float eye[4];
  bool directional;
  const float* nearPlane;
  const float* farPlane;  // null without a far plane
  float viewProj[4][4];
  float invViewProj[4][4];
};

PortalViewParms* R_GetPortalViewParms();

// Keeps the side n.p + d > 0.002; points within that band of the plane stay. Returns the input
// when nothing is cut, the output when something is, null (count 0) when nothing is left.
const float (*R_ClipPolygonToPlane(const float (*points)[3], int* count, const float* plane,
                                   float (*out)[3]))[3];
// Quickhull with a 0.001 tolerance over at most 128 points (x, y pairs); clockwise from the
// lowest point. Returns the hull's count, 0 for a degenerate set.
int R_ConvexHull2D(const float (*points)[2], int count, float (*out)[2]);
// The planes of the opening through the k hull points (3-D, in order), at most 16; the flag
// says whether the portal covers enough of the screen for the full flood.
int R_PortalOpeningPlanes(float (*out)[4], int k, const float (*hull)[3], bool* largeOnScreen);
// The three settings the opening planes read; a flood reads them once and passes them on.
struct PortalOpeningSettings {
  float rectDot;
  float smallArea;
  bool alwaysRect;
};
PortalOpeningSettings R_GetPortalOpeningSettings();
int R_PortalOpeningPlanesWith(const PortalOpeningSettings& settings, float (*out)[4], int k, const float (*hull)[3],
                              bool* largeOnScreen);
int R_PortalOpeningPlanesDirectional(float (*out)[4], int k, const float (*hull)[3]);
// The largest and the smallest signed distance of a convex polygon's points to a plane.
float R_PortalQueueKey(const float (*polygon)[3], int count, const float* plane);
float R_MinPlaneDistance(const float (*polygon)[3], int count, const float* plane);
