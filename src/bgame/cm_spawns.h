#pragma once
// The collision map's spawn points.

#include <cstdint>

struct CollisionSpawnRecord {
  uint32_t name;  // script strings
  uint32_t target;
  uint32_t scriptNoteworthy;
  uint32_t targetname;
  float origin[3];
  float angles[3];
};

// Not built yet: the map's spawn records and their count.
const CollisionSpawnRecord* CM_GetSpawnRecords(int* count);
