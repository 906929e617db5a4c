#pragma once
// The HUD element sets (panels built from old menus that show when something relevant happens
// and fade a set time after they were last shown) and the 2-D HUD pass that updates them and
// draws the HUD layers in their fixed order.

#include <cstdint>

#include "bgame/bg_state.h"

struct UserCmd;

enum CgHudSet {
  CG_HUD_SET_HEALTH = 0,
  CG_HUD_SET_WEAPON = 1,
  CG_HUD_SET_COMPASS = 2,
  CG_HUD_SET_WEAPON_BUTTON = 3,
  CG_HUD_SET_OBJECTIVES = 4,
  CG_HUD_SET_SPRINT = 5,
  CG_HUD_SET_COUNT
};

constexpr int32_t CG_VOICE_MENU_OPEN_MS = 2500;
constexpr float CG_STOCK_LOW_FRACTION = 0.2f;
constexpr int32_t CG_AMMO_COUNT_CAP = 999;

// Client-game times (ms) at which each panel was last shown; 0 not shown.
struct HudSetTimes {
  int32_t compass;
  int32_t health;
  int32_t weapon;
  int32_t sprint;
  int32_t offhand;
  int32_t objective;
  int32_t voiceMenuOpen;  // 0 while "voiceMenu" is closed
  int32_t weaponCycle;
  bool objectivesShown;
};
HudSetTimes* CG_GetHudSetTimes();

// The fade and low-health settings, registered with the client game's settings.
void CG_RegisterHudSetDvars();

void CG_ShowHudElementSet(int localClientNum, int set);
void CG_UpdateHudElementSets(int localClientNum);
void CG_CheckHudInputActivity(int localClientNum);
// Sets 1, 2 and 3 from two successive user commands.
void CG_CheckHudCommandActivity(int localClientNum, const PlayerState* ps, const UserCmd& newest,
                                const UserCmd& previous);
void CG_DrawHud2D(int localClientNum);

bool CG_IsStockLow(const PlayerState* ps, WeaponValue weapon, bool alt);
// The hand's clip is at most the definition's low-ammo fraction of the clip size; never for a
// weapon whose warning is off.
bool CG_IsClipLow(const PlayerState* ps, WeaponValue weapon, bool alt, int hand);
// The shown times of health, weapon, compass, offhand and sprint, in that order, as 4-byte values
// around a renderer restart.
void CG_SaveHudSetTimes(int32_t out[5]);
void CG_RestoreHudSetTimes(const int32_t in[5]);

// Stand-ins of the layers the pass draws (cg_hud_pass_stub.cpp).
void CG_UpdateRadarSweep(int localClientNum);
bool CG_IsShowingCinematic(int localClientNum);
bool CG_IsHudHiddenSetting();
void CG_ResetOverlays(int localClientNum);
void CG_PlayerMarkerStepA(int localClientNum, int clientNum, const float* viewOrigin);
void CG_PlayerMarkerStepB(int localClientNum);
void CG_UpdateCompassActors(int localClientNum);
void CG_UpdateNightVisionFlag(int localClientNum);
void CG_DrawCrosshair(int localClientNum);
void CG_SubmitOverlays(int localClientNum);
void CG_DrawDamageTint(int localClientNum);
bool CG_HitDirectionsOn();
void CG_DrawHitDirections(int localClientNum);
void CG_DrawGrenadeIndicators(int localClientNum);
