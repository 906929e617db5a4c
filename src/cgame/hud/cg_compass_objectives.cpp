// Objective icons on the compass and the full map, and the heading tape with its markers and
// distances.

#include <cmath>
#include <cstdio>
#include <cstring>

#include "bgame/bg_state.h"
#include "cgame/cg_module.h"
#include "cgame/hud/cg_compass.h"
#include "cgame/hud/cg_compass_local.h"
#include "cgame/hud/cg_hud_draw.h"
#include "cgame/hud/cg_hud_sets.h"
#include "cgame/hud/cg_owner_draw.h"
#include "cgame/predict/cg_predict.h"
#include "client/cl_cgame.h"
#include "client/cl_draw2d.h"
#include "client/cl_scrn.h"
#include "core/config/dvar.h"
#include "render/resources/r_material.h"
#include "ui/menus/ui_draw.h"
#include "ui/menus/ui_main.h"

namespace {

// Draws the predicted player's objective records in two ways: as icons on the compass or full map,
// and as markers with distances on a heading tape. Both ways find an objective's position and
// material through the same helpers. The icon routine fades by distance, holds icons at the edge
// and adds cross lines for one type. The tape routine turns the view yaw into a texture offset and
// each objective into a bearing relative to the view. Marker slides from one end of the tape to
// the other keep their state in the client's compass globals between calls.
constexpr float kDistanceColor[3] = {1.0f, 0.89f, 0.0f};
// One world unit is an inch: 1000 units read as 25.4 m.
constexpr float kMetresPerUnit = 0.0254f;
// A larger divisor makes a shorter slide; this one moves a marker about 0.023 of the tape's width
// past the end.
constexpr float kSlideDivisor = 42.666668f;
constexpr int kDistanceChars = 20;

float Value(const Dvar* d, float fallback) { return d ? d->current.value : fallback; }

// Only types 1 and 4 have an icon. Records of the spectator team go to the caster view alone, and
// the others to everyone else.
bool Shown(const ObjectiveSlot& o, bool caster) {
  if (o.type != 1 && o.type != 4) return false;
  return (o.srMember02 == CG_TEAM_SPECTATOR) == caster;
}

// The entry's position: its entity's origin when it names one.
void Position(int localClient, const ObjectiveSlot& o, float* out, float* yaw) {
  memcpy(out, o.origin, sizeof(o.origin));
  *yaw = 0;
  // A record that names no entity keeps its own origin and a yaw of 0.
  if (o.entityNum == static_cast<int16_t>(CG_COMPASS_NO_ENTITY)) return;
  float axis[3][3];
  // The yaw comes from the entity's forward axis in degrees: an axis of (0, 1) gives 90. It stays
  // 0 when the placement fails.
  if (CG_GetEntityPlacement(localClient, o.entityNum, out, axis)) *yaw = std::atan2(axis[0][1], axis[0][0]) * 57.29578f;
}

}  // namespace

const Material* CG_GetObjectiveMaterial(int localClient, int iconIndex, int) {
  char name[CG_CONFIG_MATERIAL_NAME_MAX];
  // An icon index without a configured name falls back to the general objective material.
  if (CG_GetConfigMaterialName(localClient, iconIndex, name, sizeof(name))) return CG_RegisterHudMaterial(name);
  return CG_RegisterHudMaterial("objective");
}

