/*
 * Decides which HUD panels are on screen and runs the per-frame 2-D HUD draw. Input, low ammo, low
 * health and sprinting stamp a panel with the current time and show its menus, and a fade check
 * hides those menus once the stamp is old enough. The stamps live in one file-wide record shared
 * by the whole client, where 0 means not shown. CG_DrawHud2D drives it: it updates the panels
 * through CG_DrawHudLayers, then draws menus, script elements, effects and messages in a fixed
 * order. CG_RegisterHudSetDvars supplies the settings; until it runs, nothing fades.
 */
#include "cgame/hud/cg_hud_sets.h"
#include "cgame/hud/cg_message_lines.h"
#include "cgame/hud/cg_owner_draw.h"
#include "cgame/view/cg_view_effects.h"

#include "bgame/bg_player_util.h"
#include "bgame/bg_pmove.h"
#include "bgame/weapons/bg_weapon_ammo.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapon_hud.h"
#include "bgame/weapons/bg_weapon_rules.h"
#include "bgame/weapons/bg_weapons.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_dvars.h"
#include "cgame/cg_main.h"
#include "cgame/hud/cg_fof_boxes.h"
#include "cgame/hud/cg_hud_elem.h"
#include "cgame/hud/cg_overhead_names.h"
#include "cgame/killcam/cg_killcam.h"
#include "cgame/predict/cg_predict.h"
#include "cgame/view/cg_view_lighting.h"
#include "client/cl_cgame.h"
#include "client/cl_chat.h"
#include "client/cl_controller.h"
#include "core/config/dvar.h"
#include "ui/lui/lui.h"
#include "ui/menus/ui_main.h"
#include "ui/menus/ui_context.h"

namespace {

constexpr int CG_PM_TYPE_FROZEN_HUD = 5;    // the HUD draws only its script elements and names
constexpr int CG_PM_TYPE_INTERMISSION = 6;
constexpr int CG_PM_TYPE_DEAD = 7;
constexpr uint32_t CG_BUTTON_ATTACK = 0x1;
constexpr uint32_t CG_BUTTON_ATTACK_LEFT = 0x800;
constexpr uint32_t CG_BUTTON_THROW = 0x10;
constexpr uint32_t CG_BUTTONS_OFFHAND = 0x4000 | 0x8000;
// Pressing or releasing one of these does not bring up the compass by itself.
constexpr uint32_t CG_BUTTONS_NOT_COMPASS = 0x100 | 0x200 | 0x1000;
constexpr uint32_t CG_MOVE_FLAG_NO_THROW = 0x4;
constexpr int32_t CG_EFLAG_USING_TURRET = 0x3800;
constexpr int32_t CG_EFLAG_PLAYER_MARKER_A = 0x400000;
constexpr int32_t CG_EFLAG_PLAYER_MARKER_B = 0x1000000;
constexpr uint32_t CG_STATUS_FRIEND_OR_FOE = 0x10;
constexpr int CG_ACTIVE_MENU_SCOREBOARD = 5;
constexpr float CG_CHAT_LINE_OFFSET = 24.0f;
constexpr int CG_MAX_PANEL_MENUS = 2;

// Ties a panel's last-shown stamp, held as a member pointer into HudSetTimes, to the menus that
// draw it. Unused single slots are null and skipped, but multi is used unchecked, so a new panel
// must fill it in.
struct CgHudPanel {
  int32_t HudSetTimes::*time;
  const char* single[CG_MAX_PANEL_MENUS];  // one local client
  const char* multi;                       // more local clients
};

constexpr CgHudPanel kHealth = {&HudSetTimes::health, {"Health", nullptr}, "Health_mp"};
constexpr CgHudPanel kWeapon = {&HudSetTimes::weapon, {"weaponinfo", "weaponinfo_lowdef"}, "weaponinfo_mp"};
constexpr CgHudPanel kOffhand = {&HudSetTimes::offhand, {"offhandinfo", nullptr}, "offhandinfo_mp"};
constexpr CgHudPanel kCompass = {&HudSetTimes::compass, {"Compass", nullptr}, "Compass_mp"};
constexpr CgHudPanel kObjective = {&HudSetTimes::objective, {"objectiveinfo", nullptr}, "objectiveinfo"};
constexpr CgHudPanel kSprint = {&HudSetTimes::sprint, {"sprintMeter", nullptr}, "sprintMeter_mp"};

struct CgHudSetDef {
  const CgHudPanel* panels[2];
};
// Indexed by the set number, so the rows must stay in the order of the CG_HUD_SET_ values. Showing
// a weapon set stamps both the weapon and the offhand panel, yet the two fade on their own
// settings.
constexpr CgHudSetDef kSets[CG_HUD_SET_COUNT] = {
    {{&kHealth, nullptr}},  {{&kWeapon, &kOffhand}},  {{&kCompass, nullptr}},
    {{&kWeapon, &kOffhand}}, {{&kObjective, nullptr}}, {{&kSprint, nullptr}},
};

struct CgHudSetDvars {
  const Dvar* weaponFade;
  const Dvar* healthFade;
  const Dvar* compassFade;
  const Dvar* offhandFade;
  const Dvar* sprintFade;
  const Dvar* lowHealth;
};

struct CgHudSetGlobals {
  HudSetTimes times;
  CgHudSetDvars dvars;
};
CgHudSetGlobals s_hudSets;

}  // namespace

