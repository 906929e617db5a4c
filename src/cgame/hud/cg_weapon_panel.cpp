// The displayed weapon, the clip as pips, the weapon icon and the plain item material.

#include "cgame/hud/cg_weapon_panel.h"

#include <cmath>
#include <cstring>

#include "bgame/bg_dvars.h"
#include "bgame/bg_player_queries.h"
#include "bgame/bg_player_util.h"
#include "bgame/weapons/bg_weapon_ammo.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapon_hud.h"
#include "bgame/weapons/bg_weapon_rules.h"
#include "bgame/weapons/bg_weapons.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_media.h"
#include "cgame/hud/cg_hud_draw.h"
#include "cgame/hud/cg_hud_sets.h"
#include "cgame/hud/cg_hud_state.h"
#include "cgame/hud/cg_owner_draw.h"
#include "client/cl_draw2d.h"
#include "client/cl_scrn.h"
#include "core/config/dvar.h"

namespace {

constexpr uint32_t CG_WEAPON_FLAG_PANEL_HIDDEN = 0x80;
constexpr uint32_t CG_STATUS_SPECTATING = 0x4000;
constexpr uint32_t CG_MOVE_FLAG_NO_WEAPON_HUD = 0x8;
constexpr float CG_SPENT_ROUND = 0.3f;
constexpr float CG_LOW_AMMO_TARGET[3] = {0.7f, 0.4f, 0.4f};
constexpr float CG_PIP_SCALE = 0.44444445f;

struct CgPanelGlobals {
  // Time at which the client's clip was last found not low. There is one per client, so the
  // weapons and hands drawn for that client share the same pulse.
  int32_t lowAmmoPulseStart[CG_MAX_LOCAL_CLIENTS];
  WeaponValue followedWeapon[CG_MAX_LOCAL_CLIENTS];
};
CgPanelGlobals s_cgPanel;

// The pips of each style: material, size, the first pip's offset (screen units after mapping)
// and the advance to the next one, leftwards (virtual units).
struct CgPipStyle {
  int material;  // index into the HUD media's pip materials
  float w, h;
  float firstX, firstY;
  float step;
};
// Indexed by the ammo counter style; row 0 only fills the index. A step smaller than the width
// makes pips overlap: row 1 advances 1.78 for a width of 6.67.
const CgPipStyle kPipStyles[] = {
    {0, 0, 0, 0, 0, 0},
    {0, 6.6666665f, 13.333333f, 0.0f, 0.0f, 1.7777778f},
    {2, 8.888889f, 17.777779f, 2.0f, -6.0f, 3.5555556f},
    {4, 32 * CG_PIP_SCALE, 16 * CG_PIP_SCALE, 0.0f, 8.0f, 30 * CG_PIP_SCALE},
    {3, 64 * CG_PIP_SCALE, 16 * CG_PIP_SCALE, -10.0f, 10.0f, 72 * CG_PIP_SCALE},
    {1, 12 * CG_PIP_SCALE, 6 * CG_PIP_SCALE, 0.0f, 0.0f, 12 * CG_PIP_SCALE},
};
// The base-weapon style has no row: its value equals the table's length, so it must be resolved to
// another style before it is used as an index.
static_assert(sizeof(kPipStyles) / sizeof(kPipStyles[0]) == AMMO_COUNTER_BASE_WEAPON);

const PlayerState* CG_PanelPlayerState(int localClient) {
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  return cgs ? &cgs->localPredictedState : nullptr;
}

bool CG_InWeaponList(const PlayerState* ps, WeaponValue weapon) { return BG_GetWeaponSlotIndex(ps, weapon) >= 0; }

// Virtual sizes to screen sizes under the item's alignments.
void CG_ScaleToScreen(const ScreenMapping* mapping, const CgOwnerDrawItem* item, float* w, float* h) {
  // The position is a dummy: only the scaled width and height are kept.
  float x = 0.0f, y = 0.0f;
  CL_ApplyScreenMapping(mapping, &x, &y, w, h, item->horzAlign, item->vertAlign);
}

void CG_MapItem(const ScreenMapping* mapping, const CgOwnerDrawItem* item, float* x, float* y, float* w, float* h) {
  *x = item->x;
  *y = item->y;
  *w = item->w;
  *h = item->h;
  CL_ApplyScreenMapping(mapping, x, y, w, h, item->horzAlign, item->vertAlign);
}

void CG_DrawPip(float x, float y, float w, float h, int index, int loaded, const float* color, const Material* m) {
  float c[4] = {color[0], color[1], color[2], color[3]};
  // Pips count from 0, so with 12 of 30 rounds loaded, pips 0 to 11 keep the colour and 12 to 29
  // turn grey. Alpha is kept for both.
  if (index >= loaded) c[0] = c[1] = c[2] = CG_SPENT_ROUND;
  CL_DrawStretchedMaterial(x, y, w, h, 0.0f, 0.0f, 1.0f, 1.0f, c, m);
}

void CG_DrawPipRow(const ScreenMapping* mapping, const CgOwnerDrawItem* item, const CgPipStyle& style, float x,
                   float y, int count, int loaded, const float* color) {
  float w = style.w, h = style.h, step = style.step, unused = 0.0f;
  CG_ScaleToScreen(mapping, item, &w, &h);
  // The advance is a width, so it goes through the mapping as one; the height is a throwaway.
  CG_ScaleToScreen(mapping, item, &step, &unused);
  const Material* m = CG_GetMedia()->ammoPips[style.material];
  // The first pip's right edge lands on x plus the offset, which is in screen units and must not
  // be scaled. Later pips go left, so the spent ones are at the left end.
  float px = x - w + style.firstX;
  const float py = y + style.firstY;
  for (int i = 0; i < count; i++, px -= step) CG_DrawPip(px, py, w, h, i, loaded, color, m);
}

// Rows of a belt, right to left then left to right, each row above the one before.
void CG_DrawBelt(const ScreenMapping* mapping, const CgOwnerDrawItem* item, float x, float y, int count, int loaded,
                 const float* color) {
  const CgPipStyle& style = kPipStyles[AMMO_COUNTER_BELT];
  const int perRow = BG_ExtendedMovementOn() ? 2 * CG_BELT_ROW : CG_BELT_ROW;
  float w = style.w, h = style.h, step = style.step, rowUp = 4 * CG_PIP_SCALE;
  CG_ScaleToScreen(mapping, item, &w, &h);
  CG_ScaleToScreen(mapping, item, &step, &rowUp);
  float px = x - 6.0f;
  // Starts lower by one pip height for each full row, because every row, the first included, then
  // moves up by rowUp. A count of 100 with 20 per row starts five pip heights down.
  float py = y + 4.0f + static_cast<float>(count / perRow) * h;
  const Material* m = CG_GetMedia()->ammoPips[style.material];
  for (int i = 0; i < count; i++) {
    // Each row reverses direction. The extra step undoes the one taken after the last pip, so a
    // new row starts right above it: with 20 per row, pip 20 has the same px as pip 19. The first
    // row turns the positive step negative and runs leftwards.
    if (i % perRow == 0) {
      step = -step;
      py -= rowUp;
      px += step;
    }
    CG_DrawPip(px, py, w, h, i, loaded, color, m);
    px += step;
  }
}

}  // namespace

