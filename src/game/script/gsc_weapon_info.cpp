// Weapons by name for scripts: attachments, camouflage and scope names, models, clip and
// ammunition sizes, fire modes, types and classes, the definition's flags, and the ammunition
// of players and weapon items.
#include "game/script/gsc_weapon_info.h"

#include <cstdio>
#include <cstring>

#include "anim/dobj.h"
#include "anim/xmodel_types.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_perks.h"
#include "bgame/weapons/bg_weapon_ammo.h"
#include "bgame/weapons/bg_weapon_def.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapon_hide_parts.h"
#include "bgame/weapons/bg_weapon_keys.h"
#include "bgame/weapons/bg_weapon_names.h"
#include "bgame/weapons/bg_weapon_rules.h"
#include "bgame/weapons/bg_weapons.h"
#include "cgame/weapons/cg_weapon_display.h"
#include "core/text/q_string.h"
#include "game/g_entity.h"
#include "game/g_hitloc.h"
#include "game/g_scr_fields.h"
#include "game/g_weapon_name.h"
#include "game/script/gsc_builtins.h"
#include "game/script/gsc_helpers.h"
#include "game/script/gsc_player_methods.h"
#include "script/scr_stringlist.h"
#include "script/scr_vm.h"

namespace {

constexpr int kAmmoCapacityPerk = 101;
constexpr uint32_t kWeapFlagAlternate = 0x4000;

// The name tables are indexed by the enum values, so their order must follow the enums. A value
// added without a name would leave a null entry that TableName hands on.
const char* const kWeaponTypeNames[WEAPTYPE_COUNT] = {"none", "bullet", "grenade", "projectile", "riotshield",
                                                       "energy"};
const char* const kWeaponClassNames[WEAPCLASS_COUNT] = {
    "rifle", "sniper", "mg",    "smg",  "spread",   "pistol",     "grenade", "rocketlauncher",
    "turret", "throwingknife", "non-player", "item", "cone", "beam", "shield", "hover",
    "cloak", "ping", "repulsor", "adrenaline", "health", "mute", "underwater", "ball"};
const char* const kInventoryTypeNames[WEAPINVENTORY_COUNT] = {"primary",   "offhand",   "item", "altmode",
                                                              "exclusive", "scavenger", "melee"};

// A name argument that was refused reads as null: it is no "alt_" name, and counts as none
// (its error is already raised).
bool IsAltName(const char* name) { return name && I_strnicmp(name, "alt_", 4) == 0; }

bool IsEmptyOrNone(const char* name) { return !name || !name[0] || !I_stricmp(name, "none"); }

// A name that must print back to itself; false after the script error.
bool CheckedWeapon(ScrWeaponArg* w) { return Scr_GetWeaponArg(0, true, w); }

// "" and "none" give false with no error; any other unknown name is the script error.
bool LenientWeapon(ScrWeaponArg* w) {
  const char* name = Scr_GetString(0);
  Scr_GetWeaponArg(0, false, w);
  // Index 0 stands for no weapon. On false nothing has been pushed, so a caller that simply
  // returns gives the script no value.
  if (BG_GetWeaponIndex(w->weapon)) return true;
  if (!IsEmptyOrNone(name)) Scr_Error();
  return false;
}

const char* TableName(const char* const* table, uint32_t count, uint32_t index) {
  return index < count ? table[index] : "none";
}

const char* ModelName(const XModel* model) { return model && model->name ? model->name : nullptr; }

// The definition whose flags answer for a name: in alternate mode the alternate weapon's, when
// the weapon has one.
const WeaponDef* FlagDef(const ScrWeaponArg& w) {
  const WeaponDef* def = BG_GetWeaponDef(BG_GetWeaponIndex(w.weapon));
  // A definition that is itself an alternate mode is kept, since following altWeapon from it would
  // lead away from the weapon that was named.
  if (w.alt && def && BG_GetWeaponIndex(def->altWeapon) && def->inventoryType != WEAPINVENTORY_ALTMODE) {
    return BG_GetWeaponDef(BG_GetWeaponIndex(def->altWeapon));
  }
  return def;
}

void PushDefFlag(int key) {
  ScrWeaponArg w;
  Scr_GetWeaponArg(0, false, &w);
  const WeaponDef* def = BG_GetWeaponIndex(w.weapon) ? FlagDef(w) : nullptr;
  // The key is used as a byte offset into the definition, so it must be that of a one-byte flag.
  // No weapon gives false.
  Scr_AddBool(def && reinterpret_cast<const uint8_t*>(def)[key] != 0);
}

// Null has two meanings, told apart by failed: the argument was left out, or it was given and
// refused. Callers must test failed before using the pointer, since a null player is a valid
// answer.
PlayerState* OptionalPlayerArg(uint32_t index, bool* failed) {
  *failed = false;
  if (Scr_GetNumParam() <= index) return nullptr;
  GameEntity* ent = Scr_GetEntityArg(index);
  if (!ent) {
    *failed = true;
    return nullptr;
  }
  if (ent->client) return &ent->client->ps;
  if (ent->agent) return &ent->agent->ps;
  Scr_Error();
  *failed = true;
  return nullptr;
}

void PushAttachmentNames(WeaponValue weapon, bool flaggedOnly, bool skipHidden) {
  const AttachmentDef* list[MAX_ATTACHMENTS_PER_COMBO];
  const int n = BG_GetWeaponAttachments(weapon, list);
  Scr_MakeArray();
  for (int i = 0; i < n; i++) {
    const bool flagged = list[i] && G_AttachmentScriptFlag(list[i]);
    // The two filters are opposites, so setting both would leave the array empty. An entry without
    // a definition counts as unflagged and is listed as an empty string.
    if ((flaggedOnly && !flagged) || (skipHidden && flagged)) continue;
    Scr_AddString(list[i] && list[i]->name ? list[i]->name : "");
    Scr_AppendToArray();
  }
}

}  // namespace

