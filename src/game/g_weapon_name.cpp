/*
 * Turns a weapon's full name into one packed value: the base name gives the index in the low byte,
 * the tokens after it give the camouflage, the scope and an attachment combination in the bits
 * above. While the level initialises, names are parsed directly and new weapons may be registered;
 * later lookups go through a name cache. The camouflage table is loaded on the main thread, and
 * another thread can only leave a request, which the next camouflage query carries out before
 * reading. Giving a weapon checks that a player may hold it, resets its record and may tell the
 * client its new offhand weapon.
 */
#include "game/g_weapon_name.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "bgame/weapons/bg_weapon_ammo.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapon_names.h"
#include "bgame/weapons/bg_weapon_rules.h"
#include "bgame/weapons/bg_weapons.h"
#include "core/platform/sys_console.h"
#include "core/platform/sys_thread.h"
#include "core/text/q_string.h"
#include "database/db_stringtable.h"
#include "game/g_configstring.h"
#include "game/g_entity.h"
#include "game/g_level.h"
#include "game/g_utils.h"
#include "net/net_const_strings.h"
#include "render/resources/r_material.h"
#include "render/resources/r_material_types.h"
#include "script/scr_vm.h"
#include "server/sv_commands.h"
#include "server/sv_configstring.h"

namespace {

struct CamoCacheEntry {
  // A weapon value of 0 marks an entry that can't be a hit; clearing the table leaves all entries
  // so.
  WeaponValue weapon;
  uint8_t variant;
  int32_t key;
  Material* materials[G_CAMO_CACHE_MATERIALS];
};

// Main thread only, but for the request word.
struct CamoGlobals {
  // Entry n - 1 belongs to table number n. A row fills either this material, used for the whole
  // weapon, or a suffix index in the next array, never both.
  Material* camoMaterial[G_CAMO_COUNT];
  uint8_t camoSuffixIndex[G_CAMO_COUNT];
  char camoSuffix[G_CAMO_SUFFIX_COUNT][G_CAMO_SUFFIX_SIZE];
  int suffixCount;
  int32_t firstSuffixCamo;
  CamoCacheEntry camoMaterialCache[G_CAMO_CACHE_SIZE];
  int cacheCursor;
  std::atomic<bool> loaded;
  GCamoMaterialRegistrar registrar;
  std::atomic<bool> loadRequested;
};
CamoGlobals s_camo;

Material* G_RegisterCamoMaterial(const char* name) {
  return s_camo.registrar ? s_camo.registrar(name) : R_RegisterMaterial(name, 0);
}

bool G_IsDefaultCamoMaterial(const Material* material) { return !material || R_IsDefaultMaterial(material); }

// The configstring of a weapon that the table registers.
void G_WeaponRegistered(uint32_t index) {
  char name[BG_WEAPON_NAME_SIZE];
  BG_GetWeaponBaseName(index, name, sizeof(name));
  if (index < G_CS_WEAPON_COUNT) SV_SetConfigstring(G_CS_WEAPONS + static_cast<int>(index), name);
}

uint32_t G_ParseTokenNumber(const char* digits) {
  // Digits are not validated: each character adds (c - '0') to ten times the value.
  uint16_t value = 0;
  // "12" gives 1 * 10 + 2 = 12. The value wraps at 16 bits, so "65537" gives 1, and an empty text
  // gives 0.
  for (const char* p = digits; *p; p++) value = static_cast<uint16_t>(value * 10 + (*p - '0'));
  return value;
}

bool G_TokenHasPrefix(const char* token, const char* prefix) {
  return std::strncmp(token, prefix, std::strlen(prefix)) == 0;
}

// Must be zeroed before reading, because the reader writes just the parts that the name holds and
// appends attachments at count.
struct WeaponNameTokens {
  char attachments[MAX_ATTACHMENTS_PER_COMBO][G_WEAPON_TOKEN_SIZE];
  int count;
  uint32_t camo;
  uint32_t scope;
  uint32_t emblem;
  char kit[G_WEAPON_CUSTOM_TEXT_SIZE];
  char furniture[G_WEAPON_CUSTOM_TEXT_SIZE];
  bool custom;
};

void G_ReadWeaponNameTokens(const char* cursor, bool prefixed, WeaponNameTokens* t) {
  char token[G_WEAPON_TOKEN_SIZE];
  // Each round steps over one separator and takes the token behind it. Two separators in a row
  // give an empty token, which is skipped.
  while (*cursor == '_' || *cursor == '+') {
    cursor++;
    BG_NextWeaponNameToken(&cursor, token, sizeof(token), prefixed);
    if (!token[0]) continue;
    if (G_TokenHasPrefix(token, "camo")) {
      const uint32_t n = G_ParseTokenNumber(token + 4);
      // Numbers out of range fall back to 0 instead of spilling into neighbouring bits: "camo126"
      // is kept, "camo127" becomes 0.
      t->camo = n < static_cast<uint32_t>(G_CAMO_COUNT) ? n : 0;
    } else if (G_TokenHasPrefix(token, "scope")) {
      const uint32_t n = G_ParseTokenNumber(token + 5);
      t->scope = n < 64 ? n : 0;
    } else if (G_TokenHasPrefix(token, "a#")) {
      I_strncpy(t->kit, token + 2, sizeof(t->kit));
      t->custom = true;
    } else if (G_TokenHasPrefix(token, "f#")) {
      I_strncpy(t->furniture, token + 2, sizeof(t->furniture));
      t->custom = true;
    } else if (G_TokenHasPrefix(token, "emblem")) {
      t->emblem = G_ParseTokenNumber(token + 6);
    } else if (t->count < MAX_ATTACHMENTS_PER_COMBO) {
      I_strncpy(t->attachments[t->count++], token, G_WEAPON_TOKEN_SIZE);
    }
  }
}

}  // namespace

