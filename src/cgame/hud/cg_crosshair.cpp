/*
 * Draws the local player's crosshair and scope overlay, and narrows the scene viewport to the area
 * a scope overlay covers. CG_DrawCrosshair chooses between a mounted weapon, a mounted gun and the
 * held weapon, and for the held weapon draws a centre reticle and then four arms.
 * CG_GetCrosshairFade links overlay and crosshair: it draws the overlay at the aim fraction and
 * returns the opacity left for the crosshair. Weapon data is read through the BG_ getters by
 * weapon and alternate mode, while dvars and the per-client scope rectangles live in s_cross.
 * Positions are virtual units measured from the screen centre, with y growing downwards, except in
 * the scope rectangle, which uses viewport coordinates.
 */
#include "cgame/hud/cg_crosshair.h"

#include <cmath>
#include <cstring>

#include "bgame/bg_crosshair_fields.h"
#include "bgame/bg_pmove.h"
#include "bgame/bg_shared_rules.h"
#include "bgame/weapons/bg_weapon_def.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapons.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_player_answers.h"
#include "cgame/hud/cg_crosshair_services.h"
#include "cgame/hud/cg_hud_draw.h"
#include "cgame/hud/cg_hud_sets.h"
#include "cgame/hud/cg_hud_state.h"
#include "cgame/hud/cg_owner_draw.h"
#include "cgame/hud/cg_weapon_panel_services.h"
#include "cgame/killcam/cg_killcam.h"
#include "cgame/predict/cg_predict.h"
#include "cgame/weapons/cg_weapon_helpers.h"
#include "client/cl_cgame.h"
#include "client/cl_draw2d.h"
#include "client/cl_local.h"
#include "client/cl_main.h"
#include "client/cl_scrn.h"
#include "core/config/dvar.h"
#include "core/math/math_angles.h"
#include "core/math/math_vector.h"
#include "render/resources/r_material_types.h"
#include "ui/menus/ui_crosshair.h"
#include "ui/menus/ui_draw.h"