// The definition must not be null; PushAttachmentNames tests that before calling.
bool G_AttachmentScriptFlag(const AttachmentDef* def) { return def->pad124[0] != 0; }

void GScr_GetWeaponAttachments() {
  ScrWeaponArg w;
  if (!LenientWeapon(&w)) return;
  // A nonzero second argument keeps just the flagged attachments; without it the whole list is
  // returned.
  PushAttachmentNames(w.weapon, Scr_GetNumParam() > 1 && Scr_GetInt(1) != 0, false);
}

void GScr_GetWeaponSupportedAttachments() {
  const char* name = Scr_GetString(0);
  // This looks up the weapon definition by name and lists what that definition supports, not what
  // is fitted to the named weapon.
  const uint32_t index = name ? BG_FindWeaponIndexForName(name) : 0;
  if (!index) {
    if (!IsEmptyOrNone(name)) Scr_Error();
    return;
  }
  const WeaponDef* def = BG_GetWeaponDef(index);
  Scr_MakeArray();
  for (int i = 0; def && i < def->numAttachments; i++) {
    const AttachmentDef* a = def->attachments ? def->attachments[i] : nullptr;
    Scr_AddString(a && a->name ? a->name : "");
    Scr_AppendToArray();
  }
}

void GScr_GetWeaponCamoName() {
  ScrWeaponArg w;
  if (!LenientWeapon(&w)) return;
  char text[8];
  // The number is padded to two digits, so 7 gives "camo07". The buffer has room for three digits;
  // a longer number would be cut short.
  std::snprintf(text, sizeof(text), "camo%02u", BG_GetWeaponCamo(w.weapon));
  Scr_AddString(text);
}

void GScr_GetWeaponScopeName() {
  ScrWeaponArg w;
  if (!LenientWeapon(&w)) return;
  char text[16];
  // Unlike the camouflage name there is no padding: 3 gives "scope3".
  std::snprintf(text, sizeof(text), "scope%u", BG_GetWeaponScope(w.weapon));
  Scr_AddString(text);
}