void CG_DrawCompassObjectives(int localClient, int kind, const float* origin, const UIRectDef* rect,
                              const Material* material, const float* color, const float (*warp)[2]) {
  const CgClientGameGlobalsView v = CG_CompassViewer(localClient);
  const PlayerState* ps = CG_PredictedPlayerState(localClient);
  // The panel's fade times the colour's alpha; it serves below as the upper limit for each icon.
  const float a = CG_GetCompassAlpha(localClient, CG_GetHudSetTimes()->compass, kind) * color[3];
  if (a == 0.0f || !ps) return;
  float drawn[4];
  CG_CompassCalcDimensions(kind, rect, origin, &drawn[0], &drawn[1], &drawn[2], &drawn[3]);
  if (!v.valid) return;
  float up[2];
  CG_GetCompassUpAxis(localClient, up);
  // The compass turns with its up axis, while the other kinds keep the level's fixed north.
  if (kind != CG_COMPASS_KIND_COMPASS) {
    const CgCompassLevel& level = CG_GetCompassGlobals(localClient)->level;
    up[0] = level.north[0];
    up[1] = level.north[1];
  }
  const float iw = Value(g_compassDvars.objectiveSize[0], 17.0f), ih = Value(g_compassDvars.objectiveSize[1], 17.0f);
  const float nearD = CG_GetCompassRange(localClient), farD = Value(g_compassDvars.objectiveFarDistance, 2048.0f);
  const float farAlpha = Value(g_compassDvars.objectiveFarAlpha, 1.0f);
  const ScreenMapping* mapping = CL_GetActiveScreenMapping(localClient);
  for (const ObjectiveSlot& o : ps->subRecords) {
    if (!Shown(o, v.caster)) continue;
    float pos[3], yaw;
    Position(localClient, o, pos, &yaw);
    // Distance is measured on the ground plane, so height differences do not fade an icon.
    const float dx = pos[0] - v.viewOrigin[0], dy = pos[1] - v.viewOrigin[1];
    const float d = std::sqrt(dx * dx + dy * dy);
    float alpha = 1.0f;
    // Alpha falls in a straight line from 1 at the compass range to farAlpha at the far distance.
    // With 1000, 2000 and 0.4, an objective at 1500 gets 0.7. Equal distances switch the fade off,
    // which also avoids a division by zero.
    if (d >= farD && farD != nearD) alpha = farAlpha;
    else if (d > nearD && farD != nearD) alpha = 1.0f - (1.0f - farAlpha) * (d - nearD) / (farD - nearD);
    // A cap, not a product: 0.7 under a panel alpha of 0.5 becomes 0.5.
    if (alpha > a) alpha = a;
    float raw[2], clamped[2];
    // The raw offset serves the overhang and the cross lines, the clamped one the icon itself.
    CG_WorldPosToCompass(localClient, kind, drawn, up, v.viewOrigin, pos, raw, clamped);
    // How far the unclamped icon hangs past the rectangle, in icon sizes.
    const float cx = drawn[0] + drawn[2] * 0.5f + raw[0], cy = drawn[1] + drawn[3] * 0.5f + raw[1];
    float over = 0.0f;
    // The largest overhang of the four sides counts. An icon centred on the left edge gives 0.5,
    // and one centred half an icon beyond it gives 1, which hides the lines.
    over = std::fmax(over, (drawn[0] - (cx - iw * 0.5f)) / iw);
    over = std::fmax(over, (drawn[1] - (cy - ih * 0.5f)) / ih);
    over = std::fmax(over, ((cx + iw * 0.5f) - (drawn[0] + drawn[2])) / iw);
    over = std::fmax(over, ((cy + ih * 0.5f) - (drawn[1] + drawn[3])) / ih);
    const float vis = 1.0f - std::fmin(over, 1.0f);
    float c[4] = {color[0], color[1], color[2], alpha};
    // Only the cross lines fade with the overhang; the icon keeps its alpha.
    if (vis > 0.0f && o.type == 4) {
      float lc[4] = {color[0], color[1], color[2], alpha * vis};
      // Each line is tested on its own axis, so one can still be drawn when the other has left the
      // rectangle.
      if (cy >= drawn[1] && cy <= drawn[1] + drawn[3]) {
        CL_DrawStretchPic(mapping, drawn[0], cy - 1.0f, drawn[2], 2.0f, rect->horzAlign, rect->vertAlign, 0, 0, 1, 1,
                          lc, material);
      }
      if (cx >= drawn[0] && cx <= drawn[0] + drawn[2]) {
        CG_DrawQuarterTurnPic(mapping, cx, drawn[1], 2.0f, drawn[3], rect->horzAlign, rect->vertAlign, lc, material);
      }
    }
    const bool rotated = o.srMember03 != 0;
    const float angle = rotated ? CG_CompassIconAngle(localClient, kind, yaw) : 0.0f;
    CG_CompassDrawIcon(localClient, drawn, rect, clamped, iw, ih, angle, rotated, c,
                       CG_GetObjectiveMaterial(localClient, o.srMember01, 0), warp);
  }
}

