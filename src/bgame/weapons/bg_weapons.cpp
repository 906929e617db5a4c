/*
 * Keeps the shared tables that weapon values index into: definitions, attachment combinations,
 * custom kits and a cache of full names. BG_InitWeaponTable empties the weapon table,
 * BG_GetOrRegisterWeaponIndex then loads definitions on demand, and BG_SetupWeaponDef links each
 * one to entries registered before it. Entry 0 of the weapon, combination and kit tables is the
 * empty one, so lookups also use 0 for "not found". Combinations and kits share one read-write
 * lock, while the name cache has its own busy flag.
 */
#include "bgame/weapons/bg_weapons.h"

#include <cstring>

#include "bgame/bg_playeranimtypes.h"
#include "bgame/weapons/bg_weapon_names.h"
#include "core/platform/com_error.h"
#include "core/text/com_helpers.h"
#include "core/text/q_string.h"
#include "database/db_registry.h"

const char* const g_weaponTypeNames[WEAPTYPE_COUNT] = {
    "none", "bullet", "grenade", "projectile", "riotshield", "energy",
};
const char* const g_weaponClassNames[WEAPCLASS_COUNT] = {
    "rifle",    "sniper",         "mg",     "smg",           "spread",     "pistol",
    "grenade",  "rocketlauncher", "turret", "throwingknife", "non-player", "item",
    "cone",     "beam",           "shield", "hover",         "cloak",      "ping",
    "repulsor", "adrenaline",     "health", "mute",          "underwater", "ball",
};
const char* const g_weaponInventoryTypeNames[WEAPINVENTORY_COUNT] = {
    "primary", "offhand", "item", "altmode", "exclusive", "scavenger", "melee",
};
// Kind 8 repeats the text of kind 6.
const char* const g_weaponFireTypeNames[WEAPON_FIRETYPE_COUNT] = {
    "Full Auto",     "Single Shot",   "2-Round Burst", "3-Round Burst", "4-Round Burst",
    "5-Round Burst", "Double Barrel", "Single Barrel", "Double Barrel",
};
const char* const g_weaponPenetrateTypeNames[PENETRATE_TYPE_COUNT] = {
    "none",
    "small",
    "medium",
    "large",
};
const char* const g_weaponStatLevelNames[WEAPSTATLEVEL_COUNT] = {
    "none", "accuracy_level1", "accuracy_level2", "firerate_level1", "firerate_level2",
};

namespace {

// The three weapons other rules find by index, in the order their slots fill.
constexpr const char* kWellKnownNames[3] = {"q7_fraggrenadeshort_mp", "q7_c4_mp", "q7_claymore_mp"};

// count is the highest index in use, not the number of entries: slot 0 holds "none" and registered
// weapons fill 1 to count.
struct WeaponTable {
  WeaponDef* defs[MAX_WEAPONS];
  uint32_t count;
  uint32_t defaultWeapon;
  uint32_t wellKnown[3];
  // The index BG_FindWeaponIndexForName found last; both game threads look names up.
  std::atomic<uint32_t> findCache;
};

// Both counts here include the empty entry 0, unlike WeaponTable::count. The two distinct flags
// say that no two stored hashes are equal, which lets a search accept a hash match without
// comparing text.
struct ComboTable {
  AttachmentCombo combos[MAX_ATTACHMENT_COMBOS];
  uint32_t hashes[MAX_ATTACHMENT_COMBOS];
  uint32_t count;
  std::atomic<uint32_t> searchHint;  // moved by readers under the read lock
  bool hashesDistinct;
  CustomWeaponKit kits[MAX_CUSTOM_WEAPON_KITS];
  uint32_t kitKeys[MAX_CUSTOM_WEAPON_KITS];
  uint32_t kitCount;
  bool kitKeysDistinct;
  DBRWLock lock;
};

WeaponTable s_weapons;
ComboTable s_combos = {{}, {}, 1, 0, true, {}, {}, 1, true, {}};
WeaponNameCache s_nameCache;

const char* NameOrEmpty(const char* name) { return name ? name : ""; }

}  // namespace

// Folds ASCII upper case to lower, so names differing only in case hash alike. The terminating
// zero is hashed too: the empty name gives 5381 * 33 = 177573, not the seed. Overflow wraps at 32
// bits.
uint32_t BG_HashWeaponName(const char* name) {
  uint32_t h = 5381;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(name);
  for (;; ++p) {
    uint32_t c = *p;
    if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
    h = (h * 33) ^ c;
    if (*p == 0) break;
  }
  return h;
}

// Lets a caller keep the combinations and kits steady across several getter calls, which take no
// lock of their own.
void BG_LockAttachmentCombosRead() { DB_LockRead(&s_combos.lock); }
void BG_UnlockAttachmentCombosRead() { DB_UnlockRead(&s_combos.lock); }

