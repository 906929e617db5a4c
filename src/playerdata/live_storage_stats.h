#pragma once
// The player's stats as due for upload.

#include <cstdint>

// Not built yet: clears the controller's stats-modified flag.
void LiveStorage_ClearStatsModified(int controller);
// Not built yet: the controller's stats source (0 ranked, 1 private match).
int LiveStorage_GetStatsSource(int controller);
// Not built yet: starts reading the controller's player data; when it ends the gamer
// profile follows the data read.
void LiveStorage_StartStatsRead(int controller);

constexpr int LIVE_STORAGE_STATS_SIZE = 37888;
// Not built yet: the controller's stats buffer (LIVE_STORAGE_STATS_SIZE bytes), null while the
// stats are not available.
uint8_t* LiveStorage_GetStatsBuffer(int controller);
// Not built yet: the controller's stats have changed and are due for upload.
void LiveStorage_MarkStatsChanged(int controller);
// Not built yet: the player-data section holding a stats byte has changed.
void PlayerData_MarkSectionChanged(int controller, int byteIndex);
// Not built yet: a warning about player data of a wrong version is waiting to be shown.
bool LiveStorage_IsStatsWarningPending(int controller);
