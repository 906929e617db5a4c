// The tracked things on the compass and the full map: planes and missiles, radar waves, sentries
// and buddies, friendly scramblers, and the own radar sweep line over the map image.

#include <cmath>
#include <cstring>

#include "bgame/bg_state.h"
#include "bgame/weapons/bg_weapon_compass.h"
#include "cgame/cg_client_info.h"
#include "cgame/cg_globals.h"
#include "cgame/hud/cg_compass.h"
#include "cgame/hud/cg_compass_local.h"
#include "cgame/hud/cg_hud_sets.h"
#include "client/cl_draw2d.h"
#include "client/cl_scrn.h"
#include "core/config/dvar.h"
#include "render/backend/r_cmd_list.h"
#include "ui/menus/ui_main.h"

namespace {

// Draws the slot arrays that the tracking code fills in the compass globals, for both the partial
// compass and the full map. Each icon or wave routine first calls Begin, which gathers the
// rectangle, up axis, scale, fade and viewer into a Frame. It then filters its slots, projects
// world positions with CG_CompassPlace and hands the result to a draw call. The radar line works
// apart from this: it scrolls a texture by the sweep phase. Drawing mostly leaves the slots alone,
// but the scrambler routine uses up its markers.
constexpr int kEntityMissile = 4, kEntityPlane = 13;
constexpr float kPlaneSize = 20.0f, kRemoteMissileTargetSize = 50.0f, kScramblerSize = 40.0f;
constexpr int32_t kEFlagBuddy = 1 << 26;
constexpr int32_t kSentryFiredMs = 2000, kSentryPingMs = 4000;

float Value(const Dvar* d, float fallback) { return d ? d->current.value : fallback; }
// A missing setting counts as on, so off-range icons then stay at the edge of the rectangle. Only
// a setting that exists and is disabled hides them.
bool ClampedShown() { return !g_compassDvars.clampIcons || g_compassDvars.clampIcons->current.enabled; }
float Scale() { return Value(g_compassDvars.scale, 1.0f); }

struct Frame {
  // Left, top, width and height, in that order.
  float drawn[4];
  float up[2];
  float scale;  // world to rectangle
  float alpha;
  CgClientGameGlobalsView v;
};

// On false only alpha has been set and the rest of the frame is unfilled, so a caller must return
// at once. The dimensions have to come before the scale, which is worked out from the drawn
// rectangle.
bool Begin(int localClient, int kind, const float* origin, const UIRectDef* rect, Frame* f) {
  f->alpha = CG_GetCompassAlpha(localClient, CG_GetHudSetTimes()->compass, kind);
  if (f->alpha == 0.0f) return false;
  CG_CompassCalcDimensions(kind, rect, origin, &f->drawn[0], &f->drawn[1], &f->drawn[2], &f->drawn[3]);
  CG_GetCompassUpAxis(localClient, f->up);
  f->scale = CG_CompassWorldScale(localClient, kind, f->drawn);
  f->v = CG_CompassViewer(localClient);
  return true;
}

// A client without info counts as a spectator, so in a team game a playing viewer sees its plane,
// missile or marker as not friendly.
int TeamOf(int localClient, int clientNum) {
  const CgClientInfo* ci = CG_GetClientInfo(localClient, clientNum);
  return ci ? static_cast<int>(ci->team) : CG_TEAM_SPECTATOR;
}

bool EntityIs(int localClient, int entityNum, int type) {
  const ClientEntity* cent = CG_GetClientEntity(localClient, entityNum);
  return cent && cent->currentState.eType == type;
}

}  // namespace

