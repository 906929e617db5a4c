// The compass frame: settings, rectangle fitting, the world-to-compass transform, warping onto a
// projected quad, the fade, and the items that draw the map, its frame and the player's arrow.

#include "cgame/hud/cg_compass.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "bgame/bg_state.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_client_info.h"
#include "cgame/cg_globals.h"
#include "cgame/hud/cg_compass_local.h"
#include "cgame/hud/cg_hud_draw.h"
#include "cgame/hud/cg_hud_sets.h"
#include "cgame/hud/cg_motion_tracker.h"
#include "cgame/hud/cg_team_colors.h"
#include "cgame/predict/cg_predict.h"
#include "client/cl_draw2d.h"
#include "client/cl_scrn.h"
#include "core/config/dvar.h"
#include "core/platform/com_error.h"
#include "render/backend/r_cmd_list.h"
#include "render/resources/r_material.h"
#include "ui/menus/ui_draw.h"
#include "ui/menus/ui_main.h"

// Places, fades and draws the compass and the full map. CG_RegisterCompassDvars fills the
// settings, and most readers fall back to a default while a setting is null. The drawing functions
// first fit the item's rectangle with CG_CompassCalcDimensions; world positions then become
// offsets from its centre through CG_CompassPlace, and CG_CompassDrawIcon turns such an offset
// into a screen position, optionally warped onto a quad. Map texture, icons and arrow must agree
// on range, up axis and north yaw, or icons drift off the map. The level's map data is read from
// the first local client's entry for all clients.
CgCompassDvars g_compassDvars;

namespace {

CgCompassGlobals s_compass[CG_MAX_LOCAL_CLIENTS];

constexpr float kArrowBlinkPeriod = 80;
constexpr int kArrowBlinkOff = 40;
constexpr uint32_t kWeaponFlagAlternate = 1u << 14;
// A weapon of this class leaves the arrow steady while it fires.
constexpr uint32_t kWeaponClassNoBlink = 6;
constexpr int kCasterNameChars = 32;
constexpr float kCasterNameScale = 0.2f;
constexpr float kCasterFriend[4] = {0.51f, 0.84f, 1.0f, 1.0f};
constexpr float kCasterEnemy[4] = {0.78f, 0.24f, 0.24f, 1.0f};

// The maximum comes last here but before the flags in Dvar_RegisterFloat, so a call that sets a
// maximum must spell out its flags too.
const Dvar* Float(uint32_t hash, float value, float min, uint32_t flags = 0, float max = FLT_MAX) {
  return Dvar_RegisterFloat(hash, "", value, min, max, flags);
}

// Covers settings that are not registered or were not found; the fallbacks given by callers should
// match the registered defaults.
float Value(const Dvar* d, float fallback) { return d ? d->current.value : fallback; }

}  // namespace

CgCompassGlobals* CG_GetCompassGlobals(int localClient) {
  return localClient >= 0 && localClient < CG_MAX_LOCAL_CLIENTS ? &s_compass[localClient] : nullptr;
}

