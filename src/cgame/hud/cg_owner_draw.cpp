// The client game's owner-draw dispatcher: the old menus' items and the Lua widgets name a HUD
// item by number; each number is one draw of the client game. Also the fade every faded item
// shares, the HUD settings, the configstring materials and the digit strip.

#include "cgame/hud/cg_owner_draw.h"

#include <cmath>
#include <cstring>

#include "cgame/cg_dvars.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_server_handlers.h"
#include "cgame/hud/cg_compass.h"
#include "cgame/hud/cg_hud_draw.h"
#include "cgame/hud/cg_hud_sets.h"
#include "cgame/hud/cg_hud_state.h"
#include "cgame/hud/cg_message_lines.h"
#include "cgame/hud/cg_overhead_names.h"
#include "cgame/hud/cg_owner_draw_local.h"
#include "cgame/view/cg_view_lighting.h"
#include "client/cl_cgame.h"
#include "client/cl_draw2d.h"
#include "client/cl_keys.h"
#include "client/cl_scrn.h"
#include "core/config/dvar.h"
#include "render/resources/r_font.h"
#include "render/resources/r_material.h"
#include "render/resources/r_text_layout.h"
#include "ui/menus/ui_main.h"
#include "ui/menus/ui_text.h"
#include "vehicles/veh_hud.h"

