#include "cgame/cg_ddl.h"

#include "core/text/com_helpers.h"
#include "core/text/ddl_def.h"
#include "core/text/q_string.h"
#include "database/db_assettypes.h"
#include "database/db_registry.h"

namespace {

bool CG_DDLAlwaysReady(const char*) { return true; }

const DDLAsset* CG_FindDDLAsset(const char* name, int allowDefault) {
  return static_cast<const DDLAsset*>(DB_FindXAssetHeader(ASSET_TYPE_DDL, name, allowDefault));
}

bool CG_DDLAssetExists(const char* name) { return DB_XAssetExists(ASSET_TYPE_DDL, name); }

}  // namespace

void Com_InitDDL() {
  // The prints stay empty: the runtime reports nothing on its own.
  DDLCallbacks callbacks{};
  callbacks.isReady = CG_DDLAlwaysReady;
  callbacks.findAsset = CG_FindDDLAsset;
  callbacks.assetExists = CG_DDLAssetExists;
  callbacks.append = I_strncat;
  callbacks.copy = I_strncpy;
  callbacks.hash = Com_HashString;
  DDL_Init(&callbacks);
}
