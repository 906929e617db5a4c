#include "database/db_laser.h"

#include "database/db_assettypes.h"
#include "database/db_registry.h"

const LaserDef* DB_FindLaserDef(const char* name) {
  // A default is made only from the zones' own: without one a missing laser is none, not an error.
  const int createDefault = DB_XAssetExists(ASSET_TYPE_LASER, g_defaultAssetNames[ASSET_TYPE_LASER]) ? 1 : 0;
  return static_cast<const LaserDef*>(DB_FindXAssetHeader(ASSET_TYPE_LASER, name, createDefault));
}