namespace {

constexpr uint32_t kWeaponFlagAlternate = 0x4000;
constexpr float kVirtualWidth = 640.0f;
constexpr float kVirtualHeight = 480.0f;
constexpr float kMinAlpha = 0.01f;
constexpr int kAlign = SCREEN_ALIGN_CENTER;

// Filled as a whole by CG_RegisterCrosshairDvars; a null off pointer means that has not run yet.
struct CrosshairDvars {
  const Dvar* off;
  const Dvar* enabled;
  const Dvar* alpha;
  const Dvar* alphaMin;
  const Dvar* followsAim;
  const Dvar* enemyColor;
  const Dvar* aimReticleMode;
  const Dvar* turretReticle;
  const Dvar* hideMode;
  const Dvar* hideEnabled;
  const Dvar* verticalOffset;
  const Dvar* myTeamColor;
  const Dvar* enemyTeamColor;
};

struct CrosshairGlobals {
  CrosshairDvars dvars;
  CgScopeViewRect scopeRect[CG_MAX_LOCAL_CLIENTS];
};
CrosshairGlobals s_cross;

const Dvar* Bool(const char* name, bool value) { return Dvar_RegisterBool(Dvar_HashName(name), name, value, 0); }

// Registers on first use, so drawing code can read settings without depending on an earlier
// registration call. Read the dvars through this function rather than from s_cross directly.
const CrosshairDvars& Dvars() {
  if (!s_cross.dvars.off) CG_RegisterCrosshairDvars();
  return s_cross.dvars;
}

bool ThirdPerson(int localClientNum) {
  const CgClientGameState* s = CG_ClientGameState(localClientNum);
  return s && s->thirdPersonSpectating;
}

// A free spectator camera, intermission, dead or a killcam. The spectator's own third-person
// view is not detached: it keeps its crosshair.
bool ViewDetached(int localClientNum, const PlayerState* ps) {
  const CgClientGameState* s = CG_ClientGameState(localClientNum);
  // The >= test relies on the order of the enum: every movement type numbered from PM_TYPE_DEAD
  // upwards counts as detached. Frozen and spectator are therefore tested by name.
  return (s && s->killCam) || ps->pm_type >= PM_TYPE_DEAD || ps->pm_type == PM_TYPE_FROZEN ||
         (ps->pm_type == PM_TYPE_SPECTATOR && !ThirdPerson(localClientNum));
}

// Both settings must agree: a nonzero hide mode has no effect while the enabling dvar is off.
bool Hidden() {
  const CrosshairDvars& d = Dvars();
  return Dvar_GetInt(d.hideMode) != 0 && Dvar_GetBool(d.hideEnabled);
}

// The dvar is a fraction of half the screen height, and positive values move the crosshair up. A
// setting of 0.5 gives -0.5 * 480 * 0.5 = -120 units.
float VerticalOffset() { return -Dvar_GetFloat(Dvars().verticalOffset) * kVirtualHeight * 0.5f; }

bool AltMode(const PlayerState* ps) { return (ps->weapFlags & kWeaponFlagAlternate) != 0; }

// Chooses the weapon whose fields decide the crosshair's colour. A mounted weapon is always looked
// up in its normal mode, whatever the alternate flag of the held weapon says.
WeaponValue CrosshairWeapon(int localClientNum, const PlayerState* ps, bool* alt) {
  if (ps->eFlags & CG_EFLAG_USING_MOUNTED_WEAPON) {
    *alt = false;
    return CG_GetUsedEntityWeapon(localClientNum, ps);
  }
  *alt = AltMode(ps);
  return BG_GetPlayerActiveWeapon(ps);
}

void DrawPic(int localClientNum, float x, float y, float w, float h, const float* color, const Material* material,
             float s0 = 0, float t0 = 0, float s1 = 1, float t1 = 1) {
  CL_DrawStretchPic(CL_GetActiveScreenMapping(localClientNum), x, y, w, h, kAlign, kAlign, s0, t0, s1, t1, color,
                    material);
}

// x and y are the reticle's centre, so half the side is taken off to get the top-left corner. A
// missing material or a size of zero draws nothing, which lets callers pass weapon data unchecked.
void DrawCenteredReticle(int localClientNum, const Material* material, float side, float x, float y,
                         const float* color) {
  if (!material || side <= 0.0f) return;
  DrawPic(localClientNum, x - side * 0.5f, y - side * 0.5f, side, side, color, material);
}

// The weapon state's permission (steps of the state table).
bool WeaponStateAllows(const PlayerState* ps, const BgCrosshairFields* f) {
  const CrosshairDvars& d = Dvars();
  if (Hidden() || !Dvar_GetBool(d.enabled) || !UI_IsCrosshairEnabled(0)) return false;
  const uint32_t state = static_cast<uint32_t>(ps->hands[0].weaponState);
  // These states hide the crosshair outright, before any check of whether the state can be
  // interrupted.
  if ((state >= 14 && state <= 16) || (state >= 36 && state <= 39)) return false;
  // In states 1 to 5 the crosshair shows only while the state can be interrupted.
  if (state >= 1 && state <= 5) return BG_IsWeaponStateInterruptible(ps, 0, AltMode(ps));
  if (state == 23) return !f->hideInState23;
  if (state == 9) {
    // State 9 on the first hand still shows the crosshair when that hand's flags equal 1 and the
    // second hand is not in state 9 too; otherwise interruptibility decides.
    if (ps->hands[0].handFlags == 1 && ps->hands[1].weaponState != 9) return true;
    return BG_IsWeaponStateInterruptible(ps, 0, AltMode(ps));
  }
  return true;
}

bool IsCookingGrenade(WeaponValue weapon, bool alt, const BgCrosshairFields& f) {
  return BG_GetWeaponType(weapon, alt) == WEAPTYPE_GRENADE && f.cookIndicator;
}

void DrawCenterReticle(int localClientNum, const PlayerState* ps, WeaponValue weapon, bool alt, float x, float y,
                       float scale, const float* color) {
  const BgCrosshairFields fields = BG_GetWeaponCrosshairFields(weapon, alt);
  const BgCrosshairFields* f = &fields;
  const Material* material;
  int size;
  BG_GetWeaponCenterReticle(weapon, alt, &material, &size);
  float s = static_cast<float>(size);
  const int32_t fuseStart = BG_GetWeaponFuseStart(weapon, alt);
  // While a grenade cooks, the reticle pulses once per 1000 units of fuse time. A difference of
  // 1250 from the fuse start leaves 250 and adds 2.5 units to the size. The remainder keeps the
  // sign of the difference, so a negative one shrinks the reticle instead. Weapons with diagonal
  // arms do not pulse.
  if (IsCookingGrenade(weapon, alt, *f) && !f->diagonalArms && ps->grenadeTimeLeft != fuseStart) {
    s += static_cast<float>((ps->grenadeTimeLeft - fuseStart) % 1000) / 100.0f;
  }
  DrawCenteredReticle(localClientNum, material, s * scale, x, y, color);
}

// The four arms' visibility: 1 each, or the cooking grenade's remaining fuse handed out a
// quarter at a time.
void ArmFractions(const PlayerState* ps, WeaponValue weapon, bool alt, float* f) {
  for (int i = 0; i < 4; i++) f[i] = 1.0f;
  if (!IsCookingGrenade(weapon, alt, BG_GetWeaponCrosshairFields(weapon, alt))) return;
  if (ps->grenadeTimeLeft == 0) {
    for (int i = 0; i < 4; i++) f[i] = 0.0f;
    return;
  }
  const float start = static_cast<float>(BG_GetWeaponFuseStart(weapon, alt));
  const float end = static_cast<float>(BG_GetWeaponFuseEnd(weapon, alt, ps));
  // An end not above the start gives 0, which avoids dividing by zero and hides all the arms.
  // Otherwise t is 1 at the start value and 0 at the end value.
  float t = end > start ? 1.0f - (static_cast<float>(ps->grenadeTimeLeft) - start) / (end - start) : 0.0f;
  // Each arm takes up to a quarter of t, and the last one reached gets its share scaled to 0..1.
  // With start 0, end 4000 and 1500 on the timer, t is 0.625 and the arms get 1, 1, 0.5 and 0.
  for (int i = 0; i < 4; i++) {
    if (t >= 0.25f) {
      f[i] = 1.0f;
      t -= 0.25f;
    } else {
      f[i] = t > 0.0f ? 4.0f * t : 0.0f;
      t = 0.0f;
    }
  }
}

// Converts the weapon's spread angle into the gap between the aim point and an arm, so the arms
// mark the spread at the current field of view. A narrower view enlarges the gap for the same
// spread.
float ArmDistance(int localClientNum, const PlayerState* ps, WeaponValue weapon, bool alt, float spreadFactor,
                  float armSize) {
  const BgCrosshairFields fields = BG_GetWeaponCrosshairFields(weapon, alt);
  const BgCrosshairFields* f = &fields;
  float minSpread, maxSpread;
  BG_GetWeaponSpreadRange(ps, weapon, alt, &minSpread, &maxSpread);
  // A sniper weapon seen in third person eases its minimum spread towards the aimed spread as the
  // player aims.
  if (ThirdPerson(localClientNum) && BG_GetWeaponClass(weapon, alt) == WEAPCLASS_SNIPER) {
    minSpread += (BG_GetWeaponAimedSpread(ps, weapon, alt) - minSpread) * ps->adsFraction;
  }
  // aimSpreadScale runs from 0 to 255 and blends the two limits. With limits 2 and 7, a scale of
  // 51 is one fifth of the way and gives 3 degrees.
  const float spread = minSpread + ps->aimSpreadScale / 255.0f * (maxSpread - minSpread);
  const CgActiveFrameState* frame = CG_GetActiveFrameState(localClientNum);
  // The fallback keeps the division below valid when there is no frame or its field of view is not
  // set.
  const float tanY = frame && frame->scene.tanHalfFovY > 0.0f ? frame->scene.tanHalfFovY : 0.75f;
  constexpr float kDegToRad = 3.14159265358979f / 180.0f;
  // Half the virtual height, 240 units, corresponds to the half field of view. A spread of 3
  // degrees at factor 1 and tanY 0.75 gives about 0.0524 * 240 / 0.75 = 16.8 units.
  float d = std::tan(spread * spreadFactor * kDegToRad) * 240.0f / tanY;
  // The minimum applies before the inset is taken off, so a positive inset can bring the returned
  // distance below minArmDistance.
  if (d < static_cast<float>(f->minArmDistance)) d = static_cast<float>(f->minArmDistance);
  return d - f->armInset * armSize;
}

void DrawArms(int localClientNum, const PlayerState* ps, WeaponValue weapon, bool alt, float x, float y,
              float spreadFactor, float armScale) {
  const float fade = CG_GetCrosshairFade(localClientNum);
  const CrosshairDvars& d = Dvars();
  // Arms fade as the spread grows, down to the alphaMin floor. With fade and alpha at 1, a scale
  // of 204 gives 0.2, which the default floor raises to 0.5.
  float base = (1.0f - ps->aimSpreadScale / 255.0f) * fade * Dvar_GetFloat(d.alpha);
  if (base < Dvar_GetFloat(d.alphaMin)) base = Dvar_GetFloat(d.alphaMin);
  // Reached only when alphaMin itself is set below this limit, since base has just been raised to
  // it.
  if (base < kMinAlpha) return;
  const Material* material;
  int size;
  bool diagonal;
  BG_GetWeaponCrosshairArms(weapon, alt, &material, &size, &diagonal);
  if (!material) return;
  const float a = static_cast<float>(size) * armScale;
  const float dist = ArmDistance(localClientNum, ps, weapon, alt, spreadFactor, a);
  float f[4];
  ArmFractions(ps, weapon, alt, f);
  float color[4];
  CG_GetCrosshairColor(localClientNum, base, color);
  const float baseAlpha = color[3];
  const ScreenMapping* mapping = CL_GetActiveScreenMapping(localClientNum);
  if (IsCookingGrenade(weapon, alt, BG_GetWeaponCrosshairFields(weapon, alt))) {
    // Top-left, top-right, bottom-right, bottom-left quadrants take f1, f4, f3, f2.
    struct Quadrant {
      float x, y, s0, t0, s1, t1;
      int fraction;
    };
    // One square image serves all four quadrants. Swapping s0 with s1 or t0 with t1 mirrors it, so
    // the tiles of side a meet at x, y and form a symmetric whole.
    const Quadrant quadrants[4] = {{x - a, y - a, 0, 0, 1, 1, 0},
                                   {x, y - a, 1, 0, 0, 1, 3},
                                   {x, y, 1, 1, 0, 0, 2},
                                   {x - a, y, 0, 1, 1, 0, 1}};
    for (const Quadrant& q : quadrants) {
      const float fi = f[q.fraction];
      if (fi <= 0.0f) continue;
      // This equals 1 - (1 - fi)^3, so a quadrant appears quickly and then levels off: a fraction
      // of 0.5 already gives 0.875.
      color[3] = ((fi - 3.0f) * fi + 3.0f) * fi;
      UI_DrawMaterialWithTexCoords(mapping, q.x, q.y, a, a, kAlign, kAlign, material, color, q.s0, q.t0, q.s1, q.t1);
    }
    return;
  }
  struct Arm {
    float x, y, angle;
  };
  Arm arms[4];
  // The positions are top-left corners, so arms above or left of the centre also subtract their
  // own size. Diagonal arms move by half the distance on each axis: with a = 8, dist = 10 and the
  // centre at 0, the first starts at -13, -13 and ends at -5, -5. A straight top arm would start
  // at -4, -18.
  if (diagonal) {
    arms[0] = {x - a - dist / 2, y - a - dist / 2, 315.0f};
    arms[1] = {x + dist / 2, y - a - dist / 2, 45.0f};
    arms[2] = {x + dist / 2, y + dist / 2, 135.0f};
    arms[3] = {x - a - dist / 2, y + dist / 2, 225.0f};
  } else {
    arms[0] = {x - a / 2, y - a - dist, 0.0f};
    arms[1] = {x + dist, y - a / 2, 90.0f};
    arms[2] = {x - a / 2, y + dist, 180.0f};
    arms[3] = {x - a - dist, y - a / 2, 270.0f};
  }
  // Arms in the order top, right, bottom, left take f1, f4, f3, f2.
  const int fractionOf[4] = {0, 3, 2, 1};
  for (int i = 0; i < 4; i++) {
    const float fi = f[fractionOf[i]];
    if (fi <= 0.0f) continue;
    color[3] = fi * baseAlpha;
    CG_DrawRotatedPic(mapping, arms[i].x, arms[i].y, a, a, kAlign, kAlign, arms[i].angle, color, material);
  }
}

// Looks at every overlay variant, whatever the resolution or jamming state. OverlayMaterial
// searches only from the current variant onwards, so it can return null although this returns
// true.
bool HasOverlayMaterial(WeaponValue weapon, bool alt) {
  const BgCrosshairFields fields = BG_GetWeaponCrosshairFields(weapon, alt);
  const BgCrosshairFields* f = &fields;
  for (const Material* m : f->overlays) {
    if (m) return true;
  }
  return false;
}

const Material* OverlayMaterial(int localClientNum, WeaponValue weapon, bool alt) {
  const BgCrosshairFields fields = BG_GetWeaponCrosshairFields(weapon, alt);
  const BgCrosshairFields* f = &fields;
  int width = 0, height = 0;
  float aspect = 0;
  CL_GetScreenDimensions(&width, &height, &aspect);
  const bool lowRes = height <= 480;
  // Each choice falls back along EMP low-res, EMP, low-res, normal.
  int first = CG_IsEmpJammed(localClientNum) ? (lowRes ? BG_OVERLAY_EMP_LOW_RES : BG_OVERLAY_EMP)
                                              : (lowRes ? BG_OVERLAY_LOW_RES : BG_OVERLAY_NORMAL);
  static const int kOrder[BG_OVERLAY_KINDS] = {BG_OVERLAY_EMP_LOW_RES, BG_OVERLAY_EMP, BG_OVERLAY_LOW_RES,
                                               BG_OVERLAY_NORMAL};
  // Finds the starting point in the order. The scan needs no bound because kOrder holds all four
  // values that first can take. From there the search only moves on towards the normal image, so
  // an unjammed player never gets an EMP one.
  int at = 0;
  while (kOrder[at] != first) at++;
  for (; at < BG_OVERLAY_KINDS; at++) {
    if (const Material* m = f->overlays[kOrder[at]]) return m;
  }
  return nullptr;
}

// Bars outside the overlay's area (virtual units, centred alignment) stretching its edge texels.
void FillAroundOverlay(int localClientNum, const Material* material, const float* color, float left, float top,
                       float right, float bottom) {
  const ScreenMapping* mapping = CL_GetActiveScreenMapping(localClientNum);
  // Half of the visible width in virtual units, which exceeds 320 on wide screens: 1920 pixels at
  // a scale of 2.25 give about 426.7. Without a usable mapping the plain 640 by 480 area is
  // assumed.
  const float halfW = mapping && mapping->scaleX > 0 ? mapping->width / mapping->scaleX * 0.5f : kVirtualWidth * 0.5f;
  const float halfH = mapping && mapping->scaleY > 0 ? mapping->height / mapping->scaleY * 0.5f : kVirtualHeight * 0.5f;
  // The side bars take the full height, and the top and bottom bars span only the overlay's width.
  // No area is covered twice, which would show as darker corners while the overlay is translucent.
  // Equal s or t coordinates stretch a single column or row.
  if (left > -halfW) DrawPic(localClientNum, -halfW, -halfH, left + halfW, 2 * halfH, color, material, 0, 0, 0, 1);
  if (right < halfW) DrawPic(localClientNum, right, -halfH, halfW - right, 2 * halfH, color, material, 0, 0, 0, 1);
  if (top > -halfH) DrawPic(localClientNum, left, -halfH, right - left, top + halfH, color, material, 0, 0, 1, 0);
  if (bottom < halfH) DrawPic(localClientNum, left, bottom, right - left, halfH - bottom, color, material, 0, 0, 1, 0);
}

void OverlaySize(WeaponValue weapon, bool alt, float* w, float* h) {
  const BgCrosshairFields fields = BG_GetWeaponCrosshairFields(weapon, alt);
  const BgCrosshairFields* f = &fields;
  *w = f->overlayWidth;
  *h = f->overlayHeight;
}

// Decides how the overlay's size is read. Within both limits, width and height describe one
// quadrant that is mirrored four times; beyond either limit, they describe the whole image.
bool Quartered(float w, float h) { return w <= CG_SCOPE_QUARTER_WIDTH && h <= CG_SCOPE_QUARTER_HEIGHT; }

}  // namespace