namespace {

// Takes an item number and a rectangle with font, colour and material, and routes them to the
// drawer of that number. CG_OwnerDrawItem is the way in: it filters the number by range and
// killcam, tries a switch of fixed ids, then the action slot range, then the compass ids. The
// drawers here read the predicted player state or the client game state afresh on every call and
// keep nothing between frames. The shared state is this set of dvar pointers, filled by
// CG_RegisterHudDvars, which has to run before CG_HudFadeAlpha or CG_WeaponInfoAlpha reads them.
CgHudDvars s_hudDvars;

// A client without game state counts as not in a killcam, so its map items are still drawn.
bool KillcamRunning(int localClient) {
  const CgClientGameState* s = CG_ClientGameState(localClient);
  return s && s->killCam;
}

// Repacks the item's placement as a UIRectDef; the casts are there because brace initialisation
// refuses a narrowing conversion to the byte-sized alignments.
void DrawCompassItem(int localClient, const CgOwnerDrawItem* item, int ownerDraw) {
  const UIRectDef rect{item->x, item->y, item->w, item->h, static_cast<uint8_t>(item->horzAlign),
                       static_cast<uint8_t>(item->vertAlign)};
  CG_DrawCompassOwnerDraw(localClient, ownerDraw, nullptr, &rect, item->color, item->material, item->font,
                          item->textScale, item->textStyle);
}

// The ids of the compass and map drawers (the full map's from 180 on).
bool IsCompassId(int id) {
  // The list has gaps, such as 147 to 149 and 164. A new compass id has to be added here as well
  // as in the compass code, or CG_OwnerDrawItem drops it without drawing.
  switch (id) {
    case 145: case 146: case 150: case 151: case 152: case 156: case 157: case 158: case 159:
    case 160: case 161: case 162: case 163: case 165: case 166: case 168: case 175:
    case 180: case 181: case 182: case 183: case 185: case 186: case 187: case 188: case 189:
    case 191: case 192: case 194:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Hands out the shared set itself, not a copy, so a reference taken early sees the pointers once
// registration has filled them.
const CgHudDvars& CG_GetHudDvars() { return s_hudDvars; }

// Falls back to 0 when the client has no globals, so callers need no null check of their own.
int32_t CG_HudTime(int localClient) {
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  return cgs ? cgs->time : 0;
}

float CG_HudTextWidth(const CgOwnerDrawItem* item, const char* text) {
  return static_cast<float>(UI_TextWidth(text, 0, item->font, item->textScale));
}

float CG_HudTextHeight(const CgOwnerDrawItem* item) { return UI_TextHeight(item->font, item->textScale); }

void CG_HudDrawText(int localClient, const CgOwnerDrawItem* item, const char* text, float x, float y,
                    const float* color) {
  // Items without a font and empty texts are dropped here, so callers can pass an optional text
  // straight through.
  if (!item->font || !text || !text[0]) return;
  UI_DrawText(CL_GetActiveScreenMapping(localClient), text, 0x7FFFFFFF, item->font, x, y, item->horzAlign,
              item->vertAlign, item->textScale, color, item->textStyle);
}

float CG_HudDrawTextInRect(int localClient, const CgOwnerDrawItem* item, const char* text, float x, float y,
                           const float* color) {
  // The HUD places each line itself: a layout of no width breaks a text only at its line breaks.
  const UIRectDef rect{item->x, item->y, 0.0f, 0.0f, item->horzAlign, item->vertAlign};
  // Starts zeroed, so the returned height is 0 if the layout reports nothing drawn. Callers can
  // use the height to place what comes below.
  UIRectDef drawn{};
  UI_DrawTextInRect(CL_GetActiveScreenMapping(localClient), text, &rect, item->font, x, y, item->textScale, color,
                    item->textStyle, 0, &drawn, false);
  return drawn.h;
}

// A capture belongs to one local client: while client 0 holds it, the answer for client 1 is
// false.
bool CG_IsSceneViewCaptured(int localClient) {
  const CgSceneViewCapture& c = CG_GetViewLightingState()->capture;
  return c.captured && c.localClientNum == localClient;
}

// Also registers the dvars of the message lines and the overhead names, so this one call prepares
// all three groups. For the floats the arguments after the name are default, minimum, maximum and
// flags: the health fade time starts at 2.0 and stays within 0 to 30.
void CG_RegisterHudDvars() {
  CG_RegisterMessageLineDvars();
  CG_RegisterOverheadNameDvars();
  CgHudDvars& d = s_hudDvars;
  d.itemsEnabled = Dvar_RegisterBool(0x531EF9AC, "hudItemsEnabled", true, 0x1);
  d.weaponFadeTime = Dvar_RegisterFloat(0x0D911C48, "hudWeaponFadeTime", 0.0f, 0.0f, 30.0f, 0x1);
  d.healthFadeTime = Dvar_RegisterFloat(0x2450F111, "hudHealthFadeTime", 2.0f, 0.0f, 30.0f, 0x1);
  d.compassFadeTime = Dvar_RegisterFloat(0xA71AEAAC, "hudCompassFadeTime", 0.0f, 0.0f, 30.0f, 0x4);
  d.offhandFadeTime = Dvar_RegisterFloat(0xFB762580, "hudOffhandFadeTime", 0.0f, 0.0f, 30.0f, 0x1);
  d.sprintFadeTime = Dvar_RegisterFloat(0x875190A6, "hudSprintFadeTime", 1.7f, 0.0f, 30.0f, 0x1);
  d.healthWarnFraction = Dvar_RegisterFloat(0xF5CD7D9D, "hudHealthWarnFraction", 1.0f, 0.0f, 1.1f, 0x1);
  d.healthCriticalFraction = Dvar_RegisterFloat(0x73CF4C3D, "hudHealthCriticalFraction", 0.33f, 0.0f, 1.1f, 0x1);
  // Unlike the fade times, the two periods have a minimum of 0.1, so they can't be set to zero.
  d.healthWarnPeriod = Dvar_RegisterFloat(0xA1091BAF, "hudHealthWarnPeriod", 1.0f, 0.1f, 3.0f, 0x1);
  d.healthCriticalPeriod = Dvar_RegisterFloat(0x0D663B1F, "hudHealthCriticalPeriod", 0.5f, 0.1f, 3.0f, 0x1);
  d.unusedInterval = Dvar_RegisterInt(0x5135BF00, "hudUnusedInterval", 1000, 0, 100000, 0x1);
  d.lowHealthOverlayFade = Dvar_RegisterFloat(0xD9406CE4, "hudLowHealthOverlayFade", 0.3f, 0.0f, 100.0f, 0x4);
  // The four components of the default come first, followed by a single 0 to 1 range that applies
  // to all of them.
  d.sprintFullColor = Dvar_RegisterVec4(0xB0295ACF, "hudSprintFullColor", 0.8f, 0.8f, 0.8f, 0.8f, 0.0f, 1.0f, 0x1);
  d.sprintLowColor = Dvar_RegisterVec4(0xC7A7BE69, "hudSprintLowColor", 0.7f, 0.5f, 0.2f, 0.8f, 0.0f, 1.0f, 0x1);
  d.sprintExhaustedColor =
      Dvar_RegisterVec4(0x11DC3894, "hudSprintExhaustedColor", 0.8f, 0.1f, 0.1f, 0.2f, 0.0f, 1.0f, 0x1);
  // These two work out the hash from the name, where the ones above pass it as a literal. Renaming
  // one here means changing both strings on the line together.
  d.dimInMenus = Dvar_RegisterBool(Dvar_HashName("hudElemDimInMenus"), "hudElemDimInMenus", true, 0x1);
  d.dimFactor = Dvar_RegisterFloat(Dvar_HashName("hudElemDimFactor"), "hudElemDimFactor", 0.4f, 0.0f, 1.0f, 0x1);
}

// Gives the opacity of a faded item from the time it last changed. The checks run in order: a
// hidden HUD gives 0 even for items that never fade, and only then does a fade time of zero give a
// constant 1. The dvar's value acts purely as that switch; the timing comes from holdMs and
// CG_HUD_FADE_OUT_MS, so settings of 2 and 20 fade alike.
float CG_HudFadeAlpha(int localClient, const Dvar* fadeTime, int32_t changeTime, int32_t holdMs) {
  if (!Dvar_GetBool(s_hudDvars.itemsEnabled) || !CG_ShouldDrawHud(localClient)) return 0.0f;
  if (Dvar_GetFloat(fadeTime) == 0.0f) return 1.0f;
  const float* c = CG_FadeColor(CG_HudTime(localClient), changeTime, holdMs, CG_HUD_FADE_OUT_MS);
  // A null colour means there is nothing left to show, and is turned into an alpha of 0.
  return c ? c[3] : 0.0f;
}

// The clock starts at the last weapon cycle. With the default fade time of 0 the result stays 1
// for as long as the HUD is drawn.
float CG_WeaponInfoAlpha(int localClient) {
  return CG_HudFadeAlpha(localClient, s_hudDvars.weaponFadeTime, CG_GetHudSetTimes()->weaponCycle,
                         CG_WEAPON_SELECT_HOLD_MS);
}

// Both conditions must hold, and CL_HudAllowed is asked only once the HUD is known to be visible.
bool CG_ShouldDrawHud(int localClient) { return CG_GetHudVisible(localClient) != 0 && CL_HudAllowed(localClient); }
bool CG_IsHudAllowed(int localClient) { return CG_ShouldDrawHud(localClient); }

// Copies the material name of a configstring slot and returns 1, or returns 0 and leaves the
// buffer untouched. Indices run from 1 to CG_CONFIG_MATERIAL_COUNT inclusive, so 0 can stand for
// no material, and index 1 reads the configstring just after CG_CONFIG_MATERIAL_FIRST_CS.
int CG_GetConfigMaterialName(int, int index, char* buffer, int size) {
  if (index < 1 || index > CG_CONFIG_MATERIAL_COUNT || !buffer || size <= 0) return 0;
  const char* name = CL_ConfigstringText(CG_CONFIG_MATERIAL_FIRST_CS + index);
  if (!name || !name[0]) return 0;
  const size_t length = strlen(name);
  // A name that doesn't fit is refused, not cut, since a shortened name would point to another
  // material. The terminator needs room too: a buffer of 8 takes 7 characters and refuses 8.
  if (length >= static_cast<size_t>(size)) return 0;
  memcpy(buffer, name, length + 1);
  return 1;
}

// Null covers a bad index, an empty slot and a name too long for the local buffer alike, so
// callers must be ready for it.
const Material* CG_GetConfigMaterial(int localClient, int index) {
  char name[CG_CONFIG_MATERIAL_NAME_MAX];
  if (!CG_GetConfigMaterialName(localClient, index, name, sizeof(name))) return nullptr;
  return CG_RegisterHudMaterial(name);
}

const Material* CG_RegisterHudMaterial(const char* name) { return R_RegisterMaterial(name, 7); }

// The rectangle is the cell of the units digit, and the number grows leftwards from it. For 407
// the 7 lands at rect->x, the 0 one width to the left and the 4 two widths to the left. Negative
// values draw nothing.
void CG_DrawDigitStrip(int value, int localClient, const CgOwnerDrawItem* rect, const float* color,
                       const Material* material) {
  if (value < 0) return;
  const ScreenMapping* mapping = CL_GetActiveScreenMapping(localClient);
  for (int i = 0;; i++) {
    // The material holds the ten digits side by side, each a tenth of its width: a 7 takes the
    // span from 0.7 to 0.8.
    const float s = static_cast<float>(value % 10) * 0.1f;
    CL_DrawStretchPic(mapping, rect->x - static_cast<float>(i) * rect->w, rect->y, rect->w, rect->h, rect->horzAlign,
                      rect->vertAlign, s, 0.0f, s + 0.1f, 1.0f, color, material);
    value /= 10;
    // Tested after the division, so a value of 0 still draws one digit, and a zero inside a number
    // doesn't end the loop: 407 goes on as 40, then 4.
    if (value == 0) break;
  }
}

// The weapon is read from the predicted state, the secondary offhand for tactical and the primary
// otherwise. Without client globals nothing is drawn.
void CG_DrawOffhandAmmoCount(int localClient, const CgOwnerDrawItem* item, bool tactical) {
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  if (!cgs) return;
  const PlayerState& ps = cgs->localPredictedState;
  CG_DrawOffhandCountOwnerDraw(localClient, item, item->font, item->textScale, item->color, item->textStyle,
                               tactical ? ps.offHandSecondary : ps.offHandPrimary);
}

void CG_DrawOffhandIcon(int localClient, const CgOwnerDrawItem* item, bool tactical) {
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  if (!cgs) return;
  const PlayerState& ps = cgs->localPredictedState;
  CG_DrawWeaponIconOwnerDraw(localClient, item, tactical ? ps.offHandSecondary : ps.offHandPrimary);
}

// Passes the slot, 1 for tactical and 0 otherwise, and not a weapon as the two functions above do,
// so it needs no player state here.
void CG_DrawOffhandStatusIcon(int localClient, const CgOwnerDrawItem* item, bool tactical) {
  CG_DrawOffhandIconOwnerDraw(localClient, item, tactical ? 1 : 0);
}

void CG_OwnerDrawItem(int localClient, const CgOwnerDrawItem* item, int ownerDraw) {
  if (ownerDraw < CG_OWNERDRAW_FIRST || ownerDraw > CG_OWNERDRAW_LAST) return;
  // Stands before the switch so that it stops every id in the map range, whether a case or the
  // fallback below would have drawn it.
  if (ownerDraw >= CG_OWNERDRAW_MAP_FIRST && ownerDraw <= CG_OWNERDRAW_MAP_LAST && KillcamRunning(localClient)) return;
  switch (ownerDraw) {
    case 5: CG_DrawAmmoCounter(localClient, item); return;
    case 6: CG_DrawAmmoBackground(localClient, item); return;
    case 60: CG_DrawFollowingPlayerName(localClient, item); return;
    case 61: CG_DrawSpectatorCameraPrompts(localClient, item); return;
    case 70: CG_DrawChangeZoomPrompt(localClient, item); return;
    case 71: CG_DrawHoldBreathPrompt(localClient, item); return;
    case 72: CG_DrawUsePrompt(localClient, item); return;
    case 76: CG_DrawThermalTogglePrompt(localClient, item); return;
    case 79: CG_DrawHealthBar(localClient, item); return;
    case 80: CG_DrawMantlePrompt(localClient, item); return;
    case 81: CG_DrawWeaponName(localClient, item, true); return;
    case 82: CG_DrawWeaponNameBackground(localClient, item, true); return;
    case 83: CG_DrawWeaponName(localClient, item, false); return;
    case 84: CG_DrawWeaponNameBackground(localClient, item, false); return;
    case 86: CG_DrawDetonatePrompt(localClient, item); return;
    case CG_OWNERDRAW_CENTER_PRINT:
      CG_DrawCenterPrintOwnerDraw(localClient, item, item->font, item->textScale, item->color, item->textStyle);
      return;
    case 98: CG_DrawHealthWarning(localClient, item); return;
    // The offhand items come in pairs: the named id is the primary and the next number the
    // tactical one. That next number has to stay free, as a second case with the same value won't
    // compile.
    case CG_OWNERDRAW_WEAPON_ICON_SMALL: CG_DrawOffhandIcon(localClient, item, false); return;
    case CG_OWNERDRAW_WEAPON_ICON_SMALL + 1: CG_DrawOffhandIcon(localClient, item, true); return;
    case CG_OWNERDRAW_OFFHAND_COUNT: CG_DrawOffhandAmmoCount(localClient, item, false); return;
    case CG_OWNERDRAW_OFFHAND_COUNT + 1: CG_DrawOffhandAmmoCount(localClient, item, true); return;
    case CG_OWNERDRAW_OFFHAND_ICON: CG_DrawOffhandStatusIcon(localClient, item, false); return;
    case CG_OWNERDRAW_OFFHAND_ICON + 1: CG_DrawOffhandStatusIcon(localClient, item, true); return;
    case 112: CG_DrawLowHealthOverlay(localClient, item); return;
    case 113: CG_DrawBlockedActionMessage(localClient, item); return;
    case 114: CG_DrawSprintMeter(localClient, item); return;
    case 115: CG_DrawSprintMeterBackground(localClient, item); return;
    case CG_OWNERDRAW_ITEM_MATERIAL: CG_DrawItemMaterial(localClient, item); return;
    case CG_OWNERDRAW_WEAPON_HUD_MATERIAL: CG_DrawWeaponHudMaterial(localClient, item); return;
    case CG_OWNERDRAW_WEAPON_ICON: CG_DrawWeaponIcon(localClient, item); return;
    case CG_OWNERDRAW_RELOAD_PROMPT: CG_DrawReloadPrompt(localClient, item); return;
    case CG_OWNERDRAW_ACTION_SLOT_FRAME: CG_DrawActionSlotFrame(localClient, item); return;
    // The four ids map to list positions 0 to 3, so 205 shows position 2.
    case 203: case 204: case 205: case 206: CG_DrawListedClientStatus(localClient, item, ownerDraw - 203); return;
    case CG_OWNERDRAW_VEHICLE_LAYER:
    case CG_OWNERDRAW_MAP_VEHICLE_LAYER: {
      const UIRectDef rect{item->x, item->y, item->w, item->h, static_cast<uint8_t>(item->horzAlign),
                           static_cast<uint8_t>(item->vertAlign)};
      VEH_DrawHud(localClient, ownerDraw == CG_OWNERDRAW_MAP_VEHICLE_LAYER ? 1 : 0, &rect, item->color, nullptr);
      return;
    }
    case 209: {
      const CgClientGameState* s = CG_ClientGameState(localClient);
      // Takes a world unit as an inch and drops the fraction: a distance of 1000 gives 25.4 and
      // shows 25. Without client state the distance is 0 and a single 0 is drawn.
      const int metres = static_cast<int>(static_cast<float>(s ? s->crosshairTraceDistance : 0) * 0.0254f);
      CG_DrawDigitStrip(metres, localClient, item, item->color, item->material);
      return;
    }
    default: break;
  }
  // Reached only by ids without a case above, so a fixed case wins over the slot range, and the
  // slot range wins over the compass list. An id that matches none of them draws nothing.
  if (ownerDraw >= CG_OWNERDRAW_ACTION_SLOT_FIRST && ownerDraw < CG_OWNERDRAW_ACTION_SLOT_FIRST + CG_HUD_ACTION_SLOTS) {
    CG_DrawWeaponSlot(localClient, item, ownerDraw - CG_OWNERDRAW_ACTION_SLOT_FIRST);
  } else if (IsCompassId(ownerDraw)) {
    DrawCompassItem(localClient, item, ownerDraw);
  }
}