// Hands out the live record, not a copy, so a caller's writes take effect at the next show or fade
// check.
HudSetTimes* CG_GetHudSetTimes() { return &s_hudSets.times; }

void CG_RegisterHudSetDvars() {
  CgHudSetDvars& d = s_hudSets.dvars;
  // The panels fade by the owner draws' fade settings.
  CG_RegisterHudDvars();
  // The pointers can be copied only after registration has filled them. Since the dvars themselves
  // are read at each use, later changes to a setting still apply.
  const CgHudDvars& hud = CG_GetHudDvars();
  d.weaponFade = hud.weaponFadeTime;
  d.healthFade = hud.healthFadeTime;
  d.compassFade = hud.compassFadeTime;
  d.offhandFade = hud.offhandFadeTime;
  d.sprintFade = hud.sprintFadeTime;
  // The upper limit lies above 1 on purpose of range: at 1.1 even full health (1.0) counts as low
  // and the panel stays up, while at 0 no fraction is below it and health never raises the panel.
  d.lowHealth = Dvar_RegisterFloat(Dvar_HashName("hud_lowHealthFraction"), "hud_lowHealthFraction", 1.0f, 0.0f, 1.1f,
                                   0);
}

// Without an active frame the time is 0, at which a show finds no stamp older than now and a fade
// finds nothing expired, so the panels stay as they are.
static int32_t CG_HudNow(int localClientNum) {
  const CgActiveFrameState* cg = CG_GetActiveFrameState(localClientNum);
  return cg ? cg->time : 0;
}

static void CG_ForEachPanelMenu(int localClientNum, const CgHudPanel& panel, void (*apply)(UiContext*, const char*)) {
  UiContext* hud = CG_GetHudContext(localClientNum);
  // Split screen uses the panel's single multi menu; one local client gets all of its named menus,
  // such as both weaponinfo variants.
  if (CL_GetLocalClientCount() > 1) {
    apply(hud, panel.multi);
    return;
  }
  for (const char* name : panel.single) {
    if (name) apply(hud, name);
  }
}

void CG_ShowHudElementSet(int localClientNum, int set) {
  if (set < 0 || set >= CG_HUD_SET_COUNT) return;
  const int32_t now = CG_HudNow(localClientNum);
  for (const CgHudPanel* panel : kSets[set].panels) {
    if (!panel) continue;
    int32_t& shown = s_hudSets.times.*(panel->time);
    // A panel already stamped at this time is left alone, so several triggers in one frame, such
    // as firing with a low clip, show its menus once.
    if (shown >= now) continue;
    shown = now;
    CG_ForEachPanelMenu(localClientNum, *panel, Menus_ShowByName);
  }
}

