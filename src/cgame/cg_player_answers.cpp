/*
 * Answers questions about a local client mostly from its predicted player state, and turns
 * action-slot keys into weapon selections or request bits. A key press passes a usability check,
 * acts by the slot's kind, and only when it counted is it flagged and sent to the Lua UI; the
 * release looks for that flag. The same static record also holds the effects noted on each
 * view-model hand. Display names are put together from the weapon and its attachments into the
 * caller's buffer.
 */
#include "cgame/cg_player_answers.h"

#include <cmath>

#include "bgame/bg_action_slots.h"
#include "bgame/bg_player_queries.h"
#include "bgame/bg_player_util.h"
#include "bgame/weapons/bg_weapon_ammo.h"
#include "bgame/weapons/bg_weapon_def.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapon_keys.h"
#include "bgame/weapons/bg_weapon_pickup.h"
#include "bgame/weapons/bg_weapons.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_queries.h"
#include "cgame/entities/cg_local_ents.h"
#include "cgame/hud/cg_hud_state.h"
#include "cgame/hud/cg_weapon_panel.h"
#include "cgame/weapons/cg_weapon_cycle.h"
#include "cgame/weapons/cg_weapon_display.h"
#include "cgame/weapons/cg_weapon_helpers.h"
#include "client/cl_main.h"
#include "core/config/loc_message.h"
#include "server/sv_init.h"
#include "ui/lui/lui_event.h"

namespace {

// Both ends of these state ranges are inclusive: 9 to 13 counts as reloading, 1 to 5 as raising.
constexpr uint32_t kWeaponStateReloadFirst = 9, kWeaponStateReloadLast = 13;
constexpr uint32_t kWeaponStateRaiseFirst = 1, kWeaponStateRaiseLast = 5;
constexpr uint32_t kStatusAlive = 0x8000, kStatusSpectating = 0x4000;
constexpr uint32_t kStatusShadowState = 0x8, kStatusShadowDropped = 0x2;
constexpr uint32_t kWeapFlagsNoSlots = 0x400 | 0x800;
// Covers three bits (0x2000, 0x1000 and 0x800); the test on it passes when at least one is set.
constexpr int32_t kEntityFlagsOnTurretOrVehicle = 0x3800;
constexpr uint32_t kInventoryExclusive = 4;
constexpr uint32_t kRequestSlotBit = 0x40000;
constexpr uint32_t kRequestLinkedWeaponSlot = 0x20;
constexpr int kConnectionPrimed = 9;

struct AnswerGlobals {
  uint8_t pressed[CG_MAX_LOCAL_CLIENTS][CG_ACTION_SLOTS];
  CgViewModelEffectList viewModelEffects[CG_MAX_LOCAL_CLIENTS][CG_VIEW_MODEL_HANDS];
};
AnswerGlobals s_answers;

bool IsLocal(int localClient) { return localClient >= 0 && localClient < CG_MAX_LOCAL_CLIENTS; }

// Rounds to the nearest step and clamps before the cast, since converting an out-of-range float to
// a byte is undefined. 0.5 gives floor(128.0) = 128; 1.2 gives 306, cut to 255.
uint8_t ToByte(float x) {
  const float v = std::floor(x * 255.0f + 0.5f);
  return static_cast<uint8_t>(v < 0.0f ? 0.0f : (v > 255.0f ? 255.0f : v));
}

// Slots need a next snapshot and a living player, with neither blocking weapon flag set and the
// first hand not raising its weapon.
bool SlotsUsable(const ClientGameGlobals* cgs) {
  const PlayerState& ps = cgs->localPredictedState;
  const uint32_t state = ps.hands[0].weaponState;
  return cgs->nextSnapshot && !(state >= kWeaponStateRaiseFirst && state <= kWeaponStateRaiseLast) &&
         !(ps.weapFlags & kWeapFlagsNoSlots) && (ps.statusFlags & kStatusAlive);
}

// Finds the mode remembered in the weapon's own slot, so a switch brings the weapon back in the
// mode it was left in. A weapon that is not carried gives 0.
uint8_t SlotAltMode(const PlayerState& ps, WeaponValue weapon) {
  for (int i = 0; i < PS_WEAPON_SLOTS; i++) {
    if (ps.weapons[i] == weapon) return ps.weaponRecords[i].altMode;
  }
  return 0;
}

// A weapon slot: pressing the selected weapon's slot again goes back to the one before it.
// Returns whether the key counts.
bool PressWeaponSlot(int localClient, ClientGameGlobals* cgs, CgActiveFrameState* cg, WeaponValue weapon) {
  PlayerState& ps = cgs->localPredictedState;
  CgHudWeaponSelection* sel = CG_GetHudWeaponSelection(localClient);
  // While a weapon of this inventory type is held, the key is refused before the selection time
  // changes.
  if (BG_GetWeaponInventoryType(ps.weapon, false) == kInventoryExclusive) return false;
  if (weapon == cg->weaponSelect) {
    const WeaponValue previous = sel->previousWeapon;
    // The previous weapon must be set, differ from this one, still be carried and be accepted by
    // the selection. If one of these fails, the key cycles to another weapon instead.
    if (previous && previous != weapon && BG_PlayerHasWeapon(&ps, previous) &&
        CG_SelectHudWeapon(localClient, previous, SlotAltMode(ps, previous) != 0)) {
      sel->selectTime = cgs->time;
      return true;
    }
    sel->selectTime = cgs->time;
    return CG_CycleWeapon(localClient, true, true, false, false);
  }
  // The time is set before the checks, so a key for an empty slot or the weapon already held also
  // renews it, though it returns false.
  sel->selectTime = cgs->time;
  if (weapon && weapon != ps.weapon && BG_PlayerHasWeapon(&ps, weapon))
    return CG_SelectHudWeapon(localClient, weapon, SlotAltMode(ps, weapon) != 0);
  return false;
}

// An attachment of kind 1 that gives the weapon a value in this field (or a text) is not named
// outside the alternate mode.
constexpr uint16_t kKeyAttachmentUnnamed = 3513;
constexpr uint32_t kAttachmentKindUnderBarrel = 1;

// The first override with this key decides; later ones are not looked at. Kind 0 with number 0
// counts as no value.
bool OverridesNameField(const AttachmentDef* a) {
  for (int i = 0; i < a->overrideCount; i++) {
    if (a->overrideKeys[i] != kKeyAttachmentUnnamed) continue;
    const AttachmentOverride& o = a->overrides[i];
    return o.kind != 0 || o.number != 0.0f;
  }
  return false;
}

// The length carries over between calls and one byte is kept for the terminator. With size 8,
// "ABCD" then " " then "EFGH" gives "ABCD EF", 7 characters. A null text adds nothing but still
// terminates.
void Append(char* out, int size, int* length, const char* text) {
  for (; text && *text && *length < size - 1; text++) out[(*length)++] = *text;
  out[*length] = '\0';
}

}  // namespace

