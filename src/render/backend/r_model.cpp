#include "render/backend/r_model.h"

#include "database/db_assettypes.h"
#include "database/db_registry.h"

// A missing model becomes the default model; without one loaded the lookup finds nothing rather
// than ending the process, so a bad name in a table fails that table alone.
XModel* R_RegisterModel(const char* name) {
  const int allowDefault = DB_XAssetExists(ASSET_TYPE_XMODEL, g_defaultAssetNames[ASSET_TYPE_XMODEL]) ? 1 : 0;
  return static_cast<XModel*>(DB_FindXAssetHeader(ASSET_TYPE_XMODEL, name, allowDefault));
}
