/*
 * Translates between perk names, indices, table numbers, slots and icons, and registers the perk
 * settings. Two numberings exist side by side: the index is a position in the built-in name list,
 * while the number is read from column 0 of the perk string table, so one must not be passed where
 * the other is expected. Names are in column 1 of that table and icons in column 5.
 */
#include "bgame/bg_perks.h"

#include <cerrno>
#include <cfloat>
#include <climits>
#include <cstdlib>

#include "core/config/dvar.h"
#include "core/platform/com_error.h"
#include "core/text/q_string.h"
#include "database/db_stringtable.h"

namespace {

// The position is the perk index that BgPerk and the perk bits use, so the order must stay.
// specialty_holdbreathwhileads is at 37, which is bit 5 of perks[1]; an entry inserted before it
// would shift it and those after it.
const char* const s_perkNames[PERK_COUNT] = {
    "specialty_bulletaccuracy", "specialty_fastreload", "specialty_rof", "specialty_holdbreath",
    "specialty_longersprint", "specialty_detectexplosive", "specialty_exposeenemy", "specialty_extraammo",
    "specialty_twoprimaries", "specialty_armorvest", "specialty_fraggrenade", "specialty_specialgrenade",
    "specialty_extendedmags", "specialty_lightweight", "specialty_marathon", "specialty_quickdraw",
    "specialty_improvedholdbreath", "specialty_fastsprintrecovery", "specialty_extendedmelee",
    "specialty_fastoffhand", "specialty_stalker", "specialty_extratactical", "specialty_extralethal",
    "specialty_recoil", "specialty_flinch", "specialty_fastmantle", "specialty_detectintel",
    "specialty_overdrive", "specialty_overdrive2", "specialty_overdrive3", "specialty_resistexplosion",
    "specialty_resistshellshock", "specialty_exo_blastsuppressor", "specialty_exo_slamboots",
    "specialty_extended_battery", "specialty_extended_battery2", "specialty_extendeddetectgren",
    "specialty_holdbreathwhileads", "specialty_longerrange", "specialty_fastermelee", "specialty_reducedsway",
    "specialty_bulletpenetration", "specialty_grenadepulldeath", "specialty_pistoldeath", "specialty_quieter",
    "specialty_parabolic", "specialty_bulletdamage", "specialty_sprintfire", "specialty_notused",
    "specialty_explosivebullets", "specialty_scavenger", "specialty_coldblooded", "specialty_radarimmune",
    "specialty_blindeye", "specialty_plainsight", "specialty_noplayertarget", "specialty_heartbreaker",
    "specialty_selectivehearing", "specialty_fastsnipe", "specialty_spygame", "specialty_automantle",
    "specialty_quickswap", "specialty_lowprofile", "specialty_empimmune", "specialty_detectgrenade",
    "specialty_throwback", "specialty_radarblip", "specialty_radararrow", "specialty_moreminimap",
    "specialty_enhancedtracer", "specialty_radarjuggernaut", "specialty_sprintreload",
    "specialty_activecloaking", "specialty_nojumpfriction", "specialty_fastclimb",
    "specialty_perkbreak_radar", "specialty_highroller", "specialty_hard_shell", "specialty_class_fasthands",
    "specialty_class_flakjacket", "specialty_class_dexterity", "specialty_silentkill",
    "specialty_noscopeoutline", "specialty_superbulletpenetration", "specialty_exo_dodgethruster",
    "specialty_exo_skidplates", "specialty_exo_boostshocks", "specialty_exo_ping", "specialty_fastsprintads",
    "specialty_fastoffhandrecovery", "specialty_minion", "specialty_exoping_immune",
    "specialty_bulletresupply", "specialty_lethalresupply", "specialty_tacticalresupply",
    "specialty_explosiveammoresupply", "specialty_ballcarrier", "specialty_uav_paint",
    "specialty_wildcard_dualtacticals", "specialty_wildcard_duallethals", "specialty_exo_creature",
    "specialty_stockpile",
};

// The position is the slot number that BG_PerkSlot takes, so "equipment" is slot 7 and "unused"
// keeps slot 6 occupied.
const char* const s_perkSlotNames[PERK_SLOT_COUNT] = {"perk0", "perk1",  "perk2",     "perk3",      "perk4",
                                                      "perk5", "unused", "equipment", "proficiency"};

constexpr uint32_t PERK_DVAR_FLAGS = 0x4;

// Asks for the asset on every call and keeps no pointer between calls.
const StringTable* PerkTable() {
  const StringTable* table = nullptr;
  return StringTable_GetAsset(PERK_TABLE, &table);
}

int ParsePerkNumber(const StringTable* table, int row, const char* text) {
  // strtol leaves errno alone on success, so an old error has to be cleared before the check.
  errno = 0;
  char* end;
  const long value = strtol(text, &end, 10);
  // Trailing text such as the x in "12x" is an error, as is a value outside int where long is
  // wider. An empty text would pass as 0, which is why the caller turns empty cells away first.
  if (*end || errno || value < INT_MIN || value > INT_MAX) {
    Com_Error(ERR_DROP, "%s row %d: the perk number '%s' is not a number", table->name, row, text);
  }
  return static_cast<int>(value);
}

}  // namespace

