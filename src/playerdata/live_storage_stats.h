#pragma once
// The player's stats as due for upload.

// Not built yet: clears the controller's stats-modified flag.
void LiveStorage_ClearStatsModified(int controller);
// Not built yet: the controller's stats source (0 ranked, 1 private match).
int LiveStorage_GetStatsSource(int controller);
// Not built yet: starts reading the controller's player data; when it ends the gamer
// profile follows the data read.
void LiveStorage_StartStatsRead(int controller);
