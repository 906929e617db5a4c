#pragma once
// The items of "mp/unlocktable.csv" unlocked during a match: a picture of the unlocked rows taken
// when the client game starts, and the rows unlocked since, listed once after each picture.

#include <cstdint>

struct StringTable;

constexpr const char* CG_UNLOCK_TABLE = "mp/unlocktable.csv";
constexpr int CG_UNLOCK_TABLE_MAX_ROWS = 3584;
constexpr int CG_NEWLY_UNLOCKED_MAX = 16;

struct CgUnlockState {
  uint8_t startPicture[CG_UNLOCK_TABLE_MAX_ROWS / 8];  // bit i: row i was unlocked
  uint8_t enabled;
  uint8_t pending;
  uint16_t newlyUnlocked[CG_NEWLY_UNLOCKED_MAX];
  int32_t newlyUnlockedCount;
};

const CgUnlockState* CG_GetUnlockState(int localClientNum);
void CG_SnapshotUnlockedItems(int localClientNum);
void CG_FindNewlyUnlockedItems(int localClientNum);
// The first row at or after the start row that is unlocked now and was not in the picture; -1.
int CG_NextNewlyUnlockedItem(int localClientNum, const StringTable* table, int rowCount, int startRow);