void CG_DrawCompassPlanes(int localClient, int kind, const float* origin, const UIRectDef* rect, const float* color,
                          const float (*warp)[2]) {
  Frame f;
  if (!Begin(localClient, kind, origin, rect, &f)) return;
  for (CgCompassPlane& p : CG_GetCompassGlobals(localClient)->planes) {
    // The type test drops a slot whose entity number now belongs to something else, and the time
    // test drops one that is no longer being tracked.
    if (!EntityIs(localClient, p.entityNum, kEntityPlane) || !CG_CompassIsCurrent(&p.lastSeen, f.v.now)) continue;
    float centre[2];
    // CG_CompassPlace returns true when it had to pull the point back to the edge. Such a plane is
    // drawn only while clamped icons are shown.
    if (CG_CompassPlace(kind, f.drawn, f.up, f.v.viewOrigin, p.position, f.scale, nullptr, centre) &&
        !ClampedShown()) {
      continue;
    }
    // Without teams, only the viewer's own plane is friendly, so the owner is compared by client
    // number instead of by team.
    const bool enemy = f.v.team == CG_TEAM_FREE ? p.ownerClient != f.v.clientNum
                                                : TeamOf(localClient, p.ownerClient) != f.v.team;
    const Material* icon = enemy ? p.enemyIcon : p.friendlyIcon;
    if (!icon) continue;
    const float size = kPlaneSize * Scale();
    // Takes the lower of the two alphas, where the wave and sentry routines multiply them. With
    // 0.5 and 0.5 the icon gets 0.5 here, but a product would give 0.25.
    const float c[4] = {color[0], color[1], color[2], std::fmin(color[3], f.alpha)};
    CG_CompassDrawIcon(localClient, f.drawn, rect, centre, size, size, CG_CompassIconAngle(localClient, kind, p.yaw),
                       true, c, icon, warp);
  }
  // Missiles are drawn from here, after the planes and so over them. A caller that also calls the
  // missile routine itself would draw them twice.
  CG_DrawCompassMissiles(localClient, kind, origin, rect, color, warp);
}

void CG_DrawCompassMissiles(int localClient, int kind, const float* origin, const UIRectDef* rect,
                            const float* color, const float (*warp)[2]) {
  Frame f;
  if (!Begin(localClient, kind, origin, rect, &f)) return;
  for (CgCompassMissile& m : CG_GetCompassGlobals(localClient)->missiles) {
    const ClientEntity* cent = CG_GetClientEntity(localClient, m.entityNum);
    if (!cent || cent->currentState.eType != kEntityMissile || !CG_CompassIsCurrent(&m.lastSeen, f.v.now)) continue;
    float centre[2];
    if (CG_CompassPlace(kind, f.drawn, f.up, f.v.viewOrigin, m.position, f.scale, nullptr, centre) &&
        !ClampedShown()) {
      continue;
    }
    // The weapon is read from the live entity, since the slot holds just owner, position, yaw and
    // time. That is why the entity type has to be checked first.
    const WeaponValue weapon = cent->currentState.weapon;
    const bool alt = cent->currentState.weaponFlag != 0;
    const bool friendly = f.v.team != CG_TEAM_FREE ? TeamOf(localClient, m.ownerClient) == f.v.team
                                                   : m.ownerClient == f.v.clientNum;
    const Material* icon;
    float w, h;
    const int guided = BG_GetWeaponGuidedMissileType(weapon, alt);
    // These two guided types show a target marker of fixed size, scaled by the setting: 50 becomes
    // 75 at a scale of 1.5. Other missiles use their weapon's icon at the common icon size.
    if (guided == 2 || guided == 3) {
      icon = CG_CompassMaterial(friendly ? CG_COMPASS_MAT_MISSILE_TARGET_FRIENDLY : CG_COMPASS_MAT_MISSILE_TARGET_HOSTILE);
      w = h = kRemoteMissileTargetSize * Scale();
    } else {
      icon = BG_GetWeaponCompassIcon(weapon, alt, friendly ? BG_COMPASS_ICON_FRIENDLY : BG_COMPASS_ICON_ENEMY);
      // The caster icon replaces the team icon only if the weapon has one, so a caster otherwise
      // still sees the friendly or enemy icon.
      if (const Material* caster = BG_GetWeaponCompassIcon(weapon, alt, BG_COMPASS_ICON_CASTER); caster && f.v.caster) {
        icon = caster;
      }
      CG_GetCompassIconSize(kind, &w, &h);
    }
    if (!icon) continue;
    const float c[4] = {color[0], color[1], color[2], std::fmin(color[3], f.alpha)};
    CG_CompassDrawIcon(localClient, f.drawn, rect, centre, w, h, CG_CompassIconAngle(localClient, kind, m.yaw), true,
                       c, icon, warp);
  }
}

