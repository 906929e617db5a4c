/*
 * Looks up the sound alias lists a level needs once, at registration, and keeps them in one static
 * record that the getters read by name or index. CG_RegisterLevelSounds empties the record and
 * fills it table by table; names are put together from a prefix plus a surface, side or number.
 * Optional names go through SND_FindLoadedAliasList, whose null result selects a fallback, and the
 * last resort usually goes through SND_FindAliasList. Pointers to tables handed out by the getters
 * point into the record, so their contents change when it is registered again or cleared.
 */
#include "cgame/art/cg_level_sounds.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/config/game_messages.h"
#include "core/text/q_string.h"
#include "database/db_assettypes.h"
#include "database/db_registry.h"
#include "database/db_stringtable.h"
#include "physics/phys_preset.h"
#include "sound/snd_alias.h"
#include "sound/snd_cgame_services.h"
#include "sound/snd_helpers.h"

namespace {

constexpr int kNameSize = 128;

// Built with one table for both feet. These names are also the keys CG_GetStepSoundTable compares
// with, so callers must pass the same spelling.
const char* const kOtherSteps[] = {"step_sprint", "step_run",       "step_walk",        "step_crchwalk",
                                   "step_prone",  "step_prone_drop", "step_prone_stand", "step_jump",
                                   "step_land_lt", "step_land_med",  "step_land_hv",     "step_land_damage"};
// The only steps built with separate right and left lists, from names ending in _r and _l.
const char* const kPlayerFootSteps[] = {"step_sprint_plr", "step_run_plr", "step_walk_plr", "step_crchwalk_plr",
                                        "step_prone_plr"};
const char* const kPlayerSteps[] = {"step_prone_plr_drop", "step_prone_plr_stand", "step_jump_plr", "step_land_plr_lt",
                                    "step_land_plr_med",   "step_land_plr_hv",     "step_land_plr_dmg"};
const char* const kGear[] = {
    "gear_rattle_sprint",     "gear_rattle_run",          "gear_rattle_walk",
    "gear_rattle_crchwalk",   "gear_rattle_crchrun",      "gear_rattle_crouch_drop",
    "gear_rattle_crouch_stand", "gear_rattle_prone",      "gear_rattle_prone_drop",
    "gear_rattle_prone_stand", "gear_rattle_jump",        "gear_rattle_lt_land",
    "gear_rattle_med_land",   "gear_rattle_hv_land",      "gear_rattle_dmg_land",
    "gear_rattle_mantle",     "gear_rattle_plr_sprint_r", "gear_rattle_plr_sprint_l",
    "gear_rattle_plr_run_r",  "gear_rattle_plr_run_l",    "gear_rattle_plr_walk_r",
    "gear_rattle_plr_walk_l", "gear_rattle_plr_crchwalk_r", "gear_rattle_plr_crchwalk_l",
    "gear_rattle_plr_crchrun_r", "gear_rattle_plr_crchrun_l", "gear_rattle_plr_crouch_drop",
    "gear_rattle_plr_crouch_stand", "gear_rattle_plr_prone_r", "gear_rattle_plr_prone_l",
    "gear_rattle_plr_prone_drop", "gear_rattle_plr_prone_stand", "gear_rattle_plr_jump",
    "gear_rattle_plr_lt_land", "gear_rattle_plr_med_land", "gear_rattle_plr_hv_land",
    "gear_rattle_plr_dmg_land", "gear_rattle_plr_mantle"};
// The position here is the index into the impacts table, as it is for the flesh prefixes and their
// table.
const char* const kImpactPrefixes[] = {"grenade_explode",       "null_material",     "bullet_small",
                                       "bullet_large",          "bullet_ap",         "bulletspray_small",
                                       "bullet_small_exit",     "bullet_large_exit", "bullet_ap_exit",
                                       "bulletspray_small_exit", "beam_hit"};
// bulletspray_small has to stay last: CG_RegisterLevelSounds strips some results from the last
// entry.
const char* const kFleshPrefixes[] = {"bullet_small", "bullet_large", "bullet_ap", "bulletspray_small"};
// Left and right pairs from near to far; CG_GetBeamWhizbyPair finds a pair at band * 2.
const char* const kBeamWhizby[6] = {"whizby_beam_near_L",   "whizby_beam_near_R", "whizby_beam_medium_L",
                                    "whizby_beam_medium_R", "whizby_beam_far_L",  "whizby_beam_far_R"};
constexpr int kImpactCount = static_cast<int>(sizeof(kImpactPrefixes) / sizeof(kImpactPrefixes[0]));
constexpr int kFleshCount = static_cast<int>(sizeof(kFleshPrefixes) / sizeof(kFleshPrefixes[0]));
// The order is the slot number that CG_GetMeleeSound takes, so a name can't be moved without
// changing its callers.
const char* const kMeleeSlots[CG_MELEE_NAMED_SLOTS] = {
    "melee_knife_swipe_start_plr",    "melee_knife_swipe_start_npc",  "melee_knife_stab_upper_start_plr",
    "melee_knife_stab_upper_start_npc", "wpn_combatknife_stab_plr",   "wpn_combatknife_stab_npc",
    "melee_knife_stab_upper_hit_plr", "melee_knife_stab_upper_hit_npc", "wpn_combatknife_plr",
    "wpn_combatknife_npc",            "melee_knife_hit_other",        "melee_knife_hit_shield"};
// Places 0, 1 and 2 are the range numbers of CG_GetWhizbyTable, and the flyby counts are passed on
// in the same order.
const char* const kWhizbyRanges[3] = {"whizby_near", "whizby_medium", "whizby_far"};
// The single lists, by name: riot shield and item sounds, the breath of both levels, UAV pings.
const char* const kSingles[] = {"null",
                                "wpn_riot_shield_plant_move",
                                "item_nightvision_on",
                                "item_nightvision_off",
                                "weap_sniper_heartbeat",
                                "weap_sniper_breathin",
                                "weap_sniper_breathout",
                                "weap_sniper_breathgasp",
                                "weap_offhand_select",
                                "breath_sprint_inhale_lvl1",
                                "breath_sprint_exhale_lvl1",
                                "breath_nosprint_inhale_lvl1",
                                "breath_nosprint_exhale_lvl1",
                                "breath_sprint_inhale_lvl2",
                                "breath_sprint_exhale_lvl2",
                                "breath_nosprint_inhale_lvl2",
                                "breath_nosprint_exhale_lvl2",
                                "uav_ping",
                                "uav_ping_alert"};
constexpr int kSingleCount = static_cast<int>(sizeof(kSingles) / sizeof(kSingles[0]));

// The three step arrays together, 12 + 5 + 7 = 24. CG_AddStepTable doesn't check its index, so a
// new step array has to be added to this sum as well.
constexpr int kStepCount = static_cast<int>(sizeof(kOtherSteps) / sizeof(kOtherSteps[0]) +
                                            sizeof(kPlayerFootSteps) / sizeof(kPlayerFootSteps[0]) +
                                            sizeof(kPlayerSteps) / sizeof(kPlayerSteps[0]));
constexpr int kGearCount = static_cast<int>(sizeof(kGear) / sizeof(kGear[0]));

struct CgMantleRow {
  float time;
  SndAliasList* alias;
};

struct CgLevelSounds {
  const char* stepNames[kStepCount];
  CgFootstepTable steps[kStepCount];
  int stepCount;
  SndAliasList* gear[kGearCount];
  // One row more than the timing table may fill; the last stays zeroed.
  CgMantleRow mantle[CG_MANTLE_TIMING_ROWS + 1];
  CgWhizbyTable whizby[3];
  CgSurfaceTable impacts[kImpactCount];
  CgFleshSounds flesh[kFleshCount];
  SndAliasList* beamWhizby[6];
  // Only set 0 is filled; every weapon's set index is 0.
  SndAliasList* melee[CG_MELEE_SOUND_SLOTS];
  uint8_t meleeSetOfWeapon[CG_MELEE_WEAPONS];
  SndAliasList* singles[kSingleCount];
  CgCollisionGroup collision[CG_COLLISION_GROUPS_MAX];
  int collisionCount;
};

CgLevelSounds s_levelSounds;

// Returns null when no such list is loaded, which callers use to pick a fallback. A format with a
// single %s ignores b.
SndAliasList* CG_FindLoadedf(const char* format, const char* a, const char* b = "") {
  char name[kNameSize];
  I_snprintf(name, sizeof(name), format, a, b);
  return SND_FindLoadedAliasList(name);
}

SndAliasList* CG_Findf(const char* format, const char* a, const char* b = "") {
  char name[kNameSize];
  I_snprintf(name, sizeof(name), format, a, b);
  return SND_FindAliasList(name);
}

// Fills one list per surface type for one side. The format is built first and the name second:
// side "_r" turns the first format into "%s_default_r", and prefix "step_run_plr" then gives
// "step_run_plr_default_r". An empty side gives the plain names.
void CG_BuildSided(const char* prefix, const char* side, CgSurfaceTable* out) {
  char format[32];
  I_snprintf(format, sizeof(format), "%%s_default%s", side);
  SndAliasList* fallback = CG_Findf(format, prefix);
  I_snprintf(format, sizeof(format), "%%s_%%s%s", side);
  for (int s = 0; s < CG_SURFACE_TYPE_COUNT; s++) {
    SndAliasList* list = CG_FindLoadedf(format, prefix, Com_GetSurfaceTypeName(s));
    // A surface without its own list gets the default, so entries differ only where a level has
    // loaded something special.
    out->entries[s] = list ? list : fallback;
  }
}

void CG_AddStepTable(const char* prefix, bool leftRight) {
  const int i = s_levelSounds.stepCount++;
  // Only the pointer is kept, so prefix must outlive the record; the string literals above do.
  s_levelSounds.stepNames[i] = prefix;
  CG_BuildFootstepTable(prefix, leftRight, &s_levelSounds.steps[i]);
}

// Column 0 of each row is the time and column 1 the alias name. Rows beyond CG_MANTLE_TIMING_ROWS
// are ignored, and without the table all rows stay at time 0 with no sound.
void CG_LoadMantleTiming() {
  for (CgMantleRow& row : s_levelSounds.mantle) row = {};
  if (!DB_XAssetExists(ASSET_TYPE_STRINGTABLE, CG_MANTLE_TIMING_TABLE)) return;
  const StringTable* table = nullptr;
  StringTable_GetAsset(CG_MANTLE_TIMING_TABLE, &table);
  const int rows = StringTable_GetRowCount(table);
  for (int i = 0; i < rows && i < CG_MANTLE_TIMING_ROWS; i++) {
    s_levelSounds.mantle[i].time = static_cast<float>(std::atof(StringTable_GetColumnValueForRow(table, i, 0)));
    s_levelSounds.mantle[i].alias = SND_FindAliasList(StringTable_GetColumnValueForRow(table, i, 1));
  }
}

// One group per distinct collision-sound prefix (letter case aside), in the presets' order.
void CG_BuildCollisionGroups(PhysPreset* const* presets, int count) {
  // Prefixes "wood", "metal" and "Wood" give two groups, and the third preset gets index 0. Each
  // preset adds one group at most, so limiting the presets also keeps the groups inside their
  // array.
  for (int p = 0; p < count && p < CG_COLLISION_GROUPS_MAX; p++) {
    PhysPreset* preset = presets[p];
    // A preset without a name counts as the empty prefix; all such presets share one group, which
    // CG_BuildSurfaceTable fills with the default collision sound.
    const char* prefix = preset->secondName ? preset->secondName : "";
    int g = 0;
    while (g < s_levelSounds.collisionCount && I_stricmp(s_levelSounds.collision[g].name, prefix) != 0) g++;
    if (g == s_levelSounds.collisionCount) {
      CgCollisionGroup& group = s_levelSounds.collision[s_levelSounds.collisionCount++];
      I_strncpy(group.name, prefix, sizeof(group.name));
      CG_BuildSurfaceTable(prefix, true, &group.surfaces);
      // The values come from the first preset with this prefix; later ones only join the group.
      group.values = preset->collisionSound;
    }
    // Written back into the preset asset. It is the index to pass to CG_GetCollisionSoundGroup,
    // and it holds only until the groups are built again.
    preset->impactSoundClass = static_cast<uint32_t>(g);
  }
}

}  // namespace