void CG_RegisterCompassDvars() {
  CgCompassDvars& d = g_compassDvars;
  d.scale = Float(0x09EE24FE, 1.0f, 0.0f, 1);
  d.rotate = Dvar_RegisterBool(0x4975EA0F, "", true, 0);
  d.clampIcons = Dvar_RegisterBool(0x23F6CB50, "", true, 4);
  d.fullMapInset = Float(0xD937CD0F, 2.0f, 0.0f);
  // The first index is 0 for the compass and 1 for the full map, the second 0 for width and 1 for
  // height; the player sizes below are laid out the same way.
  d.actorSize[0][0] = Float(0xD18BF952, 16.0f, 0.0f);
  d.actorSize[0][1] = Float(0xDCC04C2B, 16.0f, 0.0f);
  d.actorSize[1][0] = Float(0x5E7DAFEC, 15.0f, 0.0f);
  d.actorSize[1][1] = Float(0x9852BA25, 15.0f, 0.0f);
  d.playerSize[0][0] = Float(0xB1C3C11E, 16.89f, 0.0f);
  d.playerSize[0][1] = Float(0xF61B0827, 16.89f, 0.0f);
  d.playerSize[1][0] = Float(0x1EEEC870, 20.0f, 0.0f);
  d.playerSize[1][1] = Float(0x0A28F8D9, 20.0f, 0.0f);
  d.sweepMargin = Float(0x4D6441AF, 0.4f, 0.01f, 4, 10.0f);
  d.sweepMapFraction = Float(0xAABE3CA1, 0.15f, 0.01f, 4, 10.0f);
  Dvar_RegisterBool(0x65263B88, "", false, 68);
  // Registered for the menus and scripts that set them; the client game reads none.
  Dvar_RegisterBool(0xCC2CB043, "", true, 64);
  Float(0x46B8D70E, 0.0001f, 0.0001f);
  Float(0xD1730839, 0.0001f, 0.0001f);
  for (uint32_t hash : {0xD0562252u, 0x817EDD2Bu, 0x441A551Bu, 0xE0D01E3Au}) Float(hash, 20.0f, 0.0f);
  Float(0x53747F10, 2.0f, 0.0f);
  Float(0xBDE48336, 5.0f, 0.0f);
  Dvar_RegisterInt(0x9C50A683, "", 10, 0, 20, 0);
  Dvar_RegisterInt(0x65FA88D3, "", 10000, 0, INT32_MAX, 0);
  Float(0xCBE066D3, 80.0f, 0.0f);
  Float(0xDAB18E39, 0.3f, 0.00001f);
  Float(0xFD60DEA6, 18.0f, 0.00001f);
  Dvar_RegisterBool(0x7C7FCA79, "", false, 0);
  Float(0x2E946AC5, 4.0f, 0.01f, 64);
  Float(0xD4D91C83, 1.0f, 0.01f, 64);
  Float(0x610C9AC9, -70.0f, -FLT_MAX, 64, 0.0f);
  Float(0xEA64BEC7, 70.0f, -FLT_MAX, 64);
  Dvar_RegisterBool(0xE450BC30, "", false, 68);
  // Player icons.
  d.shotTime = Float(0x64AD61FB, 2.0f, 0.01f, 4, 10.0f);
  d.radarHitTime = Float(0x448C30B4, 4.0f, 0.01f, 4, 60.0f);
  // Objectives and the heading tape.
  d.objectiveSize[0] = Float(0x2F9796C1, 17.0f, 0.0f);
  d.objectiveSize[1] = Float(0x3DD6D160, 17.0f, 0.0f);
  d.objectiveFarDistance = Float(0xCC3E7CAF, 2048.0f, 0.0f);
  d.objectiveFarAlpha = Float(0x4CAF1A6A, 1.0f, 0.0f, 0, 1.0f);
  d.tickerFraction = Float(0x086DEF66, 1.0f, 0.01f, 68, 1.0f);
  d.tickerTransition = Float(0x8B12F8F6, 0.25f, 0.01f, 4, 60.0f);
  d.tickerTenths = Float(0x621F9F27, 10.0f, 0.01f, 64);
  // Grid readouts.
  d.grid = Dvar_RegisterVec3(0xD677A865, "", 740.0f, 3590.0f, 400.0f, 0.0f, FLT_MAX, 0);
  d.gridMargin = Float(0xDCAB66B6, 37.0f, 0.0f);
  // The HUD's compass range and the shared rule settings, when their owners registered them.
  d.range = Dvar_FindByHash(CG_COMPASS_RANGE_HASH);
  // An existing range setting is kept with its owner's value and limits; this one is registered
  // only when the lookup finds nothing.
  if (!d.range) d.range = Dvar_RegisterFloat(CG_COMPASS_RANGE_HASH, "", 1500.0f, 0.0001f, FLT_MAX, 0);
  // May stay null, in which case the fade time is read as 0 seconds.
  d.fadeTime = Dvar_FindByHash(0xA71AEAAC);  // hudCompassFadeTime
  d.sentryFiredWindow = nullptr;
  d.sentryPingWindow = nullptr;
  d.showEnemies = Dvar_FindByHash(CG_COMPASS_SHOW_ENEMIES_HASH);
  CG_RegisterTrackerSettings();
}

// Guards the divisions by the map size. The finite tests matter because a NaN differs from 0 and
// would pass the first two. Negative sizes are accepted.
bool CG_CompassMapSizeValid(const CgCompassLevel& level) {
  return level.size[0] != 0.0f && level.size[1] != 0.0f && std::isfinite(level.size[0]) &&
         std::isfinite(level.size[1]);
}