// ---- weapon table ----

WeaponDef* BG_GetWeaponDef(uint32_t index) {
  // Values arrive from the network and scripts: an index past the table or of an entry not
  // registered this level reads as the empty weapon rather than past the table. A cleared table
  // keeps its old entries until the next load, and their zone may be gone: the count decides.
  if (index <= s_weapons.count && index < MAX_WEAPONS && s_weapons.defs[index]) return s_weapons.defs[index];
  // Before the first level registers "none" there is still an empty weapon to read.
  static WeaponDef s_emptyWeapon;
  // The result is never null, so callers can read its fields without a check.
  return s_weapons.defs[0] ? s_weapons.defs[0] : &s_emptyWeapon;
}

// Counts "none" as well: with three weapons registered this returns 4, and an index is in range
// when it is below that.
uint32_t BG_GetNumWeapons() { return s_weapons.count + 1; }
uint32_t BG_GetNumAttachmentCombos() { return s_combos.count; }
void BG_SetDefaultWeaponIndex(uint32_t index) { s_weapons.defaultWeapon = index; }
uint32_t BG_GetDefaultWeaponIndex() { return s_weapons.defaultWeapon; }
uint32_t BG_GetFragGrenadeShortWeaponIndex() { return s_weapons.wellKnown[0]; }
uint32_t BG_GetC4WeaponIndex() { return s_weapons.wellKnown[1]; }
uint32_t BG_GetClaymoreWeaponIndex() { return s_weapons.wellKnown[2]; }

// Falls back to the base definition when the weapon has no usable alternate, so asking for the
// alternate mode of a plain weapon is harmless.
WeaponDef* BG_GetWeaponDefForMode(WeaponValue value, bool altMode) {
  const uint32_t index = BG_GetWeaponIndex(value);
  WeaponDef* def = BG_GetWeaponDef(index);
  if (!altMode || !def) return def;
  if (index == 0 || def->altWeapon != 0 || def->namesAltWeapon) {
    // altWeapon is a full weapon value, so its table index has to be extracted first.
    const uint32_t alt = BG_GetWeaponIndex(def->altWeapon);
    if (alt != 0) return BG_GetWeaponDef(alt);
  }
  return def;
}

// While the offhand flag is set, the offhand item counts as the weapon in use, although ps->weapon
// still names the primary one.
WeaponValue BG_GetPlayerActiveWeapon(const PlayerState* ps) {
  return (ps->weapFlags & WEAPFLAG_OFFHAND_ACTIVE) ? ps->offHandWeapon : ps->weapon;
}

void BG_ClearWeaponTable() {
  // Lowering the count is enough to retire the old entries above 0, because BG_GetWeaponDef and
  // the name search both stop at it.
  s_weapons.count = 0;
  s_weapons.defaultWeapon = 0;
}

static void BG_ClearWeaponNameCache() {
  // The loader waits for the cache rather than skipping it: it must be emptied.
  for (;;) {
    // Set again on each try, since a failed exchange overwrites it with the value it saw.
    int32_t expected = 0;
    if (s_nameCache.busy.compare_exchange_strong(expected, 1)) break;
    Sys_Sleep(0);
  }
  std::memset(s_nameCache.records, 0, sizeof(s_nameCache.records));
  std::memset(s_nameCache.hashes, 0, sizeof(s_nameCache.hashes));
  s_nameCache.ringPosition = 0;
  s_nameCache.lastHit = 0;
  s_nameCache.busy.fetch_sub(1);
}

void BG_LoadWeaponDefs(bool keepCombos) {
  std::memset(s_weapons.defs, 0, sizeof(s_weapons.defs));
  std::memset(s_weapons.wellKnown, 0, sizeof(s_weapons.wellKnown));
  s_weapons.findCache.store(0, std::memory_order_relaxed);
  // Placed straight into slot 0 without BG_SetupWeaponDef, so the count does not move and the
  // first real weapon gets index 1.
  s_weapons.defs[0] = static_cast<WeaponDef*>(DB_FindXAssetHeader(ASSET_TYPE_WEAPON, "none", 1));
  if (!keepCombos) BG_LoadPlayerAnimTypes();
  BG_RegisterPlayerAnimTypes();
  if (!keepCombos) BG_ResetAttachmentCombos();
  // Cached values contain weapon indices, which are handed out anew after a load, so the cache is
  // emptied even when the combinations are kept.
  BG_ClearWeaponNameCache();
}

void BG_InitWeaponTable(bool keepCombos) {
  // BG_LoadWeaponDefs does not reset the count itself; without this call new weapons would be
  // numbered on from the old ones.
  BG_ClearWeaponTable();
  BG_LoadWeaponDefs(keepCombos);
}