void CG_RegisterCollisionSounds() {
  XAssetHeader headers[CG_COLLISION_GROUPS_MAX];
  // The count may pass the array's size: only the presets written are grouped.
  const int count = DB_CollectXAssetsOfType(ASSET_TYPE_PHYSPRESET, headers, CG_COLLISION_GROUPS_MAX);
  // Starting from zero lets this be called by itself, without the rest of the level's sounds.
  s_levelSounds.collisionCount = 0;
  // Reads the headers as an array of preset pointers, which needs XAssetHeader to be exactly one
  // pointer in size.
  CG_BuildCollisionGroups(reinterpret_cast<PhysPreset* const*>(headers), std::min(count, CG_COLLISION_GROUPS_MAX));
}

const CgCollisionGroup* CG_GetCollisionSoundGroup(uint32_t index) {
  return index < static_cast<uint32_t>(s_levelSounds.collisionCount) ? &s_levelSounds.collision[index] : nullptr;
}

SndAliasList* CG_GetLevelSound(const char* name) {
  for (int i = 0; i < kSingleCount; i++)
    if (std::strcmp(kSingles[i], name) == 0) return s_levelSounds.singles[i];
  return nullptr;
}

// An empty or null prefix gives "collision_default" for every surface. Otherwise perSurface
// chooses between a list for each surface and the prefix's default list in every entry.
void CG_BuildSurfaceTable(const char* prefix, bool perSurface, CgSurfaceTable* out) {
  if (!prefix || !prefix[0]) {
    SndAliasList* list = SND_FindAliasList("collision_default");
    for (SndAliasList*& e : out->entries) e = list;
    return;
  }
  if (perSurface) {
    CG_BuildSided(prefix, "", out);
    return;
  }
  SndAliasList* fallback = CG_Findf("%s_default", prefix);
  for (SndAliasList*& e : out->entries) e = fallback;
}

