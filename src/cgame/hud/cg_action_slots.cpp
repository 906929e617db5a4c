// The action slots of the weapon panel: their tests and their owner draws.

#include <cstdio>

#include "bgame/bg_action_slots.h"
#include "bgame/bg_player_queries.h"
#include "bgame/weapons/bg_weapon_ammo.h"
#include "bgame/weapons/bg_weapon_def.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapon_hud.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_media.h"
#include "cgame/hud/cg_hud_map.h"
#include "cgame/hud/cg_owner_draw.h"
#include "cgame/hud/cg_owner_draw_local.h"
#include "cgame/hud/cg_weapon_panel.h"
#include "cgame/hud/cg_weapon_panel_services.h"
#include "client/cl_draw2d.h"
#include "client/cl_scrn.h"
#include "ui/menus/ui_main.h"

namespace {

// Tests whether each action slot is lit, usable or selected, and draws the slot's icon with its
// ammo count and the panel's arrows. Slots count from 0 here and from 1 in the BG action slot
// calls, and the small slot helpers make that shift. The tests look the predicted player state up
// again on each call, so nothing is kept between frames. CG_DrawActionSlot packs its arguments
// into an item for CG_DrawWeaponSlot, while CG_DrawActionSlotFrame draws the background and arrows
// once some slot is usable.
constexpr uint32_t CG_MOVE_FLAG_NO_ALT_MODE = 0x8;
constexpr float CG_ACTIVE_SLOT_BRIGHTNESS = 1.2f;
constexpr float CG_EMPTY_SLOT_COLOR[3] = {0.7f, 0.4f, 0.4f};
constexpr float CG_ARROW_COLOR[3] = {1.0f, 0.97f, 0.55f};

// The arrow of each HUD slot: place and size as fractions of the item, texture rectangle
// (left, top, right, bottom), and whether it is drawn turned.
struct CgSlotArrow {
  float x, y, w, h;
  float s0, t0, s1, t1;
  bool turned;
};
// By position the entries are top, bottom, left and right. The second of each pair swaps t0 and
// t1, so one arrow texture serves both directions. For an item at x 200 and 100 wide, the first
// arrow runs from 225 to 275.
const CgSlotArrow kSlotArrows[CG_HUD_ACTION_SLOTS] = {
    {0.25f, 0.12f, 0.5f, 0.25f, 0, 0, 1, 1, false},
    {0.25f, 0.63f, 0.5f, 0.25f, 0, 1, 1, 0, false},
    {0.12f, 0.25f, 0.25f, 0.5f, 0, 0, 1, 1, true},
    {0.63f, 0.25f, 0.25f, 0.5f, 0, 1, 1, 0, true},
};

// Hands out the predicted state itself, not a copy, and null when the client has no globals; the
// public functions test for that before using a slot helper.
PlayerState* CG_SlotPlayerState(int localClient) {
  ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  return cgs ? &cgs->localPredictedState : nullptr;
}

// Slot numbers must pass this before they reach the helpers below, which add 1 without a range
// check.
bool CG_ValidSlot(int slot) { return slot >= 0 && slot < BG_ACTION_SLOT_COUNT; }
uint32_t CG_SlotKind(PlayerState* ps, int slot) { return BG_ActionSlotKind(ps, slot + 1); }
WeaponValue CG_SlotWeapon(PlayerState* ps, int slot) { return BG_ActionSlotWeapon(ps, slot + 1); }
// Keeps the low 16 bits; a nonzero result is a material override that takes the place of whatever
// the slot's kind would show.
int CG_SlotMaterial(PlayerState* ps, int slot) { return static_cast<uint16_t>(BG_ActionSlotMaterial(ps, slot + 1)); }

// Weapon 0 is turned away before the search, and index 0 counts as found, hence the test against 0
// rather than for truth.
bool CG_InList(const PlayerState* ps, WeaponValue w) { return w && BG_GetWeaponSlotIndex(ps, w) >= 0; }

// The first weapon of the list with an alternate mode, 0 none.
WeaponValue CG_FirstAltModeWeapon(const PlayerState* ps) {
  for (WeaponValue w : ps->weapons) {
    if (w && BG_WeaponHasAltMode(w)) return w;
  }
  return 0;
}

// Another carried weapon's alternate mode is enough, even when the displayed weapon has none.
// Callers rule out a displayed weapon of 0 first.
bool CG_AnyAltMode(const PlayerState* ps, WeaponValue displayed) {
  return BG_WeaponHasAltMode(displayed) || CG_FirstAltModeWeapon(ps) != 0;
}

uint32_t CG_WeaponSelection(int localClient) {
  const CgActiveFrameState* frame = CG_GetActiveFrameState(localClient);
  return frame ? frame->weaponSelect : 0;
}

}  // namespace

