// The motion tracker's screen on the view model: background, the pings of the compass actors as
// arcs of small quads, the sweep, and the arc widening as the player turns.

#include "cgame/hud/cg_motion_tracker.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "cgame/cg_active_frame.h"
#include "cgame/cg_module.h"
#include "cgame/hud/cg_compass.h"
#include "cgame/hud/cg_compass_local.h"
#include "core/config/dvar.h"
#include "fx/fx_effect_def.h"
#include "render/draw/r_code_mesh.h"
#include "render/resources/r_material.h"
#include "script/scr_stringlist.h"
#include "sound/snd_alias.h"

namespace {

// Entity number under which the bone lookups find the view model, whose bones carry the tracker's
// screen.
constexpr int kViewModelEntity = 2048;
// kEdge is the share of an arc, at either end, over which its quads fade in or out. Arcs shorter
// than kShortArc screen units get a proportionally smaller share: a length of 0.075 gives 0.15.
constexpr float kEdge = 0.3f, kShortArc = 0.15f;
// A new ping rises to its alpha over this time instead of popping up.
constexpr int32_t kQuickFadeMs = 100;
constexpr int kQuadKind = 6;

// One set shared by the local clients. In each material pair Pick takes slot 1 and falls back to
// slot 0 when slot 1 is null.
struct TrackerMedia {
  SndAliasList* ping;
  SndAliasList* pong;
  const Material* background[2];  // default, own
  const Material* sweep[2];
  const Material* enemy[2];
  const Material* friendly[2];
  const EffectDef* light;
};

// Null until CG_RegisterTrackerSettings runs. Readers go through Value, whose fallbacks repeat the
// registered defaults, so a default must be changed in both places.
struct TrackerDvars {
  const Dvar* fade;
  const Dvar* size;
  const Dvar* offsetX;
  const Dvar* offsetY;
  const Dvar* pingFar;
  const Dvar* pingNear;
  const Dvar* pingPerBlip;
};

CgMotionTracker s_tracker[CG_MAX_LOCAL_CLIENTS];
TrackerMedia s_media;
TrackerDvars s_dvars;

float Value(const Dvar* d, float fallback) { return d ? d->current.value : fallback; }
const Material* Pick(const Material* const* pair) { return pair[1] ? pair[1] : pair[0]; }

// Copies the bit pattern rather than converting the number, because the quad's colour array is
// typed as integers while it holds floats. memcpy does this without breaking the aliasing rules.
uint32_t FloatBits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof(bits));
  return bits;
}

// The reservation must hold 4 vertices and 6 indices, since the index count is fixed here. The
// alpha is clamped to 0..1, so callers may pass a product slightly out of range.
void AddQuad(GfxCodeMesh* mesh, const GfxCodeMeshReservation& r, const Material* material, const char* label,
             const float* origin, const float (*axis)[3], float w, float h, float alpha) {
  GfxCodeMeshSurfDesc desc{};
  desc.material = material;
  desc.baseVertex = r.baseVertex;
  desc.indices = r.indices;
  desc.indexCount = 6;
  desc.name = label;
  desc.flags = kQuadKind;
  // A code-mesh vertex's colour is four floats: white, faded by the alpha.
  const float a = alpha < 0 ? 0 : alpha > 1 ? 1 : alpha;
  const uint32_t colors[4] = {FloatBits(1.0f), FloatBits(1.0f), FloatBits(1.0f), FloatBits(a)};
  R_AddCodeMeshQuad(mesh, &desc, r.firstVertex, origin, axis, w, h, colors);
}

// Takes screen units to world space. Rows 1 and 2 are the screen's left and up at full size, so u
// = 0.5 is the left edge and v = 0.5 the top. Row 0 is not read; the centre comes separately.
void MapPoint(const float (*transform)[3], const float* centre, float u, float v, float* out) {
  for (int c = 0; c < 3; c++) out[c] = centre[c] + u * transform[1][c] + v * transform[2][c];
}

