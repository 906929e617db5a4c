#pragma once
// The predicted player's crosshair: centre reticle and spreading arms coloured by what is under
// them, the mounted-weapon reticles, the scope overlay with its border fill and the matching
// restriction of the 3-D view, the grenade-cooking arms, and the night-vision flag.

#include <cstdint>

#include "bgame/bg_state.h"

constexpr int32_t CG_EFLAG_USING_MOUNTED_WEAPON = 0x3800;
constexpr int32_t CG_EFLAG_MOUNTED_GUN = 1 << 21;
constexpr uint32_t CG_WEAPFLAG_FRIENDLY_UNDER_CROSSHAIR = 1u << 3;
constexpr uint32_t CG_WEAPFLAG_ENEMY_UNDER_CROSSHAIR = 1u << 4;
constexpr float CG_SCOPE_QUARTER_WIDTH = 320.0f;
constexpr float CG_SCOPE_QUARTER_HEIGHT = 240.0f;

// The rectangle the 3-D view is restricted to while a full scope overlay shows.
struct CgScopeViewRect {
  int16_t x, y, width, height;
  uint8_t set;
};

void CG_RegisterCrosshairDvars();
void CG_DrawCrosshair(int localClientNum);
int CG_GetCrosshairColor(int localClientNum, float alpha, float* color);
float CG_GetCrosshairFade(int localClientNum);
bool CG_GetScopeOverlayFraction(const PlayerState* ps, bool withOverlayFlag, float* fraction);
void CG_UpdateScopeViewRect(int localClientNum);
void CG_UpdateNightVisionFlag(int localClientNum);
// The aim point in virtual units from the screen centre.
void CG_GetCrosshairOffset(int localClientNum, float* x, float* y);
// False when the weapon has no overlay material; draws it centred on (x, y).
bool CG_DrawScopeOverlay(int localClientNum, WeaponValue weapon, bool altMode, const float* color, float x, float y);
const CgScopeViewRect* CG_GetScopeViewRect(int localClientNum);
// Once the client is in the game: the local player looks through a scope (its overlay shows),
// and that scope is a thermal one.
bool CG_IsScoped(int localClientNum);
bool CG_IsScopedThermal(int localClientNum);
