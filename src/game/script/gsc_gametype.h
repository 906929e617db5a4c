#pragma once
// The script library's game-type data as the map load reloads it.

// Not built yet: reloads the script game-type data when a reload was requested.
void Scr_GameTypeDataReload();
// Not built yet: whether the script layer knows the game type (no game-type script is loaded
// yet, so every named one is taken).
bool Scr_IsGameTypeValid(const char* gameType);
