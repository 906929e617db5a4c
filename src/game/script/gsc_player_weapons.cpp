// The weapon and ammunition methods of the player tables.
#include <algorithm>
#include <climits>
#include <cstring>

#include "ai/bot/bot_reactions.h"
#include "ai/sv_agent_query.h"
#include "anim/xmodel_types.h"
#include "bgame/bg_action_slots.h"
#include "bgame/bg_player_util.h"
#include "bgame/bg_pmove.h"
#include "bgame/bg_trajectory.h"
#include "bgame/weapons/bg_weapon_ammo.h"
#include "bgame/weapons/bg_weapon_change.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapon_keys.h"
#include "bgame/weapons/bg_weapon_names.h"
#include "bgame/weapons/bg_weapon_rules.h"
#include "bgame/weapons/bg_weapon_state.h"
#include "bgame/weapons/bg_weapon_variant.h"
#include "bgame/weapons/bg_weapons.h"
#include "core/text/q_string.h"
#include "game/g_entity.h"
#include "game/g_init.h"
#include "game/g_item.h"
#include "game/g_level.h"
#include "game/g_model.h"
#include "game/g_records.h"
#include "game/g_scr_fields.h"
#include "game/g_utils.h"
#include "game/g_weapon_name.h"
#include "game/script/gsc_builtins.h"
#include "game/script/gsc_helpers.h"
#include "game/script/gsc_player_methods.h"
#include "script/scr_stringlist.h"
#include "script/scr_variable.h"
#include "script/scr_vm.h"

