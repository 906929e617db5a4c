#pragma once
// Player, team and visibility state that game type scripts read and set.

#include <cstdint>

// The ping a client shows: its own over the network; a bot's or a local player's is the best
// of the remote players that are in, or its own when there are none.
int G_GetClientPing(int clientNum);
void GScr_GetPing(uint32_t entref, uint32_t methodIndex);
void GScr_GetActiveClientCount();
void GScr_IsAlive();
void GScr_IsClientNumber();
void GScr_GetTeamPlayersAlive();
// Visibility: the hidden flag and the per-client mask of the entity state.
void GScr_ShowToAll(uint32_t entref, uint32_t methodIndex);
void GScr_HideFromAll(uint32_t entref, uint32_t methodIndex);
void GScr_ShowToPlayer(uint32_t entref, uint32_t methodIndex);
void GScr_GetNormalizedHealth(uint32_t entref, uint32_t methodIndex);
void GScr_SetNormalizedHealth(uint32_t entref, uint32_t methodIndex);
// Teams and the match: the level's team scores, team-choice and game-type modes, and its
// pending exit (a restart of the map, or the end of the match), one a level.
void GScr_SetGameTypeMode();
void GScr_GetTeamScore();
void GScr_SetTeamScore();
void GScr_SetTeamChangeMode();
// ApplyPendingNames (): in the manual team-change mode, every connected client's given name
// becomes its name.
void GScr_ApplyPendingNames();
void GScr_MapRestart();
void GScr_ExitLevel();
// A round won by "axis" or "allies" counts for the lobby party's team ("none" for nobody).
void GScr_CountTeamWin();