void CG_DrawCompassRadarWaves(int localClient, int kind, const float* origin, const UIRectDef* rect,
                              const float* color) {
  Frame f;
  if (!Begin(localClient, kind, origin, rect, &f)) return;
  // CG_CompassViewer reports a caster as allies, so this turns away plain spectators but lets
  // casters through.
  if (!f.v.valid || f.v.team == CG_TEAM_SPECTATOR) return;
  const float alpha = f.alpha * color[3];
  const float zero[3] = {0, 0, 0}, one[3] = {1, 0, 0};
  float p0[2], p1[2];
  CG_CompassPlace(kind, f.drawn, f.up, zero, zero, f.scale, p0, nullptr);
  CG_CompassPlace(kind, f.drawn, f.up, zero, one, f.scale, p1, nullptr);
  // Projects two points one world unit apart and measures the gap, which gives pixels per unit
  // whatever way the compass is turned.
  const float unitsToPixels = std::hypot(p1[0] - p0[0], p1[1] - p0[1]);
  const float* d = f.drawn;
  for (const CgRadarWave& w : CG_GetCompassGlobals(localClient)->waves) {
    if (w.startTime == 0 || w.duration <= 0 || f.v.now < w.startTime || f.v.now > w.startTime + w.duration) continue;
    // The wave's age from 0 to 1 drives both size and fade. At 500 ms of 2000, t is 0.25, so a
    // radius of 700 gives a square 350 units wide at three quarters of the alpha.
    const float t = static_cast<float>(f.v.now - w.startTime) / static_cast<float>(w.duration);
    const float side = 2.0f * w.radius * unitsToPixels * t;
    float raw[2], clamped[2];
    // The unclamped offset is used for the square, so a wave that starts off the compass still
    // spreads from its true origin. The clamped result serves only for the early skip below.
    const bool wasClamped =
        CG_CompassPlace(kind, f.drawn, f.up, f.v.viewOrigin, w.origin, f.scale, raw, clamped);
    float x0 = d[0] + d[2] * 0.5f + raw[0] - side * 0.5f, y0 = d[1] + d[3] * 0.5f + raw[1] - side * 0.5f;
    float x1 = x0 + side, y1 = y0 + side;
    // The side is zero on the wave's first frame, and the texture fractions below divide by it.
    if (side <= 0.0f) continue;
    if (wasClamped && (x1 <= d[0] || x0 >= d[0] + d[2] || y1 <= d[1] || y0 >= d[1] + d[3])) continue;
    // Cut the square to the rectangle, and its texture by the same fractions.
    const float s0 = std::fmax(0.0f, (d[0] - x0) / side), t0 = std::fmax(0.0f, (d[1] - y0) / side);
    // A square from 80 to 120 against a right edge at 110 gives 1 - 10 / 40 = 0.75, so the last
    // quarter of the texture is left out.
    const float s1 = 1.0f - std::fmax(0.0f, (x1 - (d[0] + d[2])) / side);
    const float t1 = 1.0f - std::fmax(0.0f, (y1 - (d[1] + d[3])) / side);
    if (s1 <= s0 || t1 <= t0) continue;
    // The corners are cut only now because the fractions above need the uncut ones.
    x0 = std::fmax(x0, d[0]);
    y0 = std::fmax(y0, d[1]);
    x1 = std::fmin(x1, d[0] + d[2]);
    y1 = std::fmin(y1, d[1] + d[3]);
    const float c[4] = {color[0], color[1], color[2], (1.0f - t) * alpha};
    CL_DrawStretchPic(CL_GetActiveScreenMapping(localClient), x0, y0, x1 - x0, y1 - y0, rect->horzAlign,
                      rect->vertAlign, s0, t0, s1, t1, c, CG_CompassMaterial(CG_COMPASS_MAT_RADAR_WAVE));
  }
}

