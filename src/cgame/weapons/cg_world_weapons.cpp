/*
 * Checks the client's weapon numbering against the server's configstrings, builds the model
 * instances of weapon items, and finds the camouflage and emblem materials that go on them. The
 * checks expand a configstring into names, look up or register the result in the weapon table, and
 * drop the connection when the index differs. CG_SetItemWeaponModel builds an item's instance from
 * the world model, or from a placeholder until that model is resident, and remembers the weapon
 * value so later calls can reuse the instance. That memory and the placeholder pointer live in
 * s_cgWorldWeapons, which CG_ClearWorldWeapons resets.
 */
#include "cgame/weapons/cg_world_weapons.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "anim/dobj.h"
#include "anim/dobj_material.h"
#include "bgame/bg_entity_types.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapon_names.h"
#include "bgame/weapons/bg_weapons.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_globals.h"
#include "cgame/entities/cg_entity_bodies.h"
#include "cgame/entities/cg_entity_services.h"
#include "cgame/entities/cg_pose.h"
#include "cgame/entities/cg_scene_entities.h"
#include "cgame/hud/cg_motion_tracker.h"
#include "cgame/weapons/cg_weapon_display.h"
#include "client/cl_controller.h"
#include "client/cl_gamer_profile.h"
#include "client/cl_local.h"
#include "core/platform/com_error.h"
#include "core/text/q_string.h"
#include "database/db_mark.h"
#include "database/db_registry.h"
#include "database/db_stream.h"
#include "database/db_stringtable.h"
#include "fx/fx_spawn.h"
#include "game/g_weapon_name.h"
#include "net/net_const_strings.h"
#include "render/backend/r_model.h"

namespace {

constexpr const char* CG_ATTACH_KIT_TABLE = "mp/attachkits.csv";
constexpr const char* CG_FURNITURE_KIT_TABLE = "mp/furniturekits.csv";

struct CgWorldWeaponGlobals {
  // The weapon value each item entity's instance was last built for.
  uint32_t itemWeapon[CG_MAX_LOCAL_CLIENTS][CG_MAX_ENTITIES];
  // Registered on first use and kept until CG_ClearWorldWeapons; while it is null, each request
  // tries the registration again.
  XModel* placeholder;
};
CgWorldWeaponGlobals s_cgWorldWeapons;

XModel* CG_PlaceholderWeaponModel() {
  if (!s_cgWorldWeapons.placeholder) s_cgWorldWeapons.placeholder = R_RegisterModel(CG_PLACEHOLDER_WEAPON_MODEL);
  return s_cgWorldWeapons.placeholder;
}

// The client registers only into a table of its own: a listen server's table belongs to the
// server thread, whose indices the client must not move.
bool CG_OwnsWeaponTable() { return BG_GetWeaponTableOwner() == BG_WEAPON_TABLE_OWNER_CLIENT_GAME; }

// Finds the row whose column 0 holds the number and returns its column 1. A missing table or row
// gives an empty string, so the result can go straight into a format call.
const char* CG_KitName(const char* table, const char* number) {
  const char* name = StringTable_LookupIfLoaded(table, 0, number, 1);
  return name ? name : "";
}

// Reads one decimal token; false when none is there.
bool CG_ReadNumberToken(const char** cursor, char* out, int size) {
  const char* p = *cursor;
  while (*p == ' ') p++;
  int n = 0;
  // The bound of size - 1 leaves room for the terminator. A longer run of digits stops here with a
  // digit still ahead, which the final test rejects.
  if (*p == '-' && n < size - 1) out[n++] = *p++;
  while (*p >= '0' && *p <= '9' && n < size - 1) out[n++] = *p++;
  out[n] = 0;
  *cursor = p;
  // A lone minus sign is no number, and the token must end at a space or at the end of the text,
  // so "12x" fails. The cursor has moved even on failure, so callers stop at the first false.
  return n > 0 && !(n == 1 && out[0] == '-') && (*p == ' ' || *p == 0);
}

}  // namespace

// Never returns null, so callers test the first character to see whether the index has any text.
const char* CG_WeaponConfigstring(int localClient, int index) {
  const char* own = CL_GetConfigstring(localClient, index);
  if (own[0]) return own;
  const char* constant = NetConstStrings_GetConfigstringText(index);
  return constant ? constant : "";
}

void CG_CheckWeaponIndex(int localClient, int weaponIndex) {
  if (weaponIndex < 1 || weaponIndex >= CG_CS_WEAPON_COUNT) return;
  const char* name = CG_WeaponConfigstring(localClient, CG_CS_WEAPONS + weaponIndex);
  if (!name[0]) return;
  // Only a client that owns the table may add the name; otherwise the lookup leaves the table as
  // it is, and a name it lacks shows up as a different index.
  const uint32_t own =
      CG_OwnsWeaponTable() ? BG_GetOrRegisterWeaponIndex(name, nullptr) : BG_FindWeaponIndexForName(name);
  if (own != static_cast<uint32_t>(weaponIndex)) Com_Error(ERR_DROP, "Weapon index mismatch for '%s'", name);
}