// Hides the panel once its fade setting's seconds have passed since it was last shown.
static void CG_FadePanel(int localClientNum, const CgHudPanel& panel, const Dvar* fade, int32_t now) {
  const float seconds = fade ? fade->current.value : 0.0f;
  int32_t& shown = s_hudSets.times.*(panel.time);
  // A fade of 0 seconds means the panel never fades, and a stamp of 0 means it is already hidden.
  if (seconds == 0.0f || shown == 0) return;
  // The comparison is strict. With a 2 second fade and a stamp of 10000, the panel is still up at
  // 12000 and is hidden at 12001.
  if (!(static_cast<float>(now - shown) > seconds * 1000.0f)) return;
  CG_ForEachPanelMenu(localClientNum, panel, Menus_HideByName);
  // Clearing the stamp keeps the hide from being repeated each frame and lets the next show run
  // again.
  shown = 0;
}

void CG_CheckHudCommandActivity(int localClientNum, const PlayerState* ps, const UserCmd& newest,
                                const UserCmd& previous) {
  // Turning is judged by a change between the two commands, but movement counts for as long as it
  // is held.
  bool active = newest.angles[0] != previous.angles[0] || newest.angles[1] != previous.angles[1] ||
                newest.angles[2] != previous.angles[2] || newest.forwardmove != 0 || newest.rightmove != 0;
  const bool usingTurret = ps && (ps->eFlags & CG_EFLAG_USING_TURRET);
  // The left attack button counts as firing only while dual wielding; otherwise it can still raise
  // the compass as a button change.
  const bool firing = (newest.buttons & CG_BUTTON_ATTACK) ||
                      ((newest.buttons & CG_BUTTON_ATTACK_LEFT) && ps && ps->dualWield == 1);
  if (firing && !usingTurret) {
    CG_ShowHudElementSet(localClientNum, CG_HUD_SET_WEAPON);
    active = true;
  }
  if ((newest.buttons & CG_BUTTON_THROW) && ps && !(ps->moveFlags & CG_MOVE_FLAG_NO_THROW) && !usingTurret) {
    CG_ShowHudElementSet(localClientNum, CG_HUD_SET_WEAPON);
    active = true;
  }
  if (newest.buttons & CG_BUTTONS_OFFHAND) {
    CG_ShowHudElementSet(localClientNum, CG_HUD_SET_WEAPON_BUTTON);
    active = true;
  }
  // The exclusive-or leaves the buttons that were pressed or released between the commands. A held
  // button gives 0 here, so it keeps the compass up only if it set active above.
  if (active || ((newest.buttons ^ previous.buttons) & ~CG_BUTTONS_NOT_COMPASS)) {
    CG_ShowHudElementSet(localClientNum, CG_HUD_SET_COMPASS);
  }
}

void CG_CheckHudInputActivity(int localClientNum) {
  const int latest = CL_LatestUserCmdNumber(localClientNum);
  // Two consecutive commands are needed, so the first comparison is between commands 1 and 2.
  if (latest <= 1) return;
  UserCmd newest{}, previous{};
  if (!CL_GetUserCmd(localClientNum, latest, &newest) || !CL_GetUserCmd(localClientNum, latest - 1, &previous)) return;
  CG_CheckHudCommandActivity(localClientNum, CG_PredictedPlayerState(localClientNum), newest, previous);
}

