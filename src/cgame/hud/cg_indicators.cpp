/*
 * Keeps a list of dangerous grenades, a pool of damage markers and a screen tint for each local
 * client, and draws them over the 640 by 480 HUD. CG_AddGrenadeIndicator filters grenades by
 * weapon, distance, height, team and speed; CG_DrawGrenadeIndicators places those that pass on a
 * ring round the centre and leaves the list as it is, so CG_ClearGrenadeIndicators has to run
 * before a new set is gathered. CG_DamageFeedback stamps markers and tints with the client-game
 * time, and the draw calls derive their fades from those stamps without changing them.
 */
#include "cgame/hud/cg_indicators.h"

#include <cmath>
#include <cstring>

#include "bgame/bg_crosshair_fields.h"
#include "bgame/bg_player_util.h"
#include "bgame/bg_trajectory.h"
#include "bgame/weapons/bg_weapon_def.h"
#include "bgame/weapons/bg_weapon_explosion.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapon_rules.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_client_info.h"
#include "cgame/cg_dvars.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_snapshot.h"
#include "cgame/hud/cg_crosshair.h"
#include "cgame/hud/cg_hud_draw.h"
#include "cgame/hud/cg_hud_state.h"
#include "cgame/predict/cg_predict.h"
#include "client/cl_draw2d.h"
#include "client/cl_scrn.h"
#include "core/config/dvar.h"
#include "core/math/math_vector.h"
#include "render/resources/r_material.h"
#include "ui/menus/ui_draw.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr uint32_t kStatusViewBlocked = 0x2;
constexpr int16_t kLinkViewBlocked = 0x4;
constexpr uint32_t kStatusSpectating = 0x4000;
constexpr int kMoveTypeNoIndicators = 5;
constexpr int kCharacterOwners = 41;  // owners above this number are not characters
constexpr float kCentreX = 320.0f, kCentreY = 240.0f;
constexpr int kThrowBackState = 5;

struct IndicatorDvars {
  const Dvar* fragRange;
  const Dvar* flashEnabled;
  const Dvar* everyTeam;
  const Dvar* whileScoped;
  const Dvar* iconOffset;
  const Dvar* iconSize;     // width, height
  const Dvar* pointerSize;  // width, height
  const Dvar* pointerPivot;
  const Dvar* hitDirections;
  const Dvar* hitWhileScoped;
  const Dvar* redTint;
};

// grenadeCount alone says which grenade entries are valid. The hits are a fixed pool instead: an
// entry that was never written has duration 0 and so fails the age test when drawing.
struct IndicatorClient {
  CgGrenadeIndicator grenades[CG_GRENADE_INDICATOR_LIMIT];
  int grenadeCount;
  CgHitDirection hits[CG_HIT_DIRECTION_COUNT];
  CgDamageTint tint;
};

struct IndicatorGlobals {
  IndicatorDvars dvars;
  IndicatorClient clients[CG_MAX_LOCAL_CLIENTS];
};
IndicatorGlobals s_ind;

// Registers the settings on the first call and returns them at once afterwards; a non-null
// fragRange marks that as done. The pointers are null until then, so the functions below reach
// them through this call.
const IndicatorDvars& Dvars() {
  IndicatorDvars& d = s_ind.dvars;
  if (d.fragRange) return d;
  auto Bool = [](const char* name, bool value) { return Dvar_RegisterBool(Dvar_HashName(name), name, value, 0); };
  auto Float = [](const char* name, float value, float min, float max) {
    return Dvar_RegisterFloat(Dvar_HashName(name), name, value, min, max, 0);
  };
  d.fragRange = Float("cg_fragIndicatorRange", 250.0f, 0.0f, 1000.0f);
  d.flashEnabled = Bool("cg_flashIndicatorsEnabled", false);
  d.everyTeam = Bool("cg_grenadeIndicatorsAllTeams", false);
  d.whileScoped = Bool("cg_grenadeIndicatorsScoped", false);
  d.iconOffset = Float("cg_grenadeIconOffset", 90.0f, 0.0f, 640.0f);
  d.iconSize = Dvar_RegisterVec2(Dvar_HashName("cg_grenadeIconSize"), "cg_grenadeIconSize", 37.0f, 37.0f, 0, 640, 0);
  d.pointerSize =
      Dvar_RegisterVec2(Dvar_HashName("cg_grenadePointerSize"), "cg_grenadePointerSize", 37.0f, 18.0f, 0, 640, 0);
  d.pointerPivot =
      Dvar_RegisterVec2(Dvar_HashName("cg_grenadePointerPivot"), "cg_grenadePointerPivot", 18.0f, 40.0f, -640, 640, 0);
  d.hitDirections = Bool("cg_drawHitDirections", true);
  d.hitWhileScoped = Bool("cg_hitDirectionsScoped", false);
  d.redTint = Bool("cg_drawDamageTint", false);
  return d;
}