void GScr_GetWeaponModels() {
  ScrWeaponArg w;
  if (!LenientWeapon(&w)) return;
  bool variant = false;
  uint32_t camo = 0;
  BG_GetWeaponModelVariant(w.weapon, w.alt, &variant, &camo, nullptr);
  // The outer array is made before the gun model is tested, so a weapon without one returns an
  // empty array.
  Scr_MakeArray();
  const char* gun = ModelName(BG_GetWeaponGunModel(w.weapon, w.alt, variant ? 1 : 0));
  if (!gun) return;
  const WeaponDef* def = BG_GetWeaponDefForMode(w.weapon, w.alt);
  // The second array becomes the single element of the first. It must be filled completely before
  // the last append moves it into the outer one.
  Scr_MakeArray();
  Scr_AddString(gun);
  Scr_AppendToArrayWithKey(SL_FindString("weapon"));
  const char* world = def && def->worldModels ? ModelName(def->worldModels[variant ? 1 : 0]) : nullptr;
  if (world) {
    Scr_AddString(world);
    Scr_AppendToArrayWithKey(SL_FindString("worldModel"));
  }
  Scr_AppendToArray();
}

void GScr_GetWeaponFlashTag() {
  ScrWeaponArg w;
  Scr_GetWeaponArg(0, false, &w);
  // Here "" and "none" raise the error too, unlike in the functions that use LenientWeapon.
  if (!BG_GetWeaponIndex(w.weapon)) {
    Scr_Error();
    return;
  }
  const char* tag = BG_GetWeaponFlashTag(w.weapon, false);
  Scr_AddString(tag ? tag : "");
}

void GScr_WeaponClipSize() {
  ScrWeaponArg w;
  if (!CheckedWeapon(&w)) return;
  bool failed;
  const PlayerState* ps = OptionalPlayerArg(1, &failed);
  if (failed) return;
  // Without a player argument ps is null, and the size is asked for the weapon alone.
  Scr_AddInt(BG_GetClipSize(ps, w.weapon, w.alt));
}

void GScr_WeaponAmmoCapacity() {
  ScrWeaponArg w;
  if (!CheckedWeapon(&w)) return;
  bool failed;
  const PlayerState* ps = OptionalPlayerArg(1, &failed);
  if (failed) return;
  const WeaponDef* def = BG_GetWeaponDefForMode(w.weapon, w.alt);
  int32_t capacity = def ? def->maxAmmo : 0;
  // The perk adds one and a half times the capacity to the capacity itself, so 100 becomes 250.
  // The added part is cut to a whole number: 25 becomes 25 + 37 = 62.
  if (ps && BG_HasPerk(ps->perks, kAmmoCapacityPerk)) capacity += static_cast<int32_t>(capacity * 1.5f);
  Scr_AddInt(capacity);
}

void GScr_WeaponIsAuto() {
  ScrWeaponArg w;
  if (!CheckedWeapon(&w)) return;
  const WeaponDef* def = BG_GetWeaponDefForMode(w.weapon, w.alt);
  // Fire type 0 is not enough by itself; a weapon of another type, such as a projectile one, gives
  // 0.
  Scr_AddInt(def && def->fireType == 0 && BG_GetWeaponType(w.weapon, w.alt) == WEAPTYPE_BULLET ? 1 : 0);
}

void GScr_WeaponIsSemiAuto() {
  ScrWeaponArg w;
  if (!CheckedWeapon(&w)) return;
  const WeaponDef* def = BG_GetWeaponDefForMode(w.weapon, w.alt);
  // Two fire types count as semi-automatic, 1 and 6.
  const bool single = def && (def->fireType == 1 || def->fireType == 6);
  Scr_AddInt(single && BG_GetWeaponType(w.weapon, w.alt) == WEAPTYPE_BULLET ? 1 : 0);
}