void CG_CheckCustomWeaponIndex(int localClient, int customIndex) {
  if (customIndex < 1 || customIndex >= CG_CS_CUSTOM_WEAPON_COUNT) return;
  const char* text = CG_WeaponConfigstring(localClient, CG_CS_CUSTOM_WEAPONS + customIndex);
  // Nothing was sent for this index: there is nothing to compare.
  if (!text[0]) return;
  char expanded[CG_CUSTOM_WEAPON_TEXT_SIZE] = {};
  // Stays 0 when the text has neither form or expands to nothing. As customIndex is at least 1
  // here, that counts as a mismatch.
  uint32_t own = 0;
  // Tries the '#' form first, then the '*' form. Each clears the output before it looks at the
  // text, so nothing of a failed first attempt remains for the second.
  if (CG_ExpandCustomWeaponKit(localClient, text, expanded, sizeof(expanded))) {
    own = CG_OwnsWeaponTable() ? BG_GetCustomWeaponComboFromName(expanded, nullptr)
                               : BG_FindAttachmentComboByName(expanded);
  } else if (CG_AttachmentListText(localClient, text, expanded, sizeof(expanded)) && expanded[0]) {
    own = CG_OwnsWeaponTable() ? BG_FindOrCreateAttachmentCombo(expanded, nullptr)
                               : BG_FindAttachmentComboByName(expanded);
  }
  if (own != static_cast<uint32_t>(customIndex)) {
    // The expanded names are reported when there are some, else the raw configstring; "in" is the
    // server's index and "out" the client's.
    Com_Error(ERR_DROP, "Custom weapon index mismatch: %s in: %d out: %d\n", expanded[0] ? expanded : text, customIndex,
              static_cast<int>(own));
  }
}

void CG_CheckWeaponIndices(int localClient) {
  // Ascending order matters to a client that registers as it goes: checking index 7 before 6 could
  // give the name of 7 the place that 6 needs.
  for (int i = 1; i < CG_CS_WEAPON_COUNT; i++) CG_CheckWeaponIndex(localClient, i);
  for (int i = 1; i < CG_CS_CUSTOM_WEAPON_COUNT; i++) CG_CheckCustomWeaponIndex(localClient, i);
}

bool CG_AttachmentListText(int localClient, const char* text, char* out, int size) {
  if (size < 1) return false;
  out[0] = 0;
  if (text[0] != '*') return false;
  const char* cursor = text + 1;
  int length = 0;
  char number[16];
  while (CG_ReadNumberToken(&cursor, number, sizeof(number))) {
    // At most 15 digits: a long holds them.
    const long n = std::strtol(number, nullptr, 10);
    // A number outside the attachment configstrings names nothing.
    const char* name = n >= 0 && n < CG_CS_WEAPON_ATTACHMENT_COUNT
                           ? CG_WeaponConfigstring(localClient, CG_CS_WEAPON_ATTACHMENTS + static_cast<int>(n))
                           : "";
    const int nameLength = static_cast<int>(std::strlen(name));
    const int separator = length ? 1 : 0;
    // A name that does not fit ends the list whole, never cut: with size 128 and 120 characters
    // written, a 7-character name needs 120 + 1 + 7 = 128, above the limit of 127. The function
    // still returns true.
    if (length + separator + nameLength > size - 1) break;
    if (separator) out[length++] = ' ';
    // Copies the terminator too, so the output is a complete string after each name and the next
    // separator overwrites it.
    std::memcpy(out + length, name, static_cast<size_t>(nameLength) + 1);
    length += nameLength;
  }
  return true;
}

bool CG_WeaponBuildText(int localClient, const char* text, char* out, int size) {
  if (size < 1) return false;
  out[0] = 0;
  if (text[0] != '#') return false;
  const char* cursor = text + 1;
  char w[16], a[16], b[16], n[16];
  // All four tokens must parse before anything is written, so on failure the output stays empty.
  // Text after the fourth number is not looked at.
  if (!CG_ReadNumberToken(&cursor, w, sizeof(w)) || !CG_ReadNumberToken(&cursor, a, sizeof(a)) ||
      !CG_ReadNumberToken(&cursor, b, sizeof(b)) || !CG_ReadNumberToken(&cursor, n, sizeof(n))) {
    return false;
  }
  const long weapon = std::strtol(w, nullptr, 10);
  if (weapon < 0 || weapon >= CG_CS_WEAPON_COUNT) return false;
  const char* name = CG_WeaponConfigstring(localClient, CG_CS_WEAPONS + static_cast<int>(weapon));
  // The kit numbers are looked up as text, while the last number goes through strtol and loses
  // leading zeros: "007" comes out as 7. A kit without a row leaves its place empty between the
  // spaces.
  std::snprintf(out, static_cast<size_t>(size), "#%s %s %s %ld", name, CG_KitName(CG_ATTACH_KIT_TABLE, a),
                CG_KitName(CG_FURNITURE_KIT_TABLE, b), std::strtol(n, nullptr, 10));
  return true;
}