// For the shared g_cgDvars pointers, which may be null: the fallback then stands in for the
// setting.
float Value(const Dvar* dvar, float fallback) { return dvar ? Dvar_GetFloat(dvar) : fallback; }
int Integer(const Dvar* dvar, int fallback) { return dvar ? Dvar_GetInt(dvar) : fallback; }
// Points into the setting's current value and does no null test, so it is used just for settings
// that Dvars() has registered.
const float* Vec(const Dvar* dvar) { return dvar->current.vector; }

IndicatorClient* Client(int localClientNum) {
  return localClientNum >= 0 && localClientNum < CG_MAX_LOCAL_CLIENTS ? &s_ind.clients[localClientNum] : nullptr;
}

// Teams other than 1 and 2 have no opposite and give -1, so a player on team 3, for example, sees
// no grenade of an owner on an ordinary team.
int OppositeTeam(uint32_t team) { return team == 1 ? 2 : team == 2 ? 1 : -1; }

// Only the yes or no answer matters here; the fraction is an output the call needs and is dropped.
bool ScopeVisible(const PlayerState* ps) {
  float fraction;
  return CG_GetScopeOverlayFraction(ps, true, &fraction);
}

// With a scope up the centre follows the crosshair offset, which keeps the indicators round the
// reticle; otherwise it stays at 320, 240.
void Centre(int localClientNum, bool scoped, float* x, float* y) {
  float ox = 0.0f, oy = 0.0f;
  if (scoped) CG_GetCrosshairOffset(localClientNum, &ox, &oy);
  *x = kCentreX + ox;
  *y = kCentreY + oy;
}

// Heading in the horizontal plane in degrees, -180 to 180, ignoring height: x = 0, y = 1 gives 90.
float YawOf(const float* v) { return std::atan2(v[1], v[0]) * 180.0f / kPi; }

}  // namespace

// Hands out the live pool of CG_HIT_DIRECTION_COUNT entries, so writes through the pointer change
// what is drawn; null for a client out of range.
CgHitDirection* CG_GetHitDirections(int localClientNum) {
  IndicatorClient* c = Client(localClientNum);
  return c ? c->hits : nullptr;
}
int CG_GetGrenadeIndicatorCount(int localClientNum) {
  const IndicatorClient* c = Client(localClientNum);
  return c ? c->grenadeCount : 0;
}

// Resets only the count; the old entries stay in memory until the next additions overwrite them.
void CG_ClearGrenadeIndicators(int localClientNum) {
  if (IndicatorClient* c = Client(localClientNum)) c->grenadeCount = 0;
}