void CG_DrawCompassSentries(int localClient, int kind, const float* origin, const UIRectDef* rect,
                            const float* color, const float (*warp)[2]) {
  Frame f;
  if (!Begin(localClient, kind, origin, rect, &f)) return;
  if (!f.v.valid || (f.v.team == CG_TEAM_SPECTATOR && !f.v.caster)) return;
  const float alpha = f.alpha * color[3];
  const bool showAll = CG_CompassShowEnemies();
  const int32_t now = f.v.now;
  float w, h;
  CG_GetCompassIconSize(kind, &w, &h);
  for (CgCompassSentry& s : CG_GetCompassGlobals(localClient)->sentries) {
    const ClientEntity* cent = CG_GetClientEntity(localClient, s.entityNum);
    if (!cent || s.entityNum == CG_COMPASS_NO_ENTITY) continue;
    // Friendly sentries, or all of them for casters and with enemies shown, are drawn live. Other
    // sentries appear just for a while after firing or after a ping.
    const bool visible = (s.friendly || showAll || f.v.caster) && CG_CompassIsCurrent(&s.lastSeen, now);
    const bool fired = s.firedTime >= 1 && s.firedTime <= now && s.firedTime + kSentryFiredMs >= now;
    const bool pinged = s.pingedTime >= 1 && s.pingedTime <= now && s.pingedTime + kSentryPingMs >= now;
    if (!visible && !fired && !pinged) continue;
    // A sentry that is not visible is drawn where PingSentry last recorded it, so the compass does
    // not give away where it is now.
    const float* pos = visible ? s.position : s.shownPosition;
    const float yaw = visible ? s.yaw : s.shownYaw;
    float centre[2];
    if (CG_CompassPlace(kind, f.drawn, f.up, f.v.viewOrigin, pos, f.scale, nullptr, centre) &&
        !ClampedShown()) {
      continue;
    }
    // Both marks fade in a straight line. A shot 500 ms ago gives 1 - 500 / 2000 = 0.75, and so
    // does a ping 1000 ms ago.
    const float fa = fired ? 1.0f - static_cast<float>(now - s.firedTime) / kSentryFiredMs : 0.0f;
    const float ga = pinged ? 1.0f - static_cast<float>(now - s.pingedTime) / kSentryPingMs : 0.0f;
    const bool buddy = (cent->currentState.eFlags & kEFlagBuddy) != 0;
    // The code steps from this base: +1 is friendly firing, +2 enemy, +3 enemy firing. The four
    // material ids of each set must therefore stay next to each other in this order.
    const int base = buddy ? CG_COMPASS_MAT_BUDDY_FRIENDLY : CG_COMPASS_MAT_SENTRY_FRIENDLY;
    const float angle = CG_CompassIconAngle(localClient, kind, yaw);
    float c[4] = {color[0], color[1], color[2], alpha};
    if (s.friendly) {
      // The normal icon lies under the fading firing icon and is left out only at the instant of
      // the shot, when the firing icon is at full strength.
      if (fa < 1.0f) CG_CompassDrawIcon(localClient, f.drawn, rect, centre, w, h, angle, true, c, CG_CompassMaterial(base), warp);
      if (fa > 0.0f) {
        c[3] = fa * alpha;
        CG_CompassDrawIcon(localClient, f.drawn, rect, centre, w, h, angle, true, c, CG_CompassMaterial(base + 1), warp);
      }
      continue;
    }
    // An enemy seen only because it fired gets no normal icon, just the firing one. A pinged
    // enemy's normal icon fades with the ping.
    if ((visible || pinged) && fa < 1.0f) {
      c[3] = (visible ? 1.0f : ga) * alpha;
      CG_CompassDrawIcon(localClient, f.drawn, rect, centre, w, h, angle, true, c, CG_CompassMaterial(base + 2), warp);
    }
    if (fa > 0.0f) {
      c[3] = fa * alpha;
      CG_CompassDrawIcon(localClient, f.drawn, rect, centre, w, h, angle, true, c, CG_CompassMaterial(base + 3), warp);
    }
  }
}