bool CG_ExpandCustomWeaponKit(int localClient, const char* text, char* out, int size) {
  return CG_WeaponBuildText(localClient, text, out, size);
}

// World weapon models.

int CG_GetWeaponCamoMaterials(uint32_t weapon, const XModel* model, bool variant, uint32_t camo,
                              Material* collected[CG_CAMO_SLOTS], Material* replaced[CG_CAMO_SLOTS]) {
  // All slots are cleared before the early returns, so a caller may read every slot even when the
  // count is 0.
  for (int i = 0; i < CG_CAMO_SLOTS; i++) collected[i] = replaced[i] = nullptr;
  if (!model || camo == 0) return 0;
  const int count = CG_CollectCompositeModelMaterials(model, "_camo", collected, CG_CAMO_SLOTS);
  if (count == 0) return 0;
  // Camouflage numbers start at 1 because 0 means none, so number 3 asks for index 2. The two
  // arrays run in parallel: replaced[i] belongs to collected[i] and may stay null.
  G_GetCamoMaterials(weapon, static_cast<int>(camo) - 1, variant ? 1 : 0, 0, collected, replaced, count, nullptr);
  return count;
}

namespace {

bool CG_AllModelsResident(XModel* const* models, int count) {
  for (int i = 0; i < count; i++) {
    if (!DB_IsXModelResident(models[i])) return false;
  }
  // An empty list is not resident, so a weapon without a world model never counts as loaded.
  return count > 0;
}

void CG_TearDownItemModel(int localClient, ClientEntity* cent, int entityNum) {
  if (!Com_GetClientDObj(entityNum)) return;
  // The entity's model and effects are let go while the instance still exists; only then is it
  // freed and shownModel cleared.
  CG_ReleaseEntityModel(localClient, cent);
  FX_KillEntityEffects(localClient, entityNum);
  Com_ClientDObjFree(entityNum);
  cent->shownModel = nullptr;
}

}  // namespace

void CG_FillWeaponCamo(DObjModelEntry* entry, uint32_t weapon, bool variantKey, uint32_t camo) {
  if (camo == 0) return;
  Material* collected[CG_CAMO_SLOTS];
  Material* replaced[CG_CAMO_SLOTS];
  const int count = CG_GetWeaponCamoMaterials(weapon, entry->model, variantKey, camo, collected, replaced);
  entry->replaceMaterials = 1;
  for (int i = 0; i < count; i++) {
    if (!replaced[i]) continue;
    // Mind the names: the entry's replacedMaterials takes the model's own material, and its
    // overrideMaterials takes the new one, which the local array calls replaced. A slot without a
    // replacement is left as the caller set it up.
    entry->replacedMaterials[i] = collected[i];
    entry->overrideMaterials[i] = replaced[i];
  }
}

Material* CG_GetWeaponEmblemMaterial(int localClient, uint32_t emblem) {
  if (emblem == 0 || !GamerProfile_ShouldDisplayWeaponEmblems(CL_GetLocalClientControllerIndex(localClient))) {
    return nullptr;
  }
  // The number comes with the weapon value: only a row the table has names a material.
  const StringTable* table = StringTable_GetIfLoaded(CG_WEAPON_EMBLEM_TABLE);
  // Emblem 1 is row 0 of the table.
  const int row = static_cast<int>(emblem) - 1;
  if (!table || row >= StringTable_GetRowCount(table) || CG_WEAPON_EMBLEM_COLUMN >= StringTable_GetColumnCount(table)) {
    return nullptr;
  }
  const char* name = StringTable_GetColumnValueForRow(table, row, CG_WEAPON_EMBLEM_COLUMN);
  // A material the zones lack is no emblem (no default is made for it).
  if (!name[0] || !DB_XAssetExists(ASSET_TYPE_MATERIAL, name)) return nullptr;
  return static_cast<Material*>(DB_FindXAssetHeader(ASSET_TYPE_MATERIAL, name, 0));
}

