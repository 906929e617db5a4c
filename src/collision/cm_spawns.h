#pragma once
// The collision map's spawn points (44 bytes each in the zone).

#include <cstddef>
#include <cstdint>

struct CollisionSpawnRecord {
  uint32_t index;  // carried, not read
  uint32_t name;   // script strings
  uint32_t target;
  uint32_t scriptNoteworthy;
  uint32_t targetname;
  float origin[3];
  float angles[3];
};
static_assert(sizeof(CollisionSpawnRecord) == 44 && offsetof(CollisionSpawnRecord, name) == 4 &&
              offsetof(CollisionSpawnRecord, origin) == 20);

// The current map's spawn records and their count (none without a map).
const CollisionSpawnRecord* CM_GetSpawnRecords(int* count);