namespace {

constexpr uint8_t GSC_MODULE_SERVER = 1;
// Camo takes seven bits, 9 to 15, of a weapon value, and scope takes the six bits from 16 to 21.
// GScr_GiveWeapon clears a field with its mask before putting in a new number.
constexpr uint32_t WEAPON_VALUE_CAMO_MASK = 0x7Fu << 9;
constexpr uint32_t WEAPON_VALUE_SCOPE_MASK = 0x3Fu << 16;

// An empty key means the weapon has no ammunition of that kind, and the setters then leave the
// state alone.
bool IsEmptyKey(const AmmoKey& k) { return k.weapon == 0 && k.alt == 0 && k.second == 0; }
bool IsEmptyKey(const ClipKey& k) { return k.weapon == 0 && k.alt == 0; }

// The owned slot's record, null for index 0 or a weapon not owned.
PlayerWeaponRecord* OwnedRecord(PlayerState* ps, WeaponValue weapon) {
  return BG_GetWeaponIndex(weapon) ? G_FindWeaponSlot(ps, weapon) : nullptr;
}

// Stock belongs to an ammo key and not to a weapon, so weapons with the same key find the same
// record. Null means there is no record for the key, which callers count as an empty stock.
const PlayerAmmoRecord* FindStockRecord(const PlayerState* ps, WeaponValue weapon, bool alt) {
  const AmmoKey key = BG_GetWeaponAmmoType(weapon, alt);
  for (const PlayerAmmoRecord& r : ps->ammoRecords) {
    if (r.key.weapon == key.weapon && r.key.alt == key.alt && r.key.second == key.second) return &r;
  }
  return nullptr;
}

bool DualWielded(const PlayerState* ps, WeaponValue weapon) { return BG_PlayerWeaponDualWield(ps, weapon) != 0; }

// The optional hand argument: "right" (0) or "left" (1); -1 after the script error.
int ReadHand(uint32_t index) {
  // A missing argument means the right hand.
  if (Scr_GetNumParam() <= index) return 0;
  const uint32_t hand = Scr_GetConstString(index);
  if (hand && hand == scr_const.right) return 0;
  if (hand && hand == scr_const.left) return 1;
  Scr_Error();
  return -1;
}

// Agents have no client and therefore always count as playing.
bool NotPlaying(const GameEntity* ent) { return ent->client && ent->client->sessionstate != 0; }

// Self and a validated weapon name in argument 0.
GameEntity* SelfAndWeapon(uint32_t entref, PlayerState** ps, ScrWeaponArg* w, bool validate = true) {
  // On null the caller just returns. With validate off, the weapon argument is read without the
  // name check, and callers that need a real weapon test its index or its record themselves.
  GameEntity* ent = Scr_GetPlayerOrAgentSelf(entref, ps);
  if (!ent || !Scr_GetWeaponArg(0, validate, w)) return nullptr;
  return ent;
}

void SetBothClips(PlayerState* ps, WeaponValue weapon, ClipKey key, int32_t n) {
  BG_SetClipAmmo(ps, key, 0, n);
  // The left clip is written only for a weapon that is owned and dual wielded.
  if (OwnedRecord(ps, weapon) && DualWielded(ps, weapon)) BG_SetClipAmmo(ps, key, 1, n);
}

// A negative maximum is raised to 0 first, because std::clamp needs a lower bound that does not
// exceed the upper one.
int32_t ClampCount(int32_t count, int32_t max) { return std::clamp(count, 0, std::max(max, 0)); }

// A script's fraction may make any float: out of range (or not a number) saturates.
int32_t TruncateToInt(float value) {
  // The negated comparison also catches NaN, which becomes INT32_MIN.
  if (!(value > static_cast<float>(INT32_MIN))) return INT32_MIN;
  // INT32_MAX rounds up to 2147483648 as a float, so the test has to include equality. What passes
  // it fits the cast below.
  if (value >= static_cast<float>(INT32_MAX)) return INT32_MAX;
  return static_cast<int32_t>(value);
}

// The owned weapons in slot order, each followed by its alternate mode when it has one.
template <typename Wants>
void PushWeaponList(const PlayerState* ps, Wants wants) {
  // The array is made before the loop, so a player without matching weapons still returns an empty
  // array.
  Scr_MakeArray();
  char name[BG_WEAPON_NAME_SIZE];
  for (const WeaponValue w : ps->weapons) {
    if (BG_GetWeaponIndex(w) == 0) continue;
    if (wants(w, false)) {
      Scr_AddString(BG_GetWeaponNameEx(w, false, name, sizeof(name)));
      Scr_AppendToArray();
    }
    // The alternate mode has no slot of its own: it is listed with the same weapon value and the
    // alt flag set. It is tested separately, so it can appear without its base weapon.
    if (BG_GetAltWeapon(w) != 0 && wants(w, true)) {
      Scr_AddString(BG_GetWeaponNameEx(w, true, name, sizeof(name)));
      Scr_AppendToArray();
    }
  }
}

void PushWeaponListOfType(uint32_t entref, uint32_t type) {
  PlayerState* ps = nullptr;
  if (!Scr_GetPlayerOrAgentSelf(entref, &ps)) return;
  // Base and alternate mode are each compared by their own inventory type.
  PushWeaponList(ps, [type](WeaponValue w, bool alt) { return BG_GetWeaponInventoryType(w, alt) == type; });
}

// The option-flag methods: exactly argc arguments, the weapon by its name without the "alt_"
// handling; the record of the owned weapon or null.
PlayerWeaponRecord* OptionFlagRecord(uint32_t entref, uint32_t argc, bool* refused) {
  PlayerState* ps = nullptr;
  *refused = true;
  if (!Scr_GetPlayerOrAgentSelf(entref, &ps)) return nullptr;
  if (Scr_GetNumParam() != argc) {
    Scr_Error();
    return nullptr;
  }
  *refused = false;
  // Null here means the weapon is not owned, while refused stays false. Callers need the flag to
  // tell this from a failed call, which also returns null.
  return OwnedRecord(ps, G_GetWeaponForName(Scr_GetString(0)));
}

// Pushes 1 when the switch is accepted and 0 when it is not. Bots and agents are answered before
// the ownership lookup, and the immediate option has no effect on them.
void SwitchToWeapon(uint32_t entref, bool immediate) {
  PlayerState* ps = nullptr;
  ScrWeaponArg w;
  GameEntity* ent = SelfAndWeapon(entref, &ps, &w);
  if (!ent) return;
  // A bot client's own weapon choice makes the switch; an agent takes the weapon at once.
  if (SV_BotIsBotEnt(ent)) {
    Scr_AddInt(SV_BotSetWantedWeapon(ent, w.weapon) ? 1 : 0);
    return;
  }
  if (SV_IsAgent(ent)) {
    ps->weapon = w.weapon;
    Scr_AddInt(1);
    return;
  }
  PlayerWeaponRecord* record = OwnedRecord(ps, w.weapon);
  if (!record) {
    Scr_AddInt(0);
    return;
  }
  // The new weapon is not written to ps here. The immediate form only clears the current one, and
  // the select command names the weapon to take.
  if (immediate) ps->weapon = 0;
  G_SendSelectWeaponCommand(ps->clientNum, w.weapon);
  record->altMode = w.alt;
  Scr_AddInt(1);
}

// The member pointer selects which offhand slot is written, so the lethal and tactical methods
// share the same checks.
void SetOffhandSlotWeapon(uint32_t entref, WeaponValue PlayerState::*field) {
  PlayerState* ps = nullptr;
  if (!Scr_GetPlayerOrAgentSelf(entref, &ps)) return;
  if (Scr_GetNumParam() != 1) {
    Scr_Error();
    return;
  }
  const char* name = Scr_GetString(0);
  // The empty perk name stands for no weapon and is taken without the name check.
  if (name && std::strcmp(name, "specialty_null") == 0) {
    ps->*field = 0;
    return;
  }
  ScrWeaponArg w;
  // If the name check fails, the slot keeps its previous weapon.
  if (Scr_GetWeaponArg(0, true, &w)) ps->*field = w.weapon;
}

void PushOffhandSlotWeapon(uint32_t entref, WeaponValue PlayerState::*field) {
  PlayerState* ps = nullptr;
  if (Scr_GetPlayerOrAgentSelf(entref, &ps)) Scr_PushWeaponName(ps->*field, false, false);
}

}  // namespace