// Maps an offset from -halfRange to halfRange onto 0 to 1 along the tape: 90 with a half range of
// 180 gives 0.75. A marker that jumps from one end to the other is animated, moving out past the
// old end and then in from beyond the new one.
void CG_CompassTickerMarkerSlide(int localClient, float* out, float offset, float halfRange, float divisor) {
  CgTickerTransition& tr = CG_GetCompassGlobals(localClient)->ticker;
  const int32_t now = CG_CompassViewer(localClient).now;
  // Seconds to whole milliseconds, rounded: 0.25 becomes 250.
  const int32_t T = static_cast<int32_t>(std::floor(Value(g_compassDvars.tickerTransition, 0.25f) * 1000.0f + 0.5f));
  float p;
  if (offset < -halfRange) {
    p = 0.0f;
    // A slide starts only if the last position was pinned at the opposite end and none is running.
    if (tr.lastPosition == 1.0f && tr.startTime == 0) tr = {tr.lastPosition, 0.0f, now};
  } else if (offset > halfRange) {
    p = 1.0f;
    if (tr.lastPosition == 0.0f && tr.startTime == 0) tr = {tr.lastPosition, 1.0f, now};
  } else {
    p = (offset + halfRange) / (2.0f * halfRange);
  }
  // Stored before the animation changes p, so the next call compares against the real position.
  tr.lastPosition = p;
  if (tr.startTime != 0) {
    // u runs from 0 to 2 over the transition. A clock that went back or a zero duration gives 2,
    // which ends the slide at once.
    const float u = now < tr.startTime || T <= 0 ? 2.0f : 2.0f * static_cast<float>(now - tr.startTime) / T;
    if (u < 1.0f) {
      // With edge 0 and 250 ms, 50 ms gives u 0.4 and a position of about 1.009, just past the old
      // end; 200 ms gives u 1.6 and about -0.009, coming in at the new one.
      p = tr.edge == 0.0f ? 1.0f + u / divisor : -u / divisor;
    } else if (u < 2.0f) {
      p = tr.edge == 0.0f ? -(2.0f - u) / divisor : tr.edge + (2.0f - u) / divisor;
    } else {
      tr.startTime = 0;
      p = tr.edge;
    }
  }
  *out = p;
}

void CG_FormatCompassDistance(float metres, char* out, int size) {
  if (metres < Value(g_compassDvars.tickerTenths, 10.0f)) {
    // Truncated before printing, as rounding would turn 9.99 into "10.0m"; it shows as "9.9m".
    // From the limit upwards only whole metres are shown, so 12.7 gives "12m".
    snprintf(out, static_cast<size_t>(size), "%.1fm", std::trunc(metres * 10.0f) / 10.0f);
  } else {
    snprintf(out, static_cast<size_t>(size), "%im", static_cast<int>(metres));
  }
}

void CG_DrawCompassDistance(int localClient, float metres, float centreX, float markerY, float iconH, const UIRectDef*,
                            const float* color, const FontHandle* font, float textScale, int style) {
  char text[64];
  CG_FormatCompassDistance(metres, text, sizeof(text));
  // The passed colour gives only its alpha; the text keeps its fixed colour.
  const float c[4] = {kDistanceColor[0], kDistanceColor[1], kDistanceColor[2], color[3]};
  const float w = static_cast<float>(UI_TextWidth(text, kDistanceChars, font, textScale));
  CL_DrawText(CL_GetActiveScreenMapping(localClient), text, kDistanceChars, font, centreX - w * 0.5f,
              markerY + iconH + 2.0f, 0, 0, textScale, textScale, c, style);
}