// Rounding down rather than toward zero brings negative angles into range: -90 is -0.25 turns,
// less -1 leaves 0.75, which gives 270. Likewise 450 gives 90.
float CG_CompassWrap360(float degrees) {
  const float turns = degrees / 360.0f;
  float r = (turns - std::floor(turns)) * 360.0f;
  // A tiny negative angle can round up to a whole turn, which must come out as 0 and not 360.
  if (r >= 360.0f) r -= 360.0f;
  return r;
}

// A missing setting counts as rotating, in line with its registered default.
bool CG_CompassRotates() { return !g_compassDvars.rotate || g_compassDvars.rotate->current.enabled; }

namespace {

// The view's yaw and the compass's up axis it gives, kept for the forward vector they were
// taken from: every icon of a frame asks for them again.
struct CompassViewMemo {
  // The starting values already fit together: a zero forward vector gives yaw 0 and up axis (1,
  // 0), so a first call without a view is answered correctly without computing anything.
  float forward[2] = {0.0f, 0.0f};
  float yaw = 0.0f;
  float up[2] = {1.0f, 0.0f};
};
// Shared by all local clients. Clients with different views replace each other's entry, which
// costs a recomputation but gives no wrong answer, since the key is compared on each call.
CompassViewMemo s_viewMemo;

// The returned reference points at the shared entry, so read it before asking for another view.
const CompassViewMemo& CG_CompassViewOf(const float* f) {
  CompassViewMemo& m = s_viewMemo;
  // Only x and y are compared because yaw does not depend on height.
  if (f[0] != m.forward[0] || f[1] != m.forward[1]) {
    m.forward[0] = f[0];
    m.forward[1] = f[1];
    // Going through the angle gives an up axis of unit length even when the view is pitched and
    // its x and y are short. Forward (0, 0.5) gives yaw 90 and up axis (0, 1), give or take
    // rounding.
    m.yaw = std::atan2(f[1], f[0]) * (180.0f / static_cast<float>(M_PI));
    const float radians = m.yaw * (static_cast<float>(M_PI) / 180.0f);
    m.up[0] = std::cos(radians);
    m.up[1] = std::sin(radians);
  }
  return m;
}

}  // namespace

float CG_CompassViewYaw(int localClient) {
  const CgActiveFrameState* cg = CG_GetActiveFrameState(localClient);
  if (!cg) return 0.0f;
  return CG_CompassViewOf(cg->scene.viewAxis[0]).yaw;
}

// The compass keeps the rectangle's corner, scales its size and ignores origin. The full map adds
// origin, shrinks one side to the map's proportions, centres the result and leaves an inset for
// the border.
void CG_CompassCalcDimensions(int kind, const UIRectDef* rect, const float* origin, float* x, float* y, float* w,
                              float* h) {
  if (kind == CG_COMPASS_KIND_COMPASS) {
    const float scale = Value(g_compassDvars.scale, 1.0f);
    *x = rect->x;
    *y = rect->y;
    *w = rect->w * scale;
    *h = rect->h * scale;
    // Tested after scaling, so a scale of 0 ends here as well as an empty rectangle.
    if (*w <= 0.0f || *h <= 0.0f) Com_Error(ERR_FATAL, "Compass ownerdraw had width or height of 0");
    return;
  }
  if (rect->w <= 0.0f || rect->h <= 0.0f) Com_Error(ERR_FATAL, "Compass ownerdraw had width or height of 0");
  const CgCompassLevel& level = s_compass[0].level;
  // Without a valid map size the rectangle's own aspect is used, which makes the fit below change
  // nothing.
  const float mapAspect = CG_CompassMapSizeValid(level) ? level.size[0] / level.size[1] : rect->w / rect->h;
  const float rectAspect = rect->w / rect->h;
  float fx = rect->x + (origin ? origin[0] : 0.0f), fy = rect->y + (origin ? origin[1] : 0.0f);
  float fw = rect->w, fh = rect->h;
  // In a 200 by 100 rectangle, a map of aspect 4 becomes 200 by 50, moved down 25; a map of aspect
  // 1 becomes 100 by 100, moved right 50.
  if (mapAspect > rectAspect) {
    fh = rect->h * (rectAspect / mapAspect);
    fy += (rect->h - fh) * 0.5f;
  } else {
    fw = rect->w * (mapAspect / rectAspect);
    fx += (rect->w - fw) * 0.5f;
  }
  // Capping the inset at a quarter of each side leaves at least half of it. A side of 4 gets an
  // inset of at most 1 and keeps 2 or more.
  const float m = std::fmin(std::fmin(fw * 0.25f, fh * 0.25f), Value(g_compassDvars.fullMapInset, 2.0f));
  *x = fx + m;
  *y = fy + m;
  *w = fw - 2.0f * m;
  *h = fh - 2.0f * m;
}

