#pragma once
// The items the last game unlocked, as the after-match screens list them.

// The first row at or after startRow of "mp/unlocktable.csv" whose item is unlocked now and was
// not in the picture the client game took at the level's start; -1 when none, or when the unlock
// state is not ready.
int CG_FindNextNewUnlock(int localClient, int startRow);
