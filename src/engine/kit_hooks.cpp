// The kits' answers from the folders above the player data.
#include "playerdata/kit_hooks.h"

#include <cstring>

#include "anim/dobj.h"
#include "bgame/weapons/bg_weapon_def.h"
#include "bgame/weapons/bg_weapons.h"
#include "game/g_stream.h"
#include "render/backend/r_model.h"
#include "render/resources/r_material.h"
#include "server/sv_main.h"
#include "server/sv_maplist.h"

namespace {

// Never returns null: weapon index 0, a missing definition and a null internal name all give the
// empty string.
const char* Kit_WeaponName(uint32_t weaponValue) {
  const uint32_t index = BG_GetWeaponIndex(weaponValue);
  const WeaponDef* def = index ? BG_GetWeaponDef(index) : nullptr;
  return def && def->internalName ? def->internalName : "";
}

// Camo numbers start at 1 and the table at 0, so camo 3 reads marks[2]. Camo 0 never reaches the
// table, and a negative mark means no models.
bool Kit_CamoHasModels(uint32_t weaponValue) {
  const uint32_t camo = BG_GetWeaponCamo(weaponValue);
  const int8_t* marks = camo ? G_GetCamoTable() : nullptr;
  return marks && marks[camo - 1] >= 0;
}

void Kit_FillModelRecord(DObjModelEntry* records, int index, const char* model, uint32_t parentBone) {
  DObjModelEntry* record = &records[index];
  // Clearing first zeroes the fields not set below, whatever the slot held before.
  memset(record, 0, sizeof(*record));
  record->model = R_RegisterModel(model);
  record->parentBoneName = parentBone;
  record->ignoreCollision = 1;
}

// Null, not an empty string, while no arena list is loaded.
const char* Kit_ActiveMapName() { return MapList_IsArenaListLoaded() ? MapList_GetActiveMapName() : nullptr; }

void* Kit_RegisterMaterial(const char* name) { return R_RegisterMaterial(name, 0); }

}  // namespace

// Filled by position, so the order must follow the fields of KitHooks.
const KitHooks g_kitHooks = {
    Kit_WeaponName,
    Kit_CamoHasModels,
    BG_GetCustomWeaponFurnitureName,
    BG_GetCustomWeaponKitName,
    Kit_FillModelRecord,
    MapList_GetActiveMapInfo,
    Kit_ActiveMapName,
    Kit_RegisterMaterial,
    MapList_GetMapInfoValue,
    SV_IsLocalServerRunning,
};