// The world distance that the compass spans across its full height, not its radius. The long range
// flag on the predicted player's client info doubles it, so 1500 becomes 3000.
float CG_GetCompassRange(int localClient) {
  float range = Value(g_compassDvars.range, 1500.0f);
  const PlayerState* ps = CG_PredictedPlayerState(localClient);
  const CgClientInfo* ci = ps ? CG_GetClientInfo(localClient, ps->clientNum) : nullptr;
  if (ci && (ci->appearance[2] & CG_ACTOR_KIND_LONG_RANGE)) range *= 2.0f;
  return range;
}

// Gives the world direction that points up on the compass: the view's heading when it rotates,
// otherwise the map's north. Without an active frame a rotating compass gets (1, 0).
void CG_GetCompassUpAxis(int localClient, float* out) {
  if (CG_CompassRotates()) {
    const CgActiveFrameState* cg = CG_GetActiveFrameState(localClient);
    static const float kNoView[2] = {0.0f, 0.0f};
    const CompassViewMemo& m = CG_CompassViewOf(cg ? cg->scene.viewAxis[0] : kNoView);
    out[0] = m.up[0];
    out[1] = m.up[1];
    return;
  }
  out[0] = s_compass[0].level.north[0];
  out[1] = s_compass[0].level.north[1];
}

// Screen units per world unit: a height of 150 at range 1500 gives 0.1. The full map returns 0
// because CG_CompassPlace scales it by the map size and does not read this value.
float CG_CompassWorldScale(int localClient, int kind, const float* rect) {
  return kind == CG_COMPASS_KIND_FULLMAP ? 0.0f : rect[3] / CG_GetCompassRange(localClient);
}

// Works out the scale anew for each point; with many points to place, the scale can be fetched
// once and handed to CG_CompassPlace directly.
bool CG_WorldPosToCompass(int localClient, int kind, const float* rect, const float* upAxis, const float* viewOrigin,
                          const float* worldPos, float* outUnclamped, float* outClamped) {
  return CG_CompassPlace(kind, rect, upAxis, viewOrigin, worldPos, CG_CompassWorldScale(localClient, kind, rect),
                         outUnclamped, outClamped);
}

// The results are offsets from the rectangle's centre with y growing downward. Either output may
// be null. True means the point lay outside and the clamped output was pulled to the edge; without
// a clamped output the answer is false.
bool CG_CompassPlace(int kind, const float* rect, const float* upAxis, const float* viewOrigin, const float* worldPos,
                     float scale, float* outUnclamped, float* outClamped) {
  const CgCompassLevel& level = s_compass[0].level;
  const float w = rect[2], h = rect[3];
  float x, y;
  if (kind == CG_COMPASS_KIND_FULLMAP) {
    x = y = 0.0f;
    // With no valid map size the point stays at the centre instead of dividing by 0.
    if (CG_CompassMapSizeValid(level)) {
      const float dx = worldPos[0] - level.corner[0], dy = worldPos[1] - level.corner[1];
      // Projects the offset from the map's corner onto the map's right and down directions, as
      // fractions of its size. With north (0, 1), a point 250 east of the corner on a map 1000
      // wide gives u 0.25, which is 50 left of centre at width 200.
      const float u = (level.north[1] * dx - level.north[0] * dy) / level.size[0];
      const float v = (-level.north[1] * dy - level.north[0] * dx) / level.size[1];
      x = (u - 0.5f) * w;
      y = (v - 0.5f) * h;
    }
  } else {
    const float dx = worldPos[0] - viewOrigin[0], dy = worldPos[1] - viewOrigin[1];
    const float a = upAxis[0], b = upAxis[1];
    // Turns the offset so that the up axis points to the top. A point 300 straight ahead at scale
    // 0.1 lands at (0, -30).
    x = (b * dx - a * dy) * scale;
    y = -(b * dy + a * dx) * scale;
  }
  // Must be stored before the clamping below changes x and y.
  if (outUnclamped) {
    outUnclamped[0] = x;
    outUnclamped[1] = y;
  }
  bool clamped = false;
  if (outClamped && w >= 0.0f && h >= 0.0f) {
    // Both coordinates shrink by the same factor, so the point slides toward the centre and keeps
    // its direction. In a 100 by 100 rectangle, (100, 40) becomes (50, 20).
    if (std::fabs(x) > w * 0.5f) {
      const float s = (w * 0.5f) / std::fabs(x);
      x *= s;
      y *= s;
      clamped = true;
    }
    // Uses the values already reduced for width. (100, 120) first becomes (50, 60), then about
    // (41.7, 50); this second factor is below 1, so x cannot leave the rectangle again.
    if (std::fabs(y) > h * 0.5f) {
      const float s = (h * 0.5f) / std::fabs(y);
      x *= s;
      y *= s;
      clamped = true;
    }
  }
  if (outClamped) {
    outClamped[0] = x;
    outClamped[1] = y;
  }
  return clamped;
}