void CG_DrawCompassScramblers(int localClient, int kind, const float* origin, const UIRectDef* rect,
                              const float* color) {
  CgCompassGlobals* g = CG_GetCompassGlobals(localClient);
  bool any = false;
  for (const CgScramblerMarker& m : g->scramblers) any = any || m.active;
  if (!any) return;
  Frame f;
  if (!Begin(localClient, kind, origin, rect, &f)) return;
  if (!f.v.valid || f.v.team == CG_TEAM_SPECTATOR) return;
  const float c[4] = {color[0], color[1], color[2], f.alpha * color[3]};
  const float size = kScramblerSize * Scale();
  for (CgScramblerMarker& m : g->scramblers) {
    if (!m.active) continue;
    // Drawing uses the marker up, so CG_SetScramblerMarker has to set it again before a later draw
    // can show it.
    m.active = 0;
    float centre[2];
    // The clamp result is ignored on purpose of placement: an off-range scrambler sits at the edge
    // even when clamped icons are turned off.
    CG_CompassPlace(kind, f.drawn, f.up, f.v.viewOrigin, m.position, f.scale, nullptr, centre);
    CG_CompassDrawIcon(localClient, f.drawn, rect, centre, size, size, 0, false, c,
                       CG_CompassMaterial(CG_COMPASS_MAT_SCRAMBLER), nullptr);
  }
}

void CG_DrawCompassRadarLine(int localClient, int kind, const float* drawn, const UIRectDef* rect,
                             const float* color, const float (*warp)[2]) {
  const CgCompassPlayerFields* pf = CG_GetCompassPlayerFields(localClient);
  const CgCompassGlobals* g = CG_GetCompassGlobals(localClient);
  if (!pf || !g || !pf->ownRadar) return;
  const CgCompassLevel& level = g->level;
  const ScreenMapping* mapping = CL_GetActiveScreenMapping(localClient);
  const Material* line = CG_CompassMaterial(CG_COMPASS_MAT_RADAR_LINE);
  const float factor = Value(g_compassDvars.sweepMargin, 0.4f);
  if (kind == CG_COMPASS_KIND_FULLMAP) {
    const float k = Value(g_compassDvars.sweepMapFraction, 0.15f);
    if (k <= 0.0f) return;
    // This is the sweep's start offset, not a width. Subtracting it from the corner's offset below
    // gives back the margin, which m holds as a fraction of the map width.
    const float margin = CG_RadarSweepOffset(localClient, 0.0f);
    const float axisCorner = level.north[1] * level.corner[0] - level.north[0] * level.corner[1];
    const float m = (axisCorner - margin) / level.size[0];
    // The phase runs the line from -m to 1 + m across the map, so it enters and leaves outside the
    // image. With m at 0.1, phase 0.5 gives 0.5 and phase 0 gives -0.1.
    const float x = (2.0f * m + 1.0f) * g->ownSweep - m;
    // Texture coordinates are chosen so that the middle of the line image, 0.5, falls at x and the
    // image spans k of the width. For x = 0.5 and k = 0.15 they run from about -2.83 to 3.83.
    const float left = 0.5f - x / k, right = (1.0f - x) / k + 0.5f;
    // Keeps the line image square on screen. On a 400 by 200 map with k = 0.15 this is about 3.33,
    // so one image is 60 pixels both ways.
    const float bottom = 1.0f / (k * drawn[2] / drawn[3]);
    if (warp) {
      CL_DrawStretchPicWarped(mapping, warp, left, 0, right, bottom, color, line);
    } else {
      CL_DrawStretchPic(mapping, drawn[0], drawn[1], drawn[2], drawn[3], rect->horzAlign, rect->vertAlign, left, 0,
                        right, bottom, color, line);
    }
    return;
  }
  const CgClientGameGlobalsView v = CG_CompassViewer(localClient);
  const float along = level.north[1] * v.viewOrigin[0] - level.north[0] * v.viewOrigin[1];
  const float d = (along - CG_RadarSweepOffset(localClient, g->ownSweep)) / CG_GetCompassRange(localClient) / factor + 0.5f;
  const GfxTexFrame frame = {d, 0.0f, 0.5f / factor, 0.5f / factor, 0, 1, 0, 1};
  const float angle = CG_CompassRotates() ? level.northYaw - CG_CompassViewYaw(localClient) : 0.0f;
  if (warp) {
    CL_DrawRotatedTexturePicWarped(mapping, warp, &frame, angle, color, line);
  } else {
    CL_DrawRotatedTexturePic(mapping, drawn[0], drawn[1], drawn[2], drawn[3], rect->horzAlign, rect->vertAlign,
                             &frame, angle, color, line);
  }
}