// Arguments after the name are optional and go by position: camo, dual wield, scope, the given
// flag and an owning player. Camo and scope are packed into the weapon value before the weapon is
// handed over.
void GScr_GiveWeapon(uint32_t entref, uint32_t) {
  PlayerState* ps = nullptr;
  ScrWeaponArg w;
  if (!SelfAndWeapon(entref, &ps, &w)) return;
  const uint32_t argc = Scr_GetNumParam();
  // Has to be read before the weapon is given, since afterwards it would be owned in either case.
  // G_GiveStartAmmo receives this earlier answer.
  const bool owned = OwnedRecord(ps, w.weapon) != nullptr;
  WeaponValue value = w.weapon;
  if (argc >= 2) {
    const int32_t camo = Scr_GetInt(1);
    // A negative camo keeps the one already in the value, and 127 or more becomes 0. Camo 5 is
    // stored as 5 << 9 = 2560.
    if (camo >= 0) value = (value & ~WEAPON_VALUE_CAMO_MASK) | static_cast<uint32_t>(camo >= 127 ? 0 : camo) << 9;
  }
  bool variant = false;
  uint32_t camo = 0, emblem = 0;
  BG_GetWeaponModelVariant(value, w.alt, &variant, &camo, &emblem);
  // Looked up after the camo went in, because the variant is derived from the complete value. A
  // weapon without a gun model for it is refused before anything is given.
  if (!BG_GetWeaponGunModel(value, false, variant ? 1 : 0)) {
    Scr_Error();
    return;
  }
  bool dualWield = argc >= 3 && Scr_GetInt(2) != 0;
  // The weapon's own rule overrides the script's request.
  if (BG_GetWeaponBoolField(value, false, WEAPON_KEY_NO_DUAL_WIELD)) dualWield = false;
  if (argc >= 4) {
    const uint32_t scope = static_cast<uint32_t>(Scr_GetInt(3));
    // The unsigned cast turns a negative number into a huge one, so it becomes 0 like a scope of
    // 64 or more. Scope 3 is stored as 3 << 16 = 196608.
    value = (value & ~WEAPON_VALUE_SCOPE_MASK) | (scope >= 64 ? 0 : scope) << 16;
  }
  const bool given = argc >= 5 && Scr_GetInt(4) != 0;
  // An alternate mode comes with its base weapon and cannot be given by itself.
  if (BG_GetWeaponInventoryType(value, false) == WEAPINVENTORY_ALTMODE) {
    Scr_Error();
    return;
  }
  uint8_t owner = 0;
  // An undefined argument counts as left out, so a script can pass it through without an owner.
  if (argc >= 6 && Scr_GetType(5) != VAR_UNDEFINED) {
    GameEntity* other = Scr_GetEntityArg(5);
    if (!other || !other->client) {
      Scr_Error();
      return;
    }
    // Stored one higher than the client number, so that 0 can mean no owner and client 0 becomes
    // 1.
    owner = static_cast<uint8_t>(other->s.clientNum + 1);
  }
  if (!G_GivePlayerWeapon(ps, value, dualWield, w.alt, given, owner)) {
    Scr_Error();
    return;
  }
  G_GiveStartAmmo(ps, value, owned);
}

void GScr_TakeWeapon(uint32_t entref, uint32_t) {
  PlayerState* ps = nullptr;
  ScrWeaponArg w;
  if (SelfAndWeapon(entref, &ps, &w)) G_TakePlayerWeapon(ps, w.weapon);
}

void GScr_TakeAllWeapons(uint32_t entref, uint32_t) {
  PlayerState* ps = nullptr;
  if (!Scr_GetPlayerOrAgentSelf(entref, &ps)) return;
  // The weapon in hand is cleared first, so ps->weapon does not keep naming a weapon that the loop
  // takes away.
  ps->weapon = 0;
  for (int i = 0; i < PS_WEAPON_SLOTS; i++) {
    const WeaponValue w = ps->weapons[i];
    if (BG_GetWeaponIndex(w)) G_TakePlayerWeapon(ps, w);
  }
}

void GScr_HasWeapon(uint32_t entref, uint32_t) {
  PlayerState* ps = nullptr;
  ScrWeaponArg w;
  if (SelfAndWeapon(entref, &ps, &w)) Scr_AddInt(OwnedRecord(ps, w.weapon) != nullptr);
}

void GScr_SwitchToWeapon(uint32_t entref, uint32_t) { SwitchToWeapon(entref, false); }
void GScr_SwitchToWeaponImmediate(uint32_t entref, uint32_t) { SwitchToWeapon(entref, true); }