void CG_SetFollowedPlayerWeapon(int localClient, WeaponValue weapon) {
  if (localClient >= 0 && localClient < CG_MAX_LOCAL_CLIENTS) s_cgPanel.followedWeapon[localClient] = weapon;
}

// Prefers the weapon the client has selected, which can differ from ps->weapon, or, while
// watching, the one stored by CG_SetFollowedPlayerWeapon. Either must be in the player state's
// weapon list, or ps->weapon is returned. The result is 0 without a player state.
WeaponValue CG_GetDisplayedWeapon(int localClient) {
  const PlayerState* ps = CG_PanelPlayerState(localClient);
  if (!ps) return 0;
  const CgClientGameState* state = CG_ClientGameState(localClient);
  const bool watching = (state && state->killCam) || (ps->statusFlags & CG_STATUS_SPECTATING);
  if (!watching) {
    const CgActiveFrameState* frame = CG_GetActiveFrameState(localClient);
    const WeaponValue selected = frame ? frame->weaponSelect : 0;
    const uint32_t index = selected & 0xFF;
    if (index != 0 && index < BG_GetNumWeapons() && CG_InWeaponList(ps, selected)) return selected;
    return ps->weapon;
  }
  const WeaponValue followed = s_cgPanel.followedWeapon[localClient];
  return followed && CG_InWeaponList(ps, followed) ? followed : ps->weapon;
}

int32_t CG_GetDisplayedWeaponStockAmmo(int localClient) {
  const PlayerState* ps = CG_PanelPlayerState(localClient);
  const WeaponValue w = CG_GetDisplayedWeapon(localClient);
  if (!ps || !w || BG_GetAmmoCounterStyle(w, false) == AMMO_COUNTER_NONE) return 0;
  return BG_PlayerStockAmmo(ps, w, false);
}

float CG_WeaponPanelAlpha(int localClient, const PlayerState* ps) {
  if (ps->weapFlags & CG_WEAPON_FLAG_PANEL_HIDDEN) return 0.0f;
  if (!CG_ShouldDrawHud(localClient)) return 0.0f;
  const float fade = Dvar_GetFloatByHash(0x0D911C48);  // hudWeaponFadeTime
  if (fade == 0.0f) return 1.0f;
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  // Seconds to whole milliseconds, rounded to nearest: 1.5 becomes 1500.
  const int32_t total = static_cast<int32_t>(std::floor(fade * 1000.0f + 0.5f));
  const float* c = CG_FadeColor(cgs ? cgs->time : 0, CG_GetHudSetTimes()->weapon, total, CG_LOW_AMMO_FADE_MS);
  return c ? c[3] : 0.0f;
}