float Wrap360(float x) { return CG_CompassWrap360(x); }

}  // namespace

CgMotionTracker* CG_GetMotionTracker(int localClient) {
  return localClient >= 0 && localClient < CG_MAX_LOCAL_CLIENTS ? &s_tracker[localClient] : nullptr;
}

// Clears the switch state, the pings and the sweep but carries mediaRegistered over, so that a
// reset does not look the media up again.
void CG_ResetTrackerSweep(int localClient) {
  CgMotionTracker* t = CG_GetMotionTracker(localClient);
  if (!t) return;
  const uint8_t registered = t->mediaRegistered;
  *t = {};
  t->mediaRegistered = registered;
}

void CG_ResetTrackerSweeps() {
  CG_ResetTrackerSweep(0);
  s_tracker[0].mediaRegistered = 0;
}

void CG_RegisterTrackerSettings() {
  s_dvars.fade = Dvar_RegisterFloat(0x4057F45E, "trackerBlipTime", 3.0f, 0.0f, FLT_MAX, 0x4);
  Dvar_RegisterFloat(0xA7F4C8E2, "trackerExtraSetting", 0.2f, 0.0f, 0.5f, 0x4);
  s_dvars.size = Dvar_RegisterFloat(0x490BEAF8, "trackerBlipSize", 0.2f, 0.0f, 1.0f, 0);
  s_dvars.offsetX = Dvar_RegisterFloat(0xCAAC5106, "trackerCenterX", 0.0f, -1.0f, 1.0f, 0);
  s_dvars.offsetY = Dvar_RegisterFloat(0x5E051397, "trackerCenterY", -0.37f, -1.0f, 1.0f, 0);
  s_dvars.pingFar = Dvar_RegisterFloat(0xD3FBD776, "trackerPingRateFar", 1.0f, FLT_MIN, FLT_MAX, 0);
  s_dvars.pingNear = Dvar_RegisterFloat(0x157328B0, "trackerPingRateNear", 2.0f, FLT_MIN, FLT_MAX, 0);
  s_dvars.pingPerBlip = Dvar_RegisterFloat(0xC706F267, "trackerPingRatePerBlip", 0.0f, -FLT_MAX, FLT_MAX, 0);
}

// A value of which that is not one of the first four cases gives the per-blip rate.
float CG_TrackerSetting(int which) {
  switch (which) {
    case CG_TRACKER_CENTER_X: return Value(s_dvars.offsetX, 0.0f);
    case CG_TRACKER_CENTER_Y: return Value(s_dvars.offsetY, -0.37f);
    case CG_TRACKER_PING_FAR: return Value(s_dvars.pingFar, 1.0f);
    case CG_TRACKER_PING_NEAR: return Value(s_dvars.pingNear, 2.0f);
    default: return Value(s_dvars.pingPerBlip, 0.0f);
  }
}

SndAliasList* CG_TrackerSound(bool pong) { return pong ? s_media.pong : s_media.ping; }
const EffectDef* CG_TrackerLight() { return s_media.light; }

// Runs once for each local client until its flag is cleared. The handles are shared, so another
// client's first call looks up the same names and stores them over the earlier ones.
void CG_RegisterMotionTrackerMedia(int localClient) {
  CgMotionTracker* t = CG_GetMotionTracker(localClient);
  if (!t || t->mediaRegistered) return;
  t->mediaRegistered = 1;
  s_media.ping = SND_FindAliasList("motiontracker_ping");
  s_media.pong = SND_FindAliasList("motiontracker_pong");
  const struct {
    const Material** pair;
    const char* name;
  } kMaterials[] = {{s_media.background, "motiontracker3d_bg"},
                    {s_media.sweep, "motiontracker3d_sweep"},
                    {s_media.enemy, "cb_motiontracker3d_ping_enemy_mp"},
                    {s_media.friendly, "cb_motiontracker3d_ping_friendly_mp"}};
  for (const auto& m : kMaterials) {
    m.pair[0] = R_RegisterMaterial("", 0);
    m.pair[1] = R_RegisterMaterial(m.name, 0);
  }
  s_media.light = FX_FindEffectDef("vfx/lights/global/light_motion_tracker");
}

