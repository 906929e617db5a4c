#pragma once
// The client's console commands for the online flow (lobby, private slots, sign-in) and the
// lobby starts queued while a local-server restart is expected.

constexpr int CL_LOBBY_START_QUEUE = 4;

void CL_RegisterOnlineCommands();
void CL_StartLobby(int localClient, int controller);
// The private-client count "xtogprivateslots" sets: the party's maximum from 0 or 1, else 1.
int CL_NextPrivateSlots(int privateClients, int maxPlayers);
int CL_GetQueuedLobbyStartCount();
// Runs the queued starts once the local server runs and the client is connected.
void CL_RunQueuedLobbyStarts();
void CL_ClearQueuedLobbyStarts();
// "<command> <controller>[ <extra>];" into the sign-in request string.
void CL_SetSigninRequest(const char* command, int controller, const char* extra);
