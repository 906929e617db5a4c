// The Game rows of the local player's weapons: clip and stock ammunition, the weapon state of
// each hand, perks and the kill-cam weapon panel.

#include <cstdio>

extern "C" {
#include <lua.h>
}

#include "bgame/bg_action_slots.h"
#include "bgame/bg_perks.h"
#include "bgame/bg_player_util.h"
#include "bgame/weapons/bg_weapon_ammo.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapon_helpers.h"
#include "bgame/weapons/bg_weapon_hud.h"
#include "bgame/weapons/bg_weapon_names.h"
#include "bgame/weapons/bg_weapon_pickup.h"
#include "bgame/weapons/bg_weapon_rules.h"
#include "bgame/weapons/bg_weapons.h"
#include "cgame/cg_lui_weapon_answers.h"
#include "cgame/cg_queries.h"
#include "cgame/entities/cg_events.h"
#include "cgame/entities/cg_kill_icon.h"
#include "cgame/hud/cg_hud_state.h"
#include "cgame/hud/cg_owner_draw.h"
#include "cgame/hud/cg_weapon_panel.h"
#include "cgame/predict/cg_predict.h"
#include "client/cl_main.h"
#include "core/config/localize.h"
#include "database/db_stringtable.h"
#include "render/resources/r_material.h"
#include "ui/lui/lui_event.h"
#include "ui/lui/lui_game.h"
#include "ui/lui/lui_library.h"
#include "ui/lui/lui_text.h"
#include "ui/lui/lui_vm.h"
#include "ui/lui/lui_watch.h"

