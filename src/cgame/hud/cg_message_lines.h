#pragma once
// Small pieces of one local client's 2-D HUD: the fading game-message lines (the chat history's
// ring), the centre print, and the offhand and weapon icon items of the owner-draw dispatcher.

#include <cstdint>

#include "cgame/hud/cg_weapon_panel.h"

struct Dvar;
struct FontHandle;

constexpr int CG_OWNERDRAW_CENTER_PRINT = 90;
constexpr int CG_OWNERDRAW_WEAPON_ICON_SMALL = 103;  // the lethal offhand's; 104 the tactical's
constexpr int CG_OWNERDRAW_OFFHAND_COUNT = 105;
constexpr int CG_OWNERDRAW_OFFHAND_ICON = 109;  // 110 the tactical

// The ring's size and a line's lifetime (ms) are the chat history's settings.
constexpr uint32_t CG_DVAR_CHAT_LINE_COUNT = 0xC219DBE9;
constexpr uint32_t CG_DVAR_CHAT_LINE_TIME = 0x5958BD23;

// A line's last 200 ms fade it out.
constexpr int32_t CG_MESSAGE_LINE_FADE_MS = 200;
constexpr int32_t CG_CENTER_PRINT_FADE_MS = 100;
constexpr float CG_MESSAGE_BACKGROUND_ALPHA = 0.6f;

// The settings of these pieces; null until registered.
struct CgMessageLineDvars {
  const Dvar* showMessages;
  const Dvar* centerPrintTime;  // seconds
  const Dvar* offhandPulseTime;  // seconds
  const Dvar* offhandPulsePeriod;  // seconds
};
void CG_RegisterMessageLineDvars();

// Lines into the ring: split after 52 visible characters at the last space, each following line
// starting with "^" and the colour in force. flags: not read.
void CG_AddGameMessage(int localClientNum, const char* text, int flags);
// The shown lines, newest lowest, each on a box tinted by its leading colour code.
void CG_DrawGameMessages(int localClientNum);
// The alpha of a line remaining ms before its end.
float CG_MessageLineAlpha(int32_t remaining);

// The centre print (set by CG_CenterPrint, cg_queries.h), faded out over its display time.
void CG_DrawCenterPrintOwnerDraw(int localClientNum, const CgOwnerDrawItem* rect, const FontHandle* font,
                                 float scale, const float* colour, int style);
void CG_DrawOffhandCountOwnerDraw(int localClientNum, const CgOwnerDrawItem* rect, const FontHandle* font,
                                  float scale, const float* colour, int style, WeaponValue weapon);
// The icon of the lethal (slot 0) or tactical (slot 1) offhand, red-orange with no clip ammo and
// pulsing for a while after that offhand changed.
constexpr int CG_OFFHAND_SLOTS = 2;
void CG_DrawOffhandIconOwnerDraw(int localClientNum, const CgOwnerDrawItem* item, int slot);
// A weapon's HUD icon in the item's rectangle and colour (nothing for weapon 0).
void CG_DrawWeaponIconOwnerDraw(int localClientNum, const CgOwnerDrawItem* item, WeaponValue weapon);
// The old-menu context refreshed once when it asks for it.
void CG_RefreshMenuContext(int localClientNum);

// Not built yet (cg_message_lines_stub.cpp): the alternate HUD layout, which moves the lines.
bool CG_IsAlternateHudLayout(int localClientNum);