// Ignores case and searches the built-in list, not the string table; null and unknown names both
// give PERK_UNKNOWN.
int BG_GetPerkIndexForName(const char* name) {
  if (!name) return PERK_UNKNOWN;
  for (int i = 0; i < PERK_COUNT; i++) {
    if (I_stricmp(s_perkNames[i], name) == 0) return i;
  }
  return PERK_UNKNOWN;
}

const char* BG_GetPerkName(int index) { return index >= 0 && index < PERK_COUNT ? s_perkNames[index] : nullptr; }

// The number is 0 whenever false is returned. A missing row or an empty number cell gives false,
// but a cell that holds something other than a number raises an error.
bool BG_GetPerkNumberForName(const char* name, int* number) {
  *number = 0;
  if (!name) return false;
  const StringTable* table = PerkTable();
  const int row = StringTable_LookupRowNum(table, 1, name);
  if (row < 0) return false;
  const char* text = StringTable_GetColumnValueForRow(table, row, 0);
  if (!text[0]) return false;
  *number = ParsePerkNumber(table, row, text);
  return true;
}

bool BG_GetPerkNameForNumber(int number, const char** name) {
  // The table is searched as text, so the number is written out in decimal first; 16 characters
  // hold the longest int, -2147483648, with its terminator.
  char key[16];
  I_snprintf(key, sizeof(key), "%i", number);
  *name = StringTable_Lookup(PerkTable(), 0, key, 1);
  // name is set in either case and points to empty text when this returns false.
  return (*name)[0] != 0;
}

// PERK_SLOT_COUNT means not found. It is one past the last slot, so check for it before calling
// BG_PerkSlot, which indexes its array without a range test.
int BG_GetPerkSlotForName(const char* name) {
  if (!name) return PERK_SLOT_COUNT;
  for (int i = 0; i < PERK_SLOT_COUNT; i++) {
    if (I_stricmp(s_perkSlotNames[i], name) == 0) return i;
  }
  return PERK_SLOT_COUNT;
}

const char* BG_GetPerkIcon(const char* name) { return name ? StringTable_Lookup(PerkTable(), 1, name, 5) : ""; }