WeaponValue G_ParseWeaponName(const char* name) {
  const char* cursor = name;
  char base[BG_WEAPON_NAME_SIZE];
  bool prefixed = false;
  BG_SplitWeaponBaseName(&cursor, base, sizeof(base), &prefixed);
  // New weapons enter the table only while the level initialises; after that an unknown base name
  // ends the parse with 0.
  const uint32_t index = G_GetLevel()->initializing ? BG_GetOrRegisterWeaponIndex(base, G_WeaponRegistered)
                                                    : BG_FindWeaponIndexForName(base);
  if (!index) return 0;
  const WeaponValue found = index;
  const WeaponDef* def = BG_GetWeaponDef(index);
  // A weapon whose names carry no suffixes (its alternate weapon is named instead) keeps its
  // bare value, as its name writer shows it.
  if (def->altWeapon != 0 || def->namesAltWeapon) return found;
  WeaponNameTokens t = {};
  G_ReadWeaponNameTokens(cursor, prefixed, &t);
  // At most four: an insertion sort, case-sensitive.
  const char* sorted[MAX_ATTACHMENTS_PER_COMBO];
  // The names are sorted so that the order in which a name lists its attachments doesn't matter:
  // "reflex" then "akimbo" and the reverse both join to " akimbo reflex". The sorted pointers
  // point into t, which must outlive them.
  for (int i = 0; i < t.count; i++) {
    int j = i;
    for (; j > 0 && std::strcmp(t.attachments[i], sorted[j - 1]) < 0; j--) sorted[j] = sorted[j - 1];
    sorted[j] = t.attachments[i];
  }
  char joined[MAX_ATTACHMENTS_PER_COMBO * (G_WEAPON_TOKEN_SIZE + 1) + 1] = {};
  int position = 0;
  for (int i = 0; i < t.count; i++) {
    position += std::snprintf(joined + position, sizeof(joined) - position, " %s", sorted[i]);
  }
  // Bits 8 to 21 are cleared, then the scope goes to bits 16 to 21 and the camouflage to bits 9 to
  // 15. Index 12 with camouflage 5 and scope 3 gives 0xC | 0xA00 | 0x30000 = 0x30A0C.
  WeaponValue value = (found & ~0x3FFF00u) | (t.scope & 0x3F) << 16 | (t.camo & 0x7F) << 9;
  // A kit or furniture text selects a custom combination, and the plain attachments are then not
  // used. The emblem counts only in that case.
  const uint32_t combo = t.custom ? BG_FindOrCreateCustomWeaponCombo(value, t.kit, t.furniture, t.emblem, nullptr)
                       : t.count ? BG_FindOrCreateAttachmentCombo(joined, nullptr)
                                 : 0;
  // The combination number fills the nine bits from bit 22 up: number 2 adds 0x800000.
  value = (value & ~WEAPON_VALUE_COMBO_MASK) | (combo & 0x1FF) << 22;
  return value;
}

