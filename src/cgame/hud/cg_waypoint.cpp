/*
 * Draws an icon over a world point in one of two ways, chosen by the waypoint's projected flag.
 * The usual way projects the point, optionally pulls it to the edge of the safe area and draws a
 * turned pointer there, then scales and fades the icon before drawing it. The projected way
 * measures how tall a fixed world height appears at the point and sizes the icon from that. Sizes
 * are given in virtual units and turned into pixels through the active screen mapping, and no
 * state is kept between calls.
 */
#include "cgame/hud/cg_waypoint.h"

#include <cmath>
#include <cstring>

#include "bgame/bg_state.h"
#include "cgame/hud/cg_hud_draw.h"
#include "cgame/hud/cg_hud_elem.h"
#include "cgame/predict/cg_predict.h"
#include "client/cl_draw2d.h"
#include "client/cl_scrn.h"

namespace {

constexpr float CG_WAYPOINT_ICON_WIDTH = 36.0f;
constexpr float CG_WAYPOINT_ICON_HEIGHT = 36.0f;
constexpr float CG_WAYPOINT_POINTER_FADE_DISTANCE = 30.0f;
constexpr float CG_WAYPOINT_INSET_LEFT = 0.0f;
constexpr float CG_WAYPOINT_INSET_RIGHT = 0.0f;
constexpr float CG_WAYPOINT_INSET_TOP = 0.0f;
constexpr float CG_WAYPOINT_INSET_BOTTOM = 0.0f;
constexpr float CG_WAYPOINT_CORNER_RADIUS = 105.0f;
constexpr float CG_WAYPOINT_SHRINK_DISTANCE = 500.0f;
// At 1 the shrink calculation in CG_DrawWaypoint always yields 1, so the icon keeps its size at
// the edge.
constexpr float CG_WAYPOINT_SHRINK_FACTOR = 1.0f;
constexpr float CG_WAYPOINT_PROJECTED_FACTOR = 4.0f;
constexpr float CG_WAYPOINT_PROJECTED_MIN = 30.0f;
constexpr float CG_WAYPOINT_PROJECTED_MAX = 640.0f;
constexpr float CG_WAYPOINT_PROJECTED_RISE = 60.0f;
constexpr float CG_RAD_TO_DEG = 57.29578f;

float CG_MappingScaleX(const ScreenMapping* m) { return m->scaleX * CL_GetScreenScaleX(); }
float CG_MappingScaleY(const ScreenMapping* m) { return m->scaleY * CL_GetScreenScaleY(); }

void CG_DrawCentred(float x, float y, float w, float h, float angle, const float* color, const Material* material) {
  // Turns a centre into the top-left corner: x 100 with width 36 starts at 82.
  CG_DrawRotatedMaterial(x - w * 0.5f, y - h * 0.5f, w, h, 0.0f, 0.0f, 1.0f, 1.0f, angle, color, material);
}

}  // namespace