void CG_DrawCompassTicker(int localClient, int kind, const float* origin, const UIRectDef* rect,
                          const Material* material, const float* color, const FontHandle* font, float textScale,
                          int textStyle, bool markers, const float (*warp)[2]) {
  const float a = CG_GetCompassFadeAlpha(localClient, CG_GetHudSetTimes()->compass, CG_COMPASS_KIND_COMPASS);
  if (a == 0.0f) return;
  const CgCompassLevel& level = CG_GetCompassGlobals(localClient)->level;
  const float viewYaw = CG_CompassViewYaw(localClient);
  // Yaw grows counterclockwise while the tape runs clockwise, hence the sign. Facing 90 degrees
  // from north centres the texture at -0.25.
  const float heading = -(viewYaw - level.northYaw);
  const float c[4] = {color[0], color[1], color[2], std::fmin(color[3], a)};
  float drawn[4];
  CG_CompassCalcDimensions(kind, rect, origin, &drawn[0], &drawn[1], &drawn[2], &drawn[3]);
  // The share of the full circle on show: 0.5 covers 180 degrees, a half range of 90.
  const float fraction = Value(g_compassDvars.tickerFraction, 1.0f);
  const float centre = heading / 360.0f, half = fraction * 0.5f;
  const ScreenMapping* mapping = CL_GetActiveScreenMapping(localClient);
  if (warp) {
    CL_DrawStretchPicWarped(mapping, warp, centre - half, 0, centre + half, 1, c, material);
  } else {
    CL_DrawStretchPic(mapping, drawn[0], drawn[1], drawn[2], drawn[3], rect->horzAlign, rect->vertAlign,
                      centre - half, 0, centre + half, 1, c, material);
  }
  const PlayerState* ps = CG_PredictedPlayerState(localClient);
  // The tape itself is drawn without a player state; only the markers need one.
  if (!markers || !ps) return;
  const CgClientGameGlobalsView v = CG_CompassViewer(localClient);
  const float lineY = drawn[1] + drawn[3] * 0.5f - 3.0f;
  const float halfRange = fraction * 360.0f * 0.5f;
  const float r = CG_CompassWrap360(viewYaw - level.northYaw);
  const float iw = Value(g_compassDvars.objectiveSize[0], 17.0f), ih = Value(g_compassDvars.objectiveSize[1], 17.0f);
  for (const ObjectiveSlot& o : ps->subRecords) {
    if (o.type != 1 && o.type != 4) continue;
    float pos[3], yaw;
    Position(localClient, o, pos, &yaw);
    // An origin of exactly zero is taken as no position.
    if (pos[0] == 0.0f && pos[1] == 0.0f && pos[2] == 0.0f) continue;
    const float dx = pos[0] - v.viewOrigin[0], dy = pos[1] - v.viewOrigin[1];
    const float b = CG_CompassWrap360(std::atan2(dy, dx) * 57.29578f - level.northYaw);
    // Shifting by 180 around the wrap gives the short way round: bearing 10 against view 350 gives
    // 20, not -340.
    const float diff = CG_CompassWrap360(b - r + 180.0f) - 180.0f;
    float p;
    // Negated because a positive difference lies to the left: 20 with a half range of 180 lands at
    // about 0.44.
    CG_CompassTickerMarkerSlide(localClient, &p, -diff, halfRange, kSlideDivisor);
    float x = p * drawn[2] + drawn[0] - iw * 0.5f, y = lineY - ih * 0.5f;
    // Only the icon's corner point is moved onto the warped shape; its size stays the same.
    if (warp) CG_WarpCompassPoint(&x, &y, drawn, warp);
    UI_DrawMaterial(mapping, x, y, iw, ih, rect->horzAlign, rect->vertAlign,
                    CG_GetObjectiveMaterial(localClient, o.srMember01, 0), c);
    // Adding half the icon width recovers the marker's centre after any warp, so the text stays
    // under its icon.
    CG_DrawCompassDistance(localClient, std::sqrt(dx * dx + dy * dy) * kMetresPerUnit, x + iw * 0.5f, lineY, ih,
                           rect, c, font, textScale, textStyle);
  }
}