WeaponValue G_GetWeaponForName(const char* name) {
  if (!name) return 0;
  // During initialisation the cache is bypassed, because a name must reach the parser to be
  // registered.
  if (G_GetLevel()->initializing || std::strcmp(name, "none") == 0) return G_ParseWeaponName(name);
  WeaponValue value = 0;
  if (BG_LookupWeaponNameCache(name, &value)) return value;
  value = G_ParseWeaponName(name);
  // A result of 0 is stored as well, so a repeated unknown name isn't parsed again while the cache
  // keeps it.
  BG_StoreWeaponNameCache(name, value);
  return value;
}

static void G_RegisterNamedWeapon(int, const char* text, void*) { G_GetWeaponForName(text); }

void G_InitWeapons(bool restart) {
  G_LoadCamoTable(false);
  // A table that already holds weapons is kept. Only the camouflage table is looked at before this
  // point.
  if (BG_GetNumWeapons() > 1) return;
  BG_SetWeaponTableOwner(BG_WEAPON_TABLE_OWNER_GAME);
  BG_LoadWeaponDefs(restart);
  NetConstStrings_ForEachWeapon(true, G_RegisterNamedWeapon, nullptr);
  BG_SetDefaultWeaponIndex(BG_GetWeaponIndex(G_GetWeaponForName("defaultweapon_mp")));
}

void G_RegisterKnownWeapons() { NetConstStrings_ForEachWeapon(false, G_RegisterNamedWeapon, nullptr); }

// Camouflage

void G_SetCamoMaterialRegistrar(GCamoMaterialRegistrar registrar) { s_camo.registrar = registrar; }

static void G_ClearCamoTable() {
  // Suffix index 0 is a real entry, so "no suffix" has to be the byte 255 and not a zeroed array.
  std::memset(s_camo.camoSuffixIndex, G_CAMO_NO_SUFFIX, sizeof(s_camo.camoSuffixIndex));
  s_camo.firstSuffixCamo = -1;
  std::memset(s_camo.camoMaterial, 0, sizeof(s_camo.camoMaterial));
  std::memset(s_camo.camoSuffix, 0, sizeof(s_camo.camoSuffix));
  s_camo.suffixCount = 0;
  std::memset(s_camo.camoMaterialCache, 0, sizeof(s_camo.camoMaterialCache));
  s_camo.cacheCursor = 0;
}

static void G_CamoRowError(int number, const char* why) {
  char text[160];
  std::snprintf(text, sizeof(text), "^1ERROR: %s: camouflage %d skipped: %s\n", G_CAMO_TABLE_FILE, number, why);
  Sys_Print(text);
}

// Rows whose number has no entry, or suffixes beyond the suffix table, have no place: they
// are skipped with an error instead of being written past the tables.
static void G_LoadCamoRow(const StringTable* table, int row) {
  const int n = std::atoi(StringTable_GetColumnValueForRow(table, row, 0));
  // Text that isn't a number reads as 0, so a heading or blank row is passed over without an
  // error.
  if (n < 1) return;
  if (n > G_CAMO_COUNT) {
    G_CamoRowError(n, "numbers go from 1 to 127");
    return;
  }
  const char* material = StringTable_GetColumnValueForRow(table, row, 8);
  s_camo.camoSuffixIndex[n - 1] = G_CAMO_NO_SUFFIX;
  // A material in column 8 wins; the suffix in column 10 is looked at only when there is none.
  if (material[0]) {
    s_camo.camoMaterial[n - 1] = G_RegisterCamoMaterial(material);
    return;
  }
  s_camo.camoMaterial[n - 1] = nullptr;
  const char* suffix = StringTable_GetColumnValueForRow(table, row, 10);
  if (!suffix[0]) return;
  if (s_camo.suffixCount == G_CAMO_SUFFIX_COUNT) {
    G_CamoRowError(n, "the table holds 19 material suffixes");
    return;
  }
  I_strncpy(s_camo.camoSuffix[s_camo.suffixCount], suffix, G_CAMO_SUFFIX_SIZE);
  s_camo.camoSuffixIndex[n - 1] = static_cast<uint8_t>(s_camo.suffixCount++);
  if (s_camo.firstSuffixCamo == -1) s_camo.firstSuffixCamo = n;
}

