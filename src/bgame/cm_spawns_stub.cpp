#include "bgame/cm_spawns.h"

// Not built yet: the collision map loader keeps no spawn records, so a map has none.
const CollisionSpawnRecord* CM_GetSpawnRecords(int* count) {
  *count = 0;
  return nullptr;
}