void CG_RegisterCrosshairDvars() {
  CrosshairDvars& d = s_cross.dvars;
  // Dvars() tests this pointer to decide whether registration has run, so it must stay set here.
  d.off = Dvar_RegisterInt(Dvar_HashName("cg_crosshairOff"), "cg_crosshairOff", 0, 0, 1, 0);
  // The shared rules register this record (the client view's HUD rule 0xE0219494) with their flags.
  d.enabled = Dvar_RegisterBool(Dvar_HashName("cg_drawCrosshair"), "cg_drawCrosshair", true, BG_DVAR_BLOCK_FLAGS);
  d.alpha = Dvar_RegisterFloat(0x3B5CA248, "crosshairAlpha", 1.0f, 0.0f, 1.0f, 0x4);
  d.alphaMin = Dvar_RegisterFloat(0xF57E332A, "crosshairAlphaMin", 0.5f, 0.0f, 1.0f, 0x4);
  d.followsAim = Dvar_RegisterBool(0xB6256371, "crosshairDynamic", false, 0x4);
  d.enemyColor = Dvar_RegisterBool(0x525F11B3, "crosshairEnemyColor", true, 0x4);
  d.aimReticleMode = Bool("cg_crosshairAimReticle", true);
  d.turretReticle = Bool("cg_drawTurretCrosshair", true);
  d.hideMode = Dvar_RegisterInt(Dvar_HashName("cg_crosshairHideMode"), "cg_crosshairHideMode", 0, 0, 2, 0);
  d.hideEnabled = Bool("cg_crosshairHideEnabled", true);
  d.verticalOffset =
      Dvar_RegisterFloat(Dvar_HashName("cg_crosshairVerticalOffset"), "cg_crosshairVerticalOffset", 0.0f, -1.0f, 1.0f, 0);
  // The team colours' own records: the same defaults, whichever registers first.
  d.myTeamColor = Dvar_RegisterColor(Dvar_HashName("cg_ColorBlind_MyTeam"), "cg_ColorBlind_MyTeam", 0.44f, 0.81f,
                                     1.0f, 1.0f, 0);
  d.enemyTeamColor = Dvar_RegisterColor(Dvar_HashName("cg_ColorBlind_EnemyTeam"), "cg_ColorBlind_EnemyTeam", 1.0f,
                                        0.02f, 0.01f, 1.0f, 0);
}