// The values after the empty text are the default, the minimum and the maximum; the flags are the
// same for all of them.
void BG_RegisterPerkSettings() {
  const uint32_t f = PERK_DVAR_FLAGS;
  Dvar_RegisterFloat(PERK_DVAR_BULLET_ACCURACY, "", 0.65f, 0.0f, 1.0f, f);
  Dvar_RegisterFloat(PERK_DVAR_FAST_RELOAD, "", 0.5f, 0.0f, 1.0f, f);
  Dvar_RegisterFloat(PERK_DVAR_RATE_OF_FIRE, "", 0.75f, 0.0f, 1.0f, f);
  Dvar_RegisterFloat(0xD8D0399A, "", 5.0f, 0.0f, FLT_MAX, f);
  Dvar_RegisterFloat(0x5470B48C, "", 10.0f, 0.0f, FLT_MAX, f);
  // The same setting as BG_DVAR_PENETRATION_PERK_SCALE in bg_perk_bits.h, so the two hashes must
  // stay equal.
  Dvar_RegisterFloat(0xFE91D330, "", 2.0f, 0.0f, 30.0f, f);
  Dvar_RegisterFloat(0xF92F66E9, "", 400.0f, 0.0f, FLT_MAX, f);
  Dvar_RegisterFloat(0x1C083A40, "", 180.0f, 0.0f, 180.0f, f);
  // The default is a perk name spelled as in the list above, so renaming that entry means changing
  // it here too.
  Dvar_RegisterString(0x73CC6AF2, "", "specialty_parabolic", f);
  Dvar_RegisterFloat(0x6C018B29, "", 2.0f, 0.0f, FLT_MAX, f);
  Dvar_RegisterInt(PERK_DVAR_EXTRA_LETHAL, "", 1, 0, 2, f);
  Dvar_RegisterInt(PERK_DVAR_EXTRA_TACTICAL, "", 1, 0, 2, f);
  // The rifle and the sniper class share this one setting.
  Dvar_RegisterInt(PERK_DVAR_EXTENDED_MAGS_RIFLE, "", 10, 0, INT_MAX, f);
  Dvar_RegisterInt(PERK_DVAR_EXTENDED_MAGS_RIFLE, "", 10, 0, INT_MAX, f);
  Dvar_RegisterInt(PERK_DVAR_EXTENDED_MAGS_MG, "", 10, 0, INT_MAX, f);
  Dvar_RegisterInt(PERK_DVAR_EXTENDED_MAGS_SMG, "", 10, 0, INT_MAX, f);
  Dvar_RegisterInt(PERK_DVAR_EXTENDED_MAGS_SPREAD, "", 5, 0, INT_MAX, f);
  Dvar_RegisterInt(PERK_DVAR_EXTENDED_MAGS_PISTOL, "", 5, 0, INT_MAX, f);
  Dvar_RegisterFloat(0x9CFC702C, "", 0.75f, 0.0f, FLT_MAX, f);
  // The minimum of 0.1, unlike the 0 of most settings here, keeps the value from reaching zero.
  Dvar_RegisterFloat(0x55B61FBA, "", 1.5f, 0.1f, FLT_MAX, f);
  Dvar_RegisterFloat(0x133DA9D1, "", 1.25f, 0.1f, FLT_MAX, f);
  Dvar_RegisterFloat(0xC4894119, "", 1.5f, 1.0f, 2.0f, f);
  Dvar_RegisterFloat(0xA0037AB1, "", 2.0f, 0.1f, FLT_MAX, f);
  Dvar_RegisterFloat(0xE9C25D3C, "", 0.6f, 0.0f, 1.0f, f);
  Dvar_RegisterFloat(0xB9751BC6, "", 0.6f, 0.0f, 1.0f, f);
  // Registered, read by nobody.
  Dvar_RegisterFloat(0x5972A18B, "", 0.25f, 0.0f, FLT_MAX, f);
  Dvar_RegisterFloat(0xF413AC08, "", 0.25f, 0.0f, FLT_MAX, f);
  Dvar_RegisterFloat(0xCABB24FA, "", 2.0f, 0.0f, FLT_MAX, f);
  Dvar_RegisterFloat(0x8331513E, "", 0.25f, 0.0f, FLT_MAX, f);
}