// The three corners fix the whole frame: up comes from the left edge, left from the bottom edge,
// and the centre is the middle of the diagonal. With tl (0,0,2), bl (0,0,0) and br (4,0,0) the
// height is 2, the width 4 and the centre (2,0,1).
void CG_MotionTrackerScreenFromCorners(const float* tl, const float* bl, const float* br, CgMotionTrackerScreen* out) {
  float up[3], left[3];
  for (int c = 0; c < 3; c++) {
    up[c] = tl[c] - bl[c];
    left[c] = bl[c] - br[c];
    out->centre[c] = (tl[c] + br[c]) * 0.5f;
  }
  out->height = std::sqrt(up[0] * up[0] + up[1] * up[1] + up[2] * up[2]);
  out->width = std::sqrt(left[0] * left[0] + left[1] * left[1] + left[2] * left[2]);
  for (int c = 0; c < 3; c++) {
    // A collapsed edge gives a zero axis instead of a division by zero. The caller still has to
    // reject such a screen by its width and height.
    up[c] = out->height > 0 ? up[c] / out->height : 0;
    left[c] = out->width > 0 ? left[c] / out->width : 0;
  }
  // Left cross up: left (0,1,0) and up (0,0,1) give (1,0,0).
  const float normal[3] = {left[1] * up[2] - left[2] * up[1], left[2] * up[0] - left[0] * up[2],
                           left[0] * up[1] - left[1] * up[0]};
  memcpy(out->axis[0], normal, sizeof(normal));
  memcpy(out->axis[1], left, sizeof(left));
  memcpy(out->axis[2], up, sizeof(up));
}

// Returns 0 and leaves the outputs untouched if one bone has no position. The order of the bone
// names must match the parameters of CG_MotionTrackerScreenFromCorners.
int CG_GetMotionTrackerScreen(int localClient, float* centre, float* width, float* height, float (*axis)[3]) {
  static const char* const kBones[3] = {"tag_screen_tl", "tag_screen_bl", "tag_screen_br"};
  float corner[3][3];
  for (int i = 0; i < 3; i++) {
    if (!CG_GetEntityTagPos(localClient, kViewModelEntity, SL_FindString(kBones[i]), corner[i])) return 0;
  }
  CgMotionTrackerScreen s;
  CG_MotionTrackerScreenFromCorners(corner[0], corner[1], corner[2], &s);
  memcpy(centre, s.centre, sizeof(s.centre));
  *width = s.width;
  *height = s.height;
  memcpy(axis, s.axis, sizeof(s.axis));
  return 1;
}

float CG_MotionTrackerPingAlpha(int32_t age, float fadeSeconds, float a) {
  const float fadeMs = fadeSeconds * 1000.0f;
  // This test also covers a fade time of 0: every age is then either negative or at least 0, so
  // the division below is not reached.
  if (static_cast<float>(age) >= fadeMs || age < 0) return 0.0f;
  // A linear fall times the quick rise. With 3 s and a = 1, age 50 gives 0.983 * 0.5 = 0.49, and
  // age 1500 gives 0.5.
  float alpha = a * (1.0f - static_cast<float>(age) / fadeMs);
  if (age < kQuickFadeMs) alpha *= static_cast<float>(age) / kQuickFadeMs;
  return alpha;
}

// Angle 0 points up the screen and positive angles turn left, so x counts to the right. With the
// default centre and aspect 1, a distance of 650 gives (0, 0.13) at 0 degrees and (-0.5, -0.37) at
// 90.
void CG_MotionTrackerPingPoint(float angleDegrees, float distance, float aspect, float* x, float* y) {
  const float r = angleDegrees * (static_cast<float>(M_PI) / 180.0f);
  *x = std::sin(r) * distance / -CG_MOTION_TRACKER_UNITS / aspect + Value(s_dvars.offsetX, 0.0f);
  *y = std::cos(r) * distance / CG_MOTION_TRACKER_UNITS + Value(s_dvars.offsetY, -0.37f);
}