void CG_AddGrenadeIndicator(int localClientNum, const ClientEntity* ce) {
  IndicatorClient* c = Client(localClientNum);
  const PlayerState* ps = CG_PredictedPlayerState(localClientNum);
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClientNum);
  if (!c || !ps || !ce || !cgs) return;
  const IndicatorDvars& d = Dvars();
  const EntityState& es = ce->currentState;
  const WeaponValue w = es.weapon;
  const bool alt = es.weaponFlag != 0;
  // 1: the weapon's kind and icon.
  const uint32_t kind = BG_GetWeaponProjectileExplosionType(w, alt);
  const Material* icon = BG_GetWeaponIndicatorMaterial(w, alt);
  // A weapon with its own indicator icon passes the next test at once. Without one it must be a
  // grenade of kind 0, 6 or 2 with its indicator flag set.
  const bool fragKind = kind == 0 || kind == 6;
  if (!icon && !(BG_GetWeaponType(w, alt) == WEAPTYPE_GRENADE && (fragKind || kind == 2) &&
                 BG_GetWeaponCrosshairFields(w, alt).indicatorFlag)) {
    return;
  }
  // 2: range and height.
  const bool flashLike = !fragKind && !icon;
  // After the test above, flashLike can only mean kind 2 without an icon. A weapon with an icon
  // follows the frag rule here, whatever its kind.
  float range;
  if (flashLike) {
    range = Value(g_cgDvars.grenadeIndicatorRange, 500.0f);
  } else {
    // The setting acts as a minimum: 250 with a blast radius of 300 gives a range of 300, and with
    // a radius of 200 it gives 250. Setting it to 0 makes the range 0 whatever the radius.
    const float frag = Dvar_GetFloat(d.fragRange);
    const float radius = static_cast<float>(BG_GetWeaponExplosionRadius(w, alt));
    range = frag != 0.0f ? (frag > radius ? frag : radius) : 0.0f;
  }
  const float* at = ce->lerpOrigin;
  float delta[3];
  Vec3_Sub(at, ps->origin, delta);
  if (Vec3_LengthSquared(delta) > range * range) return;
  // The band starts 104 units below the player's origin, and its top moves with the current view
  // height: at a view height of 60 it ends at 164.
  if (delta[2] < -CG_GRENADE_BELOW_LIMIT || delta[2] > ps->viewHeightCurrent + CG_GRENADE_BELOW_LIMIT) return;
  // 3: teammates' grenades stay hidden.
  const int owner = es.otherEntityNum;
  // Owners above 41, the all-teams setting and the player's own grenades skip the team test.
  if (!(owner > kCharacterOwners || Dvar_GetBool(d.everyTeam) || owner == ps->clientNum)) {
    const CgClientInfo* mine = CG_GetClientInfo(localClientNum, ps->clientNum);
    const CgClientInfo* theirs = CG_GetClientInfo(localClientNum, owner);
    const uint32_t team = mine ? mine->team : 0;
    // Team 0 filters nothing, so everybody's grenades show. For a player on a team, an owner
    // without client info does not count as an enemy and the grenade stays hidden.
    if (team != 0 && !(theirs && static_cast<int>(theirs->team) == OppositeTeam(team))) return;
  }
  // 4: only grenades at rest, or nearly.
  float velocity[3];
  BG_EvaluateTrajectoryVelocityOrZero(&es.pos, cgs->time, velocity);
  // Both limits are squared speeds: 1 for the flash kind and 100 for the rest, so a frag warns
  // while it is still rolling.
  if (Vec3_LengthSquared(velocity) > (flashLike ? 1.0f : 10000.0f)) return;
  // 5, 6: room in the list, and the material.
  if (c->grenadeCount >= CG_GRENADE_INDICATOR_LIMIT) return;
  const Material* material = icon;
  if (!material) {
    if (!fragKind) {
      // This setting is off by default, so flash-kind grenades without an icon pass all the tests
      // above and are still dropped here.
      if (!Dvar_GetBool(d.flashEnabled)) return;
      material = R_RegisterMaterial("hud_flashbangicon", 0);
    } else if (ps->psMember036 == kThrowBackState && ps->throwbackEntity == es.number) {
      // Just the one entity named by throwbackEntity gets this icon; other frags nearby keep the
      // plain one.
      material = R_RegisterMaterial("hud_grenadethrowback_mp", 0);
    } else {
      material = R_RegisterMaterial("hud_grenadeicon_mp", 0);
    }
  }
  // The limit was tested above, so the index is in range. A full list drops newcomers; a nearer
  // grenade does not replace an earlier entry.
  CgGrenadeIndicator& g = c->grenades[c->grenadeCount++];
  Vec3_Copy(at, g.origin);
  g.material = material;
}

