#pragma once
// The end of a connection: the local teardown every new connection, error recovery and quit
// go through, the user-level disconnect, and a server's disconnect reason turned into the
// error the player sees.

// Fewer unacknowledged reliable commands than this: the teardown still tells the server.
constexpr int CL_DISCONNECT_MAX_UNACKED = 129;
constexpr int CL_DISCONNECT_PACKETS = 3;

// Closes the menus when the UI runs: a connection's start and a teardown away from a local server.
void CL_CloseMenusForConnection(int localClient);
void CL_DisconnectLocalClient(int localClient);
void CL_Disconnect(int localClient, int flag);
void CL_DisconnectFromPlatform();
void CL_DisconnectFromJoin();
// Ends in the error of the reason's row, or returns for "hostquit" and "roundsdone".
void CL_HandleServerDisconnect(int localClient, const char* reason, const char* alternateReason);
bool CL_IsPlainDisconnectReason(const char* reason);