// Draws one ping as a row of overlapping quads along its arc. The ping's alpha is shared out among
// them, so their number changes the smoothness of the arc and not its total brightness.
void CG_DrawMotionTrackerPing(int localClient, GfxCodeMesh* mesh, const MotionTrackerPing* ping, int maxSegments,
                              const float (*axis)[3], const float (*screenTransform)[3], float, float height,
                              float alpha, const Material* material) {
  const CgActiveFrameState* cg = CG_GetActiveFrameState(localClient);
  const CgMotionTracker* t = CG_GetMotionTracker(localClient);
  if (!cg || !t || ping->time == 0) return;
  const int32_t age = cg->time - static_cast<int32_t>(ping->time);
  const float fade = Value(s_dvars.fade, 3.0f);
  // A faded ping leaves before it claims any room in the mesh.
  if (static_cast<float>(age) >= fade * 1000.0f) return;
  const float a = CG_MotionTrackerPingAlpha(age, fade, alpha);
  const float size = Value(s_dvars.size, 0.2f) * height;
  // Wrapping lets an arc cross north: from 350 to 10 it is 20 degrees wide, not -340.
  const float arc = Wrap360(ping->arcEnd - ping->arcStart);
  // Arc length in screen units: distance 650 over 20 degrees gives 0.5 * 2 pi * 20 / 360 = 0.17.
  const float length = ping->distance / CG_MOTION_TRACKER_UNITS * 2.0f * static_cast<float>(M_PI) * arc / 360.0f;
  int n = static_cast<int>(std::floor(length / (size * 0.25f) + 0.5f));
  if (n < 1) n = 1;
  // With three quads the middles fall at 1/6, 1/2 and 5/6, so even a short arc has two dimmer ends
  // around a full middle.
  if (length > 0 && n < 3) n = 3;
  if (n > maxSegments) n = maxSegments;
  // A zero length gives an edge of 0. Since u lies strictly between 0 and 1, neither fading branch
  // below is then taken and nothing is divided by that 0.
  const float edge = length < kShortArc ? length / kShortArc * kEdge : kEdge;
  // The two faded ends together lose one edge's worth of light, so dividing by 1 - edge brings the
  // sum of the quads back to a. Ten quads with a = 1 and edge 0.3 get 0.143 each in the middle.
  const float each = std::fmin(1.0f, a / static_cast<float>(n) / (1.0f - edge));
  const float aspect = t->state.aspect != 0.0f ? t->state.aspect : 1.0f;
  // Half the screen plus a quad's size. Quads centred beyond this are skipped before they take
  // mesh space.
  const float limit = size + 0.5f;
  const float* centre = screenTransform[0];
  for (int i = 0; i < n; i++) {
    const float u = (static_cast<float>(i) + 0.5f) / static_cast<float>(n);
    float x, y;
    CG_MotionTrackerPingPoint(u * arc + ping->arcStart, ping->distance, aspect, &x, &y);
    if (std::fabs(x) > limit || std::fabs(y) > limit) continue;
    GfxCodeMeshReservation r;
    // A full mesh ends the ping; the quads already added stay.
    if (!R_ReserveCodeMesh(&r, mesh, 4, 6, 0)) return;
    float segment = each;
    if (u < edge) segment = each * u / edge;
    else if (u > 1.0f - edge) segment = each * (1.0f - u) / edge;
    float at[3];
    // x counts to the right while the transform's row 1 points left, hence the minus.
    MapPoint(screenTransform, centre, -x, y, at);
    AddQuad(mesh, r, material, "Motion Tracker Actor", at, axis, size, size, segment);
  }
}

