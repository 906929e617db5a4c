/*
 * Answers whether the active match rules allow a weapon, attachment, perk, kit or whole custom
 * class. Each item is tested twice: by its own flag under "commonOption", then by the flag of the
 * class that a string table gives for it. Both tests end in Restricted, which reads the active
 * record anew on each call, so a change of rules counts at once. What cannot be looked up is not
 * restricted; only a missing table raises an error.
 */
#include <cstring>

#include "core/platform/com_error.h"
#include "core/text/ddl_buffer.h"
#include "core/text/ddl_def.h"
#include "core/text/ddl_state.h"
#include "database/db_stringtable.h"
#include "playerdata/ddl_files.h"
#include "playerdata/kit.h"
#include "playerdata/match_rules.h"
#include "playerdata/player_data_access.h"
#include "playerdata/player_data_sections.h"

namespace {

// The slot texts that have a class flag. A perk whose table row gives another text is judged by
// its own flag alone.
constexpr const char* kPerkSlots[] = {"Perk_Slot1", "Perk_Slot2", "Perk_Slot3", "Wildcard", "Lethal", "Tactical"};
constexpr int kKitAttachments = 4;

// The flag "commonOption".list[name] of the active rules; unset when the rules or the member
// cannot be had.
bool Restricted(const char* list, const char* name) {
  if (!name || !name[0]) return false;
  MatchRulesData* rules = MatchRules_GetActiveData();
  const DDLDef* def = DDL_GetLatestDefByName("mp/recipes.ddl");
  if (!rules || !def || def->byteSize > MATCH_RULES_DATA_SIZE) return false;
  DDLContext context;
  // Binds the active record itself, not a copy, so no data is moved for a single flag.
  if (!DDL_OpenOrCreateBuffer(rules->data, MATCH_RULES_DATA_SIZE, def, &context)) return false;
  DDLState state;
  DDL_StateInit(&state, def);
  // The one state is start and result of each step, walking from the root down to the flag; the
  // first missing member ends the walk as not restricted.
  if (!DDL_MoveToName(&state, &state, "commonOption") || !DDL_MoveToName(&state, &state, list) ||
      !DDL_MoveToName(&state, &state, name)) {
    return false;
  }
  return DDL_GetBool(&state, &context);
}

// Column result of the row whose column key equals name; the drop error without the table.
const char* TableClass(const char* table, int keyColumn, const char* name, int resultColumn) {
  const StringTable* asset = nullptr;
  StringTable_GetAsset(table, &asset);
  if (!asset) {
    Com_Error(ERR_DROP, "\x1fUnable to find the lookup table '%s' in the fastfile", table);
    return "";
  }
  const char* value = StringTable_Lookup(asset, keyColumn, name, resultColumn);
  return value ? value : "";
}

bool WeaponClassAllowed(const char* name) {
  // Column 4 holds the weapon's name and column 2 its class. A weapon without a row gets an empty
  // class, which restricts nothing.
  const char* weaponClass = TableClass("mp/statstable.csv", 4, name, 2);
  return !weaponClass[0] || !Restricted("weaponClassRestricted", weaponClass);
}

bool AttachmentClassAllowed(const char* name) {
  const char* attachmentClass = TableClass("mp/attachmentbase.csv", 1, name, 2);
  if (!attachmentClass[0] || !strcmp(attachmentClass, "none")) return true;
  return !Restricted("attachmentClassRestricted", attachmentClass);
}

bool PerkSlotAllowed(const char* name) {
  // The empty perk needs no table; only its own flag in "perkRestricted" can forbid it.
  if (!strcmp(name, "specialty_null")) return true;
  const char* slot = TableClass("mp/perktable.csv", 1, name, 5);
  for (const char* known : kPerkSlots) {
    if (!strcmp(slot, known)) return !Restricted("perkClassRestricted", slot);
  }
  return true;
}

bool AlwaysAllowedWeapon(const char* name) { return !strcmp(name, "none") || !strcmp(name, "qz5_combatknife"); }

}  // namespace

bool MatchRules_IsWeaponAllowed(const char* name) {
  if (!name) return true;
  // The item's own flag comes first, so the table is read only when that flag is unset. Allowing
  // the class does not lift a restriction on the weapon itself.
  return !Restricted("weaponRestricted", name) && WeaponClassAllowed(name);
}

bool MatchRules_IsWeaponOrNoneAllowed(const char* name) {
  // The two excepted names pass before any flag is read, so restricting their class does not touch
  // them.
  return !name || AlwaysAllowedWeapon(name) || MatchRules_IsWeaponAllowed(name);
}

bool MatchRules_IsAttachmentAllowed(const char* name) {
  if (!name) return true;
  return !Restricted("attachmentBaseRestricted", name) && AttachmentClassAllowed(name);
}

bool MatchRules_IsPerkAllowed(const char* name) {
  if (!name) return true;
  return !Restricted("perkRestricted", name) && PerkSlotAllowed(name);
}

bool MatchRules_IsKitAllowed(int kitId) {
  const char* names[kKitAttachments] = {};
  const int count = AttachKit_GetAttachmentNames(kitId, names, kKitAttachments);
  // Bounded by the array as well as by the count, so no name beyond the four slots is read. A kit
  // without attachments passes.
  for (int i = 0; i < count && i < kKitAttachments; i++) {
    if (!MatchRules_IsAttachmentAllowed(names[i])) return false;
  }
  return true;
}

// Checks both weapons, both kits, three perks and two pieces of equipment. One forbidden item
// forbids the class, and empty slots are skipped.
bool MatchRules_IsClassAllowed(int controller, const char* classList, int index, int source) {
  const uint32_t list = LiveStorage_HashSectionNameX31(classList ? classList : "");
  const uint32_t setups = LiveStorage_HashSectionNameX31("weaponSetups");
  bool weaponsAllowed = true;
  for (uint32_t s = 0; s < 2 && weaponsAllowed; s++) {
    // The path names the member step by step: list, index, "weaponSetups", setup, "weapon". The
    // length passed to the read must match the number of steps.
    const uint32_t path[] = {list, static_cast<uint32_t>(index), setups, s, LiveStorage_HashSectionNameX31("weapon")};
    const char* weapon = LiveStorage_GetString(controller, path, 5, source);
    // Player data that cannot be bound reads as empty names: nothing to forbid.
    if (weapon && weapon[0] && !AlwaysAllowedWeapon(weapon)) weaponsAllowed = MatchRules_IsWeaponAllowed(weapon);
  }
  for (uint32_t s = 0; s < 2; s++) {
    const uint32_t path[] = {list,
                             static_cast<uint32_t>(index),
                             setups,
                             s,
                             LiveStorage_HashSectionNameX31("kit"),
                             LiveStorage_HashSectionNameX31("attachKit")};
    const int32_t kit = LiveStorage_GetInt(controller, path, 6, source);
    // Only positive kit ids are looked up; 0 or less counts as no kit.
    if (kit > 0 && !MatchRules_IsKitAllowed(kit)) return false;
  }
  const struct {
    const char* member;
    uint32_t count;
  } perkLists[] = {{"perkSlots", 3}, {"equipment", 2}};
  for (const auto& perks : perkLists) {
    for (uint32_t i = 0; i < perks.count; i++) {
      const uint32_t path[] = {list, static_cast<uint32_t>(index), LiveStorage_HashSectionNameX31(perks.member), i};
      const char* perk = LiveStorage_GetString(controller, path, 4, source);
      if (perk && perk[0] && !MatchRules_IsPerkAllowed(perk)) return false;
    }
  }
  return weaponsAllowed;
}