void CG_GetCompassIconSize(int kind, float* w, float* h) {
  const int k = kind == CG_COMPASS_KIND_FULLMAP ? 1 : 0;
  *w = Value(g_compassDvars.actorSize[k][0], k ? 15.0f : 16.0f);
  *h = Value(g_compassDvars.actorSize[k][1], k ? 15.0f : 16.0f);
  // Only compass icons follow the scale setting, as CG_CompassCalcDimensions applies it to the
  // compass alone.
  if (k == 0) {
    const float scale = Value(g_compassDvars.scale, 1.0f);
    *w *= scale;
    *h *= scale;
  }
}

float CG_GetCompassFadeAlpha(int localClient, int32_t lastShownTime, int kind) {
  if (kind == CG_COMPASS_KIND_FULLMAP) return 1.0f;
  const float seconds = Value(g_compassDvars.fadeTime, 0.0f);
  // Adding a half before rounding down gives the nearest millisecond, so a product just under 250
  // does not become 249.
  const int32_t ms = static_cast<int32_t>(std::floor(seconds * 1000.0f + 0.5f));
  return CG_GetHudFadeAlpha(localClient, ms, lastShownTime);
}

float CG_GetCompassAlpha(int localClient, int32_t lastShownTime, int kind) {
  float a = CG_GetCompassFadeAlpha(localClient, lastShownTime, kind);
  const CgCompassPlayerFields* f = CG_GetCompassPlayerFields(localClient);
  // While a remote entity is set, its fade darkens the compass further: a remoteFade of 0.25
  // leaves three quarters of the alpha. This applies to the full map as well.
  if (f && f->remoteEntity >= 0) a *= 1.0f - f->remoteFade;
  return a;
}

float CG_GetMenuCompassAlpha(int localClient) {
  return CG_GetCompassAlpha(localClient, CG_GetHudSetTimes()->compass, CG_COMPASS_KIND_COMPASS);
}

// Carries a point of the rectangle to the matching place in the quad, in place. The rectangle's
// width and height must not be 0. Points outside it are not clamped and land outside the quad in
// proportion.
void CG_WarpCompassPoint(float* x, float* y, const float* rect, const float (*warp)[2]) {
  const float s = (*x - rect[0]) / rect[2], t = (*y - rect[1]) / rect[3];
  // Corners as given: c0 top-left, c1 top-right, c2 bottom-right, c3 bottom-left; w is 1.
  float out[2];
  for (int k = 0; k < 2; k++) {
    const float c0 = warp[0][k], c1 = warp[1][k], c2 = warp[2][k], c3 = warp[3][k];
    // Blends the four corners: s and t of 0 give c0, and both at 1 give c2. With corner values 0,
    // 10, 12 and 0, the middle comes to 5.5, their average.
    out[k] = c0 + (c1 - c0) * s + (c3 - c0) * t + (c0 - c1 + c2 - c3) * s * t;
  }
  *x = out[0];
  *y = out[1];
}

// ---- Drawing ----

