#pragma once
// The client game's answers about the local player for the HUD, the menus and the Lua game
// library; the action-slot keys; the effects bolted to the view-model hands; colour packing.

#include <cstdint>

#include "bgame/bg_state.h"

constexpr int CG_ACTION_SLOTS = 8;
constexpr int CG_VIEW_MODEL_EFFECTS = 64;
constexpr int CG_VIEW_MODEL_HANDS = 2;
constexpr int CG_VIEW_MODEL_ENTITY_RIGHT = 2048, CG_VIEW_MODEL_ENTITY_LEFT = 2049;

struct CgViewModelEffect {
  uint64_t effect;
  uint32_t bone;
};

struct CgViewModelEffectList {
  CgViewModelEffect effects[CG_VIEW_MODEL_EFFECTS];
  int count;
};

bool CG_IsEmpJammed(int localClient);
bool CG_IsRadarEnabled(int localClient);
bool CG_IsStunned(int localClient);
bool CG_IsReloading(int localClient);
bool CG_IsPlayerDead(int localClient);
// The local player's state in which the players that ask for it lose their shadows.
bool CG_IsShadowSuppressed(int localClient);
bool CG_IsWeaponOutOfAmmo(const PlayerState* ps, WeaponValue weapon);

// The eight pressed flags of one local client's action-slot keys.
uint8_t* CG_GetActionSlotPressed(int localClient);
void CG_ActionSlotDown(int localClient, int slot);
void CG_ActionSlotUp(int localClient, int slot);

CgViewModelEffectList* CG_GetViewModelEffects(int localClient, int hand);
void CG_NoteViewModelEffect(int localClient, uint64_t effect, int entityNum, uint32_t bone);

// The weapon's display name, with its one named attachment's or the custom-attachment text
// for several; cut to size - 1 characters, empty for weapon index 0.
void CG_GetWeaponDisplayName(WeaponValue weapon, bool altMode, char* out, int size);

// Each component floor(x * 255 + 0.5) within 0..255, stored blue, green, red, alpha.
void CG_ColorToBytes(float r, float g, float b, float a, uint8_t* out);

// The effects' update runs the client game's local-entity pass through this once the effects
// are placed.
void CG_RunLocalEntities(int localClient);