// feet[0] is the right foot and feet[1] the left. Without sides both hold the same lists, so a
// caller can pick a foot without asking which kind of table it has.
void CG_BuildFootstepTable(const char* prefix, bool leftRight, CgFootstepTable* out) {
  if (!leftRight || !prefix || !prefix[0]) {
    CG_BuildSurfaceTable(prefix, true, &out->feet[0]);
    out->feet[1] = out->feet[0];
    return;
  }
  CG_BuildSided(prefix, "_r", &out->feet[0]);
  CG_BuildSided(prefix, "_l", &out->feet[1]);
}

// Collects numbered variations from 00 upwards. Each is either one "_LR" list, kept in primary
// with no secondary, or an "_L" and "_R" pair split over both. For "whizby_near" the first names
// tried are "whizby_near_00_LR" and then "whizby_near_00_L".
void CG_BuildWhizbyTable(const char* prefix, CgWhizbyTable* out) {
  *out = CgWhizbyTable{};
  for (int i = 0; i < CG_WHIZBY_MAX; i++) {
    char n[kNameSize];
    I_snprintf(n, sizeof(n), "%s_%02d", prefix, i);
    if (SndAliasList* both = CG_FindLoadedf("%s_LR", n)) {
      out->primary[i] = both;
      out->count++;
      continue;
    }
    SndAliasList* left = CG_FindLoadedf("%s_L", n);
    // The first missing number ends the search, so the entries have no gaps and count covers
    // exactly the filled ones. With 00, 01 and 03 loaded, count is 2.
    if (!left) break;
    out->primary[i] = left;
    out->secondary[i] = CG_Findf("%s_R", n);
    out->count++;
  }
  if (out->count > 0) return;
  // With no variations, the unnumbered prefix stands in as a single entry, and after it the common
  // "whizby" list. If neither gives a list, count stays 0.
  SndAliasList* fallback = SND_FindLoadedAliasList(prefix);
  if (!fallback) fallback = SND_FindAliasList("whizby");
  out->primary[0] = fallback;
  if (fallback) out->count = 1;
}

