#pragma once
// The script library's game-type data as the map load reloads it.

// Not built yet: reloads the script game-type data when a reload was requested.
void Scr_GameTypeDataReload();