// Blends red, green and blue towards the low-ammo colour in place and leaves alpha alone. While
// the clip is not low, the call only restarts the clock, so it has to run on such frames too for
// the pulse to begin at its start.
void CG_LowAmmoPulse(int localClient, float* color, WeaponValue weapon, bool alt, int hand) {
  const PlayerState* ps = CG_PanelPlayerState(localClient);
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  if (!ps || !cgs) return;
  if (!CG_IsClipLow(ps, weapon, alt, hand)) {
    s_cgPanel.lowAmmoPulseStart[localClient] = cgs->time;
    return;
  }
  const float t = static_cast<float>(cgs->time - s_cgPanel.lowAmmoPulseStart[localClient]);
  // One cycle takes 80 * pi * pi, about 790 ms. The sine starts at 0, so f starts at 0.5: white
  // begins near (0.85, 0.7, 0.7) and swings between white and the target.
  const float f = std::sin(t / (40.0f * 3.14159265f)) * 0.5f + 0.5f;
  for (int i = 0; i < 3; i++) color[i] += (CG_LOW_AMMO_TARGET[i] - color[i]) * f;
}

void CG_DrawItemMaterial(int localClient, const CgOwnerDrawItem* item) {
  if (item->color[3] == 0.0f) return;
  CL_DrawStretchPic(CL_GetActiveScreenMapping(localClient), item->x, item->y, item->w, item->h, item->horzAlign,
                    item->vertAlign, 0.0f, 0.0f, 1.0f, 1.0f, item->color, item->material);
}

void CG_DrawWeaponHudMaterial(int localClient, const CgOwnerDrawItem* item) {
  const PlayerState* ps = CG_PanelPlayerState(localClient);
  if (!ps) return;
  float color[4] = {item->color[0], item->color[1], item->color[2], item->color[3] * CG_WeaponPanelAlpha(localClient, ps)};
  if (color[3] == 0.0f) return;
  const WeaponValue w = CG_GetDisplayedWeapon(localClient);
  if (!w) return;
  const bool altMode = (ps->weapFlags & CG_WEAPON_FLAG_ALT_MODE) && BG_WeaponHasAltMode(w);
  const WeaponValue altWeapon = altMode ? BG_GetAltWeapon(w) : 0;
  const WeaponValue defWeapon = altWeapon ? altWeapon : w;
  // In alt mode the alt weapon's style decides; if that is the base-weapon style, the style of w
  // is taken instead. Outside alt mode the base-weapon style draws nothing. The clip counts below
  // still come from w.
  uint32_t style = BG_GetAmmoCounterStyle(defWeapon, false);
  if (style == AMMO_COUNTER_BASE_WEAPON) style = altMode ? BG_GetAmmoCounterStyle(w, false) : AMMO_COUNTER_NONE;
  if (style == AMMO_COUNTER_NONE || style == AMMO_COUNTER_BASE_WEAPON) return;
  const ScreenMapping* mapping = CL_GetActiveScreenMapping(localClient);
  float x, y, iw, ih;
  CG_MapItem(mapping, item, &x, &y, &iw, &ih);
  int count = BG_GetClipSize(ps, w, false);
  if (count < 1) return;
  // The clip size comes from zone data: the counter stops where the HUD's ammo texts stop.
  if (count > CG_AMMO_COUNT_CAP) count = CG_AMMO_COUNT_CAP;
  const int loaded = BG_GetPlayerClipAmmo(ps, w, false, 0);
  CG_LowAmmoPulse(localClient, color, w, false, 0);
  if (style == AMMO_COUNTER_BELT) {
    CG_DrawBelt(mapping, item, x, y, count, loaded, color);
  } else {
    CG_DrawPipRow(mapping, item, kPipStyles[style], x, y, count, loaded, color);
  }
}

void CG_DrawWeaponIcon(int localClient, const CgOwnerDrawItem* item) {
  const PlayerState* ps = CG_PanelPlayerState(localClient);
  if (!ps || item->color[3] == 0.0f) return;
  const WeaponValue w = CG_GetDisplayedWeapon(localClient);
  if (!w || (ps->moveFlags & CG_MOVE_FLAG_NO_WEAPON_HUD)) return;
  const bool alt = (ps->weapFlags & CG_WEAPON_FLAG_ALT_MODE) && BG_WeaponHasAltMode(w);
  int ratio = 0;
  const Material* icon = BG_GetWeaponHudIcon(w, alt, &ratio);
  const ScreenMapping* mapping = CL_GetActiveScreenMapping(localClient);
  float x, y, iw, ih;
  CG_MapItem(mapping, item, &x, &y, &iw, &ih);
  // Wider icons grow to the left and keep their right edge. An item at x 500 with width 32 after
  // mapping covers 468 to 532 at ratio 1 and 404 to 532 at ratio 2.
  if (ratio == 1) {
    x -= iw;
    iw *= 2.0f;
  } else if (ratio == 2) {
    x -= 3.0f * iw;
    iw *= 4.0f;
  }
  CL_DrawStretchedMaterial(x, y, iw, ih, 0.0f, 0.0f, 1.0f, 1.0f, item->color, icon);
}