// Projects the player's aim direction onto the camera's screen plane. The result is 0, 0 when the
// camera looks exactly along the aim, and also when the frame, player state or field of view is
// unavailable.
void CG_GetCrosshairOffset(int localClientNum, float* x, float* y) {
  *x = *y = 0.0f;
  const CgActiveFrameState* frame = CG_GetActiveFrameState(localClientNum);
  const PlayerState* ps = CG_PredictedPlayerState(localClientNum);
  if (!frame || !ps || frame->scene.tanHalfFovX <= 0.0f || frame->scene.tanHalfFovY <= 0.0f) return;
  float f[3];
  Math_AngleVectors(ps->viewAngles, f, nullptr, nullptr);
  const float (*axis)[3] = frame->scene.viewAxis;
  const float forward = Vec3_Dot(f, axis[0]);
  // An aim direction at or behind the camera plane has no point on screen, so the offset stays at
  // the centre. Otherwise the sideways and upward parts are divided by the forward part and by the
  // view's half extent. A ratio of 0.1 with tanHalfFovX 1 gives x = -32; the minus signs turn left
  // and up into screen directions.
  if (forward <= 0.0f) return;
  *x = Vec3_Dot(f, axis[1]) / (frame->scene.tanHalfFovX * forward) * -320.0f;
  *y = Vec3_Dot(f, axis[2]) / (frame->scene.tanHalfFovY * forward) * -240.0f;
}

