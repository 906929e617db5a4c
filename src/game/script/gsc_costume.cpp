/*
 * Moves costumes between script arrays and the costume and model code. Scr_GetCostumeArg copies an
 * incoming array into a fixed array of COSTUME_ID_COUNT ids, and GScr_PushCostume turns such an
 * array back into a script result. Between the two, the builtins fetch, validate or look up ids,
 * apply them to an entity, or resolve them to models and request those for a client. Weapon, team
 * and environment arguments are turned from names into the values the model code takes.
 */
#include "game/script/gsc_costume.h"

#include <cstdlib>
#include <cstring>

#include "bgame/weapons/bg_weapon_fields.h"
#include "database/db_stringtable.h"
#include "game/g_costume.h"
#include "game/g_entity.h"
#include "game/g_records.h"
#include "game/g_utils.h"
#include "game/g_weapon_name.h"
#include "game/script/gsc_builtins.h"
#include "playerdata/costume_models.h"
#include "playerdata/costume_rules.h"
#include "playerdata/customization.h"
#include "script/scr_variable.h"
#include "script/scr_vm.h"
#include "server/sv_main.h"

namespace {

// Appends in index order, so the script gets keys 0 upward, the layout Scr_GetCostumeArg reads.
void GScr_PushCostume(const uint32_t* costume) {
  Scr_MakeArray();
  for (int i = 0; i < COSTUME_ID_COUNT; i++) {
    Scr_AddInt(static_cast<int32_t>(costume[i]));
    Scr_AppendToArray();
  }
}

}  // namespace

void Scr_GetCostumeArg(uint32_t* costume) {
  // Clearing first makes a missing key read as 0 and leaves no entry uninitialised for a caller
  // that goes on after an error.
  for (int i = 0; i < COSTUME_ID_COUNT; i++) costume[i] = 0;
  if (Scr_GetType(0) != VAR_POINTER || Scr_GetObjectType(0) != VAR_ARRAY) {
    Scr_Error();
    return;
  }
  const uint32_t array = Scr_GetObject(0);
  const uint32_t size = Scr_GetArraySize(array);
  for (uint32_t c = Scr_GetFirstChild(array); c; c = Scr_GetNextSibling(array, c)) {
    const ScriptValue key = Scr_GetKeyValueOfName(Scr_GetChildName(array, c));
    if (key.type != VAR_INTEGER) {
      Scr_Error();
      return;
    }
    const int32_t k = key.u.intValue;
    // Skipped before the value's type is looked at, so extra keys may hold anything.
    if (k >= COSTUME_ID_COUNT) continue;
    // The key must also lie below the array size, so gaps are refused: a lone key 3 in an array of
    // size 1 is an error.
    if (k < 0 || static_cast<uint32_t>(k) >= size || Scr_GetChildType(array, c) != VAR_INTEGER) {
      Scr_Error();
      return;
    }
    costume[k] = static_cast<uint32_t>(Scr_GetChildValue(array, c).intValue);
  }
}

// By the formula in the header, item id 0x2001 has low bits 1 and category bits 1, which gives
// 0x10001.
uint32_t GScr_CostumeIdFromItemId(uint32_t itemId) { return Customization_GuidToCostumeId(itemId); }

void GScr_SetCostumeModels(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return;
  const uint32_t n = Scr_GetNumParam();
  if (!ent->client && !ent->agent) {
    Scr_Error();
    return;
  }
  if (n < 1 || n > 4) {
    Scr_Error();
    return;
  }
  // An agent's costume only comes from script on this machine's own server.
  if (!ent->client && !SV_IsLocalServerRunning()) {
    Scr_Error();
    return;
  }
  uint32_t costume[COSTUME_ID_COUNT];
  Scr_GetCostumeArg(costume);
  // True as soon as a second argument is passed, even an undefined one.
  const bool overrides = n > 1;
  int weaponClass = 0, team = 2, environment = -1;
  // Undefined keeps weapon class 0, so a script can leave out the weapon and still give a team or
  // environment.
  if (n > 1 && Scr_GetType(1) != VAR_UNDEFINED) {
    weaponClass = static_cast<int>(BG_GetWeaponClass(G_GetWeaponForName(Scr_GetString(1)), false));
  }
  if (n > 2) team = G_TeamFromString(Scr_GetConstString(2));
  if (n > 3) environment = Customization_FindEnvironmentIndex(Scr_GetString(3));
  G_SetCostumeModels(ent, costume, overrides, weaponClass, team, environment);
}

void GScr_GetDefaultCostume() {
  uint32_t costume[COSTUME_ID_COUNT];
  Customization_GetDefaultCostume(costume);
  GScr_PushCostume(costume);
}

void GScr_GetValidCostume() {
  uint32_t costume[COSTUME_ID_COUNT];
  Scr_GetCostumeArg(costume);
  Customization_ValidateCostume(costume);
  GScr_PushCostume(costume);
}

void GScr_GetCostumeFromTable() {
  if (Scr_GetNumParam() != 2) {
    Scr_Error();
    return;
  }
  const StringTable* table = nullptr;
  StringTable_GetAsset(Scr_GetString(0), &table);
  const int column = Scr_GetInt(1);
  uint32_t costume[COSTUME_ID_COUNT] = {};
  const int columns = table ? StringTable_GetColumnCount(table) : 0;
  // A column the table does not have reads no ids, rather than comparing outside the rows.
  for (int row = 0; table && column >= 0 && column < columns && row < COSTUME_ID_COUNT; row++) {
    // Column 0 names the category, so rows may come in any order, but only the first
    // COSTUME_ID_COUNT rows are read.
    const int category = Customization_FindCategory(StringTable_GetColumnValueForRow(table, row, 0));
    if (category >= COSTUME_ID_COUNT) continue;
    // Text that does not start with a number gives 0.
    const uint32_t id = static_cast<uint32_t>(std::strtoul(StringTable_GetColumnValueForRow(table, row, column), nullptr, 10));
    costume[category] = GScr_CostumeIdFromItemId(id);
  }
  // Also runs when the table or column was not found; the costume is then all zeros going in.
  Customization_ValidateCostume(costume);
  GScr_PushCostume(costume);
}

void GScr_GetControllerIndex(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetPlayerSelf(entref);
  if (!ent) return;
  if (!SV_IsLocalServerRunning()) {
    Scr_Error();
    // Pushed after the error so that the call still has a result.
    Scr_AddInt(-1);
    return;
  }
  Scr_AddInt(SV_GetLocalControllerForClient(ent->s.clientNum));
}

void GScr_RequestCostumeModels(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetPlayerSelf(entref);
  if (!ent) return;
  if (Scr_GetNumParam() != 4) {
    Scr_Error();
    return;
  }
  uint32_t costume[COSTUME_ID_COUNT];
  Scr_GetCostumeArg(costume);
  Customization_ValidateCostume(costume);
  const int team = G_TeamFromString(Scr_GetConstString(1));
  CostumeFilter filter;
  // Only tells a playing side from the rest: axis and allies both give 1, any other team 0.
  filter.team = team == TEAM_AXIS || team == TEAM_ALLIES ? 1u : 0u;
  filter.weaponClass = BG_GetWeaponClass(G_GetWeaponForName(Scr_GetString(2)), false);
  filter.environment = Customization_FindEnvironmentIndex(Scr_GetString(3));
  CostumeModels models{};
  // Needs the validated ids and the complete filter, so it comes after both; the request below
  // then works from the resolved models.
  Customization_ResolveModels(&models, costume, &filter);
  Scr_AddBool(SV_RequestClientModels(ent->s.clientNum, &models) ? 1 : 0);
}