// "None" does not count: the table is empty until a real weapon is registered.
bool BG_WeaponTableEmpty() { return s_weapons.count == 0; }

void BG_SetWeaponTableOwner(uint32_t owner) { Com_SetWeaponStateOwner(owner); }
uint32_t BG_GetWeaponTableOwner() { return Com_GetWeaponStateOwner(); }
void BG_ReleaseWeaponTable(uint32_t owner) { Com_ReleaseWeaponStateOwner(owner); }

uint32_t BG_FindWeaponIndexForName(const char* name) {
  if (!name) return 0;
  // Relaxed order is enough because the index is only a hint: it is checked against the count, the
  // slot and the name before it is returned.
  const uint32_t cached = s_weapons.findCache.load(std::memory_order_relaxed);
  if (cached != 0 && cached <= s_weapons.count && s_weapons.defs[cached]) {
    char base[BG_WEAPON_NAME_SIZE];
    BG_GetWeaponName(cached, base, sizeof(base));
    if (I_stricmp(base, name) == 0) return cached;
  }
  // A miss on the hint costs a scan in index order, so the lowest index wins if two entries have
  // the same name, ignoring case.
  for (uint32_t i = 1; i <= s_weapons.count; ++i) {
    if (s_weapons.defs[i] && I_stricmp(NameOrEmpty(s_weapons.defs[i]->internalName), name) == 0) {
      s_weapons.findCache.store(i, std::memory_order_relaxed);
      return i;
    }
  }
  return 0;
}

// ---- link pass ----

static const char* BG_FullWeaponName(uint32_t index, char* buffer, int size) {
  BG_GetWeaponName(index, buffer, size);
  return buffer;
}

// The first weapon to use a cap name owns the cap and later ones point to it: if weapons 2 and 5
// name the same cap, both end with index 2. A weapon without a cap name keeps -1.
static void BG_SetupSharedAmmoCap(uint32_t i) {
  WeaponDef* def = s_weapons.defs[i];
  def->sharedAmmoCapIndex = -1;
  const char* cap = NameOrEmpty(def->sharedAmmoCapName);
  if (!*cap) return;
  for (uint32_t j = 1; j < i; ++j) {
    const WeaponDef* other = s_weapons.defs[j];
    if (I_stricmp(NameOrEmpty(other->sharedAmmoCapName), cap) != 0) continue;
    def->sharedAmmoCapIndex = static_cast<int32_t>(j);
    // Sharers draw on one limit, so they must agree on its size; a difference is an error rather
    // than a silent choice between the two.
    if (other->sharedAmmoCap != def->sharedAmmoCap) {
      char mine[BG_WEAPON_NAME_SIZE], theirs[BG_WEAPON_NAME_SIZE];
      Com_Error(ERR_DROP,
                "Shared ammo cap mismatch for \"%s\" shared ammo cap: '%s\" set it to %i, but "
                "\"%s\" already set it to %i.\n",
                cap, BG_FullWeaponName(i, mine, sizeof(mine)), def->sharedAmmoCap,
                BG_FullWeaponName(j, theirs, sizeof(theirs)), other->sharedAmmoCap);
    }
    return;
  }
  def->sharedAmmoCapIndex = static_cast<int32_t>(i);
}

// The first earlier weapon that shares by name and has the same name in the chosen field.
static uint32_t BG_FindSharingWeapon(uint32_t i, const char* WeaponDef::*field) {
  const WeaponDef* def = s_weapons.defs[i];
  // Both weapons must opt in to sharing, and weapon 1 has no earlier entry to share with.
  if (!def->sharesAmmoByName || i < 2) return 0;
  const char* name = NameOrEmpty(def->*field);
  // The ascending search gives a group one common key: if weapons 2, 4 and 7 share a name, 4 and 7
  // both get 2, never each other.
  for (uint32_t j = 1; j < i; ++j) {
    const WeaponDef* other = s_weapons.defs[j];
    if (other->sharesAmmoByName && std::strcmp(NameOrEmpty(other->*field), name) == 0) return j;
  }
  return 0;
}

// A sharer takes the earlier weapon's clip key, and a weapon with an alternate is keyed by its own
// index.
static void BG_SetupClipIndex(uint32_t i) {
  WeaponDef* def = s_weapons.defs[i];
  const uint32_t shared = BG_FindSharingWeapon(i, &WeaponDef::clipName);
  if (shared) {
    def->clipKey.weapon = shared;
  } else if (def->altWeapon != 0 || def->namesAltWeapon) {
    def->clipKey.weapon = i;
  }
  // Otherwise the weapon keeps the clip index it was loaded with.
  def->clipKey.alt = 0;
}