// Puts an owned weapon in hand directly on the server, without going through the usual switch. A
// weapon that is not owned is a script error here, while GScr_SwitchToWeapon answers 0.
void GScr_SetSpawnWeapon(uint32_t entref, uint32_t) {
  PlayerState* ps = nullptr;
  ScrWeaponArg w;
  GameEntity* ent = SelfAndWeapon(entref, &ps, &w, false);
  if (!ent) return;
  PlayerWeaponRecord* record = OwnedRecord(ps, w.weapon);
  if (!record) {
    Scr_Error();
    return;
  }
  // weapons and weaponRecords run in parallel, so the record's offset is the slot: a record at
  // weaponRecords + 2 belongs to weapons[2]. This takes the value as owned and not as the script
  // spelled it.
  ps->weapon = ps->weapons[record - ps->weaponRecords];
  for (int hand = 0; hand < 2; hand++) {
    PM_ResetWeaponHand(ps, hand);
    // Both hands are reset so that no timing of the previous weapon carries over.
    ps->hands[hand].weaponSequenceTime = 0;
  }
  // The offhand flag is kept only when the new weapon is itself an offhand.
  if (BG_GetWeaponInventoryType(ps->weapon, w.alt) != WEAPINVENTORY_OFFHAND) ps->weapFlags &= ~WEAPFLAG_OFFHAND_ACTIVE;
  ps->dualWield = record->dualWield != 0;
  record->hasBeenRaised = 1;
  record->altMode = w.alt;
  // Called after the weapon, dual wield state and record are set, so it starts from the finished
  // state.
  BG_StartCurrentWeapon(ps, GSC_MODULE_SERVER);
  // An agent has no client to notify.
  if (ent->client) G_SendSelectWeaponCommand(ps->clientNum, ps->weapon);
}

void GScr_SwitchToOffhand(uint32_t entref, uint32_t) {
  PlayerState* ps = nullptr;
  ScrWeaponArg w;
  if (!SelfAndWeapon(entref, &ps, &w)) return;
  // Selectability comes first: an unselectable weapon is a script error even if it is not owned,
  // while a selectable one that is missing just returns 0.
  if (!BG_IsOffhandSelectable(ps, w.weapon)) {
    Scr_Error();
    return;
  }
  const bool owned = OwnedRecord(ps, w.weapon) != nullptr;
  if (owned) G_SendOffhandWeaponCommand(ps->clientNum, w.weapon);
  Scr_AddInt(owned);
}

void GScr_GetCurrentWeapon(uint32_t entref, uint32_t) {
  PlayerState* ps = nullptr;
  GameEntity* ent = Scr_GetPlayerOrAgentSelf(entref, &ps);
  // Outside play, weapon value 0 is reported in place of what the player state holds.
  if (ent) Scr_PushWeaponName(NotPlaying(ent) ? 0 : ps->weapon, (ps->weapFlags & WEAPFLAG_ALT_MODE) != 0, false);
}

void GScr_GetCurrentWeaponBase(uint32_t entref, uint32_t) {
  PlayerState* ps = nullptr;
  GameEntity* ent = Scr_GetPlayerOrAgentSelf(entref, &ps);
  // Always names the base weapon, even while the alternate mode is active.
  if (ent) Scr_PushWeaponName(NotPlaying(ent) ? 0 : ps->weapon, false, false);
}

void GScr_GetCurrentOffhand(uint32_t entref, uint32_t) {
  PlayerState* ps = nullptr;
  GameEntity* ent = Scr_GetPlayerOrAgentSelf(entref, &ps);
  if (ent) Scr_PushWeaponName(NotPlaying(ent) ? 0 : ps->offHandWeapon, false, false);
}

void GScr_GetCurrentWeaponModel(uint32_t entref, uint32_t) {
  PlayerState* ps = nullptr;
  if (!Scr_GetPlayerOrAgentSelf(entref, &ps)) return;
  const bool alt = (ps->weapFlags & WEAPFLAG_ALT_MODE) != 0;
  bool variant = false;
  uint32_t camo = 0, emblem = 0;
  BG_GetWeaponModelVariant(ps->weapon, alt, &variant, &camo, &emblem);
  const XModel* model = BG_GetWeaponGunModel(ps->weapon, alt, variant ? 1 : 0);
  // Without a model or a model name no value is pushed.
  if (model && model->name) Scr_AddString(model->name);
}

void GScr_GetCurrentWeaponClipAmmo(uint32_t entref, uint32_t) {
  PlayerState* ps = nullptr;
  if (!Scr_GetPlayerOrAgentSelf(entref, &ps)) return;
  const int hand = ReadHand(0);
  if (hand < 0) return;
  const bool alt = (ps->weapFlags & WEAPFLAG_ALT_MODE) != 0;
  // With no weapon in hand the answer is 0, without a clip lookup.
  Scr_AddInt(BG_GetWeaponIndex(ps->weapon) ? BG_PlayerClipAmmo(ps, ps->weapon, alt, hand) : 0);
}

