#pragma once
// The 2-D waypoint of a script HUD element: an icon over a world point that slides to the safe
// area's edge with a turned pointer when the point leaves the view, shrinks with distance and
// fades near the aim point; or, in the projected form, sized by 60 world units over the point.

struct Material;
struct ScreenMapping;

struct CgWaypoint {
  float point[3];
  const Material* iconMaterial;
  float color[4];
  float verticalOffset;  // virtual units
  const Material* pointerMaterial;
  float pointerWidth, pointerHeight;  // virtual units
  float pointerOffset;                // how far beyond the clamped point the pointer sits
  bool fadeWithPointer;
  bool aimPointFade;
  bool offscreenPointer;
  bool constantSize;
  bool projected;
};

// The waypoint defaults of the element's off-screen settings.
constexpr float CG_WAYPOINT_EDGE_OFFSET = -17.0f;
constexpr float CG_WAYPOINT_POINTER_WIDTH = 25.0f;
constexpr float CG_WAYPOINT_POINTER_HEIGHT = 12.0f;
constexpr float CG_WAYPOINT_POINTER_DISTANCE = 30.0f;

void CG_DrawWaypoint(int localClientNum, const CgWaypoint* waypoint);
void CG_DrawWaypointProjected(int localClientNum, const CgWaypoint* waypoint);
// The screen position (pixels) pulled inside the safe area shrunk by the insets, corners rounded
// to cornerRadius x the mean scale; true when it moved, with the unit direction from the new
// toward the old position and the distance moved.
bool CG_ClampWaypointToScreenEdge(int localClientNum, float* position, float leftInset, float rightInset,
                                  float topInset, float bottomInset, float cornerRadius, float* outDirection,
                                  float* outDistance);
// How much of an icon shows at a screen point (pixels) near the aim point, the screen's middle:
// 1 outside the fade radius (in virtual units), else the squared share of the radius, no less
// than the floor that moves from the hip-fire one to the sighted one as the player aims.
constexpr float CG_AIM_FADE_RADIUS = 128.0f;
constexpr float CG_AIM_FADE_HIP_MIN = 0.2f;
constexpr float CG_AIM_FADE_ADS_MIN = 0.0f;
float CG_AimPointFade(int localClientNum, const ScreenMapping* mapping, const float* screenPoint);