// Returns 0 for plain white, 1 for a friendly target and 2 for an enemy. The alpha is filled in on
// every path, already multiplied by the crosshairAlpha setting.
int CG_GetCrosshairColor(int localClientNum, float alpha, float* color) {
  const CrosshairDvars& d = Dvars();
  color[0] = color[1] = color[2] = 1.0f;
  color[3] = alpha * Dvar_GetFloat(d.alpha);
  const PlayerState* ps = CG_PredictedPlayerState(localClientNum);
  if (!ps) return 0;
  bool alt;
  const WeaponValue weapon = CrosshairWeapon(localClientNum, ps, &alt);
  if (!BG_GetWeaponCrosshairFields(weapon, alt).colorByTarget) return 0;
  float rgba[4];
  // A friendly target is tested first and wins if both flags are set. Only three floats are
  // copied, so the team colour's own alpha never replaces the crosshair's.
  if (ps->weapFlags & CG_WEAPFLAG_FRIENDLY_UNDER_CROSSHAIR) {
    Dvar_GetColor(d.myTeamColor, rgba);
    std::memcpy(color, rgba, 3 * sizeof(float));
    return 1;
  }
  if ((ps->weapFlags & CG_WEAPFLAG_ENEMY_UNDER_CROSSHAIR) && Dvar_GetBool(d.enemyColor)) {
    Dvar_GetColor(d.enemyTeamColor, rgba);
    std::memcpy(color, rgba, 3 * sizeof(float));
    return 2;
  }
  return 0;
}