void GScr_GetWeaponClipAmmo(uint32_t entref, uint32_t) {
  PlayerState* ps = nullptr;
  ScrWeaponArg w;
  if (!SelfAndWeapon(entref, &ps, &w)) return;
  const int hand = ReadHand(1);
  if (hand >= 0) Scr_AddInt(BG_PlayerClipAmmo(ps, w.weapon, w.alt, hand));
}

void GScr_GetWeaponAmmoStock(uint32_t entref, uint32_t) {
  PlayerState* ps = nullptr;
  ScrWeaponArg w;
  if (!SelfAndWeapon(entref, &ps, &w)) return;
  // There is no hand argument: stock is shared by both hands, so a second argument is refused.
  if (Scr_GetNumParam() > 1) {
    Scr_Error();
    return;
  }
  if (BG_WeaponIsClipOnly(w.weapon, w.alt)) {
    // A clip-only weapon is counted by its clips, both hands together: 12 and 12 give 24.
    Scr_AddInt(BG_PlayerClipAmmo(ps, w.weapon, w.alt, 0) + BG_PlayerClipAmmo(ps, w.weapon, w.alt, 1));
  } else {
    Scr_AddInt(BG_PlayerStockAmmo(ps, w.weapon, w.alt));
  }
}

// Without a hand argument both clips are set, the left one only when dual wielded. The count is
// limited to the clip size: with a clip of 30, a count of 50 sets 30 and -5 sets 0.
void GScr_SetWeaponClipAmmo(uint32_t entref, uint32_t) {
  PlayerState* ps = nullptr;
  ScrWeaponArg w;
  if (!SelfAndWeapon(entref, &ps, &w)) return;
  const int32_t count = Scr_GetInt(1);
  const ClipKey key = BG_GetWeaponClipType(w.weapon, w.alt);
  if (IsEmptyKey(key)) return;
  const int32_t n = ClampCount(count, BG_GetClipSize(ps, w.weapon, w.alt));
  if (Scr_GetNumParam() < 3) {
    SetBothClips(ps, w.weapon, key, n);
    return;
  }
  const int hand = ReadHand(2);
  if (hand == 0) BG_SetClipAmmo(ps, key, 0, n);
  // The left clip of a weapon that is not dual wielded is set to 0 whatever the count. After a bad
  // hand name hand is -1, so neither line writes.
  if (hand == 1) BG_SetClipAmmo(ps, key, 1, DualWielded(ps, w.weapon) ? n : 0);
}

void GScr_SetWeaponAmmoStock(uint32_t entref, uint32_t) {
  PlayerState* ps = nullptr;
  ScrWeaponArg w;
  if (!SelfAndWeapon(entref, &ps, &w)) return;
  if (Scr_GetNumParam() > 2) {
    Scr_Error();
    return;
  }
  const int32_t count = Scr_GetInt(1);
  if (!BG_WeaponIsClipOnly(w.weapon, w.alt)) {
    const AmmoKey key = BG_GetWeaponAmmoType(w.weapon, w.alt);
    if (!IsEmptyKey(key)) BG_SetPlayerAmmo(ps, key, ClampCount(count, BG_GetMaxAmmo(ps, w.weapon, w.alt, 0)));
    return;
  }
  const ClipKey key = BG_GetWeaponClipType(w.weapon, w.alt);
  // For a clip-only weapon the count goes into the clips. When dual wielded, each hand gets the
  // whole count, not a half.
  if (!IsEmptyKey(key)) SetBothClips(ps, w.weapon, key, ClampCount(count, BG_GetClipSize(ps, w.weapon, w.alt)));
}

void GScr_HasWeaponAmmo(uint32_t entref, uint32_t) {
  PlayerState* ps = nullptr;
  ScrWeaponArg w;
  if (!SelfAndWeapon(entref, &ps, &w)) return;
  // Asking for the alternate mode of a weapon that has none falls back to the base weapon.
  const bool alt = w.alt && BG_GetAltWeapon(w.weapon) != 0;
  Scr_AddInt(BG_GetTotalAmmo(ps, w.weapon, alt) != 0);
}

void GScr_HasWeaponUsingAmmo(uint32_t entref, uint32_t) {
  PlayerState* ps = nullptr;
  ScrWeaponArg w;
  if (SelfAndWeapon(entref, &ps, &w)) Scr_AddInt(BG_HasWeaponUsingAmmo(ps, w.weapon, w.alt));
}

void GScr_GetWeaponAmmoRoom(uint32_t entref, uint32_t) {
  PlayerState* ps = nullptr;
  ScrWeaponArg w;
  if (SelfAndWeapon(entref, &ps, &w)) Scr_AddInt(BG_GetAmmoRoom(ps, w.weapon, w.alt));
}

