/*
 * Holds the damage multiplier of each hit location and the interned script strings for hit
 * locations and means of death. G_LoadHitLocationTable sets defaults and overlays the table file;
 * G_GetWeaponHitLocMultiplier then combines that table with a weapon's own multipliers. The
 * conversions between ids and strings share one set of names, which G_HitLocationFromString
 * expects to be interned already.
 */
#include "game/g_hitloc.h"

#include <cstddef>

#include "bgame/weapons/bg_weapon_def.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "core/platform/com_error.h"
#include "core/text/field_table.h"
#include "database/db_rawfile.h"
#include "game/g_records.h"
#include "script/scr_stringlist.h"
#include "script/scr_vm.h"

namespace {

// Indexed by means of death, so the order must follow the MOD_ values.
const char* const s_modNames[MOD_NUM] = {
    "MOD_UNKNOWN",      "MOD_PISTOL_BULLET",     "MOD_RIFLE_BULLET", "MOD_EXPLOSIVE_BULLET", "MOD_GRENADE",
    "MOD_GRENADE_SPLASH", "MOD_PROJECTILE",      "MOD_PROJECTILE_SPLASH", "MOD_MELEE",       "MOD_HEAD_SHOT",
    "MOD_MELEE_DOG",    "MOD_MELEE_ALIEN",       "MOD_CRUSH",        "MOD_FALLING",          "MOD_SUICIDE",
    "MOD_TRIGGER_HURT", "MOD_EXPLOSIVE",         "MOD_IMPACT",       "MOD_ENERGY",
};

constexpr int kFieldLocationMultipliers = static_cast<int>(offsetof(WeaponDef, locationDamageMultipliers));

struct HitLocGlobals {
  float multipliers[HITLOC_NUM];
  uint32_t names[HITLOC_NUM];
  uint32_t modNames[MOD_NUM];
  uint32_t badMod;
};
HitLocGlobals s_hitloc;

// The strings are interned once for the process: they outlive every level.
void InternNames() {
  // The first name stands for the whole set: if its id still resolves, the rest are taken as
  // present.
  if (s_hitloc.names[0] && SL_ConvertToString(s_hitloc.names[0])) return;
  for (uint32_t i = 0; i < HITLOC_NUM; i++) s_hitloc.names[i] = SL_GetString(g_hitLocationNames[i], SL_USER_FIXED);
  for (uint32_t i = 0; i < MOD_NUM; i++) s_hitloc.modNames[i] = SL_GetString(s_modNames[i], SL_USER_FIXED);
  s_hitloc.badMod = SL_GetString("badMOD", SL_USER_FIXED);
}

}  // namespace

void G_LoadHitLocationTable() {
  // Clearing the ids makes InternNames intern the whole set again on each load.
  for (uint32_t& id : s_hitloc.names) id = 0;
  InternNames();
  FieldDef fields[HITLOC_NUM];
  for (uint32_t i = 0; i < HITLOC_NUM; i++) {
    s_hitloc.multipliers[i] = 1.0f;
    // The parser writes into the bare float array, so each offset is counted from its start:
    // location 3 lands at byte 12.
    fields[i] = {g_hitLocationNames[i], static_cast<int32_t>(i * sizeof(float)), FIELD_TYPE_FLOAT, 0};
  }
  // Set after the defaults and before the parse, so a value in the file can still replace it.
  s_hitloc.multipliers[HITLOC_GUN] = 0.0f;
  char buffer[COM_TYPED_RAWFILE_SIZE];
  const char* text = Com_LoadTypedRawFileChecked(HITLOC_TABLE_FILE, "hitloc damage table", "LOCDMGTABLE", buffer);
  if (!Com_ParseFieldsIntoStruct(s_hitloc.multipliers, fields, HITLOC_NUM, text, 0, nullptr, nullptr)) {
    Com_Error(ERR_DROP, "\x1f" "Error parsing hitloc damage table %s\n", HITLOC_TABLE_FILE);
  }
}

float G_GetWeaponHitLocMultiplier(uint32_t hitLoc, WeaponValue weapon, bool alt) {
  if (hitLoc >= HITLOC_NUM) return 1.0f;
  const float base = s_hitloc.multipliers[hitLoc];
  // The weapon's own multipliers apply just to bullet weapons other than turrets; others use the
  // table value alone.
  if (BG_GetWeaponIndex(weapon) == 0 || BG_GetWeaponType(weapon, alt) != WEAPTYPE_BULLET ||
      BG_GetWeaponClass(weapon, alt) == WEAPCLASS_TURRET) {
    return base;
  }
  if (!BG_GetWeaponDefForMode(weapon, alt)->locationDamageMultipliers) return base;
  // The two factors multiply: a table value of 1.5 and a weapon value of 0.5 give 0.75.
  return base * BG_GetWeaponFloatArrayField(weapon, alt, kFieldLocationMultipliers, static_cast<int>(hitLoc));
}

uint32_t G_HitLocationFromString(uint32_t name) {
  for (uint32_t i = 0; i < HITLOC_NUM; i++) {
    // Id 0 is no string and must not match a slot that has not been interned.
    if (name && s_hitloc.names[i] == name) return i;
  }
  return HITLOC_NONE;
}

// hitLoc must be below HITLOC_NUM, as it indexes the table directly.
uint32_t G_HitLocationName(uint32_t hitLoc) {
  InternNames();
  return s_hitloc.names[hitLoc];
}

uint32_t G_MeansOfDeathName(uint32_t meansOfDeath) {
  InternNames();
  // An out-of-range value yields the "badMOD" string, so scripts still receive a name.
  return meansOfDeath < MOD_NUM ? s_hitloc.modNames[meansOfDeath] : s_hitloc.badMod;
}

uint32_t Scr_GetHitLocationArg(uint32_t index) {
  InternNames();
  const uint32_t name = Scr_GetConstString(index);
  for (uint32_t i = 0; i < HITLOC_NUM; i++) {
    if (s_hitloc.names[i] == name) return i;
  }
  // An unknown name raises a script error here, whereas G_HitLocationFromString quietly returns
  // HITLOC_NONE.
  Scr_Error();
  return HITLOC_NONE;
}