void CG_CompassDrawIcon(int localClient, const float* drawn, const UIRectDef* rect, const float* centre, float w,
                        float h, float angle, bool rotated, const float* color, const Material* material,
                        const float (*warp)[2]) {
  // The centre argument is an offset from the middle of the drawn rectangle, as CG_CompassPlace
  // returns it. For a rectangle at 100, 200 wide, an offset of 50 and an icon 16 wide, the left
  // edge is 242.
  float x = drawn[0] + drawn[2] * 0.5f + centre[0] - w * 0.5f;
  float y = drawn[1] + drawn[3] * 0.5f + centre[1] - h * 0.5f;
  // Only the icon's top left corner is warped; its size and angle stay as they were.
  if (warp) CG_WarpCompassPoint(&x, &y, drawn, warp);
  const ScreenMapping* mapping = CL_GetActiveScreenMapping(localClient);
  if (rotated) {
    CG_DrawRotatedPic(mapping, x, y, w, h, rect->horzAlign, rect->vertAlign, angle, color, material);
  } else {
    UI_DrawMaterial(mapping, x, y, w, h, rect->horzAlign, rect->vertAlign, material, color);
  }
}

void CG_DrawCompassMap(int localClient, int kind, const float* origin, const UIRectDef* rect, const float* color,
                       const float (*warp)[2]) {
  const float alpha = CG_GetCompassFadeAlpha(localClient, CG_GetHudSetTimes()->compass, kind) * color[3];
  if (alpha == 0.0f) return;
  float r[4];
  CG_CompassCalcDimensions(kind, rect, origin, &r[0], &r[1], &r[2], &r[3]);
  const CgCompassLevel& level = s_compass[0].level;
  // Returning here also skips the radar line, and it protects the divisions by the map size below.
  if (!CG_CompassMapSizeValid(level)) return;
  const float faded[4] = {color[0], color[1], color[2], alpha};
  const ScreenMapping* mapping = CL_GetActiveScreenMapping(localClient);
  if (kind == CG_COMPASS_KIND_COMPASS) {
    const CgActiveFrameState* cg = CG_GetActiveFrameState(localClient);
    const float dx = cg->scene.viewOrigin[0] - level.corner[0], dy = cg->scene.viewOrigin[1] - level.corner[1];
    const float range = CG_GetCompassRange(localClient);
    GfxTexFrame frame{};
    // The viewer's place on the map in texture coordinates, by the same projection that
    // CG_CompassPlace uses for the full map.
    frame.centerS = (-level.north[0] * dy + level.north[1] * dx) / level.size[0];
    frame.centerT = (-level.north[1] * dy - level.north[0] * dx) / level.size[1];
    // Half the range to each side of the viewer: range 1500 on a map 3000 wide gives 0.25, so half
    // the map's width is visible. The icon scale is built on the same range, and the two must
    // change together.
    frame.halfS = range * 0.5f / level.size[0];
    frame.halfT = range * 0.5f / level.size[1];
    frame.uLeft = 0, frame.uRight = 1, frame.vTop = 0, frame.vBottom = 1;
    // Turns the map by the view's distance from north, so a view yaw of 120 with north at 90 gives
    // -30. A compass that does not rotate uses 0, which fits the north up axis that icons get from
    // CG_GetCompassUpAxis.
    const float angle = CG_CompassRotates() ? -(CG_CompassViewYaw(localClient) - level.northYaw) : 0.0f;
    if (warp) {
      // The quad alone places the map here; the fitted rectangle still goes to the radar line.
      CL_DrawRotatedTexturePicWarped(mapping, warp, &frame, angle, faded, level.map);
    } else {
      CL_DrawRotatedTexturePic(mapping, r[0], r[1], r[2], r[3], rect->horzAlign, rect->vertAlign, &frame, angle,
                               faded, level.map);
    }
  } else if (warp) {
    CL_DrawStretchPicWarped(mapping, warp, 0, 0, 1, 1, faded, level.map);
  } else {
    CL_DrawStretchPic(mapping, r[0], r[1], r[2], r[3], rect->horzAlign, rect->vertAlign, 0, 0, 1, 1, faded,
                      level.map);
  }
  // Drawn after the map so that it lies on top, with the same faded colour.
  CG_DrawCompassRadarLine(localClient, kind, r, rect, faded, warp);
}