void GScr_WeaponBurstCount() {
  ScrWeaponArg w;
  if (!CheckedWeapon(&w)) return;
  const WeaponDef* def = BG_GetWeaponDefForMode(w.weapon, w.alt);
  const uint32_t t = def ? def->fireType : 0;
  // For types 2 to 5 the fire type is itself the number of shots, so type 3 gives 3. Other types
  // have no burst and give 0.
  Scr_AddInt(t >= 2 && t <= 5 ? static_cast<int32_t>(t) : 0);
}

void GScr_WeaponBoolSettingB() {
  ScrWeaponArg w;
  if (!CheckedWeapon(&w)) return;
  Scr_AddInt(BG_GetWeaponBoolField(w.weapon, w.alt, WEAPON_KEY_SCRIPT_BOOL_B) ? 1 : 0);
}

void GScr_WeaponBoolSettingA() {
  ScrWeaponArg w;
  // Read without the name check so that an unknown weapon can be answered with 1. The check is
  // then made separately for a weapon that does exist.
  Scr_GetWeaponArg(0, false, &w);
  if (!BG_GetWeaponIndex(w.weapon)) {
    Scr_AddInt(1);
    return;
  }
  if (!Scr_CheckWeaponNameMatches(w.weapon, w.alt, Scr_GetString(0))) return;
  Scr_AddInt(BG_GetWeaponBoolField(w.weapon, w.alt, WEAPON_KEY_SCRIPT_BOOL_A) ? 1 : 0);
}

void GScr_WeaponIntSetting() {
  ScrWeaponArg w;
  if (!CheckedWeapon(&w)) return;
  Scr_AddInt(BG_GetWeaponIntField(w.weapon, w.alt, WEAPON_KEY_SCRIPT_INT));
}

void GScr_WeaponType() {
  ScrWeaponArg w;
  if (!CheckedWeapon(&w)) return;
  Scr_AddString(TableName(kWeaponTypeNames, WEAPTYPE_COUNT, BG_GetWeaponType(w.weapon, w.alt)));
}

void GScr_WeaponClass() {
  ScrWeaponArg w;
  Scr_GetWeaponArg(0, false, &w);
  if (!BG_GetWeaponIndex(w.weapon)) {
    // An unknown weapon is answered with "none" and no error, the same text TableName gives for a
    // class outside the table.
    Scr_AddString("none");
    return;
  }
  Scr_AddString(TableName(kWeaponClassNames, WEAPCLASS_COUNT, BG_GetWeaponClass(w.weapon, w.alt)));
}

void GScr_WeaponInventoryType() {
  // The prefix is tested before the weapon is looked up, so a name starting with "alt_" gets its
  // answer whether or not such a weapon exists.
  if (IsAltName(Scr_GetString(0))) {
    Scr_AddString("altmode");
    return;
  }
  ScrWeaponArg w;
  if (!CheckedWeapon(&w)) return;
  // Alternate names have already been answered, so the normal mode is asked for. Without a
  // definition the index 0 reads as "primary".
  const WeaponDef* def = BG_GetWeaponDefForMode(w.weapon, false);
  Scr_AddString(TableName(kInventoryTypeNames, WEAPINVENTORY_COUNT, def ? def->inventoryType : 0));
}

void GScr_WeaponAltWeapon() {
  // A name already in alternate mode is not led back to its main weapon; it has no alternate of
  // its own.
  if (IsAltName(Scr_GetString(0))) {
    Scr_AddString("none");
    return;
  }
  ScrWeaponArg w;
  if (!CheckedWeapon(&w)) return;
  Scr_PushWeaponName(BG_GetWeaponIndex(w.weapon) ? BG_GetAltWeapon(w.weapon) : 0, false, false);
}

void GScr_WeaponFireTime() {
  ScrWeaponArg w;
  if (!CheckedWeapon(&w)) return;
  int32_t fireTime = 0, fireDelay = 0;
  if (BG_GetWeaponIndex(w.weapon)) {
    BG_GetWeaponFireTiming(w.weapon, w.alt, BG_IsWeaponAkimbo(w.weapon), 0, &fireTime, &fireDelay);
  }
  // The stored time is scaled by a thousandth for scripts, so 85 becomes 0.085. The delay is
  // fetched by the same call but is not part of the answer.
  Scr_AddFloat(static_cast<float>(fireTime) * 0.001f);
}

