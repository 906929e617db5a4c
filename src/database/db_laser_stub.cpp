#include "database/db_assettypes.h"
#include "database/db_laser.h"
#include "database/db_registry.h"

// Not built yet: a plain registry look-up; a default is made only when the zones hold one.
const LaserDef* DB_FindLaserDef(const char* name) {
  const int createDefault = DB_XAssetExists(ASSET_TYPE_LASER, g_defaultAssetNames[ASSET_TYPE_LASER]) ? 1 : 0;
  return static_cast<const LaserDef*>(DB_FindXAssetHeader(ASSET_TYPE_LASER, name, createDefault));
}