// Fills the stock up to a fraction of the maximum, 1.0 if none is given. With a maximum of 120, a
// fraction of 0.5 and 20 in stock, the target is 60 and 40 are added.
void GScr_GiveMaxAmmo(uint32_t entref, uint32_t) {
  PlayerState* ps = nullptr;
  ScrWeaponArg w;
  if (!SelfAndWeapon(entref, &ps, &w)) return;
  const float fraction = Scr_GetNumParam() >= 2 ? Scr_GetFloat(1) : 1.0f;
  if (!OwnedRecord(ps, w.weapon)) return;
  // Held in 64 bits because a saturated target of INT32_MIN minus the current count would not fit
  // in 32.
  const int64_t target = TruncateToInt(static_cast<float>(BG_GetMaxAmmo(ps, w.weapon, w.alt, 0)) * fraction);
  const PlayerAmmoRecord* record = FindStockRecord(ps, w.weapon, w.alt);
  // The stock is only ever raised towards the target.
  const int64_t more = record ? target - record->count : target;
  // A stock already at or above the target is left alone, so a small or negative fraction takes
  // nothing away.
  if (more >= 1) G_AddAmmoFromPickup(ps, w.weapon, w.alt, static_cast<int32_t>(std::min<int64_t>(more, INT32_MAX)), false);
}

void GScr_GiveStartAmmo(uint32_t entref, uint32_t) {
  PlayerState* ps = nullptr;
  ScrWeaponArg w;
  // Does nothing for a weapon that is not owned, and raises no error.
  if (SelfAndWeapon(entref, &ps, &w) && OwnedRecord(ps, w.weapon)) G_GiveStartAmmo(ps, w.weapon, false);
}

// Returns the stock divided by the start ammunition. It is not capped: a stock of 90 with a start
// of 60 gives 1.5. A weapon that is not owned or has no start ammunition reports 1.0.
void GScr_GetFractionStartAmmo(uint32_t entref, uint32_t) {
  PlayerState* ps = nullptr;
  ScrWeaponArg w;
  if (!SelfAndWeapon(entref, &ps, &w)) return;
  if (!OwnedRecord(ps, w.weapon)) {
    Scr_AddFloat(1.0f);
    return;
  }
  const int32_t start = BG_GetWeaponStartAmmo(w.weapon, w.alt);
  const PlayerAmmoRecord* record = FindStockRecord(ps, w.weapon, w.alt);
  if (start < 1) {
    Scr_AddFloat(1.0f);
  } else if (record && record->count >= 1) {
    Scr_AddFloat(static_cast<float>(record->count) / static_cast<float>(start));
  } else {
    Scr_AddFloat(0.0f);
  }
}

void GScr_GetFractionMaxAmmo(uint32_t entref, uint32_t) {
  PlayerState* ps = nullptr;
  ScrWeaponArg w;
  if (!SelfAndWeapon(entref, &ps, &w)) return;
  // A weapon that is not owned and an energy weapon both report 1.0, as if full.
  if (!OwnedRecord(ps, w.weapon) || BG_GetWeaponType(w.weapon, false) == WEAPTYPE_ENERGY) {
    Scr_AddFloat(1.0f);
    return;
  }
  if (!BG_WeaponIsClipOnly(w.weapon, w.alt)) {
    const int32_t max = BG_GetWeaponMaxAmmoForPlayer(ps, w.weapon, w.alt);
    const int32_t stock = BG_PlayerStockAmmo(ps, w.weapon, w.alt);
    // The maximum is tested first so that the division never sees zero. A stock of 30 out of 120
    // gives 0.25.
    Scr_AddFloat(max < 1 ? 1.0f : stock < 1 ? 0.0f : static_cast<float>(stock) / static_cast<float>(max));
    return;
  }
  // A clip-only weapon is measured by hand 0 alone, against the size of one clip.
  const int32_t clip = BG_PlayerClipAmmo(ps, w.weapon, w.alt, 0);
  const int32_t size = BG_GetClipSize(ps, w.weapon, w.alt);
  Scr_AddFloat(size < 1 ? 1.0f : clip >= 1 ? static_cast<float>(clip) / static_cast<float>(size) : 0.0f);
}

void GScr_SetWeaponModelVariant(uint32_t entref, uint32_t) {
  PlayerState* ps = nullptr;
  ScrWeaponArg w;
  if (!SelfAndWeapon(entref, &ps, &w, false)) return;
  int32_t variant = Scr_GetInt(1);
  if ((variant != 0 && variant != 1) || !BG_GetWeaponGunModel(w.weapon, false, variant)) {
    Scr_Error();
    // After the error the call goes on with variant 0, the base model.
    variant = 0;
  }
  // Nothing is changed when the weapon value already carries the wanted variant.
  if (static_cast<int32_t>(BG_GetWeaponVariantBit(w.weapon)) == variant) return;
  if (!BG_SetWeaponModelVariant(ps, w.weapon, variant != 0)) Scr_Error();
}