void GScr_GetAmmoCount(uint32_t entref, uint32_t) {
  PlayerState* ps = Scr_GetPlayerOrAgentState(entref);
  if (!ps) return;
  ScrWeaponArg w;
  if (!CheckedWeapon(&w)) return;
  Scr_AddInt(BG_GetWeaponIndex(w.weapon) ? BG_GetTotalAmmo(ps, w.weapon, w.alt) : 0);
}

void GScr_ItemWeaponSetAmmo(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return;
  const int32_t clip = Scr_GetInt(0), stock = Scr_GetInt(1);
  // The second clip takes the first clip's count unless the script gives its own.
  const int32_t clipLeft = Scr_GetNumParam() > 2 ? Scr_GetInt(2) : clip;
  const int32_t altMode = Scr_GetNumParam() > 3 ? Scr_GetInt(3) : 0;
  // The mode must be tested before it indexes the item's records, where 0 is the normal and 1 the
  // alternate mode.
  if (ent->s.eType != ET_ITEM || clip < 0 || stock < 0 || clipLeft < 0 || altMode < 0 || altMode > 1) {
    Scr_Error();
    return;
  }
  WeaponItemAmmo* record = &ent->item[altMode];
  // A mode with no weapon in its record is left alone without an error.
  if (!BG_GetWeaponIndex(record->weapon)) return;
  const int32_t size = BG_GetClipSize(nullptr, record->weapon, altMode == 1);
  record->stock = stock;
  // The clips are limited to the clip size but the stock is not: with size 30, a clip of 50 and a
  // stock of 200 are stored as 30 and 200.
  record->clip = clip < size ? clip : size;
  if (record->flags & 0x1) record->clip2 = clipLeft < size ? clipLeft : size;
}

void GScr_ApplyWeaponHideParts(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return;
  DObj* obj = Com_GetServerDObj(ent->s.number);
  if (!obj) {
    Scr_Error();
    return;
  }
  ScrWeaponArg w;
  if (!LenientWeapon(&w)) return;
  // Without a model name the parts of the first model are hidden.
  int model = 0;
  if (Scr_GetNumParam() > 1) {
    const char* name = Scr_GetString(1);
    if (!name) return;
    int skip = Scr_GetNumParam() > 2 ? Scr_GetInt(2) : 0;
    model = -1;
    for (int i = 0; i < DObj_GetNumModels(obj); i++) {
      const XModel* m = DObj_GetModel(obj, i);
      if (!m || !m->name || I_stricmp(m->name, name) != 0) continue;
      // Skips that many matches, so the same model attached more than once can be told apart: 1
      // picks the second copy. A negative count acts like 0.
      if (skip-- > 0) continue;
      model = i;
      break;
    }
    // A name that was given but not found is an error; it does not fall back to the first model.
    if (model < 0) {
      Scr_Error();
      return;
    }
  }
  BG_SetWeaponHidePartBits(obj, w.weapon, model, 0);
}

void GScr_GetWeaponHitLocMultiplier(uint32_t entref, uint32_t) {
  PlayerState* ps = Scr_GetPlayerOrAgentState(entref);
  if (!ps) return;
  if (Scr_GetNumParam() != 2) {
    Scr_Error();
    return;
  }
  ScrWeaponArg w;
  Scr_GetWeaponArg(0, false, &w);
  const uint32_t location = G_HitLocationFromString(Scr_GetConstString(1));
  // The mode comes from the player's current weapon flags, so an "alt_" prefix in the name does
  // not decide it.
  const bool alt = (ps->weapFlags & kWeapFlagAlternate) != 0;
  Scr_AddFloat(G_GetWeaponHitLocMultiplier(location, w.weapon, alt));
}