namespace {

// Both ends belong to the range. States 6-8 lie between switching and reloading and count as
// neither in WeaponStateRow.
constexpr uint32_t LUI_WEAPON_STATE_SWITCH_FIRST = 1, LUI_WEAPON_STATE_SWITCH_LAST = 5;
constexpr uint32_t LUI_WEAPON_STATE_RELOAD_FIRST = 9, LUI_WEAPON_STATE_RELOAD_LAST = 13;
constexpr int LUI_UI_MATERIAL = 7;
constexpr int LUI_WEAPON_NAME_SIZE = 1024;
constexpr int LUI_CONNECTION_ACTIVE = 10;
// Tested on eFlags, while LUI_WEAPFLAG_HIDDEN is tested on weapFlags. NamedWeapon and
// LUI_GetWeaponDisplayName both apply the pair, so a change to the rule has to reach both.
constexpr int32_t LUI_EFLAG_DRIVING = 0x200000;
constexpr uint32_t LUI_WEAPFLAG_HIDDEN = 0x80;

// The player state can be absent, so helpers and rows test the pointer before they read its
// fields.
const PlayerState* Ps() { return CG_PredictedPlayerState(LUI_GetRowClient()); }

// Reads ps without a test: the caller must already know that it is not null.
bool InAltMode(const PlayerState* ps) { return (ps->weapFlags & WEAPFLAG_ALT_MODE) != 0; }

// The weapon the client game's HUD shows.
WeaponValue DisplayedWeapon(const PlayerState* ps) { return ps ? CG_GetDisplayedWeapon(LUI_GetRowClient()) : 0; }

// Exactly one argument, 1 (right) or 2 (left), as the hand 0 or 1.
int HandArg(lua_State* L) {
  LUI_CheckArgCount(L, 1);
  LUI_CheckNumberArg(L, 1);
  // Scripts count hands from 1 and the player state from 0: 2 gives 2 - 1 = 1, the left hand,
  // while 3 gives 2 and raises.
  const int hand = LUI_TruncToInt(LUI_ToFloatArg(L, 1) - 1.0f);
  if (hand != 0 && hand != 1) LUI_RaiseEmptyError(L);
  return hand;
}

// With modeAware false the main mode's clip is read even while the player is in alternate mode.
// DisplayedWeapon gives 0 for a null ps, so the weapon test also protects the read in InAltMode.
int32_t ClipAmmo(const PlayerState* ps, int hand, bool modeAware) {
  const WeaponValue weapon = DisplayedWeapon(ps);
  return weapon ? BG_GetPlayerClipAmmo(ps, weapon, modeAware && InAltMode(ps), hand) : 0;
}

// Takes no hand, unlike ClipAmmo: the one size stands for either hand's clip.
int32_t MaxClipAmmo(const PlayerState* ps, bool modeAware) {
  const WeaponValue weapon = DisplayedWeapon(ps);
  return weapon ? BG_GetClipSize(ps, weapon, modeAware && InAltMode(ps)) : 0;
}

int32_t StockAmmo(const PlayerState* ps, bool modeAware) {
  const WeaponValue weapon = DisplayedWeapon(ps);
  return weapon ? BG_PlayerStockAmmo(ps, weapon, modeAware && InAltMode(ps)) : 0;
}

// Has no weapon test, unlike the ammo helpers above, so InAltMode always reads ps. Callers must
// rule out a null player state first, as the class row and the class watch do.
uint32_t DisplayedWeaponClass(const PlayerState* ps) { return BG_GetWeaponClass(DisplayedWeapon(ps), InAltMode(ps)); }

// Rows that ask this return no values until the connection is active, so the script sees nil and
// not a misleading 0 or false.
bool Connected() { return CL_GetConnectionState(LUI_GetRowClient()) == LUI_CONNECTION_ACTIVE; }

template <bool modeAware>
int GetClipAmmo(lua_State* L) {
  // The hand is checked before the player state is fetched, so a wrong argument raises even when
  // there is no player state and the answer would be 0.
  const int hand = HandArg(L);
  const PlayerState* ps = Ps();
  LUI_PushInt(L, ps ? ClipAmmo(ps, hand, modeAware) : 0);
  return 1;
}

template <bool modeAware>
int GetMaxClipAmmo(lua_State* L) {
  const PlayerState* ps = Ps();
  LUI_PushInt(L, ps ? MaxClipAmmo(ps, modeAware) : 0);
  return 1;
}

template <bool modeAware>
int GetStockAmmo(lua_State* L) {
  const PlayerState* ps = Ps();
  LUI_PushInt(L, ps ? StockAmmo(ps, modeAware) : 0);
  return 1;
}

// The weapon whose name the HUD may show: none while driving, with the weapon hidden, or
// without a weapon.
WeaponValue NamedWeapon(const PlayerState* ps) {
  // The null test must stay first, since the two flag tests read through ps.
  if (!ps || (ps->eFlags & LUI_EFLAG_DRIVING) || (ps->weapFlags & LUI_WEAPFLAG_HIDDEN)) return 0;
  return DisplayedWeapon(ps);
}

int GetPlayerWeaponBaseName(lua_State* L) {
  const WeaponDef* def = BG_GetWeaponDef(BG_GetWeaponIndex(NamedWeapon(Ps())));
  // The definition has already been looked up at this point, even for weapon 0; this test discards
  // that result when no weapon may be named. The name pushed is the definition's internal one, not
  // a translated one.
  if (!NamedWeapon(Ps()) || !def || !def->internalName) return 0;
  LUI_PushString(L, def->internalName);
  return 1;
}

int GetPlayerWeaponDisplayName(lua_State* L) {
  char name[LUI_WEAPON_NAME_SIZE];
  // Shares its rules with callers outside Lua through LUI_GetWeaponDisplayName; false becomes a
  // call without results.
  if (!LUI_GetWeaponDisplayName(LUI_GetRowClient(), name, sizeof(name))) return 0;
  LUI_PushString(L, name);
  return 1;
}

int GetPlayerWeaponName(lua_State* L) {
  char name[LUI_WEAPON_NAME_SIZE];
  LUI_PushString(L, CG_GetWeaponName(LUI_GetRowClient(), name, sizeof(name)));
  return 1;
}

int GetPlayerWeaponGreebleName(lua_State* L) {
  // This row gives exactly one value, nil included. A call without results would instead add
  // nothing to a Lua argument list or table constructor.
  const char* greeble = Ps() ? CG_GetWeaponGreebleName(LUI_GetRowClient()) : nullptr;
  if (greeble) {
    LUI_PushString(L, greeble);
  } else {
    lua_pushnil(L);
  }
  return 1;
}

int GetPlayerWeaponClass(lua_State* L) {
  const PlayerState* ps = Ps();
  // No player state or no active connection gives no result, whereas the ammunition rows answer 0
  // for a null player state.
  if (!ps || !Connected()) return 0;
  LUI_PushUnsigned(L, DisplayedWeaponClass(ps));
  return 1;
}

int GetPlayerWeaponPrimaryFireType(lua_State* L) {
  // DisplayedWeapon accepts a null player state and turns it into weapon 0, so the definition test
  // is enough here.
  const WeaponDef* def = BG_GetWeaponDef(BG_GetWeaponIndex(DisplayedWeapon(Ps())));
  if (!def || !Connected()) return 0;
  LUI_PushUnsigned(L, def->fireType);
  return 1;
}

// Whether the HUD leaves out the stock count (the alternate weapon's flag in alternate mode).
int IsStockAmmoHidden(lua_State* L) {
  const PlayerState* ps = Ps();
  if (!ps || !Connected()) return 0;
  const WeaponValue weapon = DisplayedWeapon(ps);
  // The definition must exist before the flag is asked for; without one the answer is false, not
  // nil.
  LUI_PushBool(L, BG_GetWeaponDef(BG_GetWeaponIndex(weapon)) && BG_WeaponHidesStockAmmo(weapon, InAltMode(ps)));
  return 1;
}

int GetWeaponDamageStats(lua_State* L) {
  const PlayerState* ps = Ps();
  // Reads the player state's own weapon, not the displayed one, with the definition that fits the
  // current mode. Without a definition the table still carries its five fields, set to zero, so a
  // script can read them without testing for nil.
  const WeaponDef* def = ps ? BG_GetWeaponDefForMode(ps->weapon, InAltMode(ps)) : nullptr;
  lua_createtable(L, 0, 5);
  LUI_SetFieldInt("minDamage", def ? def->minDamage : 0, L);
  LUI_SetFieldInt("midDamage", def ? def->midDamage : 0, L);
  LUI_SetFieldInt("damage", def ? def->damage : 0, L);
  LUI_SetFieldFloat("minDamageRange", def ? def->damageRangeMin : 0.0f, L);
  LUI_SetFieldFloat("maxDamageRange", def ? def->damageRangeMax : 0.0f, L);
  return 1;
}

int AnyUnderbarrelWeaponEquipped(lua_State* L) {
  const PlayerState* ps = Ps();
  LUI_PushBool(L, ps && BG_HasUnderbarrelWeapon(ps));
  return 1;
}

int GetPlayerIsSelectedWeaponEquipped(lua_State* L) {
  // Pushes a number, not a boolean. In Lua 0 counts as true, so scripts must compare the result
  // with 1.
  LUI_PushInt(L, Ps() && CG_IsHudWeaponSelectedHeld(LUI_GetRowClient()) ? 1 : 0);
  return 1;
}

int PlayerIsUsingUnderbarrelGl(lua_State* L) {
  const PlayerState* ps = Ps();
  // Both conditions are needed: the player must be in alternate mode, and the weapon held in the
  // player state must be the launcher.
  LUI_PushBool(L, ps && InAltMode(ps) && BG_IsUnderBarrelGrenadeLauncher(ps->weapon));
  return 1;
}

int GetPlayerDodgeCurrentMeter(lua_State* L) {
  if (!Connected()) return 0;
  LUI_PushInt(L, 0);
  return 1;
}

// The displayed weapon's alternate weapon when its definition names one (whatever the mode),
// else the weapon itself; 0 without a weapon.
WeaponValue StockDefinitionWeapon(const PlayerState* ps) {
  const WeaponValue weapon = DisplayedWeapon(ps);
  const WeaponDef* def = BG_GetWeaponDef(BG_GetWeaponIndex(weapon));
  if (!def) return 0;
  // The alternate weapon is tested by its index, but its full value is returned. The current mode
  // is not consulted, so a weapon that names an alternate is replaced by it even while the player
  // fires the main one.
  return BG_GetWeaponIndex(def->altWeapon) != 0 ? def->altWeapon : weapon;
}

int GetPlayerMaxStockAmmo(lua_State* L) {
  // The limit comes from the definition alone and does not depend on how much stock the player
  // carries. When the weapon names an alternate, the alternate's limit is given.
  const WeaponDef* def = BG_GetWeaponDef(BG_GetWeaponIndex(StockDefinitionWeapon(Ps())));
  LUI_PushInt(L, def ? def->maxAmmo : 0);
  return 1;
}

// The definition keeps the low-ammo limit as a fraction of the clip: the threshold is the
// largest clip count the HUD warns about.
int GetPlayerClipLowAmmoThreshold(lua_State* L) {
  const PlayerState* ps = Ps();
  const WeaponValue weapon = ps ? StockDefinitionWeapon(ps) : 0;
  int32_t threshold = 0;
  if (weapon) {
    // Both lookups pass false for the mode, because StockDefinitionWeapon has already put the
    // alternate weapon in place where there is one.
    const float fraction = BG_GetWeaponFloatField(weapon, false, WEAPON_KEY_LOW_AMMO_FRACTION);
    // A fraction of 0.25 and a clip of 30 give 7.5, which is cut to 7: the warning covers 7 rounds
    // but not 8. A product of zero or less gives the threshold 0.
    const float rounds = fraction * static_cast<float>(BG_GetClipSize(ps, weapon, false));
    threshold = rounds > 0.0f ? LUI_TruncToInt(rounds) : 0;
  }
  LUI_PushInt(L, threshold);
  return 1;
}

int GetWeaponAltModeAmmo(lua_State* L) {
  int32_t ammo = 0;
  // The amount is pushed only when the query reports success, so a script can tell no alternate
  // ammunition (nil) from an empty one (0).
  if (!Ps() || !CG_GetWeaponAltModeAmmo(LUI_GetRowClient(), &ammo)) return 0;
  LUI_PushInt(L, ammo);
  return 1;
}

int GetWeaponAltModeMaterial(lua_State* L) {
  const Material* icon = Ps() ? CG_GetWeaponAltModeMaterial(LUI_GetRowClient()) : nullptr;
  // No icon gives no result, while an icon without a usable name gives an explicit nil. The row
  // hands out the material's name, unlike the action slot and offhand rows, which hand out the
  // pointer.
  if (!icon) return 0;
  const char* name = R_GetMaterialName(icon);
  if (name && name[0]) {
    LUI_PushString(L, name);
  } else {
    lua_pushnil(L);
  }
  return 1;
}

int GetSignatureShotCount(lua_State* L) {
  // Called for its checks alone: the script must pass 1 or 2, but the count is asked for the
  // client and not for a hand.
  HandArg(L);
  LUI_PushInt(L, Ps() ? CG_GetSignatureShotCount(LUI_GetRowClient()) : 0);
  return 1;
}

int IsWeaponAutoReload(lua_State* L) {
  const PlayerState* ps = Ps();
  const uint32_t index = ps ? BG_GetWeaponIndex(ps->weapon) : 0;
  // A null player state leaves index at 0, which ends the chain before InAltMode reads ps. The
  // upper bound must likewise come before the lookup by index.
  LUI_PushBool(L, index != 0 && index < BG_GetNumWeapons() && BG_GetWeaponAutoReload(index, InAltMode(ps)) == 0);
  return 1;
}

int IsWeaponInAltMode(lua_State* L) {
  LUI_PushBool(L, CG_IsPlayerInAltMode(Ps()));
  return 1;
}

// Exactly one number, the slot 0-7.
int ActionSlotArg(lua_State* L) {
  LUI_CheckArgCount(L, 1);
  LUI_CheckNumberArg(L, 1);
  const int slot = LUI_TruncToInt(LUI_ToFloatArg(L, 1));
  // Action slots count from 0, unlike the hands, so 7 is the last valid slot and 8 raises.
  if (slot < 0 || slot >= BG_ACTION_SLOT_COUNT) LUI_RaiseEmptyError(L);
  return slot;
}

int GetPlayerActionSlotAmmo(lua_State* L) {
  const int slot = ActionSlotArg(L);
  int32_t ammo = 0;
  // A slot without an ammunition count gives no result here, while LUI_GetWeaponWatchValue reports
  // -1 for the same case.
  if (!CG_GetActionSlotAmmo(LUI_GetRowClient(), slot, &ammo)) return 0;
  LUI_PushInt(L, ammo);
  return 1;
}

int GetPlayerActionSlotShowAmmo(lua_State* L) {
  LUI_PushBool(L, CG_GetActionSlotShowAmmo(LUI_GetRowClient(), ActionSlotArg(L)));
  return 1;
}

int GetPlayerActionSlotActive(lua_State* L) {
  LUI_PushBool(L, CG_GetActionSlotActive(LUI_GetRowClient(), ActionSlotArg(L)));
  return 1;
}

int GetPlayerActionSlotMaterial(lua_State* L) {
  const Material* material = CG_GetActionSlotMaterial(LUI_GetRowClient(), ActionSlotArg(L));
  if (!material) return 0;
  // A light userdata is the bare pointer: Lua neither owns nor frees the material. The cast is
  // needed because the Lua call takes a non-const pointer.
  lua_pushlightuserdata(L, const_cast<Material*>(material));
  return 1;
}

int GetPlayerShotCount(lua_State* L) {
  const int hand = HandArg(L);
  const PlayerState* ps = Ps();
  // HandArg lets only 0 and 1 through, which is what makes the index into hands valid.
  LUI_PushUnsigned(L, ps ? ps->hands[hand].weaponShotCount : 0);
  return 1;
}

// Both bounds are inclusive: for reloading, 9 and 13 give 1, while 8 and 14 give 0. A null player
// state reads as state 0, which lies outside both ranges in use. The result is a number, so
// scripts must compare it with 1.
template <uint32_t first, uint32_t last>
int WeaponStateRow(lua_State* L) {
  const int hand = HandArg(L);
  const PlayerState* ps = Ps();
  const uint32_t state = ps ? ps->hands[hand].weaponState : 0;
  LUI_PushInt(L, state >= first && state <= last ? 1 : 0);
  return 1;
}

// The lethal offhand (the primary one) or the tactical one.
WeaponValue Offhand(const PlayerState* ps, bool lethal) {
  if (!ps) return 0;
  return lethal ? ps->offHandPrimary : ps->offHandSecondary;
}

template <bool lethal>
int GetOffhandAmmo(lua_State* L) {
  const int localClient = LUI_GetRowClient();
  // Passes true where LUI_GetWeaponWatchValue passes false, so the row and the watch can give
  // different counts for the same grenade.
  LUI_PushInt(L, lethal ? CG_GetLethalAmmo(localClient, true) : CG_GetTacticalAmmo(localClient, true));
  return 1;
}

template <bool lethal>
int GetOffhandWeapon(lua_State* L) {
  char name[LUI_WEAPON_NAME_SIZE];
  // Without a player state the name of weapon 0 is asked for, so the row still returns one value.
  LUI_PushString(L, BG_GetWeaponName(Offhand(Ps(), lethal), name, sizeof(name)));
  return 1;
}

template <bool lethal>
int GetOffhandMaterial(lua_State* L) {
  const int localClient = LUI_GetRowClient();
  const Material* icon = lethal ? CG_GetLethalIcon(localClient) : CG_GetTacticalIcon(localClient);
  if (!icon) return 0;
  lua_pushlightuserdata(L, const_cast<Material*>(icon));
  return 1;
}

// The perk slot argument, 0-8; the slot's table reference, null for none.
const char* PerkSlotReference(lua_State* L) {
  LUI_CheckArgCount(L, 1);
  LUI_CheckNumberArg(L, 1);
  const int slot = LUI_ToIntArg(L, 1);
  if (slot < 0 || slot >= LUI_PERK_SLOTS) LUI_RaiseEmptyError(L);
  const int perk = LUI_GetPerkInSlot(LUI_GetRowClient(), slot);
  if (perk == 0) return nullptr;
  const StringTable* table = nullptr;
  StringTable_GetAsset("mp/perktable.csv", &table);
  char number[16];
  // The table is searched by text, so perk 12 is looked up as "12". Sixteen characters are enough
  // for a 32-bit integer, whose longest form takes 11 and the terminator.
  snprintf(number, sizeof(number), "%i", perk);
  // Searches column 0 for the number and takes the reference from column 1. The two perk rows then
  // search column 1 for that reference, so it is the link between a slot and its texts.
  const char* reference = table ? StringTable_Lookup(table, 0, number, 1) : "";
  // An empty reference becomes null, so callers need a single test for a slot with nothing to
  // show.
  return reference[0] ? reference : nullptr;
}

int GetPlayerPerkSlotMaterial(lua_State* L) {
  const char* reference = PerkSlotReference(L);
  if (!reference) return 0;
  // Column 3 holds the material's name; the perk name row below uses the same key with column 2.
  const char* name = StringTable_LookupIfLoaded("mp/perkTable.csv", 1, reference, 3);
  if (!name) return 0;
  LUI_RegisterMaterial(name, L);
  return 1;
}

int GetPerkNameForSlot(lua_State* L) {
  const char* reference = PerkSlotReference(L);
  if (!reference) return 0;
  const char* name = StringTable_LookupIfLoaded("mp/perkTable.csv", 1, reference, 2);
  if (!name) return 0;
  LUI_PushString(L, name);
  return 1;
}

const char* PerkNameArg(lua_State* L) {
  LUI_CheckArgCount(L, 1);
  LUI_CheckStringArg(L, 1);
  return LUI_ToStringArg(L, 1);
}

int GetPerkIndexForName(lua_State* L) {
  LUI_PushInt(L, BG_GetPerkIndexForName(PerkNameArg(L)));
  return 1;
}

int PlayerHasPerk(lua_State* L) {
  // The argument is checked and resolved before the player state is fetched, so a wrong argument
  // raises even when there is no player.
  const int perk = BG_GetPerkIndexForName(PerkNameArg(L));
  const PlayerState* ps = Ps();
  LUI_PushBool(L, ps && BG_HasPerk(ps->perks, perk));
  return 1;
}

// Weapon number, attachment combination, alternate: exactly number, number, boolean.
void KillCamArgs(lua_State* L, int* number, uint32_t* attachments, bool* alternate) {
  LUI_CheckArgCount(L, 3);
  LUI_CheckNumberArg(L, 1);
  LUI_CheckNumberArg(L, 2);
  LUI_CheckBoolArg(L, 3);
  *number = LUI_ToIntArg(L, 1);
  *attachments = static_cast<uint32_t>(LUI_ToIntArg(L, 2));
  *alternate = LUI_ToBoolArg(L, 3);
}

// Expects the means of death with CG_KILL_ICON_MOD_BASE already taken off. The texts go to the
// script as they stand, without translation, and a value without its own case gets the default
// text.
const char* DeathName(int meansOfDeath) {
  switch (meansOfDeath) {
    case MOD_MELEE: return "MP_MELEE";
    case MOD_HEAD_SHOT: return "MP_HEADSHOT";
    case MOD_CRUSH: return "MOD_CRUSH";
    case MOD_FALLING: return "MOD_FALLING";
    case MOD_SUICIDE: return "MOD_SUICIDE";
    case MOD_TRIGGER_HURT: return "MOD_TRIGGER_HURT";
    case MOD_IMPACT: return "MP_DIRECT_IMPACT";
    default: return "MOD - Default case";
  }
}

int GetKillCamWeaponIcon(lua_State* L) {
  int number = 0;
  uint32_t attachments = 0;
  bool alternate = false;
  KillCamArgs(L, &number, &attachments, &alternate);
  uint32_t weapon = 0;
  bool flip = false;
  float width = 0.0f, height = 0.0f;
  Material* icon = nullptr;
  // The call can answer in two ways: with a finished icon or just with a name. Weapon, width and
  // height are outputs it asks for that this row does not pass on.
  const char* name = CG_GetKillIconName(&weapon, number, attachments, alternate, &flip, &width, &height, &icon);
  // The material is registered by name only when no icon was filled in.
  const Material* material = icon ? icon : R_RegisterMaterial(name, LUI_UI_MATERIAL);
  if (!material) return 0;
  lua_createtable(L, 0, 2);
  LUI_SetFieldBool("flip", flip, L);
  LUI_SetFieldLightUserdata("icon", const_cast<Material*>(material), L);
  return 1;
}

int GetKillCamWeaponName(lua_State* L) {
  int number = 0;
  uint32_t attachments = 0;
  bool alternate = false;
  KillCamArgs(L, &number, &attachments, &alternate);
  // One number carries two meanings: from the base upwards it is a means of death, below it a
  // weapon. Negative numbers also go to DeathName, so they are not mistaken for a weapon.
  if (number >= CG_KILL_ICON_MOD_BASE || number < 0) {
    LUI_PushString(L, DeathName(number - CG_KILL_ICON_MOD_BASE));
    return 1;
  }
  // Rebuilds the packed weapon: the number fills the low 8 bits and the attachments the 9 bits
  // from bit 22. Number 5 with attachments 3 gives 5 + 3 * 4194304 = 12582917. Higher bits of
  // either argument are dropped.
  WeaponValue weapon = static_cast<WeaponValue>(number & 0xff) | ((attachments & 0x1ffu) << 22);
  // The swap needs an alternate with a nonzero index; otherwise the main weapon stays, so its name
  // is still shown.
  if (alternate && BG_GetWeaponIndex(BG_GetAltWeapon(weapon)) != 0) weapon = BG_GetAltWeapon(weapon);
  const char* display = BG_GetWeaponDisplayName(weapon);
  LUI_PushString(L, Loc_TranslateOrCopy(display ? display : ""));
  return 1;
}

// The action slot's selection: one number, the slot.
int GetActionSlotIsSelected(lua_State* L) {
  LUI_CheckArgCount(L, 1);
  LUI_CheckNumberArg(L, 1);
  lua_pushboolean(L, CG_IsActionSlotSelected(LUI_GetRowClient(), LUI_TruncToInt(LUI_ToFloatArg(L, 1))));
  return 1;
}

// 1 when the alternate-mode slot (slot 2) is usable, else 0.
int IsWeaponAltModeUsable(lua_State* L) {
  // The answer is a number, and 0 counts as true in Lua, so a script must compare it with 1.
  lua_pushnumber(L, CG_IsActionSlotUsable(LUI_GetRowClient(), 2) ? 1 : 0);
  return 1;
}

// The rows with "Primary" in an ammunition name use the false instantiation, which ignores
// alternate mode. Frag rows read the lethal offhand and Smoke rows the tactical one. The null row
// must stay last, since the accessor gives no count.
const LUILibraryRow kWeaponRows[] = {
    {"GetPlayerClipAmmo", GetClipAmmo<true>},
    {"GetPlayerPrimaryClipAmmo", GetClipAmmo<false>},
    {"GetPlayerMaxClipAmmo", GetMaxClipAmmo<true>},
    {"GetPlayerPrimaryMaxClipAmmo", GetMaxClipAmmo<false>},
    {"GetPlayerStockAmmo", GetStockAmmo<true>},
    {"GetPlayerPrimaryStockAmmo", GetStockAmmo<false>},
    {"GetPlayerMaxStockAmmo", GetPlayerMaxStockAmmo},
    {"GetPlayerWeaponName", GetPlayerWeaponName},
    {"GetPlayerWeaponBaseName", GetPlayerWeaponBaseName},
    {"GetPlayerWeaponDisplayName", GetPlayerWeaponDisplayName},
    {"GetPlayerWeaponClass", GetPlayerWeaponClass},
    {"GetPlayerWeaponPrimaryFireType", GetPlayerWeaponPrimaryFireType},
    {"IsStockAmmoHidden", IsStockAmmoHidden},
    {"GetWeaponDamageStats", GetWeaponDamageStats},
    {"AnyUnderbarrelWeaponEquipped", AnyUnderbarrelWeaponEquipped},
    {"GetPlayerIsSelectedWeaponEquipped", GetPlayerIsSelectedWeaponEquipped},
    {"PlayerIsUsingUnderbarrelGl", PlayerIsUsingUnderbarrelGl},
    {"GetPlayerDodgeCurrentMeter", GetPlayerDodgeCurrentMeter},
    {"GetPlayerShotCount", GetPlayerShotCount},
    {"IsWeaponReloading", WeaponStateRow<LUI_WEAPON_STATE_RELOAD_FIRST, LUI_WEAPON_STATE_RELOAD_LAST>},
    {"IsWeaponSwitching", WeaponStateRow<LUI_WEAPON_STATE_SWITCH_FIRST, LUI_WEAPON_STATE_SWITCH_LAST>},
    {"IsWeaponOverheated", LUI_Stub_PushFalse},
    {"GetPlayerDodgeMaxMeter", LUI_Stub_PushZero},
    {"PlayerVehicleRoll", LUI_Stub_NoResults},
    {"GetPlayerFragAmmo", GetOffhandAmmo<true>},
    {"GetPlayerSmokeAmmo", GetOffhandAmmo<false>},
    {"GetPlayerFragWeapon", GetOffhandWeapon<true>},
    {"GetPlayerSmokeWeapon", GetOffhandWeapon<false>},
    {"GetPlayerFragMaterial", GetOffhandMaterial<true>},
    {"GetPlayerSmokeMaterial", GetOffhandMaterial<false>},
    {"GetPlayerPerkSlotMaterial", GetPlayerPerkSlotMaterial},
    {"GetPerkNameForSlot", GetPerkNameForSlot},
    {"GetPerkIndexForName", GetPerkIndexForName},
    {"PlayerHasPerk", PlayerHasPerk},
    {"GetKillCamWeaponIcon", GetKillCamWeaponIcon},
    {"GetKillCamWeaponName", GetKillCamWeaponName},
    {"GetActionSlotIsSelected", GetActionSlotIsSelected},
    {"IsWeaponAltModeUsable", IsWeaponAltModeUsable},
    {"GetPlayerClipLowAmmoThreshold", GetPlayerClipLowAmmoThreshold},
    {"GetWeaponAltModeAmmo", GetWeaponAltModeAmmo},
    {"GetWeaponAltModeMaterial", GetWeaponAltModeMaterial},
    {"GetSignatureShotCount", GetSignatureShotCount},
    {"GetPlayerWeaponGreebleName", GetPlayerWeaponGreebleName},
    {"IsWeaponAutoReload", IsWeaponAutoReload},
    {"IsWeaponInAltMode", IsWeaponInAltMode},
    {"GetPlayerActionSlotAmmo", GetPlayerActionSlotAmmo},
    {"GetPlayerActionSlotShowAmmo", GetPlayerActionSlotShowAmmo},
    {"GetPlayerActionSlotActive", GetPlayerActionSlotActive},
    {"GetPlayerActionSlotMaterial", GetPlayerActionSlotMaterial},
    {nullptr, nullptr},
};

}  // namespace

