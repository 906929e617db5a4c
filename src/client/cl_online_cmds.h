#pragma once
// The client's console commands for the online flow (lobby and party starts and stops, the
// lobby host's commands, playlists, sign-in, the platform's overlays and joins) and the lobby
// starts queued while a local-server restart is expected.

#include <cstdint>

constexpr int CL_LOBBY_START_QUEUE = 4;

void CL_RegisterOnlineCommands();
void CL_StartLobby(int localClient, int controller);
// The player's own party, online or on the local network only; refused with the platform's
// popup when the controller may not play online.
void CL_StartPrivateParty(int localClient, int controller);
void CL_StartLocalPrivateParty(int localClient, int controller);
void CL_StartPartyCommon(int localClient, int controller, int local);
// The private-client count "xtogprivateslots" sets: the party's maximum from 0 or 1, else 1.
int CL_NextPrivateSlots(int privateClients, int maxPlayers);
// The lobby session's slots: the private clients (at least 0) and the rest of the maximum.
struct CL_SessionSlots {
  int privateSlots;
  int publicSlots;
};
CL_SessionSlots CL_LobbySessionSlots(int maxPlayers, int privateClients);
// A decimal platform lobby id; false (id 0) when the text holds none.
bool CL_ParseLobbyId(const char* text, uint64_t* lobbyId);
// What a refused sign-in check leaves: the platform's popup, then either a sign-in request
// for the menus (the request string and the controller's request bit) or the cleared
// completion resolve. live: the online sign-in's reasons.
void CL_HandleSigninRefusal(int controller, int reason, bool live);
bool CL_IsSigninRequested(int controller, bool live);
void CL_ClearSigninRequests();
int CL_GetQueuedLobbyStartCount();
// Runs the newest queued start once the local server runs and the frame began connected.
void CL_RunQueuedLobbyStarts(int startState);
void CL_ClearQueuedLobbyStarts();
// "<command> <controller>[ <extra>];" into the sign-in request string.
void CL_SetSigninRequest(const char* command, int controller, const char* extra);
