#pragma once
// The sound system's distance table as game code reads it.

// Not built yet: an entry of the distance table (entry 2 the whiz-by distance).
float SND_GetDistanceTableEntry(int index);