bool CG_IsStockLow(const PlayerState* ps, WeaponValue weapon, bool alt) {
  // No weapon has no stock to run low: its empty stock would read as low against a maximum of 0.
  if (BG_GetWeaponIndex(weapon) == 0) return false;
  int32_t stock = BG_PlayerStockAmmo(ps, weapon, alt);
  int32_t max = BG_GetWeaponMaxAmmoForPlayer(ps, weapon, alt);
  // A negative maximum means there is no limit to measure against, so the stock is never low.
  if (max < 0) return false;
  // Both sides are capped before comparing, so two amounts above the cap count as equal.
  if (stock > CG_AMMO_COUNT_CAP) stock = CG_AMMO_COUNT_CAP;
  if (max > CG_AMMO_COUNT_CAP) max = CG_AMMO_COUNT_CAP;
  return static_cast<float>(stock) <= CG_STOCK_LOW_FRACTION * static_cast<float>(max);
}

bool CG_IsClipLow(const PlayerState* ps, WeaponValue weapon, bool alt, int hand) {
  if (BG_GetWeaponBoolField(weapon, alt, WEAPON_KEY_NO_LOW_AMMO_WARNING)) return false;
  int32_t clip = BG_GetPlayerClipAmmo(ps, weapon, alt, hand);
  if (clip < 0) return false;
  int32_t size = BG_GetClipSize(ps, weapon, alt);
  if (size > CG_AMMO_COUNT_CAP) size = CG_AMMO_COUNT_CAP;
  // A weapon without a clip has nothing to run low, and a size of 0 would otherwise make an empty
  // clip read as low.
  if (size < 1) return false;
  if (clip > CG_AMMO_COUNT_CAP) clip = CG_AMMO_COUNT_CAP;
  const float fraction = BG_GetWeaponFloatField(weapon, alt, WEAPON_KEY_LOW_AMMO_FRACTION);
  // Reaching the limit already counts as low: a clip size of 20 with a fraction of 0.25 warns at 5
  // rounds but not at 6.
  return static_cast<float>(size) * fraction >= static_cast<float>(clip);
}

// Gives health over maximum, clamped to 0 to 1, so 75 of 100 is 0.75. The zero test on the maximum
// also guards the division, and a dead player counts as 0 whatever the stats say.
static float CG_HealthFraction(const PlayerState& ps) {
  const int32_t health = ps.stats[0], max = ps.stats[1];
  if (health == 0 || max == 0 || ps.pm_type == CG_PM_TYPE_DEAD) return 0.0f;
  const float f = static_cast<float>(health) / static_cast<float>(max);
  return f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
}

// Prefers the weapon the player has selected, so the ammo checks can follow a switch before the
// player state does. The selection must be a real index the player holds; otherwise the current
// weapon is used.
static WeaponValue CG_HudWeapon(int localClientNum, const PlayerState& ps) {
  const CgActiveFrameState* cg = CG_GetActiveFrameState(localClientNum);
  const WeaponValue selected = cg ? cg->weaponSelect : 0;
  if (BG_GetWeaponIndex(selected) != 0 && BG_GetWeaponIndex(selected) < BG_GetNumWeapons() &&
      BG_PlayerHasWeapon(&ps, selected)) {
    return selected;
  }
  return ps.weapon;
}