void GScr_WeaponIsClipOnly() {
  ScrWeaponArg w;
  Scr_GetWeaponArg(0, false, &w);
  bool clipOnly = false;
  if (BG_GetWeaponIndex(w.weapon)) {
    // The flag is read through FlagDef, so an alternate name answers for the alternate weapon
    // where there is one.
    const WeaponDef* def = FlagDef(w);
    clipOnly = def && reinterpret_cast<const uint8_t*>(def)[WEAPON_KEY_CLIP_ONLY] != 0;
  }
  Scr_AddBool(clipOnly);
}

void GScr_WeaponDefFlagA() { PushDefFlag(WEAPON_KEY_DEF_FLAG_A); }
void GScr_WeaponDefFlagB() { PushDefFlag(WEAPON_KEY_DEF_FLAG_B); }
void GScr_WeaponDefFlagC() { PushDefFlag(WEAPON_KEY_DEF_FLAG_C); }

void GScr_WeaponAttachmentBoolField() {
  ScrWeaponArg w;
  if (!CheckedWeapon(&w)) return;
  // The index is tested again because a name can pass the check and still stand for no weapon,
  // which answers 0.
  Scr_AddInt(BG_GetWeaponIndex(w.weapon) && BG_GetWeaponBoolField(w.weapon, w.alt, WEAPON_KEY_ATTACHMENT_BOOL) ? 1 : 0);
}

void GScr_WeaponIsSilenced() {
  ScrWeaponArg w;
  if (!CheckedWeapon(&w)) return;
  Scr_AddInt(BG_GetWeaponIndex(w.weapon) && BG_IsWeaponSilenced(w.weapon, w.alt) ? 1 : 0);
}

void GScr_GetWeaponWorldModelName() {
  ScrWeaponArg w;
  const char* name = Scr_GetString(0);
  Scr_GetWeaponArg(0, false, &w);
  if (!BG_GetWeaponIndex(w.weapon)) {
    // An empty name gets an empty string as its answer, where LenientWeapon would leave the script
    // without a value.
    if (IsEmptyOrNone(name)) {
      Scr_AddString("");
    } else {
      Scr_Error();
    }
    return;
  }
  const WeaponDef* def = BG_GetWeaponDefForMode(w.weapon, w.alt);
  int variant = Scr_GetNumParam() > 1 ? Scr_GetInt(1) : 0;
  const XModel* const* models = def ? def->worldModels : nullptr;
  // Variant 1 is used just when the weapon has that model; any other request falls back to model
  // 0.
  if (variant != 1 || !models || !models[1]) variant = 0;
  const char* model = models ? ModelName(models[variant]) : nullptr;
  Scr_AddString(model ? model : "");
}

void GScr_GetWeaponDisplayName() {
  ScrWeaponArg w;
  if (!LenientWeapon(&w)) return;
  const char* text = CG_GetLocalizedWeaponName(w.weapon, w.alt);
  Scr_AddString(text ? text : "");
}

void GScr_GetWeaponBaseName() {
  ScrWeaponArg w;
  if (!LenientWeapon(&w)) return;
  char base[BG_WEAPON_NAME_SIZE];
  BG_GetWeaponBaseName(BG_GetWeaponIndex(w.weapon), base, sizeof(base));
  Scr_AddString(base);
}

void GScr_GetWeaponAttachmentNames() {
  ScrWeaponArg w;
  if (!LenientWeapon(&w)) return;
  const bool all = Scr_GetNumParam() > 1 && Scr_GetInt(1) != 0;
  // Flagged attachments are left out by default, and a nonzero second argument brings them back.
  // GScr_GetWeaponAttachments uses its second argument the other way, to narrow the list.
  PushAttachmentNames(w.weapon, false, !all);
}

void GScr_GetEntityWeaponName() {
  GameEntity* ent = Scr_GetEntityArg(0);
  if (!ent) return;
  // An entity without a weapon pushes nothing and raises no error.
  if (!BG_GetWeaponIndex(ent->s.weapon)) return;
  Scr_PushWeaponName(ent->s.weapon, ent->s.weaponFlag != 0, true);
}