bool CG_IsPlayerInAltMode(const PlayerState* ps) { return ps && (ps->weapFlags & CG_WEAPON_FLAG_ALT_MODE); }

bool CG_WeaponHasNoAltWeapon(WeaponValue weapon) {
  return !BG_GetAltWeapon(weapon) && !BG_WeaponHasNoAltWeapon(weapon, false);
}

// The alternate ammo is counted only when the player is in alternate mode and this weapon has an
// alternate weapon. A weapon that needs no ammo is not empty at a total of 0. The player state
// must not be null.
bool CG_IsWeaponEmptyAndUnusable(const PlayerState* ps, WeaponValue weapon) {
  bool alt = false;
  if (ps->weapFlags & CG_WEAPON_FLAG_ALT_MODE) alt = BG_GetAltWeapon(weapon) != 0;
  return BG_WeaponNeedsAmmo(weapon, alt) && BG_GetTotalAmmo(ps, weapon, alt) == 0;
}

bool CG_IsActionSlotActive(int localClient, int slot) {
  PlayerState* ps = CG_SlotPlayerState(localClient);
  if (!ps || !CG_ValidSlot(slot)) return false;
  switch (CG_SlotKind(ps, slot)) {
    case ACTIONSLOT_WEAPON: return CG_WeaponSelection(localClient) == CG_SlotWeapon(ps, slot);
    // Active here means that an alternate mode exists, not that it is switched on;
    // CG_IsActionSlotSelected makes that distinction.
    case ACTIONSLOT_ALTMODE: {
      const WeaponValue displayed = CG_GetDisplayedWeapon(localClient);
      return displayed && CG_AnyAltMode(ps, displayed);
    }
    case ACTIONSLOT_NIGHTVISION: return CG_IsNightVisionOn(localClient);
    default: return false;
  }
}

bool CG_IsActionSlotUsable(int localClient, int slot) {
  PlayerState* ps = CG_SlotPlayerState(localClient);
  if (!ps || !CG_ValidSlot(slot)) return false;
  // An override makes the slot usable whatever its kind, so it is tested before the weapon and
  // ammo rules.
  if (CG_SlotMaterial(ps, slot)) return true;
  switch (CG_SlotKind(ps, slot)) {
    case ACTIONSLOT_WEAPON: {
      const WeaponValue w = CG_SlotWeapon(ps, slot);
      return CG_InList(ps, w) && !CG_IsWeaponEmptyAndUnusable(ps, w);
    }
    case ACTIONSLOT_ALTMODE: {
      const WeaponValue displayed = CG_GetDisplayedWeapon(localClient);
      // The move flag blocks use but not the active test, so the slot can be lit and still not
      // usable.
      return displayed && !(ps->moveFlags & CG_MOVE_FLAG_NO_ALT_MODE) && CG_AnyAltMode(ps, displayed);
    }
    case ACTIONSLOT_NIGHTVISION: return true;
    default: return false;
  }
}