void GScr_GetWeaponOptionFlag(uint32_t entref, uint32_t) {
  bool refused = false;
  const PlayerWeaponRecord* record = OptionFlagRecord(entref, 1, &refused);
  // A weapon that is not owned answers 0, while a refused call pushes nothing.
  if (!refused) Scr_AddInt(record && record->placedDevice == 1);
}

void GScr_SetWeaponOptionFlag(uint32_t entref, uint32_t) {
  bool refused = false;
  PlayerWeaponRecord* record = OptionFlagRecord(entref, 2, &refused);
  const int32_t flag = refused ? 0 : Scr_GetInt(1);
  // Stored as 0 or 1, since the getter compares with exactly 1.
  if (record) record->placedDevice = flag != 0;
}

void GScr_GetWeaponsList(uint32_t entref, uint32_t) {
  PlayerState* ps = nullptr;
  if (Scr_GetPlayerOrAgentSelf(entref, &ps)) PushWeaponList(ps, [](WeaponValue, bool) { return true; });
}

void GScr_GetWeaponsListPrimaries(uint32_t entref, uint32_t) { PushWeaponListOfType(entref, WEAPINVENTORY_PRIMARY); }
void GScr_GetWeaponsListOffhands(uint32_t entref, uint32_t) { PushWeaponListOfType(entref, WEAPINVENTORY_OFFHAND); }
void GScr_GetWeaponsListItems(uint32_t entref, uint32_t) { PushWeaponListOfType(entref, WEAPINVENTORY_ITEM); }
void GScr_GetWeaponsListExclusives(uint32_t entref, uint32_t) {
  PushWeaponListOfType(entref, WEAPINVENTORY_EXCLUSIVE);
}

// Players only. The list holds weapons of any of the inventory types named in the arguments, and
// one unknown name refuses the whole call.
void GScr_GetWeaponsListByType(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetPlayerSelf(entref);
  if (!ent) return;
  const uint32_t argc = Scr_GetNumParam();
  if (argc == 0) {
    Scr_Error();
    return;
  }
  // The order must match the inventory type values, because a name's position becomes its mask bit
  // and the type is later used as the shift. The names primary and item set bits 0 and 2, giving a
  // mask of 5.
  const uint32_t names[WEAPINVENTORY_COUNT] = {scr_const.primary, scr_const.offhand,   scr_const.item, scr_const.altmode,
                                               scr_const.exclusive, scr_const.scavenger, scr_const.melee};
  uint32_t mask = 0;
  for (uint32_t i = 0; i < argc; i++) {
    const uint32_t name = Scr_GetConstString(i);
    // A zero string id counts as not found, the same as an unknown name.
    const uint32_t* found = name ? std::find(names, names + WEAPINVENTORY_COUNT, name) : names + WEAPINVENTORY_COUNT;
    if (found == names + WEAPINVENTORY_COUNT) {
      Scr_Error();
      return;
    }
    mask |= 1u << (found - names);
  }
  // The alternate modes come with the primary and offhand lists whatever their own type.
  const bool withAlt = (mask & 0x3) != 0;
  PushWeaponList(&ent->client->ps, [mask, withAlt](WeaponValue w, bool alt) {
    // An alternate mode is judged only by withAlt. Its base weapon need not be in the list: a
    // melee base with an alternate mode lists just that mode when primaries are asked for.
    return alt ? withAlt : (mask >> BG_GetWeaponInventoryType(w, false) & 1) != 0;
  });
}

void GScr_SetLethalWeapon(uint32_t entref, uint32_t) { SetOffhandSlotWeapon(entref, &PlayerState::offHandPrimary); }
void GScr_SetTacticalWeapon(uint32_t entref, uint32_t) {
  SetOffhandSlotWeapon(entref, &PlayerState::offHandSecondary);
}
void GScr_GetLethalWeapon(uint32_t entref, uint32_t) { PushOffhandSlotWeapon(entref, &PlayerState::offHandPrimary); }
void GScr_GetTacticalWeapon(uint32_t entref, uint32_t) {
  PushOffhandSlotWeapon(entref, &PlayerState::offHandSecondary);
}