void CG_BuildFleshImpactSounds(const char* prefix, CgFleshSounds* out) {
  SndAliasList* base = CG_FindLoadedf("%s_%s", prefix, "flesh");
  SndAliasList* player = CG_FindLoadedf("%s_%s_plr", prefix, "flesh");
  SndAliasList* head = CG_FindLoadedf("%s_%s_head_plr", prefix, "flesh");
  SndAliasList* fatal = CG_FindLoadedf("%s_%s_fatal_plr", prefix, "flesh");
  SndAliasList* fatalHead = CG_FindLoadedf("%s_%s_fatal_head_plr", prefix, "flesh");
  SndAliasList* npc = CG_FindLoadedf("%s_%s_npc", prefix, "flesh");
  SndAliasList* npcFatalHead = CG_FindLoadedf("%s_%s_fatal_head_npc", prefix, "flesh");
  // The more special a hit, the longer its chain of fallbacks. With only the base and "_fatal_plr"
  // lists loaded, a head hit gets the base list, while fatal and fatal head hits both get the
  // fatal one. With nothing loaded all results are null.
  out->player = player ? player : base;
  out->playerHead = head ? head : out->player;
  out->playerFatal = fatal ? fatal : out->player;
  out->playerFatalHead = fatalHead ? fatalHead : fatal ? fatal : out->player;
  out->nonPlayer = npc ? npc : base;
  out->nonPlayerFatalHead = npcFatalHead ? npcFatalHead : npc ? npc : base;
}