bool CG_IsActionSlotSelected(int localClient, int slot) {
  if (!CG_IsActionSlotActive(localClient, slot)) return false;
  // No null or range check is needed, because the active test has already failed for a missing
  // player state or a bad slot.
  PlayerState* ps = CG_SlotPlayerState(localClient);
  switch (CG_SlotKind(ps, slot)) {
    case ACTIONSLOT_WEAPON:
      return CG_WeaponSelection(localClient) == CG_SlotWeapon(ps, slot) ||
             BG_GetWeaponInventoryType(ps->weapon, false) == WEAPINVENTORY_EXCLUSIVE;
    case ACTIONSLOT_ALTMODE: return (ps->weapFlags & CG_WEAPON_FLAG_ALT_MODE) != 0;
    case ACTIONSLOT_NIGHTVISION: return CG_IsNightVisionOn(localClient);
    default: return false;
  }
}

void CG_DrawWeaponSlot(int localClient, const CgOwnerDrawItem* item, int slot) {
  PlayerState* ps = CG_SlotPlayerState(localClient);
  if (!ps || !CG_ValidSlot(slot)) return;
  float color[4] = {item->color[0], item->color[1], item->color[2], item->color[3]};
  if (CG_IsActionSlotActive(localClient, slot)) {
    for (int i = 0; i < 3; i++) color[i] *= CG_ACTIVE_SLOT_BRIGHTNESS;
    // Full alpha keeps an active slot visible even when the item has faded to 0. The colour is not
    // capped here: 0.5 becomes 0.6, and 1.0 becomes 1.2.
    color[3] = 1.0f;
  } else if (color[3] == 0.0f) {
    return;
  }
  const ScreenMapping* mapping = CL_GetActiveScreenMapping(localClient);
  // An override ends the draw in either case, so neither the weapon icon nor an ammo count follows
  // it.
  if (const int override = CG_SlotMaterial(ps, slot)) {
    // An override naming no material has nothing to show.
    if (const Material* material = CG_GetConfigMaterial(localClient, override)) {
      CL_DrawStretchPic(mapping, item->x, item->y, item->w, item->h, item->horzAlign, item->vertAlign, 0, 0, 1, 1,
                        color, material);
    }
    return;
  }
  WeaponValue weapon = 0;
  bool alt = false;
  const uint32_t kind = CG_SlotKind(ps, slot);
  if (kind == ACTIONSLOT_WEAPON) {
    weapon = CG_SlotWeapon(ps, slot);
    if (!CG_InList(ps, weapon) || CG_IsWeaponEmptyAndUnusable(ps, weapon)) return;
    alt = (ps->weapFlags & CG_WEAPON_FLAG_ALT_MODE) != 0;
  } else if (kind == ACTIONSLOT_ALTMODE) {
    const WeaponValue displayed = CG_GetDisplayedWeapon(localClient);
    if (!displayed || (ps->moveFlags & CG_MOVE_FLAG_NO_ALT_MODE)) return;
    // The displayed weapon comes first, then the first carried weapon with an alternate mode, the
    // same pair of sources as CG_AnyAltMode.
    weapon = BG_WeaponHasAltMode(displayed) ? displayed : CG_FirstAltModeWeapon(ps);
    if (!weapon) return;
    alt = true;
  } else if (kind == ACTIONSLOT_NIGHTVISION) {
    if (const Material* nvg = CG_GetMedia()->nightVision[2]) {
      CL_DrawStretchPic(mapping, item->x, item->y, item->w, item->h, item->horzAlign, item->vertAlign, 0, 0, 1, 1,
                        color, nvg);
    }
    return;
  } else {
    return;
  }
  int ratio = 0;
  const Material* icon = BG_GetWeaponActionSlotIcon(weapon, alt, &ratio);
  float y = item->y, w = item->w, h = item->h;
  // Wide icons grow to the right from the item's left edge. With a 32 by 32 item at y 100, ratio 2
  // gives 64 by 16 at y 108, centred in height, and ratio 1 gives 64 by 32 at y 100.
  if (ratio == 2) {
    y += h * 0.25f;
    h *= 0.5f;
    w *= 2.0f;
  } else if (ratio == 1) {
    w *= 2.0f;
  }
  CL_DrawStretchPic(mapping, item->x, y, w, h, item->horzAlign, item->vertAlign, 0, 0, 1, 1, color, icon);
  // In an alternate mode slot the alternate weapon, if there is one, decides whether ammo is
  // shown, but the total below is still asked for through the base weapon with alt set.
  const WeaponValue altWeapon = kind == ACTIONSLOT_ALTMODE ? BG_GetAltWeapon(weapon) : 0;
  const WeaponValue ammoDef = altWeapon ? altWeapon : weapon;
  if (!BG_WeaponShowsActionSlotAmmo(ammoDef, false)) return;
  if (kind == ACTIONSLOT_ALTMODE && CG_WeaponHasNoAltWeapon(weapon) && BG_WeaponHidesActionSlotAmmo(weapon, true)) {
    return;
  }
  const int32_t total = BG_GetTotalAmmo(ps, weapon, alt);
  if (total == 0) {
    // Only the colour changes for an empty weapon; the alpha chosen above stays.
    for (int i = 0; i < 3; i++) color[i] = CG_EMPTY_SLOT_COLOR[i];
  }
  // The count starts 13 units left of the icon's right edge, and a doubled icon moves that edge by
  // one item width. At x 200 and width 32 with no text offset, it starts at 219, or at 251 for a
  // wide icon.
  float x = item->x + item->w - 13.0f + (ratio == 1 || ratio == 2 ? item->w : 0.0f) + item->textX;
  const float ty = item->y + item->h + 3.0f + item->textY;
  char text[16];
  snprintf(text, sizeof(text), "%3i", total);
  CG_HudDrawTextInRect(localClient, item, text, x, ty, color);
}