DObj* CG_SetItemWeaponModel(int localClient, int entityNum, uint32_t weapon, bool* created) {
  *created = false;
  ClientEntity* cent = CG_GetClientEntity(localClient, entityNum);
  if (!cent) return nullptr;
  bool variant = false;
  uint32_t camo = 0, emblem = 0;
  BG_GetWeaponWorldModelVariant(weapon, false, &variant, &camo, &emblem);
  XModel* models[CG_ITEM_WEAPON_MODELS];
  int count = 0;
  if (XModel* base = BG_GetWeaponWorldModel(weapon, false, variant ? 1 : 0)) models[count++] = base;
  const bool loaded = CG_AllModelsResident(models, count);
  uint32_t& remembered = s_cgWorldWeapons.itemWeapon[localClient][entityNum];
  DObj* dobj = Com_GetClientDObj(entityNum);
  // The instance is reused only while the entity is still shown as an item and was last built for
  // this same weapon value, camouflage and emblem included.
  if (dobj && cent->shownType == ET_ITEM && remembered == weapon) {
    XModel* placeholder = CG_PlaceholderWeaponModel();
    const bool showsPlaceholder = cent->shownModel == placeholder;
    // Rebuilds only to change the placeholder for the real model once that is resident. The last
    // test covers a weapon whose own model is the placeholder, which would otherwise be rebuilt on
    // each call.
    if (!showsPlaceholder || !loaded || (count == 1 && models[0] == placeholder)) return dobj;
  }
  // The old instance goes before the new one is made under the same entity number, and also when
  // the weapon has no model to show.
  CG_TearDownItemModel(localClient, cent, entityNum);
  if (count == 0) return nullptr;
  DObjModelEntry entries[CG_ITEM_WEAPON_MODELS] = {};
  int entryCount = 1;
  if (!loaded) {
    // The placeholder gets neither camouflage nor emblem; those come with the rebuild once the
    // real model is resident.
    entries[0].model = CG_PlaceholderWeaponModel();
    if (!entries[0].model) return nullptr;
  } else {
    entries[0].model = models[0];
    entries[0].ignoreCollision = 1;
    // The item's slots are keyed with the variant flag inverted, apart from the view model's.
    CG_FillWeaponCamo(&entries[0], weapon, !variant, camo);
    entries[0].emblem = CG_GetWeaponEmblemMaterial(localClient, emblem);
  }
  dobj = Com_ClientDObjCreate(entries, entryCount, nullptr, entityNum);
  if (!dobj) return nullptr;
  cent->shownType = ET_ITEM;
  cent->shownModel = entries[0].model;
  // Written only after the instance exists, so a failed build is not remembered as done.
  remembered = weapon;
  DObj_ApplyModelOverrides(dobj, entries, entryCount);
  const float relink[3] = {CG_RELINK_POSITION, CG_RELINK_POSITION, CG_RELINK_POSITION};
  // Replaces the position stored for the old instance with a fixed one on all three axes, so it
  // does not carry over to the new instance.
  CG_SetLastLinkedPosition(localClient, entityNum, relink);
  *created = true;
  return dobj;
}

void CG_TouchWeaponCamoMaterials(uint32_t weapon, bool variant, uint32_t camo) {
  // A camouflage of one whole-weapon material has no per-surface materials to stream.
  if (camo == 0 || G_GetCamoMaterial(static_cast<int>(camo))) return;
  Material* collected[CG_CAMO_SLOTS];
  Material* replaced[CG_CAMO_SLOTS];
  // Works on the gun model, not the world model, so the variant flag is passed as it is and not
  // inverted as for items.
  const XModel* gun = BG_GetWeaponGunModel(weapon, false, variant ? 1 : 0);
  const int count = CG_GetWeaponCamoMaterials(weapon, gun, variant, camo, collected, replaced);
  for (int i = 0; i < count; i++) {
    if (replaced[i]) DB_StreamTouchMaterial(replaced[i]);
  }
}

void CG_TouchWeaponMaterials(int localClient, uint32_t weapon) {
  bool variant = false;
  uint32_t camo = 0, emblem = 0;
  BG_GetWeaponModelVariant(weapon, false, &variant, &camo, &emblem);
  if (camo != 0) {
    if (Material* whole = G_GetCamoMaterial(static_cast<int>(camo))) DB_StreamTouchMaterial(whole);
    // Returns at once when the camouflage is one whole material, so just one of the two kinds is
    // touched.
    CG_TouchWeaponCamoMaterials(weapon, variant, camo);
  }
  if (Material* badge = CG_GetWeaponEmblemMaterial(localClient, emblem)) DB_StreamTouchMaterial(badge);
  const CgActiveFrameState* cg = CG_GetActiveFrameState(localClient);
  // An active motion tracker needs its media whatever this weapon is, so either condition is
  // enough.
  if ((cg && cg->motionTrackerOn) || BG_WeaponHasMotionTracker(weapon, false)) CG_RegisterMotionTrackerMedia(localClient);
}

void CG_ClearWorldWeapons() {
  // The remembered weapon values return to 0 and the placeholder to null, so no model pointer of
  // the old level is handed out again.
  s_cgWorldWeapons = CgWorldWeaponGlobals{};
  CG_ClearWeaponNames();
}
