/*
 * Binds DDL definitions found by name to stored player data bytes, and answers asset queries from
 * the asset database.
 */
#include "playerdata/ddl_files.h"

#include "core/platform/com_error.h"
#include "core/text/ddl_buffer.h"
#include "core/text/ddl_def.h"
#include "database/db_assettypes.h"
#include "database/db_registry.h"

const DDLDef* DDL_LoadRequiredFile(const char* fileName) {
  const DDLDef* def = DDL_GetLatestDefByName(fileName);
  if (!def) Com_Error(ERR_DROP, "Missing DDL file '%s'", fileName);
  return def;
}

bool DDL_OpenOrCreateBuffer(uint8_t* buffer, int size, const DDLDef* ddlDef, DDLContext* context) {
  // The || stops at a successful open, so bytes that still bind keep their contents; only a failed
  // open lets DDL_BufferInit lay them out afresh.
  return DDL_OpenBuffer(buffer, size, ddlDef, context, nullptr, nullptr) ||
         DDL_BufferInit(buffer, size, ddlDef, context, nullptr, nullptr);
}

uint32_t PlayerData_GetDefinitionChecksum() { return DDL_LoadRequiredFile("mp/playerdata.ddl")->checksum; }

int PlayerData_GetDefinitionVersion() {
  // Bypasses DDL_LoadRequiredFile, so a missing file yields -1 here instead of its drop error.
  const DDLDef* def = DDL_GetLatestDefByName("mp/playerdata.ddl");
  return def ? def->version : -1;
}

bool PlayerData_DDLAssetExists(const char* name) { return DB_XAssetExists(ASSET_TYPE_DDL, name); }

const DDLAsset* PlayerData_FindDDLAsset(const char* name, int allowDefault) {
  return static_cast<const DDLAsset*>(DB_FindXAssetHeader(ASSET_TYPE_DDL, name, allowDefault));
}