const LUILibraryRow* LUI_GetGameWeaponRows() { return kWeaponRows; }

// Writes the translated name into the caller's buffer. After a false result the buffer holds an
// empty text, unless it was null or had no size, in which case it is not touched.
bool LUI_GetWeaponDisplayName(int localClient, char* buffer, int size) {
  if (!buffer || size <= 0) return false;
  buffer[0] = '\0';
  // The current client is only tested for being set; the player state and the weapon are taken
  // from localClient.
  if (LUI_GetCurrentClient() < 0) return false;
  const PlayerState* ps = CG_PredictedPlayerState(localClient);
  if (!ps || (ps->eFlags & LUI_EFLAG_DRIVING) || (ps->weapFlags & LUI_WEAPFLAG_HIDDEN)) return false;
  WeaponValue weapon = CG_GetDisplayedWeapon(localClient);
  if (!weapon) return false;
  // In alternate mode the name is the alternate weapon's, but only if there is one;
  // GetPlayerWeaponBaseName makes no such swap.
  if (InAltMode(ps) && BG_GetWeaponIndex(BG_GetAltWeapon(weapon)) != 0) weapon = BG_GetAltWeapon(weapon);
  const char* display = BG_GetWeaponDisplayName(weapon);
  // A name that is too long is cut to size - 1 characters and still terminated. The "%s" keeps
  // percent signs in a translated text from being read as format directives.
  snprintf(buffer, static_cast<size_t>(size), "%s", Loc_TranslateOrCopy(display ? display : ""));
  return true;
}