void CG_RegisterLevelSounds() {
  // The step tables are appended at stepCount, so the record must be emptied before they are
  // added, or a second registration would run past the array.
  s_levelSounds = CgLevelSounds{};
  for (int i = 0; i < kImpactCount; i++) CG_BuildSurfaceTable(kImpactPrefixes[i], true, &s_levelSounds.impacts[i]);
  for (int i = 0; i < kFleshCount; i++) CG_BuildFleshImpactSounds(kFleshPrefixes[i], &s_levelSounds.flesh[i]);
  // The spray set keeps only the player, non-player and non-player fatal head results.
  CgFleshSounds& spray = s_levelSounds.flesh[kFleshCount - 1];
  spray.playerHead = spray.playerFatal = spray.playerFatalHead = nullptr;
  for (const char* p : kOtherSteps) CG_AddStepTable(p, false);
  for (const char* p : kPlayerFootSteps) CG_AddStepTable(p, true);
  for (const char* p : kPlayerSteps) CG_AddStepTable(p, false);
  for (int i = 0; i < kGearCount; i++) s_levelSounds.gear[i] = SND_FindAliasList(kGear[i]);
  CG_LoadMantleTiming();
  CG_RegisterCollisionSounds();
  uint32_t counts[3];
  for (int r = 0; r < 3; r++) {
    CG_BuildWhizbyTable(kWhizbyRanges[r], &s_levelSounds.whizby[r]);
    // Gathered while the tables are built, so that the sound system learns how many variations
    // each range really has.
    counts[r] = s_levelSounds.whizby[r].count;
  }
  SND_SetFlybyCounts(counts);
  SND_ResetFlybyBags();
  for (int i = 0; i < 6; i++) s_levelSounds.beamWhizby[i] = SND_FindAliasList(kBeamWhizby[i]);
  for (int i = 0; i < CG_MELEE_NAMED_SLOTS; i++) s_levelSounds.melee[i] = SND_FindAliasList(kMeleeSlots[i]);
  CgSurfaceTable hits;
  CG_BuildSurfaceTable("melee_knife_hit", true, &hits);
  // The surface hits follow the named slots in the same array, which is where
  // CG_GetMeleeSurfaceSound looks for them.
  for (int s = 0; s < CG_SURFACE_TYPE_COUNT; s++) s_levelSounds.melee[CG_MELEE_NAMED_SLOTS + s] = hits.entries[s];
  for (int i = 0; i < kSingleCount; i++) s_levelSounds.singles[i] = SND_FindAliasList(kSingles[i]);
  SND_ResetLevelSoundRecords();
}

