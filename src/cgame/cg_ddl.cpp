#include "cgame/cg_ddl.h"

#include "core/text/com_helpers.h"
#include "core/text/ddl_def.h"
#include "core/text/q_string.h"
#include "playerdata/ddl_files.h"

namespace {

bool CG_DDLAlwaysReady(const char*) { return true; }

}  // namespace

void Com_InitDDL() {
  // The prints stay empty: the runtime reports nothing on its own.
  DDLCallbacks callbacks{};
  callbacks.isReady = CG_DDLAlwaysReady;
  callbacks.findAsset = PlayerData_FindDDLAsset;
  callbacks.assetExists = PlayerData_DDLAssetExists;
  callbacks.append = I_strncat;
  callbacks.copy = I_strncpy;
  callbacks.hash = Com_HashString;
  DDL_Init(&callbacks);
}