// Position is both input and output. The point slides along the line to the centre, so its
// direction from there is kept until corner rounding. Take a safe area of 1000 by 600 without
// insets and the point (1500, 900): the centre is (500, 300), k becomes 0.5, and the point lands
// on the corner (1000, 600).
bool CG_ClampWaypointToScreenEdge(int localClientNum, float* p, float leftInset, float rightInset, float topInset,
                                  float bottomInset, float cornerRadius, float* dir, float* distance) {
  const ScreenMapping* m = CL_GetActiveScreenMapping(localClientNum);
  float left = m->titleSafePixels.left + leftInset, right = m->titleSafePixels.right - rightInset;
  float top = m->titleSafePixels.top + topInset, bottom = m->titleSafePixels.bottom - bottomInset;
  const float cx = (left + right) * 0.5f, cy = (top + bottom) * 0.5f;
  // Insets wider than the safe area leave only its centre line.
  if (left > right) left = right = cx;
  if (top > bottom) top = bottom = cy;
  const float ox = p[0], oy = p[1];
  // Toward the centre until the point lies inside the shrunk rectangle.
  float k = 1.0f;
  const float dx = ox - cx, dy = oy - cy;
  // Each crossed side limits k and the smallest wins, which brings the point inside all four. The
  // sign tests also keep dx and dy from being 0 in the divisions.
  if (dx > 0.0f && ox > right) k = std::fmin(k, (right - cx) / dx);
  if (dx < 0.0f && ox < left) k = std::fmin(k, (left - cx) / dx);
  if (dy > 0.0f && oy > bottom) k = std::fmin(k, (bottom - cy) / dy);
  if (dy < 0.0f && oy < top) k = std::fmin(k, (top - cy) / dy);
  float x = cx + dx * k, y = cy + dy * k;
  // A corner region is rounded onto the circle about its inner point.
  const float r = cornerRadius * (m->scaleX + m->scaleY) * 0.5f;
  // Only a point that was pulled in is rounded; one already inside a corner region stays where it
  // is.
  if (r > 0.0f && k < 1.0f) {
    const float ix = x < left + r ? left + r : x > right - r ? right - r : x;
    const float iy = y < top + r ? top + r : y > bottom - r ? bottom - r : y;
    // Both coordinates differ only in a corner; along a straight edge one is equal and the point
    // is kept. For (1000, 600) and r 100 the inner point is (900, 500), the length 141.4, and the
    // result about (970.7, 570.7).
    if (ix != x && iy != y) {
      const float ex = x - ix, ey = y - iy, len = std::sqrt(ex * ex + ey * ey);
      if (len > r) {
        x = ix + ex * r / len;
        y = iy + ey * r / len;
      }
    }
  }
  const float mx = ox - x, my = oy - y, moved = std::sqrt(mx * mx + my * my);
  p[0] = x;
  p[1] = y;
  *distance = moved;
  // A zero length has no direction, so the division below is skipped.
  if (moved <= 0.0f) {
    dir[0] = dir[1] = 0.0f;
    return false;
  }
  dir[0] = mx / moved;
  dir[1] = my / moved;
  return true;
}

float CG_AimPointFade(int localClientNum, const ScreenMapping* m, const float* p) {
  const float r = CG_AIM_FADE_RADIUS * (m->scaleX + m->scaleY) * 0.5f;
  // Also keeps the division by r * r below from dividing by zero.
  if (r <= 0.0f) return 1.0f;
  const float dx = p[0] - m->width * 0.5f, dy = p[1] - m->height * 0.5f, d2 = dx * dx + dy * dy;
  if (d2 >= r * r) return 1.0f;
  const PlayerState* ps = CG_PredictedPlayerState(localClientNum);
  const float ads = ps ? std::fmin(std::fmax(ps->adsFraction, 0.0f), 1.0f) : 0.0f;
  // With r 128, a point 64 pixels from the middle shows 0.25. At 32 pixels the share is 0.0625, so
  // the hip floor of 0.2 applies, while a fully aimed player sees 0.0625. Without a player state
  // the hip floor is used.
  return std::fmax(d2 / (r * r), (1.0f - ads) * CG_AIM_FADE_HIP_MIN + ads * CG_AIM_FADE_ADS_MIN);
}