void CG_DrawGrenadeIndicators(int localClientNum) {
  const IndicatorClient* c = Client(localClientNum);
  const PlayerState* ps = CG_PredictedPlayerState(localClientNum);
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClientNum);
  if (!c || !ps || !cgs || !CG_HasSnapshot(localClientNum) || c->grenadeCount == 0) return;
  if ((ps->statusFlags & kStatusViewBlocked) || (ps->linkFlags & kLinkViewBlocked) ||
      ps->pm_type == kMoveTypeNoIndicators || (ps->statusFlags & kStatusSpectating)) {
    return;
  }
  const IndicatorDvars& d = Dvars();
  const bool scoped = ScopeVisible(ps);
  if (scoped && !Dvar_GetBool(d.whileScoped)) return;
  const float freq = Value(g_cgDvars.hudPulseRate, 1.7f);
  const float hi = Value(g_cgDvars.hudPulseScale, 1.85f), lo = Value(g_cgDvars.hudPulseOffset, 0.3f);
  // A sine between lo and hi, clamped afterwards. The defaults swing from 0.3 to 1.85 at 1.7
  // cycles a second, so the icons stay fully opaque for more than half of each cycle and dip
  // briefly.
  float alpha = std::sin(static_cast<float>(cgs->time) * 2.0f * kPi / 1000.0f * freq) * (hi - lo) / 2 + (hi + lo) / 2;
  alpha = alpha < 0.0f ? 0.0f : alpha > 1.0f ? 1.0f : alpha;
  const float color[4] = {1.0f, 1.0f, 1.0f, alpha};
  float cx, cy;
  Centre(localClientNum, scoped, &cx, &cy);
  const ScreenMapping* mapping = CL_GetActiveScreenMapping(localClientNum);
  const Material* pointer = R_RegisterMaterial("hud_grenadepointer", 0);
  const float offset = Dvar_GetFloat(d.iconOffset);
  const float* icon = Vec(d.iconSize);
  const float* size = Vec(d.pointerSize);
  const float* pivot = Vec(d.pointerPivot);
  for (int i = 0; i < c->grenadeCount; i++) {
    const CgGrenadeIndicator& g = c->grenades[i];
    float delta[3];
    Vec3_Sub(g.origin, ps->origin, delta);
    // The angle from the view direction to the grenade, counted to the left. fmod keeps the sign
    // of its input, so -90 has to be raised to 270.
    float a = std::fmod(YawOf(delta) - ps->viewAngles[1], 360.0f);
    if (a < 0.0f) a += 360.0f;
    const float rad = a * kPi / 180.0f;
    // Screen y grows downwards. With the default offset of 90 and no scope, a grenade straight
    // ahead lands at y = 240 - 90 = 150, and one 90 degrees to the left at x = 320 - 90 = 230.
    const float px = cx - std::sin(rad) * offset, py = cy - std::cos(rad) * offset;
    // Corners are relative to the icon's centre. The default size 37 by 18 and pivot 18, 40 span x
    // -18 to 19 and y -40 to -22, just beyond the 37-unit icon's edge; rotating by -a swings the
    // pointer to the outer side.
    const float corners[4][2] = {{-pivot[0], -pivot[1]},
                                 {size[0] - pivot[0], -pivot[1]},
                                 {size[0] - pivot[0], size[1] - pivot[1]},
                                 {-pivot[0], size[1] - pivot[1]}};
    if (pointer) CG_DrawRotatedQuad(mapping, px, py, corners, -a, color, pointer);
    // The icon itself is not rotated, and it is drawn after its pointer so that it lies on top.
    if (g.material) {
      CL_DrawStretchPic(mapping, px - icon[0] / 2, py - icon[1] / 2, icon[0], icon[1], SCREEN_ALIGN_DEFAULT,
                        SCREEN_ALIGN_DEFAULT, 0, 0, 1, 1, color, g.material);
    }
  }
}

void CG_DamageFeedback(int localClientNum, bool hasDirection, float yaw, int kind, int damage) {
  IndicatorClient* c = Client(localClientNum);
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClientNum);
  if (!c || !cgs) return;
  const int32_t now = cgs->time;
  if (hasDirection) {
    // Entries never used have start time 0 and are taken first; when the whole pool is in use the
    // oldest marker is overwritten. On equal times the lower index wins.
    CgHitDirection* oldest = &c->hits[0];
    for (CgHitDirection& h : c->hits) {
      if (h.startTime < oldest->startTime) oldest = &h;
    }
    oldest->startTime = now;
    // The lifetime is stored with the marker, so a later change of the setting affects new hits
    // only.
    oldest->duration = Integer(g_cgDvars.damageIndicatorTime, CG_HIT_DIRECTION_MSEC);
    oldest->yaw = yaw;
    oldest->kind = kind;
  }
  // At 50 damage the tint starts at its strongest (a strength of 5 is full).
  const float intensity = static_cast<float>(damage) * 0.1f;
  if (kind == CG_HIT_KIND_STUN) {
    c->tint.whiteUntil = now + CG_DAMAGE_TINT_MSEC;
  } else {
    c->tint.redUntil = now + CG_DAMAGE_TINT_MSEC;
  }
  // Both tints share this one strength, so a new hit also rescales a tint of the other colour that
  // is still running.
  c->tint.intensity = intensity;
}

bool CG_HitDirectionsOn() { return Dvar_GetBool(Dvars().hitDirections); }