static void BG_SetupAmmoIndex(uint32_t i) {
  WeaponDef* def = s_weapons.defs[i];
  const uint32_t shared = BG_FindSharingWeapon(i, &WeaponDef::ammoName);
  // Unlike the clip key, this one is always rewritten: without a sharer the weapon draws on
  // ammunition under its own index.
  def->ammoKey.weapon = shared ? shared : i;
  def->ammoKey.alt = 0;
  def->ammoKey.second = 0;
}

static void BG_SetupAltWeapon(uint32_t i) {
  WeaponDef* def = s_weapons.defs[i];
  def->altWeapon = 0;
  const char* altName = NameOrEmpty(def->altWeaponName);
  if (!*altName) return;
  // This can recurse through BG_SetupWeaponDef. Two weapons that name each other still end the
  // recursion, because the first is already in the table and is found by name. No callback is
  // passed, so an alternate registered here is not announced.
  const uint32_t alt = BG_GetOrRegisterWeaponIndex(altName, nullptr);
  if (BG_GetWeaponIndex(alt) == 0) {
    char mine[BG_WEAPON_NAME_SIZE];
    Com_Error(ERR_DROP, "could not find altWeapon '%s' for weapon '%s'", altName,
              BG_FullWeaponName(i, mine, sizeof(mine)));
  }
  // Registering the alternate weapon may have filled later entries; this one stays put.
  s_weapons.defs[i]->altWeapon = alt;
}

void BG_LinkAllWeapons() {
  // The count is read again on each pass, so alternates registered by BG_SetupAltWeapon along the
  // way are linked too.
  for (uint32_t i = 1; i <= s_weapons.count; ++i) {
    BG_SetupSharedAmmoCap(i);
    BG_SetupClipIndex(i);
    BG_SetupAmmoIndex(i);
    BG_SetupAltWeapon(i);
  }
}

// The definition must be in the table before it is linked, as the setup helpers take only its
// index. They look for sharers among lower indices, so registration order decides which weapon
// owns a shared clip, ammunition key or cap.
uint32_t BG_SetupWeaponDef(WeaponDef* def, BGWeaponRegisteredFn onRegistered, bool skipAltWeapon) {
  // Slot 0 is taken by "none", which leaves room for MAX_WEAPONS - 1 registered weapons.
  if (s_weapons.count + 1 >= MAX_WEAPONS) {
    Com_Error(ERR_DROP, "Too many weapons: cannot register '%s', the table holds %u (MAX_WEAPONS)",
              NameOrEmpty(def->internalName), MAX_WEAPONS);
  }
  // The entry before the count: a reader that sees the new count finds this level's definition.
  const uint32_t index = (s_weapons.count + 1) & 0xFF;
  s_weapons.defs[index] = def;
  s_weapons.count += 1;
  BG_SetupSharedAmmoCap(index);
  BG_SetupClipIndex(index);
  BG_SetupAmmoIndex(index);
  // Comes last of the links because it may register another weapon, whose own links search the
  // entries before it, this one included.
  if (!skipAltWeapon) BG_SetupAltWeapon(index);
  for (int k = 0; k < 3; ++k) {
    // Only an empty slot is filled, so the first match keeps its place until the next load clears
    // the slots.
    if (s_weapons.wellKnown[k] == 0 &&
        I_stricmp(NameOrEmpty(def->internalName), kWellKnownNames[k]) == 0) {
      s_weapons.wellKnown[k] = index;
      break;
    }
  }
  // Runs after linking, so the callback can already follow the alternate weapon. That alternate
  // may have been given a higher index by then.
  if (onRegistered) onRegistered(index);
  return index;
}

uint32_t BG_GetOrRegisterWeaponIndex(const char* name, BGWeaponRegisteredFn onRegistered) {
  // An absent name and "none" give 0 without touching the asset database.
  if (!name || !*name || I_stricmp(name, "none") == 0) return 0;
  const uint32_t found = BG_FindWeaponIndexForName(name);
  if (found) return found;
  WeaponDef* def = static_cast<WeaponDef*>(DB_FindXAssetHeader(ASSET_TYPE_WEAPON, name, 1));
  // A name that resolves to the database's default asset counts as missing; otherwise a misspelled
  // weapon would take a table slot.
  if (!def || DB_IsXAssetDefault(ASSET_TYPE_WEAPON, name)) return 0;
  return BG_SetupWeaponDef(def, onRegistered, def->namesAltWeapon == 0);
}

// ---- combinations ----