void CG_GetWeaponDisplayName(WeaponValue weapon, bool altMode, char* out, int size) {
  if (!out || size <= 0) return;
  out[0] = '\0';
  if (BG_GetWeaponIndex(weapon) == 0) return;
  WeaponValue named = weapon;
  if (altMode) {
    // A weapon without an alternate keeps its own name in alternate mode.
    if (const WeaponValue alt = BG_GetAltWeapon(weapon)) named = alt;
  }
  const char* name = CG_GetLocalizedWeaponName(named, false);
  int length = 0;
  Append(out, size, &length, name ? name : BG_GetWeaponDisplayName(named));
  const AttachmentDef* list[MAX_ATTACHMENTS_PER_COMBO];
  // The attachments are those of the weapon passed in, even when the name above is its
  // alternate's.
  const int count = BG_GetWeaponAttachments(weapon, list);
  const char* attachmentName = nullptr;
  int namedCount = 0;
  for (int i = 0; i < count; i++) {
    const AttachmentDef* a = list[i];
    if (!altMode && a->type == kAttachmentKindUnderBarrel && OverridesNameField(a)) continue;
    const char* text = CG_GetLocalizedAttachmentName(a);
    if (!text) continue;
    // Only the first text is kept, since with two or more the custom-attachment text replaces them
    // all. Attachments skipped above do not count: of three with one text, that one is named.
    if (namedCount++ == 0) attachmentName = text;
  }
  if (namedCount == 0) return;
  Append(out, size, &length, " ");
  Append(out, size, &length,
         namedCount == 1 ? attachmentName : Loc_LocalizeTextMessage("WEAPON_CUSTOM_ATTACHMENT", "weapon name", 0));
}

bool CG_IsEmpJammed(int localClient) {
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  return cgs && BG_IsPlayerEmpJammed(&cgs->localPredictedState);
}

bool CG_IsRadarEnabled(int localClient) {
  const CgClientGameState* s = CG_ClientGameState(localClient);
  return s && s->radarState == 1;
}

// The end is exclusive: a shock that starts at 1000 and lasts 500 still stuns at 1499 but not at
// 1500.
bool CG_IsStunned(int localClient) {
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  return cgs && cgs->time < cgs->shellShock.startTime + cgs->shellShock.duration;
}

// One reloading hand is enough, so a reload of either of two weapons counts.
bool CG_IsReloading(int localClient) {
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  if (!cgs) return false;
  for (const WeaponHandState& hand : cgs->localPredictedState.hands) {
    if (hand.weaponState >= kWeaponStateReloadFirst && hand.weaponState <= kWeaponStateReloadLast) return true;
  }
  return false;
}

bool CG_IsPlayerDead(int localClient) {
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  // In the virtual lobby, or before the connection reaches the primed state, the answer is false,
  // so an unfilled player state is not taken for a death.
  if (!cgs || SV_IsVirtualLobbyServer() || CL_GetConnectionState(localClient) < kConnectionPrimed) return false;
  const PlayerState& ps = cgs->localPredictedState;
  // Alive needs all three: stats[0] not zero, the alive bit set and the spectating bit clear. A
  // spectator therefore counts as dead.
  return !(ps.stats[0] != 0 && (ps.statusFlags & kStatusAlive) && !(ps.statusFlags & kStatusSpectating));
}