void CG_UpdateHudElementSets(int localClientNum) {
  HudSetTimes& t = s_hudSets.times;
  const CgHudSetDvars& d = s_hudSets.dvars;
  const int32_t now = CG_HudNow(localClientNum);
  // The stamp is the time the voice menu opened; zeroing it after closing makes the timeout fire
  // once.
  if (t.voiceMenuOpen != 0 && now - t.voiceMenuOpen > CG_VOICE_MENU_OPEN_MS) {
    Menus_CloseByName(CG_GetHudContext(localClientNum), "voiceMenu");
    t.voiceMenuOpen = 0;
  }
  // Runs before the fade checks below, so a panel raised by this frame's input has an age of 0 and
  // cannot be hidden in the same frame.
  CG_CheckHudInputActivity(localClientNum);
  const PlayerState* ps = CG_PredictedPlayerState(localClientNum);
  if (!ps) return;
  const float threshold = d.lowHealth ? d.lowHealth->current.value : 1.0f;
  if (CG_HealthFraction(*ps) < threshold) {
    CG_ShowHudElementSet(localClientNum, CG_HUD_SET_HEALTH);
  } else {
    CG_FadePanel(localClientNum, kHealth, d.healthFade, now);
  }
  const WeaponValue weapon = CG_HudWeapon(localClientNum, *ps);
  // Bit 14 of the weapon flags selects the alternate mode's ammo for both low checks.
  const bool alt = (ps->weapFlags & (1u << 14)) != 0;
  if (CG_IsStockLow(ps, weapon, alt) || CG_IsClipLow(ps, weapon, alt, 0)) {
    CG_ShowHudElementSet(localClientNum, CG_HUD_SET_WEAPON);
  }
  CG_FadePanel(localClientNum, kWeapon, d.weaponFade, now);
  CG_FadePanel(localClientNum, kCompass, d.compassFade, now);
  CG_FadePanel(localClientNum, kOffhand, d.offhandFade, now);
  // A dead player no longer refreshes the sprint meter, but the fade below still runs and takes it
  // down.
  if (ps->pm_type != CG_PM_TYPE_DEAD) {
    const int32_t left = BG_GetSprintTimeAvailable(ps, now);
    if (left < BG_GetMaxSprintTime(ps) || ps->sprintState[0] > ps->sprintState[1]) {
      CG_ShowHudElementSet(localClientNum, CG_HUD_SET_SPRINT);
    }
  }
  CG_FadePanel(localClientNum, kSprint, d.sprintFade, now);
}

static void CG_DrawChatLines(int localClientNum) {
  const Dvar* pos = g_cgDvars.chatPosition;
  const float x = pos ? pos->current.vector[0] : 5.0f;
  const float y = pos ? pos->current.vector[1] : 200.0f;
  // With no position setting the line falls back to x 5 and y 200, which puts the field at y 224.
  CL_DrawChatField(localClientNum, x, y + CG_CHAT_LINE_OFFSET);
}

static void CG_DrawHudLayers(int localClientNum, const PlayerState& ps, bool hudAllowed) {
  const int pm = ps.pm_type;
  if (pm != CG_PM_TYPE_FROZEN_HUD) {
    // Runs even when the HUD is not allowed, so stamps and fades keep up while nothing is drawn.
    // The frozen state skips it, which holds the panels as they were.
    CG_UpdateHudElementSets(localClientNum);
    if (hudAllowed) {
      CG_DrawHudElemPass(localClientNum, CG_HUDELEM_PASS_HUD);
      if (!CG_IsHudHiddenSetting() && pm < CG_PM_TYPE_DEAD) {
        CG_DrawOverheadNamePass(localClientNum);
        CG_DrawScriptedModelNames(localClientNum);
      }
    }
    if (!CG_IsExcludedKillcam(localClientNum) && (ps.statusFlags & CG_STATUS_FRIEND_OR_FOE)) {
      CG_DrawFofBoxes(localClientNum);
    }
    // Without the setting the crosshair stays hidden in menus. Note that the crosshair does not
    // depend on hudAllowed.
    const bool crosshairInMenus = g_cgDvars.crosshairHideInMenu && !g_cgDvars.crosshairHideInMenu->current.enabled;
    if (pm < CG_PM_TYPE_DEAD && (!UI_IsInMenu(localClientNum) || crosshairInMenus)) CG_DrawCrosshair(localClientNum);
  } else if (hudAllowed) {
    CG_DrawHudElemPass(localClientNum, CG_HUDELEM_PASS_HUD);
    CG_DrawOverheadNamePass(localClientNum);
    CG_DrawScriptedModelNames(localClientNum);
  }
}

