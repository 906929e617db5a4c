#include "render/backend/r_model.h"

#include "database/db_assettypes.h"
#include "database/db_registry.h"

// The model asset by name; a missing one is the default model while the database has one.
XModel* R_RegisterModel(const char* name) {
  return static_cast<XModel*>(DB_FindXAssetHeader(ASSET_TYPE_XMODEL, name, 1));
}
