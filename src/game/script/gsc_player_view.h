#pragma once
// Projection of world points onto a player's virtual screen, player-state bits, the timed
// client effect and LUI menu commands, the local profile, HUD slot icons and state names.

#include <cstdint>

#include "bgame/bg_state.h"
#include "core/math/math_types.h"

constexpr int G_HUD_SLOT_COUNT = 10;

// The weapon timing divides fire and reload times by it (a value <= 0 counts as 1).
inline float& G_WeaponRateScale(PlayerState* ps) { return ps->psMember161; }

// Screen offsets from the centre in 640x480 units, x right and y down; false behind the eye.
bool G_ProjectToScreen(const float* point, const float* eye, const Mat33 axis, float fov, float* x, float* y);
void G_ClearHudSlotIcons();
// A slot's material index (configstrings 3482 on), 0 none.
uint32_t G_GetHudSlotIcon(int clientNum, int slot);

void GScr_WorldPointToScreenPos(uint32_t entref, uint32_t);
void GScr_WorldPointInReticleCircle(uint32_t entref, uint32_t);
void GScr_WorldPointInReticleRect(uint32_t entref, uint32_t);
void GScr_ScreenPointToWorld(uint32_t entref, uint32_t);
void GScr_SetStatusFlag20(uint32_t entref, uint32_t);
void GScr_ClearStatusFlag20(uint32_t entref, uint32_t);
void GScr_SetEMPStatus(uint32_t entref, uint32_t);
void GScr_SetStatusFlag8(uint32_t entref, uint32_t);
void GScr_ClearStatusFlag8(uint32_t entref, uint32_t);
void GScr_SetStatusFlag2000Off(uint32_t entref, uint32_t);
void GScr_SetWeaponFlag400000Off(uint32_t entref, uint32_t);
void GScr_SetWeaponRateScale(uint32_t entref, uint32_t);
void GScr_SendClientTimedEffect(uint32_t entref, uint32_t);
void GScr_OpenLUIMenu(uint32_t entref, uint32_t);
void GScr_GetProfileMappedValue(uint32_t entref, uint32_t);
void GScr_GetLocalProfileData(uint32_t entref, uint32_t);
void GScr_SetLocalProfileData(uint32_t entref, uint32_t);
void GScr_SetHudSlotIcon(uint32_t entref, uint32_t);
void GScr_GetHudSlotIcon(uint32_t entref, uint32_t);
void GScr_SetStateNameIndex(uint32_t entref, uint32_t);
void GScr_ClearStateNameIndex(uint32_t entref, uint32_t);