static void G_DoLoadCamoTable() {
  s_camo.loaded.store(true, std::memory_order_relaxed);
  s_camo.loadRequested.store(false, std::memory_order_relaxed);
  G_ClearCamoTable();
  const StringTable* table = nullptr;
  StringTable_GetAsset(G_CAMO_TABLE_FILE, &table);
  for (int row = 0; row < StringTable_GetRowCount(table); row++) G_LoadCamoRow(table, row);
}

void G_LoadCamoTable(bool force) {
  // The caller can't count on the table being filled on return: on another thread only the request
  // has been left.
  if (!force && s_camo.loaded.load(std::memory_order_relaxed)) return;
  if (!Sys_IsMainThread()) {
    s_camo.loadRequested.store(true, std::memory_order_release);
    return;
  }
  G_DoLoadCamoTable();
}

static void G_ApplyCamoLoadRequest() {
  // The exchange takes the request away as it reads it, so one request causes one load. Its
  // acquire pairs with the release in G_LoadCamoTable.
  if (s_camo.loadRequested.exchange(false, std::memory_order_acquire)) G_DoLoadCamoTable();
}

Material* G_GetCamoMaterial(int camoIndex) {
  G_ApplyCamoLoadRequest();
  // Takes the table's own number, from 1, while G_GetCamoMaterials takes the array index, from 0:
  // table number 5 is index 4 there.
  return camoIndex >= 1 && camoIndex <= G_CAMO_COUNT ? s_camo.camoMaterial[camoIndex - 1] : nullptr;
}

// "m/" + the name without its first path part and its last 5 characters + the suffix; a name
// of under 5 characters (after the path part) has nothing to cut and gets no camouflage, and
// one whose camouflage name passes 63 characters gets none either.
static Material* G_CamoSurfaceMaterial(const Material* source, const char* suffix) {
  const char* name = source->info.name ? source->info.name : "";
  if (const char* slash = std::strchr(name, '/')) name = slash + 1;
  const int length = static_cast<int>(std::strlen(name));
  if (length < 5) return nullptr;
  char built[G_CAMO_SUFFIX_SIZE];
  // A name that does not fit is no camouflage: cut short it could name another material.
  const int written = std::snprintf(built, sizeof(built), "m/%.*s%s", length - 5, name, suffix);
  if (written < 0 || written >= static_cast<int>(sizeof(built))) return nullptr;
  Material* material = G_RegisterCamoMaterial(built);
  return G_IsDefaultCamoMaterial(material) ? nullptr : material;
}

void G_GetCamoMaterials(WeaponValue weapon, int camoIndex, uint8_t variant, int32_t key, Material* const* materials,
                        Material** out, int count, uint8_t* perSurfaceOut) {
  G_ApplyCamoLoadRequest();
  // This return and the two further down for no suffix and no source material leave out and
  // perSurfaceOut untouched, so the caller must preset them.
  if (camoIndex < 0 || camoIndex >= G_CAMO_COUNT) return;
  if (Material* whole = s_camo.camoMaterial[camoIndex]) {
    for (int i = 0; i < count; i++) out[i] = whole;
    if (perSurfaceOut) *perSurfaceOut = 0;
    return;
  }
  const uint8_t suffix = s_camo.camoSuffixIndex[camoIndex];
  if (suffix == G_CAMO_NO_SUFFIX || count < 1) return;
  if (std::none_of(materials, materials + count, [](const Material* m) { return m != nullptr; })) return;
  const int cached = std::min(count, G_CAMO_CACHE_MATERIALS);
  // Only the camouflage bits and the weapon index are compared; scope and combination don't
  // matter. The source materials aren't compared either, so variant and key must tell different
  // sets apart.
  constexpr WeaponValue kCacheMask = 0xFE00u | 0xFFu;
  for (const CamoCacheEntry& e : s_camo.camoMaterialCache) {
    if ((e.weapon & kCacheMask) != (weapon & kCacheMask) || e.variant != variant || e.key != key) continue;
    if (!e.weapon) continue;
    std::copy(e.materials, e.materials + cached, out);
    if (perSurfaceOut) *perSurfaceOut = 1;
    return;
  }
  for (int i = 0; i < count; i++) {
    out[i] = materials[i] ? G_CamoSurfaceMaterial(materials[i], s_camo.camoSuffix[suffix]) : nullptr;
  }
  if (perSurfaceOut) *perSurfaceOut = 1;
  CamoCacheEntry& e = s_camo.camoMaterialCache[s_camo.cacheCursor];
  e = {weapon, variant, key, {}};
  std::copy(out, out + cached, e.materials);
  // The cache is a ring: after entry 71 the cursor returns to 0 and the oldest entry is
  // overwritten.
  s_camo.cacheCursor = (s_camo.cacheCursor + 1) % G_CAMO_CACHE_SIZE;
}