bool CG_IsShadowSuppressed(int localClient) {
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  if (!cgs) return false;
  const uint32_t status = cgs->localPredictedState.statusFlags;
  return (status & kStatusShadowState) && (status & kStatusShadowDropped);
}

// In alternate mode the alternate weapon's definition decides whether being empty matters. A
// weapon whose definition does not set the field is not reported, even with no ammunition left.
bool CG_IsWeaponOutOfAmmo(const PlayerState* ps, WeaponValue weapon) {
  WeaponValue checked = weapon;
  if (ps->weapFlags & CG_WEAPON_FLAG_ALT_MODE) {
    if (const WeaponValue alt = BG_GetAltWeapon(weapon)) checked = alt;
  }
  return BG_GetWeaponBoolField(checked, false, WEAPON_KEY_UNSELECTABLE_WHEN_EMPTY) &&
         BG_GetTotalAmmo(ps, weapon, false) == 0;
}

// Points at the live row of CG_ACTION_SLOTS flags, so writes through it change what a later
// release sees. An index out of range gives null.
uint8_t* CG_GetActionSlotPressed(int localClient) { return IsLocal(localClient) ? s_answers.pressed[localClient] : nullptr; }

void CG_ActionSlotDown(int localClient, int slot) {
  ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  CgActiveFrameState* cg = CG_GetActiveFrameState(localClient);
  if (!cgs || !cg || slot < 0 || slot >= CG_ACTION_SLOTS || !SlotsUsable(cgs)) return;
  PlayerState& ps = cgs->localPredictedState;
  CgHudWeaponSelection* sel = CG_GetHudWeaponSelection(localClient);
  bool counted = false;
  // Slots count from 0 here but from 1 in the shared rules, so key slot 0 asks for action slot 1.
  switch (BG_ActionSlotKind(&ps, slot + 1)) {
    case ACTIONSLOT_WEAPON:
      counted = PressWeaponSlot(localClient, cgs, cg, BG_ActionSlotWeapon(&ps, slot + 1));
      if (counted && (ps.eFlags & kEntityFlagsOnTurretOrVehicle)) cg->extraButtons |= kRequestLinkedWeaponSlot;
      break;
    case ACTIONSLOT_ALTMODE:
      sel->selectTime = cgs->time;
      counted = CG_ToggleAltWeapon(localClient);
      break;
    case ACTIONSLOT_NIGHTVISION:
      // Night vision is only requested here, through a bit added to the extra buttons; the key
      // counts at once.
      cg->extraButtons |= kRequestSlotBit;
      sel->selectTime = cgs->time;
      counted = true;
      break;
    default:
      break;
  }
  // A press that did nothing leaves no flag, so its release is not sent to the UI either.
  if (!counted) return;
  s_answers.pressed[localClient][slot] = 1;
  LUI_ActionSlotPressed(localClient, slot, true);
}

void CG_ActionSlotUp(int localClient, int slot) {
  if (!IsLocal(localClient) || slot < 0 || slot >= CG_ACTION_SLOTS) return;
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  if (!SlotsUsable(cgs) || !s_answers.pressed[localClient][slot]) return;
  LUI_ActionSlotPressed(localClient, slot, false);
  // Clearing the flag makes a second release without a new press do nothing.
  s_answers.pressed[localClient][slot] = 0;
}

CgViewModelEffectList* CG_GetViewModelEffects(int localClient, int hand) {
  return IsLocal(localClient) && hand >= 0 && hand < CG_VIEW_MODEL_HANDS ? &s_answers.viewModelEffects[localClient][hand]
                                                                        : nullptr;
}

void CG_NoteViewModelEffect(int localClient, uint64_t effect, int entityNum, uint32_t bone) {
  if (entityNum != CG_VIEW_MODEL_ENTITY_RIGHT && entityNum != CG_VIEW_MODEL_ENTITY_LEFT) return;
  // The two hands' entity numbers are adjacent: 2048 gives hand 0 and 2049 gives hand 1.
  CgViewModelEffectList* list = CG_GetViewModelEffects(localClient, entityNum - CG_VIEW_MODEL_ENTITY_RIGHT);
  if (!list) return;
  for (int i = 0; i < list->count; i++) {
    // Effect and bone together make an entry, so noting the same pair again adds nothing, while
    // the same effect on another bone takes its own place.
    if (list->effects[i].effect == effect && list->effects[i].bone == bone) return;
  }
  // A full list forgets the newest effect rather than writing past its end.
  if (list->count >= CG_VIEW_MODEL_EFFECTS) return;
  list->effects[list->count++] = {effect, bone};
}

// Red comes first in the arguments but third in the bytes: (1, 0.5, 0, 1) is stored as 0, 128,
// 255, 255. The output needs room for four bytes.
void CG_ColorToBytes(float r, float g, float b, float a, uint8_t* out) {
  out[0] = ToByte(b);
  out[1] = ToByte(g);
  out[2] = ToByte(r);
  out[3] = ToByte(a);
}

void CG_RunLocalEntities(int localClient) { CG_AddLocalEntities(localClient); }