void BG_ResetAttachmentCombos() {
  DB_LockWrite(&s_combos.lock);
  std::memset(s_combos.combos, 0, sizeof(s_combos.combos));
  std::memset(s_combos.hashes, 0, sizeof(s_combos.hashes));
  // Entry 0 stays reserved for the weapon without attachments, and its hash is that of the empty
  // name.
  s_combos.count = 1;
  s_combos.hashes[0] = BG_HashWeaponName("");
  s_combos.searchHint.store(0, std::memory_order_relaxed);
  s_combos.hashesDistinct = true;
  std::memset(s_combos.kits, 0, sizeof(s_combos.kits));
  std::memset(s_combos.kitKeys, 0, sizeof(s_combos.kitKeys));
  s_combos.kitCount = 1;
  // The two equal hashes cancel to 0. A kit whose two names are the same also gets key 0, which
  // clears kitKeysDistinct when it is added.
  s_combos.kitKeys[0] = BG_HashWeaponName("") ^ BG_HashWeaponName("");
  s_combos.kitKeysDistinct = true;
  DB_UnlockWrite(&s_combos.lock);
}

// The under-barrel type sorts last: ranks by type 0 -> 0, 1 -> 3, 2 -> 1, 3 -> 2.
static int BG_AttachmentSortRank(const AttachmentDef* a) {
  static const int kRank[ATTACHMENT_TYPE_COUNT] = {0, 3, 1, 2};
  // A type beyond the rank table sorts behind the known ones instead of reading past the array.
  return a->type < ATTACHMENT_TYPE_COUNT ? kRank[a->type] : ATTACHMENT_TYPE_COUNT;
}

static bool BG_AttachmentSortsBefore(const AttachmentDef* a, const AttachmentDef* b) {
  const int ra = BG_AttachmentSortRank(a), rb = BG_AttachmentSortRank(b);
  // Name decides only within one rank, so the stored order does not depend on the order in which
  // differently named attachments were given.
  if (ra != rb) return ra < rb;
  return I_stricmp(NameOrEmpty(a->name), NameOrEmpty(b->name)) < 0;
}

// The name should be the text BG_GetAttachmentComboName builds for this set, because after a hash
// collision lookups compare against that built text. Returns 0, the empty combination, when the
// table is full.
uint32_t BG_AddAttachmentCombo(const char* name, int count,
                               const AttachmentDef* const* attachments) {
  if (count < 0 || count > MAX_ATTACHMENTS_PER_COMBO) {
    Com_Error(ERR_DROP,
              "Attachment combination '%s' has %d attachments, at most %d "
              "(MAX_ATTACHMENTS_PER_COMBO)",
              NameOrEmpty(name), count, MAX_ATTACHMENTS_PER_COMBO);
  }
  const AttachmentDef* sorted[MAX_ATTACHMENTS_PER_COMBO] = {};
  // Insertion sort into a local array, leaving the caller's list untouched. Attachments of types
  // 1, 0, 2 have ranks 3, 0, 1 and are stored as types 0, 2, 1.
  for (int i = 0; i < count; ++i) {
    const AttachmentDef* a = attachments[i];
    int j = i;
    for (; j > 0 && BG_AttachmentSortsBefore(a, sorted[j - 1]); --j) sorted[j] = sorted[j - 1];
    sorted[j] = a;
  }
  // Sorting and hashing are done before the lock is taken, so readers wait only for the copy and
  // the duplicate check.
  const uint32_t hash = BG_HashWeaponName(NameOrEmpty(name));
  DB_LockWrite(&s_combos.lock);
  uint32_t index = 0;
  if (s_combos.count < MAX_ATTACHMENT_COMBOS) {
    index = s_combos.count++;
    AttachmentCombo* combo = &s_combos.combos[index];
    *combo = AttachmentCombo{};
    combo->count = count;
    for (int i = 0; i < count; ++i) combo->attachments[i] = sorted[i];
    s_combos.hashes[index] = hash;
    // One repeated hash turns the flag off until the next reset, after which later additions skip
    // this scan.
    for (uint32_t i = 0; s_combos.hashesDistinct && i < index; ++i) {
      if (s_combos.hashes[i] == hash) s_combos.hashesDistinct = false;
    }
  }
  DB_UnlockWrite(&s_combos.lock);
  return index;
}

// Reads the table without locking, so the caller must hold the lock.
static bool BG_ComboMatches(uint32_t index, uint32_t hash, const char* name) {
  if (s_combos.hashes[index] != hash) return false;
  // While stored hashes are distinct, at most one entry can have this hash, so the costly building
  // of its name is skipped.
  if (s_combos.hashesDistinct) return true;
  char built[BG_WEAPON_NAME_SIZE];
  BG_GetAttachmentComboName(index, built, sizeof(built));
  return std::strcmp(built, name) == 0;
}