void CG_DrawActionSlot(int localClient, int slot, const UIRectDef* rect, float textX, float textY, const float* color,
                       const FontHandle* font, float textScale, int textStyle) {
  // The values are positional, so they must follow the field order of CgOwnerDrawItem; the null is
  // its material.
  CgOwnerDrawItem item{rect->x,   rect->y, rect->w,     rect->h,   rect->horzAlign, rect->vertAlign,
                       textX,     textY,   font,        textScale, textStyle,       nullptr,
                       {color[0], color[1], color[2], color[3]}};
  CG_DrawWeaponSlot(localClient, &item, slot);
}

void CG_DrawActionSlotFrame(int localClient, const CgOwnerDrawItem* item) {
  bool anyUsable = false;
  for (int slot = 0; slot < BG_ACTION_SLOT_COUNT && !anyUsable; slot++) {
    anyUsable = CG_IsActionSlotUsable(localClient, slot);
  }
  if (!anyUsable) return;
  const ScreenMapping* mapping = CL_GetActiveScreenMapping(localClient);
  if (item->material && item->color[3] != 0.0f) {
    CL_DrawStretchPic(mapping, item->x, item->y, item->w, item->h, item->horzAlign, item->vertAlign, 0, 0, 1, 1,
                      item->color, item->material);
  }
  // Arrows keep their own tint and take only the item's alpha.
  const float color[4] = {CG_ARROW_COLOR[0], CG_ARROW_COLOR[1], CG_ARROW_COLOR[2], item->color[3]};
  const Material* arrow = CG_GetMedia()->defaultMaterial;
  for (int slot = 0; slot < CG_HUD_ACTION_SLOTS; slot++) {
    // Arrows follow the active test, so a slot that is merely usable gets none.
    if (!CG_IsActionSlotActive(localClient, slot)) continue;
    const CgSlotArrow& a = kSlotArrows[slot];
    const float x = item->x + item->w * a.x, y = item->y + item->h * a.y, w = item->w * a.w, h = item->h * a.h;
    if (a.turned) {
      CL_DrawStretchPicTransposed(mapping, x, y, w, h, item->horzAlign, item->vertAlign, a.s0, a.t0, a.s1, a.t1, color,
                                  arrow);
    } else {
      CL_DrawStretchPic(mapping, x, y, w, h, item->horzAlign, item->vertAlign, a.s0, a.t0, a.s1, a.t1, color, arrow);
    }
  }
}
