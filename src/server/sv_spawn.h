#pragma once
// Map start, fast restart and shutdown: a spawn loads the map's zones and collision map,
// rebuilds the configstrings, starts the game and reconnects the clients already there; a fast
// restart runs the game again on the loaded map; a shutdown tells every client and clears the
// server's records.

// "maps/mp/x.d3dbsp" and "X" both name the map "x" (at most 63 characters, '%' as '_').
void SV_CleanMapName(const char* name, char* out, int size);
// The map's fast file, or the manifest of a streamed one, can be opened (the name cleaned first).
bool SV_MapExists(const char* name);
// Starts a map (restore: a host migration's restart of the current map); a map that does not
// exist does nothing.
void SV_StartMap(int controller, const char* name, bool keepZones, bool restore);
void SV_StartMapInternal(int controller, const char* name, bool keepZones);
void SV_SpawnServer(const char* name, bool keepZones, bool restore, bool clientFlag);
// Asks for a fast restart at the start of the next server frame.
void SV_RequestFastRestart();
bool SV_FastRestartPending();
// Carries out a pending fast restart; true when one was carried out.
bool SV_CheckFastRestart();
void SV_FastRestart(bool restore, bool force);
void SV_Shutdown(const char* reason);
void SV_SendFinalMessages(const char* reason);
// The game module: start (with three settle ticks unless restoring), restart and shutdown.
void SV_InitGameProgs(bool restore);
void SV_InitGame(bool restart, bool keepLevel, bool restore);
void SV_RestartGame(bool keepLevel, bool restore);
void SV_ShutdownGame();
void SV_FinishSpawn();
// The game-type setting again: the running level's while a server runs, an unknown one "dm".
void SV_RefreshGameType();
// The "virtuallobby" command: asks the front end for the virtual lobby.
void SV_VirtualLobbyCommand();
bool SV_VirtualLobbyRequested();
// Not built yet: the per-tick lobby display update of the virtual-lobby server.
void SV_VirtualLobbyFrame();
// Starts the virtual-lobby server on its map.
void SV_StartVirtualLobby();