void CG_DrawWaypoint(int localClientNum, const CgWaypoint* w) {
  if (w->projected) {
    CG_DrawWaypointProjected(localClientNum, w);
    return;
  }
  const ScreenMapping* m = CL_GetActiveScreenMapping(localClientNum);
  const float sx = CG_MappingScaleX(m), sy = CG_MappingScaleY(m), mean = (sx + sy) * 0.5f;
  // 1. Sizes in pixels.
  float iconW = CG_WAYPOINT_ICON_WIDTH * sx, iconH = CG_WAYPOINT_ICON_HEIGHT * sy;
  const float pointerW = w->pointerWidth * sx, pointerH = w->pointerHeight * sy, pointerOffset = w->pointerOffset * mean;
  // The lower bound keeps the fade division valid at a zero scale.
  const float fadeDistance = std::fmax(0.1f, CG_WAYPOINT_POINTER_FADE_DISTANCE * mean);
  // Room for the pointer beyond the clamped point. At scale 1 with offset 30 and height 12 the
  // margin is 36: the pointer's centre sits 30 out and its tip just reaches the safe area's edge.
  const float margin = pointerH * 0.5f + pointerOffset;
  // 2. Projection.
  float pos[2];
  // The result is not tested here, unlike in the projected form; bringing the position in is left
  // to the clamp.
  CG_WorldPosToScreen(localClientNum, m, w->point, &pos[0], &pos[1]);
  pos[1] += w->verticalOffset * sy;
  float color[4], pointerColor[4];
  std::memcpy(color, w->color, sizeof(color));
  // Two copies, because pointer and icon may fade in opposite directions.
  std::memcpy(pointerColor, w->color, sizeof(pointerColor));
  // 3. Off-screen pointer.
  float dir[2], distance = 0.0f;
  // The clamp rewrites pos, so the icon moves to the edge too. Without offscreenPointer the clamp
  // is not called and the icon stays at its projected position.
  if (w->offscreenPointer &&
      CG_ClampWaypointToScreenEdge(localClientNum, pos, CG_WAYPOINT_INSET_LEFT * sx + margin,
                                   CG_WAYPOINT_INSET_RIGHT * sx + margin, CG_WAYPOINT_INSET_TOP * sy + margin,
                                   CG_WAYPOINT_INSET_BOTTOM * sy + margin, CG_WAYPOINT_CORNER_RADIUS, dir, &distance) &&
      distance > 0.0f) {
    if (distance < fadeDistance) {
      pointerColor[3] *= distance / fadeDistance;
      // Cross-fade: at half the fade distance and full alpha, both pointer and icon stand at 0.5.
      // Beyond that distance only the pointer is left.
      if (w->fadeWithPointer) color[3] = 1.0f - pointerColor[3];
    } else if (w->fadeWithPointer) {
      color[3] = 0.0f;
    }
    const float shrink = CG_WAYPOINT_SHRINK_DISTANCE * mean;
    float factor = CG_WAYPOINT_SHRINK_FACTOR;
    if (distance < shrink) {
      const float r = distance / shrink;
      // Blends from full size at no displacement to the shrink factor at the shrink distance; a
      // factor of 0.5 would give 0.75 halfway.
      factor = r * CG_WAYPOINT_SHRINK_FACTOR + (1.0f - r);
    }
    iconW *= factor;
    iconH *= factor;
    // Screen Y grows downward, hence the minus: up is 0 degrees, right 90, down 180.
    const float angle = std::atan2(dir[0], -dir[1]) * CG_RAD_TO_DEG;
    CG_DrawCentred(pos[0] + dir[0] * pointerOffset, pos[1] + dir[1] * pointerOffset, pointerW, pointerH, angle,
                   pointerColor, w->pointerMaterial);
  }
  // 4-5. Distance and aim-point fades.
  if (!w->constantSize) {
    const float f = CG_WaypointDistanceFade(localClientNum, w->point);
    iconW *= f;
    iconH *= f;
  }
  // Uses the clamped position and touches the icon alone, as the pointer is already drawn.
  if (w->aimPointFade) color[3] *= CG_AimPointFade(localClientNum, m, pos);
  // 6. The icon.
  if (w->iconMaterial) CG_DrawCentred(pos[0], pos[1], iconW, iconH, 0.0f, color, w->iconMaterial);
}

// Draws with the waypoint's colour as it stands: no fades, pointer or vertical offset apply. Both
// ends of the measured height must project, or nothing is drawn.
void CG_DrawWaypointProjected(int localClientNum, const CgWaypoint* w) {
  const ScreenMapping* m = CL_GetActiveScreenMapping(localClientNum);
  const float above[3] = {w->point[0], w->point[1], w->point[2] + CG_WAYPOINT_PROJECTED_RISE};
  float ax, ay, bx, by;
  if (!CG_WorldPosToScreen(localClientNum, m, w->point, &ax, &ay)) return;
  if (!CG_WorldPosToScreen(localClientNum, m, above, &bx, &by)) return;
  const float sx = CG_MappingScaleX(m);
  const float d = std::sqrt((bx - ax) * (bx - ax) + (by - ay) * (by - ay));
  // If the 60 units span 50 pixels the icon is 200 wide. Seen from straight above, the span nears
  // 0 and the minimum of 30 virtual units holds.
  const float size =
      std::fmax(CG_WAYPOINT_PROJECTED_MIN * sx, std::fmin(CG_WAYPOINT_PROJECTED_MAX * sx, d * CG_WAYPOINT_PROJECTED_FACTOR));
  const float height = size * CL_GetPixelAspectFactor();
  if (w->iconMaterial) CG_DrawCentred((ax + bx) * 0.5f, (ay + by) * 0.5f, size, height, 0.0f, w->color, w->iconMaterial);
}