// Returns whether the overlay is visible enough to matter. The fraction is written in every case:
// 0 when the weapon has no overlay, and possibly a small value up to 0.01 together with a false
// result.
bool CG_GetScopeOverlayFraction(const PlayerState* ps, bool withOverlayFlag, float* fraction) {
  *fraction = 0.0f;
  const bool alt = AltMode(ps);
  const WeaponValue weapon = BG_GetPlayerActiveWeapon(ps);
  const BgCrosshairFields fields = BG_GetWeaponCrosshairFields(weapon, alt);
  const BgCrosshairFields* f = &fields;
  const bool applies = (BG_GetWeaponClass(weapon, alt) == WEAPCLASS_TURRET && f->overlayKind == 2) ||
                       (withOverlayFlag && BG_WeaponHasScopeOverlay(weapon, alt)) ||
                       BG_GetWeaponOverlaySetting(weapon, alt) != 0 || HasOverlayMaterial(weapon, alt);
  if (!applies) return false;
  *fraction = CG_GetAdsOverlayFraction(CG_GetCurrentLocalClient() < 0 ? 0 : CG_GetCurrentLocalClient(), ps);
  return *fraction > 0.01f;
}

bool CG_IsScoped(int localClientNum) {
  if (CL_GetConnectionState(localClientNum) < CA_ACTIVE) return false;
  const PlayerState* ps = CG_PredictedPlayerState(localClientNum);
  float fraction;
  return ps && CG_GetScopeOverlayFraction(ps, true, &fraction);
}

bool CG_IsScopedThermal(int localClientNum) {
  // The order matters: CG_IsScoped has already ruled out a missing player state before it is
  // handed to the thermal check.
  return CG_IsScoped(localClientNum) && CG_IsUsingThermalSight(localClientNum, CG_PredictedPlayerState(localClientNum));
}

// Draws the overlay centred on x, y and extends it to the screen edges. Returns false without
// drawing when no image fits, which callers use to fall back to a reticle or to leave the frame's
// flag alone.
bool CG_DrawScopeOverlay(int localClientNum, WeaponValue weapon, bool alt, const float* color, float x, float y) {
  const Material* material = OverlayMaterial(localClientNum, weapon, alt);
  if (!material) return false;
  float w, h;
  OverlaySize(weapon, alt, &w, &h);
  if (Quartered(w, h)) {
    // Here w and h cover one quadrant, so the whole overlay is 2w by 2h. The swapped texture
    // coordinates mirror the quarter image around x, y.
    DrawPic(localClientNum, x - w, y - h, w, h, color, material, 0, 0, 1, 1);
    DrawPic(localClientNum, x, y - h, w, h, color, material, 1, 0, 0, 1);
    DrawPic(localClientNum, x - w, y, w, h, color, material, 0, 1, 1, 0);
    DrawPic(localClientNum, x, y, w, h, color, material, 1, 1, 0, 0);
    FillAroundOverlay(localClientNum, material, color, x - w, y - h, x + w, y + h);
  } else {
    DrawPic(localClientNum, x - w / 2, y - h / 2, w, h, color, material);
    FillAroundOverlay(localClientNum, material, color, x - w / 2, y - h / 2, x + w / 2, y + h / 2);
  }
  return true;
}