// After this the lookups by step, gear or single name give null, and the whizby tables have a
// count of 0.
void CG_ClearLevelSounds() { s_levelSounds = CgLevelSounds{}; }

const CgFootstepTable* CG_GetStepSoundTable(const char* prefix) {
  for (int i = 0; i < s_levelSounds.stepCount; i++)
    if (std::strcmp(s_levelSounds.stepNames[i], prefix) == 0) return &s_levelSounds.steps[i];
  return nullptr;
}

SndAliasList* CG_GetGearSound(const char* name) {
  for (int i = 0; i < kGearCount; i++)
    if (std::strcmp(kGear[i], name) == 0) return s_levelSounds.gear[i];
  return nullptr;
}

// The index is the row of the mantle timing table. A valid row that the table didn't fill also
// gives null here and 0 in CG_GetMantleSoundTime.
SndAliasList* CG_GetMantleSound(int index) {
  return index >= 0 && index < CG_MANTLE_TIMING_ROWS ? s_levelSounds.mantle[index].alias : nullptr;
}

float CG_GetMantleSoundTime(int index) {
  return index >= 0 && index < CG_MANTLE_TIMING_ROWS ? s_levelSounds.mantle[index].time : 0.0f;
}

const CgWhizbyTable* CG_GetWhizbyTable(int range) {
  return range >= 0 && range < 3 ? &s_levelSounds.whizby[range] : nullptr;
}

// An unknown prefix and a surface out of range both give null.
SndAliasList* CG_GetImpactSurfaceSound(const char* prefix, int surfaceType) {
  if (surfaceType < 0 || surfaceType >= CG_SURFACE_TYPE_COUNT) return nullptr;
  for (int i = 0; i < kImpactCount; i++)
    if (std::strcmp(kImpactPrefixes[i], prefix) == 0) return s_levelSounds.impacts[i].entries[surfaceType];
  return nullptr;
}

const CgFleshSounds* CG_GetFleshImpactSounds(const char* prefix) {
  for (int i = 0; i < kFleshCount; i++)
    if (std::strcmp(kFleshPrefixes[i], prefix) == 0) return &s_levelSounds.flesh[i];
  return nullptr;
}

// Bands 0 to 2 run from near to far; band 1 reads entries 2 and 3. Any other band sets both
// outputs to null, so they are always written.
void CG_GetBeamWhizbyPair(int band, SndAliasList** outFirst, SndAliasList** outSecond) {
  const bool valid = band >= 0 && band < 3;
  *outFirst = valid ? s_levelSounds.beamWhizby[band * 2] : nullptr;
  *outSecond = valid ? s_levelSounds.beamWhizby[band * 2 + 1] : nullptr;
}

SndAliasList* CG_GetMeleeSound(uint32_t weaponIndex, int slot) {
  if (weaponIndex >= CG_MELEE_WEAPONS || slot < 0 || slot >= CG_MELEE_SOUND_SLOTS) return nullptr;
  // Set 0 is the only set.
  return s_levelSounds.meleeSetOfWeapon[weaponIndex] == 0 ? s_levelSounds.melee[slot] : nullptr;
}

// With table held to 0, the slot is CG_MELEE_NAMED_SLOTS + surfaceType; CG_GetMeleeSound then
// checks the weapon index.
SndAliasList* CG_GetMeleeSurfaceSound(uint32_t weaponIndex, int table, int surfaceType) {
  if (table != 0 || surfaceType < 0 || surfaceType >= CG_SURFACE_TYPE_COUNT) return nullptr;
  return CG_GetMeleeSound(weaponIndex, CG_MELEE_NAMED_SLOTS + table * CG_SURFACE_TYPE_COUNT + surfaceType);
}