uint32_t BG_FindAttachmentComboByName(const char* name) {
  name = NameOrEmpty(name);
  const uint32_t hash = BG_HashWeaponName(name);
  DB_LockRead(&s_combos.lock);
  uint32_t found = 0;
  const uint32_t stored = s_combos.searchHint.load(std::memory_order_relaxed);
  // A hint outside the table restarts the search at 0. With 10 entries and a hint of 6, the loops
  // visit 6 to 9 and then 0 to 5.
  const uint32_t hint = stored < s_combos.count ? stored : 0;
  for (uint32_t i = hint; !found && i < s_combos.count; ++i) {
    if (BG_ComboMatches(i, hash, name)) found = i;
  }
  for (uint32_t i = 0; !found && i < hint; ++i) {
    if (BG_ComboMatches(i, hash, name)) found = i;
  }
  // Readers may overwrite each other's hint under the shared lock; it only moves the starting
  // point and cannot change which name matches.
  if (found) s_combos.searchHint.store(found, std::memory_order_relaxed);
  DB_UnlockRead(&s_combos.lock);
  return found;
}

// The key of a kit pair; null names stand as empty ones.
static uint32_t BG_KitKey(const char** kitName, const char** furnitureName) {
  *kitName = NameOrEmpty(*kitName);
  *furnitureName = NameOrEmpty(*furnitureName);
  // The exclusive or ignores order, so the pairs (a, b) and (b, a) have the same key and need the
  // text comparison to be told apart.
  return BG_HashWeaponName(*kitName) ^ BG_HashWeaponName(*furnitureName);
}

// Does not look for an existing pair: adding the same names twice makes two entries. A full table
// gives 0.
uint32_t BG_AddCustomWeaponKit(const char* kitName, const char* furnitureName) {
  const uint32_t key = BG_KitKey(&kitName, &furnitureName);
  DB_LockWrite(&s_combos.lock);
  uint32_t index = 0;
  // A kit is only made beside a new combination, so the table cannot fill before that one.
  if (s_combos.kitCount < MAX_CUSTOM_WEAPON_KITS) {
    index = s_combos.kitCount++;
    CustomWeaponKit* kit = &s_combos.kits[index];
    I_strncpy(kit->kitName, kitName, sizeof(kit->kitName));
    I_strncpy(kit->furnitureName, furnitureName, sizeof(kit->furnitureName));
    s_combos.kitKeys[index] = key;
    for (uint32_t i = 0; s_combos.kitKeysDistinct && i < index; ++i) {
      if (s_combos.kitKeys[i] == key) s_combos.kitKeysDistinct = false;
    }
  }
  DB_UnlockWrite(&s_combos.lock);
  return index;
}

uint32_t BG_FindCustomWeaponKit(const char* kitName, const char* furnitureName) {
  const uint32_t key = BG_KitKey(&kitName, &furnitureName);
  DB_LockRead(&s_combos.lock);
  uint32_t found = 0;
  // Starts at 1 because 0 already means "not found".
  for (uint32_t i = 1; i < s_combos.kitCount; ++i) {
    if (s_combos.kitKeys[i] != key) continue;
    const CustomWeaponKit* kit = &s_combos.kits[i];
    // The names are compared only once two stored kits have shared a key; until then the key alone
    // identifies the pair.
    if (s_combos.kitKeysDistinct || (I_stricmp(kit->kitName, kitName) == 0 &&
                                     I_stricmp(kit->furnitureName, furnitureName) == 0)) {
      found = i;
      break;
    }
  }
  DB_UnlockRead(&s_combos.lock);
  return found;
}

const AttachmentCombo* BG_GetAttachmentCombo(uint32_t combo) {
  // An index past the count reads as the empty combination, so the pointer is never null.
  return &s_combos.combos[combo < s_combos.count ? combo : 0];
}

// The caller's array needs room for MAX_ATTACHMENTS_PER_COMBO pointers, the most a stored
// combination can have.
int BG_GetWeaponAttachments(WeaponValue value, const AttachmentDef** out) {
  const AttachmentCombo* combo = BG_GetAttachmentCombo(BG_GetWeaponComboIndex(value));
  for (int i = 0; i < combo->count; ++i) out[i] = combo->attachments[i];
  return combo->count;
}

const AttachmentDef* BG_GetWeaponAttachmentOfType(WeaponValue value, uint32_t type) {
  const AttachmentCombo* combo = BG_GetAttachmentCombo(BG_GetWeaponComboIndex(value));
  if (combo->count == 0) return nullptr;
  // The sort in BG_AddAttachmentCombo puts the under-barrel type behind the other known types, so
  // a request for it is normally answered here, before the loop over the rest.
  if (combo->attachments[combo->count - 1]->type == type)
    return combo->attachments[combo->count - 1];
  for (int i = 0; i < combo->count - 1; ++i) {
    if (combo->attachments[i]->type == type) return combo->attachments[i];
  }
  return nullptr;
}