// Draws back to front: background, pings, sweep. The screen's height must not be 0, because the
// aspect stored here is divided by it, and the pings read that aspect back from the tracker's
// state.
bool CG_DrawMotionTrackerOnScreen(int localClient, GfxCodeMesh* mesh, const CgMotionTrackerScreen& screen) {
  CgMotionTracker* t = CG_GetMotionTracker(localClient);
  const CgActiveFrameState* cg = CG_GetActiveFrameState(localClient);
  if (!t || !cg) return false;
  t->state.aspect = screen.width / screen.height;
  const int32_t since = cg->time - t->state.switchTime;
  // Rises over the fade time after a switch and is mirrored when the tracker is off: 125 ms after
  // the switch it is 0.25 going on and 0.75 going off.
  float f = since < CG_MOTION_TRACKER_FADE_MS ? static_cast<float>(since) / CG_MOTION_TRACKER_FADE_MS : 1.0f;
  if (!t->state.on) f = 1.0f - f;
  // Row 0 the centre, rows 1 and 2 the screen's left and up scaled by its size.
  float transform[3][3];
  for (int c = 0; c < 3; c++) {
    transform[0][c] = screen.centre[c];
    transform[1][c] = screen.axis[1][c] * screen.width;
    transform[2][c] = screen.axis[2][c] * screen.height;
  }
  GfxCodeMeshReservation r;
  if (!R_ReserveCodeMesh(&r, mesh, 4, 6, 0)) return false;
  AddQuad(mesh, r, Pick(s_media.background), "Motion Tracker", screen.centre, screen.axis, screen.width,
          screen.height, f);
  const CgCompassGlobals* g = CG_GetCompassGlobals(localClient);
  for (int i = 0; i < CG_MOTION_TRACKER_PINGS; i++) {
    // Ping i belongs to compass actor i. Without compass globals the pings take the friendly
    // material.
    const bool enemy = g && (g->actors[i].flags & CG_ACTOR_ENEMY);
    const Material* material = Pick(enemy ? s_media.enemy : s_media.friendly);
    // The previous ping is drawn too, so it can finish fading after a newer one has replaced it.
    for (int k = 0; k < 2; k++) {
      CG_DrawMotionTrackerPing(localClient, mesh, &t->pings[k][i], CG_MOTION_TRACKER_MAX_SEGMENTS, screen.axis,
                               transform, screen.width, screen.height, f, material);
    }
  }
  const float s = t->sweepFraction;
  // After the sweep wraps, the old one runs on past 1 for a quarter of a turn while it fades: at s
  // = 0.1 it is drawn at 1.1 with alpha 0.6.
  if (s < 0.25f) {
    CG_DrawTrackerSweep(mesh, s + 1.0f, transform, screen.width, screen.height, screen.axis, screen.centre,
                              (1.0f - 4.0f * s) * f);
  }
  CG_DrawTrackerSweep(mesh, s, transform, screen.width, screen.height, screen.axis, screen.centre, f);
  return true;
}

void CG_DrawTrackerSweep(GfxCodeMesh* mesh, float fraction, const float (*screenTransform)[3], float,
                               float height, const float (*axis)[3], const float* centre, float alpha) {
  GfxCodeMeshReservation r;
  if (!R_ReserveCodeMesh(&r, mesh, 4, 6, 0)) return;
  // In screen units; a horizontal screen unit is already divided by the aspect, so the ring is
  // round in the world at radius x height both ways.
  const float radius = fraction * 7000.0f / CG_MOTION_TRACKER_UNITS;
  float at[3];
  // Raised by half its height, so that the quad's lower edge lies at the player's place. The quad
  // is twice as wide as it is high, as a half disc needs.
  MapPoint(screenTransform, centre, Value(s_dvars.offsetX, 0.0f), radius * 0.5f + Value(s_dvars.offsetY, -0.37f), at);
  AddQuad(mesh, r, Pick(s_media.sweep), "Motion Tracker Sweep", at, axis, 2.0f * radius * height, radius * height,
          alpha);
}