void CG_DrawCompassBack(int localClient, int kind, const float* origin, const UIRectDef* rect, const float* color,
                        const Material* material) {
  const float alpha = CG_GetCompassFadeAlpha(localClient, CG_GetHudSetTimes()->compass, kind) * color[3];
  if (alpha == 0.0f) return;
  float r[4];
  // The same fitting as CG_DrawCompassMap, so the picture and the map cover the same area.
  CG_CompassCalcDimensions(kind, rect, origin, &r[0], &r[1], &r[2], &r[3]);
  const float faded[4] = {color[0], color[1], color[2], alpha};
  CL_DrawStretchPic(CL_GetActiveScreenMapping(localClient), r[0], r[1], r[2], r[3], rect->horzAlign,
                    rect->vertAlign, 0, 0, 1, 1, faded, material);
}

void CG_DrawCompassOverlay(int localClient, const UIRectDef* rect, const float* color, const Material* material) {
  const float alpha = CG_GetCompassFadeAlpha(localClient, CG_GetHudSetTimes()->compass, 0) * color[3];
  if (alpha == 0.0f) return;
  const float faded[4] = {color[0], color[1], color[2], alpha};
  // Centre and half extents of 0.5 take in the whole texture, which then turns by the same angle
  // as the map. The item's rectangle is used as given, without the compass scale.
  const GfxTexFrame frame = {0.5f, 0.5f, 0.5f, 0.5f, 0, 1, 0, 1};
  const float angle =
      CG_CompassRotates() ? -(CG_CompassViewYaw(localClient) - s_compass[0].level.northYaw) : 0.0f;
  CL_DrawRotatedTexturePic(CL_GetActiveScreenMapping(localClient), rect->x, rect->y, rect->w, rect->h,
                           rect->horzAlign, rect->vertAlign, &frame, angle, faded, material);
}

void CG_DrawCompassBorder(int localClient, const float* origin, const UIRectDef* rect, const float* color,
                          const Material* material) {
  float x, y, w, h;
  CG_CompassCalcDimensions(CG_COMPASS_KIND_FULLMAP, rect, origin, &x, &y, &w, &h);
  // The border straddles the map's edge, reaching this far to either side. The cap at half of each
  // side keeps the edge strips' lengths, w - t and h - t, from going negative. A map 100 wide with
  // an inset of 2 gets corners 4 wide and strips 96 long.
  const float b = std::fmin(std::fmin(h * 0.5f, w * 0.5f), Value(g_compassDvars.fullMapInset, 2.0f));
  const ScreenMapping* m = CL_GetActiveScreenMapping(localClient);
  const int ha = rect->horzAlign, va = rect->vertAlign;
  const float t = 2.0f * b;
  // Corners take the texture's quarters, edges its middle line.
  CL_DrawStretchPic(m, x - b, y - b, t, t, ha, va, 0, 0, 0.5f, 0.5f, color, material);
  CL_DrawStretchPic(m, x + w - b, y - b, t, t, ha, va, 0.5f, 0, 1, 0.5f, color, material);
  CL_DrawStretchPic(m, x - b, y + h - b, t, t, ha, va, 0, 0.5f, 0.5f, 1, color, material);
  CL_DrawStretchPic(m, x + w - b, y + h - b, t, t, ha, va, 0.5f, 0.5f, 1, 1, color, material);
  CL_DrawStretchPic(m, x - b, y + b, t, h - t, ha, va, 0, 0.5f, 0.5f, 0.5f, color, material);
  CL_DrawStretchPic(m, x + w - b, y + b, t, h - t, ha, va, 0.5f, 0.5f, 1, 0.5f, color, material);
  CL_DrawStretchPic(m, x + b, y - b, w - t, t, ha, va, 0.5f, 0, 0.5f, 0.5f, color, material);
  CL_DrawStretchPic(m, x + b, y + h - b, w - t, t, ha, va, 0.5f, 0.5f, 0.5f, 1, color, material);
}

// One hand in weapon state 6 or 7 is enough. The class is looked up for the alternate mode when
// its flag is set, so the two modes of a weapon can blink differently.
bool CG_CompassPlayerFiring(int localClient) {
  const PlayerState* ps = CG_PredictedPlayerState(localClient);
  if (!ps) return false;
  bool firing = false;
  for (const WeaponHandState& hand : ps->hands) firing = firing || hand.weaponState == 6 || hand.weaponState == 7;
  return firing && BG_GetWeaponClass(ps->weapon, (ps->weapFlags & kWeaponFlagAlternate) != 0) != kWeaponClassNoBlink;
}