// Different indices can still be equal in content, so the attachments and the custom weapon are
// compared when the indices differ.
bool BG_SameAttachmentCombo(WeaponValue a, WeaponValue b) {
  const uint32_t ia = BG_GetWeaponComboIndex(a), ib = BG_GetWeaponComboIndex(b);
  if (ia == ib) return true;
  static const AttachmentCombo kEmpty = {};
  // Index 0 is compared as a blank combination, whatever BG_SetComboCustomWeapon may have written
  // to entry 0.
  const AttachmentCombo* ca = ia == 0 ? &kEmpty : BG_GetAttachmentCombo(ia);
  const AttachmentCombo* cb = ib == 0 ? &kEmpty : BG_GetAttachmentCombo(ib);
  if (ca->count != cb->count) return false;
  for (int i = 0; i < ca->count; ++i) {
    // Comparing position by position and by pointer works because combinations are stored in
    // sorted order.
    if (ca->attachments[i] != cb->attachments[i]) return false;
  }
  // Only the low byte and the combination field, which holds the kit index here, have to agree; a
  // different model variant bit does not make the weapons differ.
  const uint32_t mask = 0xFF | WEAPON_VALUE_COMBO_MASK;
  return (ca->customWeapon & mask) == (cb->customWeapon & mask);
}

// Decoders that go to the kit table take the 9-bit index as it is: it stays inside the table.
uint32_t BG_GetWeaponEmblem(WeaponValue value) {
  const uint32_t combo = BG_GetWeaponComboIndex(value);
  return combo ? s_combos.combos[combo].emblem : 0;
}

uint32_t BG_GetComboCustomKitIndex(uint32_t combo) {
  // In a customWeapon value the combination field holds a kit index, so the usual decoder serves
  // for both.
  return BG_GetWeaponComboIndex(s_combos.combos[combo & 0x1FF].customWeapon);
}

bool BG_IsCustomWeaponCombo(uint32_t combo) {
  // A non-zero customWeapon is the mark of a custom combination; the empty combination never
  // counts as one.
  return combo != 0 && s_combos.combos[combo & 0x1FF].customWeapon != 0;
}

const CustomWeaponKit* BG_GetCustomWeaponKit(uint32_t kitIndex) {
  return &s_combos.kits[kitIndex & 0x1FF];
}

// Both fields change under one write lock, so a reader holding the read lock cannot see a new
// custom weapon with the old emblem.
void BG_SetComboCustomWeapon(uint32_t combo, WeaponValue customWeapon, uint32_t emblem) {
  DB_LockWrite(&s_combos.lock);
  s_combos.combos[combo & 0x1FF].customWeapon = customWeapon;
  s_combos.combos[combo & 0x1FF].emblem = emblem;
  DB_UnlockWrite(&s_combos.lock);
}

static const CustomWeaponKit* BG_GetWeaponKit(WeaponValue value) {
  const uint32_t combo = BG_GetWeaponComboIndex(value);
  // Null tells a weapon without a kit from one whose kit names are empty, and the two name getters
  // pass that on.
  if (!BG_IsCustomWeaponCombo(combo)) return nullptr;
  return BG_GetCustomWeaponKit(BG_GetComboCustomKitIndex(combo));
}

const char* BG_GetCustomWeaponKitName(WeaponValue value) {
  const CustomWeaponKit* kit = BG_GetWeaponKit(value);
  return kit ? kit->kitName : nullptr;
}

const char* BG_GetCustomWeaponFurnitureName(WeaponValue value) {
  const CustomWeaponKit* kit = BG_GetWeaponKit(value);
  return kit ? kit->furnitureName : nullptr;
}

bool BG_HasCustomWeaponSecondKit(WeaponValue value) {
  const char* name = BG_GetCustomWeaponFurnitureName(value);
  // A missing kit, an empty name and the word "none" mean the same here: no second kit.
  return name && *name && I_stricmp(name, "none") != 0;
}

// ---- scope, models, names ----

XModel* BG_GetWeaponScopeEntry(WeaponValue value, const WeaponDef* def) {
  // A definition without scope models, or none at all, falls back to the one the value's own index
  // names.
  if (!def || !def->scopeModels) def = BG_GetWeaponDef(BG_GetWeaponIndex(value));
  if (!def->scopeModels) return nullptr;
  return def->scopeModels[BG_GetWeaponScope(value)];
}

bool BG_GetWeaponDefGunModelVariant(const WeaponDef* def, WeaponValue value) {
  // The bit alone is not enough: a weapon whose definition has no second gun model is shown with
  // its first one.
  return BG_GetWeaponVariantBit(value) && def->gunModels && def->gunModels[1];
}

bool BG_GetWeaponDefModelVariant(const WeaponDef* def, WeaponValue value) {
  return BG_GetWeaponVariantBit(value) && def->worldModels && def->worldModels[1];
}