void CG_DrawMotionTracker3D(int localClient) {
  CgMotionTrackerScreen screen;
  if (!CG_GetMotionTrackerScreen(localClient, screen.centre, &screen.width, &screen.height, screen.axis)) return;
  // The aspect and its later uses divide by these sizes.
  if (screen.width == 0.0f || screen.height == 0.0f) return;
  GfxCodeMesh* mesh = nullptr;
  if (!R_BeginCodeMesh(R_CODE_MESH_OWNER_TRACKER, CG_MOTION_TRACKER_STREAM, &mesh) || !mesh) return;
  // The result is not needed: a begun mesh has to be ended whether or not the background found
  // room.
  CG_DrawMotionTrackerOnScreen(localClient, mesh, screen);
  R_EndCodeMesh(mesh, R_CODE_MESH_OWNER_TRACKER);
}

// Only the newest pings are widened; the previous ones keep the arc they had. Bearings are taken
// relative to the view, so turning moves them.
void CG_UpdateMotionTrackerPingArcs(int localClient) {
  CgMotionTracker* t = CG_GetMotionTracker(localClient);
  const CgCompassGlobals* g = CG_GetCompassGlobals(localClient);
  if (!t || !g) return;
  const float view = CG_CompassViewYaw(localClient);
  for (int i = 0; i < CG_MOTION_TRACKER_PINGS; i++) {
    if (g->actors[i].updateTime == 0) continue;
    MotionTrackerPing& p = t->pings[0][i];
    const float r = Wrap360(p.yaw - view);
    // The bearing already lies inside the arc. Measuring both from arcStart keeps the test right
    // across 0 degrees.
    if (Wrap360(p.arcEnd - p.arcStart) > Wrap360(r - p.arcStart)) continue;
    const float back = Wrap360(p.arcStart - r), fwd = Wrap360(r - p.arcEnd);
    // Extends the nearer end. For an arc from 10 to 30, a bearing of 40 gives fwd 10 against back
    // 330 and moves the end to 40; a bearing of 0 gives back 10 against fwd 330 and moves the
    // start to 0.
    if (fwd > back) p.arcStart -= back;
    else p.arcEnd += fwd;
  }
}

// Counts the enemies whose place falls on the screen, with the same scale and centre as the pings.
// aspect must not be 0.
int CG_CountMotionTrackerEnemies(int localClient, float aspect) {
  const CgCompassGlobals* g = CG_GetCompassGlobals(localClient);
  const CgClientGameGlobalsView v = CG_CompassViewer(localClient);
  if (!g) return 0;
  const float yaw = CG_CompassViewYaw(localClient) * (static_cast<float>(M_PI) / 180.0f);
  const float fwd[2] = {std::cos(yaw), std::sin(yaw)}, right[2] = {std::sin(yaw), -std::cos(yaw)};
  int count = 0;
  for (const CompassActor& a : g->actors) {
    // Masking both flags and comparing with one passes living enemies only.
    if ((a.flags & (CG_ACTOR_ENEMY | CG_ACTOR_NOT_ALIVE)) != CG_ACTOR_ENEMY) continue;
    // Skips actors never updated, stamped later than now, or too old to count as current.
    if (a.updateTime == 0 || a.updateTime > v.now || v.now - a.updateTime > CG_COMPASS_CURRENT_MS) continue;
    const float d[2] = {a.position[0] - v.viewOrigin[0], a.position[1] - v.viewOrigin[1]};
    const float x = (right[0] * d[0] + right[1] * d[1]) / CG_MOTION_TRACKER_UNITS / aspect + Value(s_dvars.offsetX, 0.0f);
    const float y = (fwd[0] * d[0] + fwd[1] * d[1]) / CG_MOTION_TRACKER_UNITS + Value(s_dvars.offsetY, -0.37f);
    // With the default centre low on the screen the reach is longer ahead: 650 units ahead gives y
    // = 0.13 and counts, 1300 gives 0.63 and does not, and 195 behind gives -0.52 and does not.
    if (x >= -0.5f && x <= 0.5f && y >= -0.5f && y <= 0.5f) count++;
  }
  return count;
}