// The arrow is hidden for remainders 0 to 40 and shown for 41 to 79: time 100 leaves 20 and hides
// it, time 130 leaves 50 and shows it.
bool CG_CompassArrowBlinkOff(int32_t time) { return time % static_cast<int32_t>(kArrowBlinkPeriod) <= kArrowBlinkOff; }

// The colour argument is ignored: the arrow is white, or in a caster view tinted by the followed
// player's team.
void CG_DrawCompassPlayer(int localClient, int kind, const float* origin, const UIRectDef* rect, const float*,
                          const float (*warp)[2]) {
  const CgActiveFrameState* cg = CG_GetActiveFrameState(localClient);
  const PlayerState* ps = CG_PredictedPlayerState(localClient);
  if (!cg || !ps) return;
  float color[4] = {1, 1, 1, 1};
  const bool caster = CG_IsCasterView(localClient);
  if (caster) {
    const int team = CG_GetClientTeam(localClient, ps->clientNum);
    if (team == 2) memcpy(color, kCasterFriend, sizeof(color));
    if (team == 1) memcpy(color, kCasterEnemy, sizeof(color));
  }
  float r[4];
  CG_CompassCalcDimensions(kind, rect, origin, &r[0], &r[1], &r[2], &r[3]);
  const int k = kind == CG_COMPASS_KIND_FULLMAP ? 1 : 0;
  float w = Value(g_compassDvars.playerSize[k][0], k ? 20.0f : 16.89f);
  float h = Value(g_compassDvars.playerSize[k][1], k ? 20.0f : 16.89f);
  float centre[2] = {0, 0};
  // On the compass the player stays at the centre while the map moves beneath; on the full map the
  // arrow has to be placed at the player's position.
  if (k == 0) {
    const float scale = Value(g_compassDvars.scale, 1.0f);
    w *= scale;
    h *= scale;
  } else {
    float up[2];
    CG_GetCompassUpAxis(localClient, up);
    // The view origin is also the point being placed. No clamped output is requested, so off the
    // map the arrow is not held at the edge.
    CG_WorldPosToCompass(localClient, kind, r, up, cg->scene.viewOrigin, cg->scene.viewOrigin, centre, nullptr);
  }
  const float northYaw = s_compass[0].level.northYaw;
  // On a rotating compass the map turns and the arrow points straight up. Otherwise the arrow
  // turns: with north at 90, a view yaw of 180 gives -90, wrapped to 270.
  const float angle = (k == 0 && CG_CompassRotates()) ? 0.0f : CG_CompassWrap360(northYaw - CG_CompassViewYaw(localClient));
  // Leaving here hides the caster's name and vision cone together with the arrow.
  if (CG_CompassPlayerFiring(localClient) && CG_CompassArrowBlinkOff(cg->time)) return;
  CG_CompassDrawIcon(localClient, r, rect, centre, w, h, angle, true, color, CG_CompassMaterial(CG_COMPASS_MAT_ARROW),
                     warp);
  if (caster) {
    const float white[4] = {1, 1, 1, 1};
    const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
    // The name appears only on the full map and only for a player other than the local client. The
    // range test must come before the number indexes netInfo.
    if (k == 1 && cgs && ps->clientNum != cgs->clientNum && ps->clientNum >= 0 && ps->clientNum < CG_MAX_CLIENTS) {
      // The followed player's name at the arrow.
      float x = r[0] + r[2] * 0.5f + centre[0] - w * 0.5f, y = r[1] + r[3] * 0.5f + centre[1] - h * 0.5f;
      if (warp) CG_WarpCompassPoint(&x, &y, r, warp);
      const ScreenMapping* mapping = CL_GetActiveScreenMapping(localClient);
      CL_DrawText(mapping, cgs->netInfo[ps->clientNum].name, kCasterNameChars, UI_GetFontHandle(mapping, 1), x, y,
                  rect->horzAlign, rect->vertAlign, kCasterNameScale, kCasterNameScale, white, 0);
    }
    // Four times the arrow's size about the same centre and angle. Unwarped it stays centred on
    // the arrow, because CG_CompassDrawIcon subtracts half of the size it is given.
    CG_CompassDrawIcon(localClient, r, rect, centre, w * 4.0f, h * 4.0f, angle, true, white,
                       CG_CompassMaterial(CG_COMPASS_MAT_VISION_CONE), warp);
  }
}