// The variant replaces the camouflage, which is then reported as 0, while the emblem is kept.
// Callers pass null for results they do not need.
static void BG_FillModelVariant(bool variant, WeaponValue value, bool* outVariant,
                                uint32_t* outCamo, uint32_t* outEmblem) {
  if (outVariant) *outVariant = variant;
  if (outCamo) *outCamo = variant ? 0 : BG_GetWeaponCamo(value);
  if (outEmblem) *outEmblem = BG_GetWeaponEmblem(value);
}

void BG_GetWeaponModelVariant(WeaponValue value, bool altMode, bool* outVariant, uint32_t* outCamo,
                              uint32_t* outEmblem) {
  // The alternate mode picks another definition, but the variant, camouflage and emblem still come
  // from the value passed in.
  const WeaponDef* def = BG_GetWeaponDefForMode(value, altMode);
  BG_FillModelVariant(BG_GetWeaponDefGunModelVariant(def, value), value, outVariant, outCamo,
                      outEmblem);
}

void BG_GetWeaponWorldModelVariant(WeaponValue value, bool altMode, bool* outVariant,
                                   uint32_t* outCamo, uint32_t* outEmblem) {
  const WeaponDef* def = BG_GetWeaponDefForMode(value, altMode);
  // Judged by the world models, so one value can be a variant in the hands and not in the world
  // when only gunModels has a second entry.
  BG_FillModelVariant(BG_GetWeaponDefModelVariant(def, value), value, outVariant, outCamo,
                      outEmblem);
}

void BG_GetWeaponBaseName(uint32_t index, char* out, int outSize) {
  I_strncpy(out, NameOrEmpty(BG_GetWeaponDef(index)->internalName), outSize);
}

// ---- full-name cache ----

static bool BG_TryTakeNameCache() {
  int32_t expected = 0;
  // A single attempt: when another thread has the cache, a lookup reports a miss and a store is
  // dropped, which costs speed but not correctness.
  return s_nameCache.busy.compare_exchange_strong(expected, 1);
}

static void BG_ReleaseNameCache() { s_nameCache.busy.fetch_sub(1); }

// Walks down from the last hit, wrapping from 0 to the top; the caller holds the cache.
static int BG_FindNameCacheRecord(const char* name, uint32_t hash) {
  // Slots fill upwards, so after a store the walk down from the last hit meets the newest records
  // first. Bounding the steps ends it after one full round.
  int i = s_nameCache.lastHit;
  for (int n = 0; n < WEAPON_NAME_CACHE_SIZE; ++n) {
    // The hash filters cheaply and the text decides, so colliding names are not mistaken for each
    // other.
    if (s_nameCache.hashes[i] == hash && I_stricmp(s_nameCache.records[i].name, name) == 0)
      return i;
    i = i == 0 ? WEAPON_NAME_CACHE_SIZE - 1 : i - 1;
  }
  return -1;
}

// False can also mean the cache was busy, so the caller has to resolve the name itself; outValue
// is then left unchanged.
bool BG_LookupWeaponNameCache(const char* name, WeaponValue* outValue) {
  if (!BG_TryTakeNameCache()) return false;
  bool found = false;
  const int hit = BG_FindNameCacheRecord(name, BG_HashWeaponName(name));
  if (hit >= 0) {
    s_nameCache.lastHit = hit;
    const WeaponValue value = s_nameCache.records[hit].value;
    // A record is used only while both of its indices lie inside the current tables; the
    // combination table can be reset separately from this cache.
    if (BG_GetWeaponIndex(value) < BG_GetNumWeapons() &&
        BG_GetWeaponComboIndex(value) < BG_GetNumAttachmentCombos()) {
      *outValue = value;
      found = true;
    }
  }
  BG_ReleaseNameCache();
  return found;
}

void BG_StoreWeaponNameCache(const char* name, WeaponValue value) {
  if (!BG_TryTakeNameCache()) return;
  const uint32_t hash = BG_HashWeaponName(name);
  const int hit = BG_FindNameCacheRecord(name, hash);
  // A pair that is already cached is left alone. A known name with a new value takes the next
  // slot, and lastHit moves there so that the following search meets it first.
  if (hit < 0 || s_nameCache.records[hit].value != value) {
    const int slot = s_nameCache.ringPosition;
    s_nameCache.records[slot].value = value;
    I_strncpy(s_nameCache.records[slot].name, name, WEAPON_NAME_CACHE_NAME_SIZE);
    s_nameCache.hashes[slot] = hash;
    s_nameCache.lastHit = slot;
    // The position wraps, so a full cache overwrites its oldest record.
    s_nameCache.ringPosition = (slot + 1) % WEAPON_NAME_CACHE_SIZE;
  }
  BG_ReleaseNameCache();
}