void GScr_SetActionSlot(uint32_t entref, uint32_t) {
  PlayerState* ps = nullptr;
  if (!Scr_GetPlayerOrAgentSelf(entref, &ps)) return;
  const int32_t slot = Scr_GetInt(0);
  // Slots are numbered from 1 for scripts.
  if (slot < 1 || slot > BG_ACTION_SLOT_COUNT) {
    Scr_Error();
    return;
  }
  const char* kind = Scr_GetString(1);
  if (!kind) return;
  if (!I_stricmp(kind, "weapon")) {
    const char* name = Scr_GetString(2);
    const WeaponValue weapon = name ? BG_FindWeaponIndexForName(name) : 0;
    // Checked before either field is written, so a bad weapon name leaves the slot as it was.
    if (!Scr_CheckWeaponNameMatches(weapon, 0, name ? name : "")) return;
    BG_ActionSlotWeapon(ps, slot) = weapon;
    BG_ActionSlotKind(ps, slot) = ACTIONSLOT_WEAPON;
  } else if (!I_stricmp(kind, "altmode")) {
    // The other kinds change only the kind; a weapon stored earlier stays in the slot's weapon
    // field.
    BG_ActionSlotKind(ps, slot) = ACTIONSLOT_ALTMODE;
  } else if (!I_stricmp(kind, "nightvision")) {
    BG_ActionSlotKind(ps, slot) = ACTIONSLOT_NIGHTVISION;
  } else if (!kind[0]) {
    BG_ActionSlotKind(ps, slot) = ACTIONSLOT_NONE;
  } else {
    Scr_Error();
  }
}

// The model index is kept in the client for a player and in the agent record for an agent;
// GScr_GetViewModel reads from the same two places.
void GScr_SetViewModel(uint32_t entref, uint32_t) {
  PlayerState* ps = nullptr;
  GameEntity* ent = Scr_GetPlayerOrAgentSelf(entref, &ps);
  if (!ent) return;
  const char* name = Scr_GetString(0);
  if (!name || !name[0]) {
    Scr_Error();
    return;
  }
  const uint16_t index = G_ModelIndexForName(name);
  if (ent->client) {
    ent->client->viewModelIndex = index;
  } else {
    ent->agent->viewModelIndex = index;
  }
}

void GScr_GetViewModel(uint32_t entref, uint32_t) {
  PlayerState* ps = nullptr;
  GameEntity* ent = Scr_GetPlayerOrAgentSelf(entref, &ps);
  if (!ent) return;
  const uint32_t name = G_ModelNameForIndex(ent->client ? ent->client->viewModelIndex : ent->agent->viewModelIndex);
  if (name) {
    Scr_AddConstString(name);
  } else {
    Scr_AddString("");
  }
}

// Returns the dropped item, or undefined when there is no weapon or the drop produced nothing.
void GScr_DropWeaponItem(uint32_t entref, uint32_t) {
  PlayerState* ps = nullptr;
  ScrWeaponArg w;
  GameEntity* ent = SelfAndWeapon(entref, &ps, &w, false);
  if (!ent) return;
  if (BG_GetWeaponIndex(w.weapon) == 0) {
    Scr_AddUndefined();
    return;
  }
  // An alternate mode is part of its base weapon and cannot be dropped alone.
  if (BG_GetWeaponInventoryType(w.weapon, false) == WEAPINVENTORY_ALTMODE) {
    Scr_Error();
    return;
  }
  GameEntity* item = G_DropPlayerWeapon(ent, w.weapon);
  if (!item) {
    Scr_AddUndefined();
    return;
  }
  // The item is placed at the right-hand tag before it is thrown, so that the throw starts from
  // the hand.
  G_PlaceDroppedWeaponItem(ent, scr_const.tag_weapon_right, item);
  G_ThrowWeaponItem(ent, item);
  const int mover = ps->moverEntityNum;
  // The mover test comes first and guards the array access. On a mover in use, the item is marked
  // as resting on it and its physics are not started.
  if (BG_IsMoverEntity(mover) && G_GetEntities()[mover].inUse) {
    item->groundEntityNum = static_cast<uint16_t>(mover);
  } else {
    G_StartWeaponItemPhysics(item);
    // With a physics object, position and angles are both switched to interpolation. Without one,
    // the trajectories stay as placing and throwing left them.
    if (item->physObjectId) item->s.pos.trType = item->s.apos.trType = TR_INTERPOLATE;
  }
  Scr_PushEntity(item);
}

void GScr_DropScavengerBag(uint32_t entref, uint32_t) {
  PlayerState* ps = nullptr;
  ScrWeaponArg w;
  GameEntity* ent = SelfAndWeapon(entref, &ps, &w, false);
  if (!ent) return;
  // Accepts only weapons of the scavenger inventory type; no weapon at all is also a script error.
  if (BG_GetWeaponIndex(w.weapon) == 0 || BG_GetWeaponInventoryType(w.weapon, false) != WEAPINVENTORY_SCAVENGER) {
    Scr_Error();
    return;
  }
  Scr_PushEntityOrUndefined(G_DropScavengerBag(ent, w.weapon));
}

// Takes players only, as the command is addressed to a client number.
void GScr_SendWeaponToClientList(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetPlayerSelf(entref);
  if (!ent) return;
  ScrWeaponArg w;
  Scr_GetWeaponArg(0, false, &w);
  if (BG_GetWeaponIndex(w.weapon) == 0) {
    Scr_Error();
    return;
  }
  G_SendWeaponListCommand(ent->client->ps.clientNum, w.weapon);
}
