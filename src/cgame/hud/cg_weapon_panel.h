#pragma once
// The HUD's weapon panel: the displayed weapon (the one the HUD talks about), its clip drawn as
// pips, its HUD icon, the action slots and the reload and low-ammo prompt. The draws are owner
// draws, called by id through the client game's owner-draw dispatcher.

#include <cstdint>

#include "bgame/bg_state.h"

struct FontHandle;
struct Material;

constexpr uint32_t CG_WEAPON_FLAG_ALT_MODE = 0x4000;

// Owner-draw ids of the panel.
constexpr int CG_OWNERDRAW_ITEM_MATERIAL = 116;
constexpr int CG_OWNERDRAW_WEAPON_HUD_MATERIAL = 117;
constexpr int CG_OWNERDRAW_WEAPON_ICON = 118;
constexpr int CG_OWNERDRAW_RELOAD_PROMPT = 120;
constexpr int CG_OWNERDRAW_ACTION_SLOT_FRAME = 170;
constexpr int CG_OWNERDRAW_ACTION_SLOT_FIRST = 171;  // to 174: slots 0 to 3
constexpr int CG_HUD_ACTION_SLOTS = 4;

constexpr int CG_LOW_AMMO_FADE_MS = 700;
constexpr int CG_BELT_ROW = 20;  // 40 with the doubled clip

// An owner draw's rectangle on the virtual 640x480 screen; the alignments go to the screen mapping.
struct OwnerDrawRect {
  float x, y, w, h;
  uint8_t horzAlign, vertAlign;
};

// An owner-draw item as the dispatcher hands it on: the rectangle, the text offset, font, scale and
// style, its material and colour.
struct CgOwnerDrawItem : OwnerDrawRect {
  float textX, textY;
  const FontHandle* font;
  float textScale;
  int textStyle;
  const Material* material;
  float color[4];
};

// The client game's owner-draw dispatcher: the draws of each id.
void CG_OwnerDrawItem(int localClient, const CgOwnerDrawItem* item, int ownerDraw);

WeaponValue CG_GetDisplayedWeapon(int localClient);
int32_t CG_GetDisplayedWeaponStockAmmo(int localClient);
float CG_WeaponPanelAlpha(int localClient, const PlayerState* ps);
void CG_LowAmmoPulse(int localClient, float* color, WeaponValue weapon, bool alt, int hand);
// The weapon the followed player holds, as the entity events report it while spectating or in
// a killcam (0 none).
void CG_SetFollowedPlayerWeapon(int localClient, WeaponValue weapon);

void CG_DrawItemMaterial(int localClient, const CgOwnerDrawItem* item);
void CG_DrawWeaponHudMaterial(int localClient, const CgOwnerDrawItem* item);
void CG_DrawWeaponIcon(int localClient, const CgOwnerDrawItem* item);

// Action slots: slot 0 to 7 of the player state (the HUD draws 0 to 3).
bool CG_IsActionSlotActive(int localClient, int slot);
bool CG_IsActionSlotUsable(int localClient, int slot);
bool CG_IsActionSlotSelected(int localClient, int slot);
bool CG_IsWeaponEmptyAndUnusable(const PlayerState* ps, WeaponValue weapon);
bool CG_IsPlayerInAltMode(const PlayerState* ps);
bool CG_WeaponHasNoAltWeapon(WeaponValue weapon);
void CG_DrawActionSlotFrame(int localClient, const CgOwnerDrawItem* item);
// Owner draws 171-174: weapon slot 0..3 in the item rectangle (the Lua widget draws through
// CG_DrawActionSlot).
void CG_DrawWeaponSlot(int localClient, const CgOwnerDrawItem* item, int slot);

// The reload prompt's settings, registered with the HUD media.
void CG_RegisterOwnerDrawSettings();
void CG_DrawReloadPrompt(int localClient, const CgOwnerDrawItem* item);
// Loaded rounds of both hands (the second only with dual wield).
int32_t CG_GetLoadedAmmo(const PlayerState* ps, WeaponValue weapon, bool alt, bool secondHand);
