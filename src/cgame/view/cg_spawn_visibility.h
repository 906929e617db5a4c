#pragma once
// The spawn points the server asks its clients about: the set it selected, filled from the
// collision map and the spawn table, and the line-of-sight checks, eight queued per frame.

#include <cstdint>

constexpr int CG_SPAWN_VIS_MAX_POINTS = 64;
constexpr int CG_SPAWN_VIS_POINT_RECORDS = 120;
constexpr int CG_SPAWN_VIS_TRACES = 8;
constexpr uint16_t CG_SPAWN_VIS_NO_SET = 65535;
constexpr uint32_t CG_SPAWN_VIS_CONTENTS = 2053;
constexpr const char* CG_SPAWN_VIS_TABLE = "mp/spawnMod.csv";

struct CgSpawnVisPoint {
  uint32_t visibility;  // 0 not visible, 1 partly, 2 visible
  float origin[3];
  uint8_t skip;
};

struct CgSpawnVisibility {
  uint16_t setIndex;  // CG_SPAWN_VIS_NO_SET none
  uint32_t setName;   // script string, 0 none
  uint16_t pointCount;
  int cursor;  // next point to check; -1 before the first frame
  CgSpawnVisPoint points[CG_SPAWN_VIS_POINT_RECORDS];
};

// The client game's reset: no set, nothing traced.
void CG_ResetSpawnVisibility();
// The server's selection (its command '2').
void CG_SelectSpawnVisibilitySet(int localClient, int set);
void CG_UpdateSpawnVisibility(int localClient);
void CG_CollectSightTraceResults();
// What the user-command builder reads.
const CgSpawnVisibility* CG_GetSpawnVisibility();
// The points' visibility as the user command carries it: bit i of masks[0] when point i is
// partly seen, of masks[1] when it is seen.
void CG_PackSpawnVisibility(uint64_t* masks);