const Material* LUI_GetActionSlotMaterial(int localClient, int slot) { return CG_GetActionSlotMaterial(localClient, slot); }

// Gives watches the same values as the rows through the shared helpers, with mode awareness on, so
// the ammunition follows alternate mode. True means that *value is to be used; index matters only
// to the action slot cases. A missing player state or an unknown watch gives false and leaves
// *value alone.
bool LUI_GetWeaponWatchValue(int localClient, int watchId, int index, int32_t* value) {
  const PlayerState* ps = CG_PredictedPlayerState(localClient);
  if (!ps) return false;
  switch (watchId) {
    case LUI_WATCH_CLIP_AMMO_RIGHT:
      *value = ClipAmmo(ps, 0, true);
      return true;
    case LUI_WATCH_CLIP_AMMO_LEFT:
      *value = ClipAmmo(ps, 1, true);
      return true;
    case LUI_WATCH_CLIP_AMMO_MAX:
      *value = MaxClipAmmo(ps, true);
      return true;
    case LUI_WATCH_STOCK_AMMO:
      *value = StockAmmo(ps, true);
      return true;
    case LUI_WATCH_WEAPON_CLASS:
      *value = static_cast<int32_t>(DisplayedWeaponClass(ps));
      return true;
    case LUI_WATCH_LETHAL_COUNT:
    case LUI_WATCH_TACTICAL_COUNT:
      // The HUD shows no grenades while the player cannot throw them.
      *value = watchId == LUI_WATCH_LETHAL_COUNT ? CG_GetLethalAmmo(localClient, false)
                                                 : CG_GetTacticalAmmo(localClient, false);
      return true;
    // The query's own result is passed on, so without alternate ammunition the watch has no value,
    // unlike the slot case below.
    case LUI_WATCH_ALT_MODE_AMMO: return CG_GetWeaponAltModeAmmo(localClient, value);
    case LUI_WATCH_ACTION_SLOT_AMMO:
      // A slot without a count is stored as -1 and still reported as a value, which keeps it apart
      // from a slot that has run down to 0.
      if (!CG_GetActionSlotAmmo(localClient, index, value)) *value = -1;
      return true;
    case LUI_WATCH_ACTION_SLOT_ACTIVE:
      *value = CG_GetActionSlotActive(localClient, index) ? 1 : 0;
      return true;
    default: return false;
  }
}