// This is not a plain query: each call with a visible scope fraction also draws the overlay. At a
// fraction of 0.75 the overlay gets alpha 0.75 and 0.25 is returned for the crosshair; without a
// scope the result is 1.
float CG_GetCrosshairFade(int localClientNum) {
  const PlayerState* ps = CG_PredictedPlayerState(localClientNum);
  float fraction = 0.0f;
  if (!ps || !CG_GetScopeOverlayFraction(ps, true, &fraction)) return 1.0f;
  float x, y;
  CG_GetCrosshairOffset(localClientNum, &x, &y);
  const float color[4] = {1.0f, 1.0f, 1.0f, fraction};
  if (CG_DrawScopeOverlay(localClientNum, BG_GetPlayerActiveWeapon(ps), AltMode(ps), color, x, y)) {
    if (CgActiveFrameState* frame = CG_GetActiveFrameState(localClientNum)) frame->scopeOverlayDrawn = 1;
  }
  return 1.0f - fraction;
}

void CG_DrawCrosshair(int localClientNum) {
  const PlayerState* ps = CG_PredictedPlayerState(localClientNum);
  const CrosshairDvars& d = Dvars();
  if (!ps || ViewDetached(localClientNum, ps) || Dvar_GetInt(d.off) != 0) return;
  // Worked out early but applied only after the scope overlay has had its turn, so a flash,
  // jamming or a hidden HUD removes the reticle and not the overlay.
  const bool blocked = CG_GetFlashbangedRemainingTime(localClientNum) > 0 || CG_IsEmpJammed(localClientNum) ||
                       !CG_IsHudAllowed(localClientNum);
  if (ps->eFlags & CG_EFLAG_USING_MOUNTED_WEAPON) {
    const WeaponValue used = CG_GetUsedEntityWeapon(localClientNum, ps);
    const float white[4] = {1, 1, 1, 1};
    // A mounted weapon with an overlay shows it fully opaque at the screen centre, in place of any
    // reticle.
    if (CG_DrawScopeOverlay(localClientNum, used, false, white, 0.0f, 0.0f)) return;
    if (blocked || ps->usedEntityNum == BG_ENTITY_NONE) return;
    if (!Dvar_GetBool(d.turretReticle) || !Dvar_GetBool(d.enabled) || !UI_IsCrosshairEnabled(localClientNum) || Hidden()) {
      return;
    }
    float color[4];
    CG_GetCrosshairColor(localClientNum, 1.0f, color);
    const Material* material;
    int size;
    BG_GetWeaponCenterReticle(used, false, &material, &size);
    DrawCenteredReticle(localClientNum, material, static_cast<float>(size), 0.0f, VerticalOffset(), color);
    return;
  }
  if (ps->eFlags & CG_EFLAG_MOUNTED_GUN) {
    if (Hidden()) return;
    float color[4];
    CG_GetCrosshairColor(localClientNum, 1.0f, color);
    const Material* material;
    int size;
    BG_GetWeaponCenterReticle(CG_GetUsedEntityWeapon(localClientNum, ps), false, &material, &size);
    DrawCenteredReticle(localClientNum, material, static_cast<float>(size), 0.0f, 0.0f, color);
    return;
  }
  const WeaponValue weapon = BG_GetPlayerActiveWeapon(ps);
  const bool alt = AltMode(ps);
  const BgCrosshairFields fields = BG_GetWeaponCrosshairFields(weapon, alt);
  const BgCrosshairFields* f = &fields;
  // Must come before the blocked test, because this call draws the scope overlay.
  const float fade = CG_GetCrosshairFade(localClientNum);
  if (blocked) return;
  float color[4];
  CG_GetCrosshairColor(localClientNum, fade, color);
  if (color[3] < kMinAlpha) return;
  const bool thirdPerson = ThirdPerson(localClientNum);
  const bool aimReticleMode = Dvar_GetBool(d.aimReticleMode);
  // With the aim reticle mode on, a fully aimed first-person weapon loses its crosshair unless the
  // weapon asks to keep it. Third-person views are exempt.
  if (!thirdPerson && ps->adsFraction == 1.0f && aimReticleMode && !f->keepWhileAds) return;
  if (!WeaponStateAllows(ps, f)) return;
  float x, y;
  CG_GetCrosshairOffset(localClientNum, &x, &y);
  float k = 1.0f;
  if (ps->adsFraction > 0.0f) {
    float r0, r1;
    BG_GetWeaponAimFadeFractions(weapon, alt, &r0, &r1);
    const float r = r0;
    const float past = ps->adsFraction - (1.0f - r);
    // k falls from 1 to 0.5 over the last part r of the aiming movement. With r = 0.4 and an aim
    // fraction of 0.8, past is 0.2 and k is 0.75. The test on r avoids a division by zero.
    if (past > 0.0f && r > 0.0f) k = 1.0f - past / r * 0.5f;
    if (!aimReticleMode && k < 1.0f) {
      const Material* material;
      int size;
      BG_GetWeaponCenterReticle(weapon, alt, &material, &size);
      // This extra reticle grows as the normal one shrinks: its scale 1.5 - k runs from 0.5 up to
      // 1 at full aim.
      DrawCenteredReticle(localClientNum, material, (1.5f - k) * static_cast<float>(size), x, y, color);
    }
  }
  if (!thirdPerson && ps->adsFraction == 1.0f && !aimReticleMode) return;
  // The reset comes after the extra reticle, which therefore keeps following the aim even when the
  // rest of the crosshair is fixed to the centre.
  if (!Dvar_GetBool(d.followsAim)) {
    x = 0.0f;
    y = VerticalOffset();
  }
  DrawCenterReticle(localClientNum, ps, weapon, alt, x, y, thirdPerson ? 1.0f : k, color);
  // k always narrows the spread, but it shrinks the arm images only in first person and for
  // weapons with fadeArms set.
  DrawArms(localClientNum, ps, weapon, alt, x, y, k, thirdPerson ? 1.0f : (f->fadeArms ? k : 1.0f));
}