void CG_DrawHitDirections(int localClientNum) {
  const IndicatorClient* c = Client(localClientNum);
  const PlayerState* ps = CG_PredictedPlayerState(localClientNum);
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClientNum);
  if (!c || !ps || !cgs || !CG_HasSnapshot(localClientNum)) return;
  if (CG_GetFlashbangedRemainingTime(localClientNum) > 0 || BG_IsPlayerViewLocked(ps)) return;
  const IndicatorDvars& d = Dvars();
  const bool scoped = ScopeVisible(ps);
  if (scoped && !Dvar_GetBool(d.hitWhileScoped)) return;
  float cx, cy;
  Centre(localClientNum, scoped, &cx, &cy);
  const ScreenMapping* mapping = CL_GetActiveScreenMapping(localClientNum);
  const float width = Value(g_cgDvars.hudIndicatorSizeA, 128.0f), height = Value(g_cgDvars.hudIndicatorSizeB, 64.0f);
  const float offset = Value(g_cgDvars.hudIndicatorSizeC, 128.0f);
  const int32_t delay = Integer(g_cgDvars.hudIndicatorFadeOut, 600);
  const int32_t overlayFade = Integer(g_cgDvars.hudIndicatorFadeIn, 200);
  const Material* hit = R_RegisterMaterial("hit_direction", 0);
  const Material* overlay = R_RegisterMaterial("hit_direction_overlay", 0);
  const Material* stun = R_RegisterMaterial("hit_direction_stun", 0);
  const Material* whizby = R_RegisterMaterial("whizby_direction", 0);
  // One colour for the pass: a near miss keeps whatever alpha the marker before it left.
  float color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  for (const CgHitDirection& h : c->hits) {
    const int32_t age = cgs->time - h.startTime;
    // Strict at both ends: a marker is not drawn while its age is still 0, nor when its start time
    // lies ahead of the clock.
    if (!(age > 0 && age < h.duration)) continue;
    if (h.kind == CG_HIT_KIND_NEAR_MISS) {
      // A near miss is placed by its stored yaw alone, without the view angle. Its distance from
      // the centre grows from 75 at 0 degrees to 215 at 90.
      const float o = std::fabs(std::sin(h.yaw * kPi / 180.0f)) * 140.0f + 75.0f;
      const float q[4][2] = {{-200, o}, {200, o}, {200, o + 300}, {-200, o + 300}};
      if (whizby) CG_DrawRotatedQuad(mapping, cx, cy, q, h.yaw, color, whizby);
      continue;
    }
    // The box lies off the rotation point, so turning it moves it along a ring. The defaults give
    // x -64 to 64 and y 128 to 192.
    const float q[4][2] = {{-width / 2, offset}, {width / 2, offset}, {width / 2, offset + height}, {-width / 2, offset + height}};
    const float angle = ps->viewAngles[1] - h.yaw;
    // Full until the delay has passed, then linear to 0 at the end of the lifetime: with 600 and
    // 2400 ms, an age of 1500 gives 1 - 900 / 1800 = 0.5.
    color[3] = age <= delay ? 1.0f
                            : (h.duration > delay ? 1.0f - static_cast<float>(age - delay) / static_cast<float>(h.duration - delay) : 0.0f);
    const Material* first = h.kind == CG_HIT_KIND_STUN ? stun : hit;
    if (first) CG_DrawRotatedQuad(mapping, cx, cy, q, angle, color, first);
    if (h.kind != CG_HIT_KIND_STUN && overlay) {
      float overlayColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
      // The overlay fades from the moment of the hit: with 200 ms, an age of 50 gives 0.75. A fade
      // time of 0 keeps it opaque for the marker's whole life.
      if (overlayFade > 0) overlayColor[3] = 1.0f - static_cast<float>(age) / static_cast<float>(overlayFade);
      if (overlayColor[3] > 0.0f) CG_DrawRotatedQuad(mapping, cx, cy, q, angle, overlayColor, overlay);
    }
  }
}

void CG_DrawDamageTint(int localClientNum) {
  const IndicatorClient* c = Client(localClientNum);
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClientNum);
  if (!c || !cgs || !CG_HasSnapshot(localClientNum)) return;
  const int32_t now = cgs->time;
  // The time left scales the strength: 20 damage gives an intensity of 2, so with 250 ms left the
  // value is 250 * 2 / 500 = 1.
  const float a = c->tint.redUntil > now && Dvar_GetBool(Dvars().redTint)
                      ? std::fabs(static_cast<float>(c->tint.redUntil - now) * c->tint.intensity / 500.0f)
                      : 0.0f;
  const float b = c->tint.whiteUntil > now
                      ? std::fabs(static_cast<float>(c->tint.whiteUntil - now) * c->tint.intensity / 500.0f)
                      : 0.0f;
  if (a == 0.0f && b == 0.0f) return;
  // Red wins while both tints run. The strength is capped at 5 and mapped to an alpha of at most
  // 0.7, so a value of 1 gives 0.14.
  const float v = a != 0.0f ? a : b;
  const float color[4] = {a != 0.0f ? 0.2f : 1.0f, a != 0.0f ? 0.0f : 1.0f, a != 0.0f ? 0.0f : 1.0f,
                          (v < 5.0f ? v : 5.0f) / 5.0f * 0.7f};
  UI_FillRect(CL_GetActiveScreenMapping(localClientNum), 0, 0, 640, 480, SCREEN_ALIGN_FULLSCREEN,
              SCREEN_ALIGN_FULLSCREEN, color);
}