void CG_DrawHud2D(int localClientNum) {
  // The lighting and radar steps come before the early returns, so they keep advancing while 2-D
  // drawing is off or a cinematic plays.
  CG_UpdateViewLighting();
  CG_UpdateRadarSweep(localClientNum);
  const bool draw2D = !g_cgDvars.hudDraw2D || g_cgDvars.hudDraw2D->current.enabled;
  if (CG_IsShowingCinematic(localClientNum) || !draw2D) return;
  const PlayerState* ps = CG_PredictedPlayerState(localClientNum);
  const CgActiveFrameState* cg = CG_GetActiveFrameState(localClientNum);
  if (!ps || !cg) return;
  const bool hudAllowed = CG_IsHudAllowed(localClientNum);
  const int pm = ps->pm_type;
  if (pm != CG_PM_TYPE_INTERMISSION) {
    CG_ResetOverlays(localClientNum);
    if (ps->eFlags & CG_EFLAG_PLAYER_MARKER_A) CG_PlayerMarkerStepA(localClientNum, ps->clientNum, cg->scene.viewOrigin);
    if (ps->eFlags & CG_EFLAG_PLAYER_MARKER_B) CG_PlayerMarkerStepB(localClientNum);
    CG_UpdateCompassActors(localClientNum);
    CG_UpdateNightVisionFlag(localClientNum);
  }
  CG_DrawHudLayers(localClientNum, *ps, hudAllowed);
  // Only a frozen player with the HUD disallowed skips this block. With the HUD disallowed in
  // other states, the Lua frame, element effects and overlays still run, without the menus and
  // game messages.
  if (pm != CG_PM_TYPE_FROZEN_HUD || hudAllowed) {
    if (hudAllowed) {
      CG_RefreshMenuContext(localClientNum);
      UI_DrawMenus(CG_GetHudContext(localClientNum));
      UI_DrawMenusLate(CG_GetHudContext(localClientNum));
      UI_DrawHudMenuStandIn(localClientNum);
      CG_DrawGameMessages(localClientNum);
    }
    LUI_Frame(localClientNum, 0);
    CG_DrawHudElemWorldEffects(localClientNum);
    CG_DrawHudElemScreenEffects(localClientNum);
    CG_SubmitOverlays(localClientNum);
  }
  if (hudAllowed) {
    // A killcam entity suppresses the blur, damage tint and hit directions, while grenade
    // indicators and chat are still drawn.
    if (!CG_IsKillCamEntityActive(localClientNum)) {
      CG_UpdateBlur(localClientNum);
      CG_DrawDamageTint(localClientNum);
      if (CG_HitDirectionsOn()) CG_DrawHitDirections(localClientNum);
    }
    CG_DrawGrenadeIndicators(localClientNum);
    CG_DrawChatLines(localClientNum);
  }
  if (pm == CG_PM_TYPE_INTERMISSION) {
    // During intermission the objective stamp is renewed each frame, except while the scoreboard
    // menu is active with an entry selected; a selection of -1 does not count.
    const bool browsingScores =
        UI_GetActiveMenu(localClientNum) == CG_ACTIVE_MENU_SCOREBOARD && UI_GetSelectedListEntry(localClientNum) >= 0;
    if (!browsingScores) {
      s_hudSets.times.objective = cg->time;
      s_hudSets.times.objectivesShown = true;
    }
    CG_DrawGameMessages(localClientNum);
    CG_DrawChatLines(localClientNum);
    LUI_Frame(localClientNum, 0);
  }
}

// The slot order is health, weapon, compass, offhand, sprint, and CG_RestoreHudSetTimes must read
// it the same way. The objective and voice menu stamps are not carried.
void CG_SaveHudSetTimes(int32_t out[5]) {
  const HudSetTimes& t = s_hudSets.times;
  out[0] = t.health;
  out[1] = t.weapon;
  out[2] = t.compass;
  out[3] = t.offhand;
  out[4] = t.sprint;
}

// Sets the stamps without showing or hiding a menu; a restored nonzero stamp simply resumes its
// fade at the next update.
void CG_RestoreHudSetTimes(const int32_t in[5]) {
  HudSetTimes& t = s_hudSets.times;
  t.health = in[0];
  t.weapon = in[1];
  t.compass = in[2];
  t.offhand = in[3];
  t.sprint = in[4];
}