// The pointer refers to shared storage that CG_UpdateScopeViewRect rewrites; an index out of range
// gives null.
const CgScopeViewRect* CG_GetScopeViewRect(int localClientNum) {
  return localClientNum >= 0 && localClientNum < CG_MAX_LOCAL_CLIENTS ? &s_cross.scopeRect[localClientNum] : nullptr;
}

void CG_UpdateScopeViewRect(int localClientNum) {
  CgActiveFrameState* frame = CG_GetActiveFrameState(localClientNum);
  const PlayerState* ps = CG_PredictedPlayerState(localClientNum);
  if (!frame || !ps || localClientNum >= CG_MAX_LOCAL_CLIENTS) return;
  CgScopeViewRect& rect = s_cross.scopeRect[localClientNum];
  // Cleared before the early returns below, so a view that is no longer scoped does not keep its
  // old rectangle.
  rect = CgScopeViewRect{};
  if (ViewDetached(localClientNum, ps)) return;
  WeaponValue weapon;
  bool alt;
  float x = 0.0f, y = 0.0f;
  if (ps->eFlags & CG_EFLAG_USING_MOUNTED_WEAPON) {
    weapon = CG_GetUsedEntityWeapon(localClientNum, ps);
    alt = false;
  } else {
    float fraction;
    CG_GetScopeOverlayFraction(ps, true, &fraction);
    // The function's result can be ignored because the fraction is 0 when no overlay applies. The
    // view is narrowed only once aiming is practically complete.
    if (fraction < 0.99f) return;
    weapon = BG_GetPlayerActiveWeapon(ps);
    alt = AltMode(ps);
    CG_GetCrosshairOffset(localClientNum, &x, &y);
  }
  if (!HasOverlayMaterial(weapon, alt)) return;
  frame->scopeOverlayDrawn = 1;
  float w, h;
  OverlaySize(weapon, alt, &w, &h);
  // A mirrored overlay leaves the viewport at its full size, though the frame is already marked as
  // having an overlay.
  if (Quartered(w, h)) return;
  // The overlay's rectangle in the view's virtual units, clipped to the view.
  GfxSceneViewport& view = frame->scene.viewport;
  // For a 640 by 480 view at 0, 0 with no offset, a 400 by 400 overlay gives the edges 120, 40,
  // 520 and 440, and so a rectangle of 400 by 400 at 120, 40.
  const float cx = view.x + view.width * 0.5f + x, cy = view.y + view.height * 0.5f + y;
  float left = std::round(cx - w / 2), top = std::round(cy - h / 2);
  float right = std::round(cx + w / 2), bottom = std::round(cy + h / 2);
  if (left < view.x) left = view.x;
  if (top < view.y) top = view.y;
  if (right > view.x + view.width) right = static_cast<float>(view.x + view.width);
  if (bottom > view.y + view.height) bottom = static_cast<float>(view.y + view.height);
  // An overlay that lies wholly outside the view leaves both the cleared rectangle and the
  // viewport as they are.
  if (right <= left || bottom <= top) return;
  rect = {static_cast<int16_t>(left), static_cast<int16_t>(top), static_cast<int16_t>(right - left),
          static_cast<int16_t>(bottom - top), 1};
  // The scene's viewport is narrowed in place, so another call before it is set again would start
  // from the reduced area.
  view = {rect.x, rect.y, rect.width, rect.height};
}

// Writes the flag on every path, so night vision does not stay on from an earlier frame when the
// player state is missing or the killcam is excluded.
void CG_UpdateNightVisionFlag(int localClientNum) {
  const PlayerState* ps = CG_PredictedPlayerState(localClientNum);
  if (!ps || CG_IsExcludedKillcam(localClientNum)) {
    CG_SetNightVisionFlag(localClientNum, false);
    return;
  }
  CG_SetNightVisionFlag(localClientNum, CG_IsNightVisionOn(localClientNum));
}
