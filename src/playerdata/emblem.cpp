/*
 * Finds an emblem's material through its row in the emblem table; an empty name cell gives null
 * without registering anything.
 */
#include "playerdata/emblem.h"

#include "database/db_stringtable.h"
#include "render/resources/r_material.h"

Material* Emblem_GetMaterial(int row) {
  const StringTable* table = nullptr;
  StringTable_GetAsset(EMBLEM_TABLE_FILE, &table);
  const char* name = StringTable_GetColumnValueForRow(table, row, EMBLEM_MATERIAL_COLUMN);
  return name[0] ? R_RegisterMaterial(name, 0) : nullptr;
}