// Giving and taking

bool G_GivePlayerWeapon(PlayerState* ps, WeaponValue weapon, bool dualWield, bool alternate, bool flag0,
                        uint8_t extraByte) {
  // A weapon already held counts as success, and its record keeps its modes and flags.
  if (BG_GetWeaponIndex(weapon) && G_FindWeaponSlot(ps, weapon)) return true;
  const uint32_t cls = BG_GetWeaponClass(weapon, false);
  if (cls == WEAPCLASS_TURRET || cls == WEAPCLASS_NON_PLAYER) return false;
  if (BG_GetWeaponInventoryType(weapon, false) == WEAPINVENTORY_SCAVENGER) return false;
  if (weapon && !BG_GetWeaponGunModel(weapon, false, BG_GetWeaponVariantBit(weapon))) return false;
  if (!BG_GiveWeaponToPlayer(ps, weapon)) return false;
  PlayerWeaponRecord* r = G_FindWeaponSlot(ps, weapon);
  const AttachmentDef* attachments[MAX_ATTACHMENTS_PER_COMBO];
  const int n = BG_GetWeaponAttachments(weapon, attachments);
  bool akimbo = false;
  // An attachment named "akimbo" forces dual wield, whatever the caller passed.
  for (int i = 0; i < n; i++) akimbo |= attachments[i]->name && std::strcmp(attachments[i]->name, "akimbo") == 0;
  r->dualWield = dualWield || akimbo;
  r->altMode = alternate;
  r->hasBeenRaised = flag0;
  r->zoomLevel = 0;
  r->scopeToggle = 1;
  r->placedDevice = 1;
  r->itemFlag = extraByte;
  if (cls == WEAPCLASS_ITEM || BG_GetWeaponInventoryType(weapon, false) != WEAPINVENTORY_OFFHAND) return true;
  // States 17 to 24 count as the offhand being in use; during them the selected offhand weapon
  // isn't replaced, even with no ammunition left.
  const bool usingOffhand = ps->hands[0].weaponState >= 17 && ps->hands[0].weaponState <= 24;
  if (!ps->offHandWeapon || (!usingOffhand && BG_GetTotalAmmo(ps, ps->offHandWeapon, false) <= 0)) {
    ps->offHandWeapon = weapon;
    G_SendOffhandWeaponCommand(ps->clientNum, weapon);
  }
  return true;
}

bool G_TakePlayerWeapon(PlayerState* ps, WeaponValue weapon) {
  if (ps->clientNum >= 0 && ps->clientNum < MAX_GAME_CLIENTS) {
    char name[BG_WEAPON_NAME_SIZE];
    // The name is pushed first because the notify takes it as its one parameter, and both come
    // before the weapon is taken. Agents lie outside the client range and get no notify.
    Scr_AddString(BG_GetWeaponName(weapon, name, sizeof(name)));
    G_NotifyEntityByName(G_GetEntityByNumber(ps->clientNum), "weapon_taken", 1);
  }
  return BG_TakePlayerWeapon(ps, weapon);
}

static void G_SendWeaponCommand(int clientNum, char letter, WeaponValue weapon) {
  char text[32];
  std::snprintf(text, sizeof(text), "%c %i", letter, static_cast<int>(weapon));
  SV_GameSendServerCommand(clientNum, 1, text);
}

void G_SendOffhandWeaponCommand(int clientNum, WeaponValue weapon) {
  // Agents have no client to tell.
  if (clientNum >= 0 && clientNum < MAX_GAME_CLIENTS) G_SendWeaponCommand(clientNum, 'w', weapon);
}
void G_SendSelectWeaponCommand(int clientNum, WeaponValue weapon) { G_SendWeaponCommand(clientNum, 'a', weapon); }
void G_SendWeaponListCommand(int clientNum, WeaponValue weapon) { G_SendWeaponCommand(clientNum, 'O', weapon); }
