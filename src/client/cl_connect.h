#pragma once
// The client's side of joining a server: the connection state machine, the connectionless
// handshake (challenge, connect, stats upload, transient-content sync), the connection
// starts, the reliable client-command queue and the time-outs of a silent server.

#include <cstdint>

struct NetAdr;
struct NetMsg;
struct ClientConnection;

constexpr int CL_RESEND_CONNECT_MSEC = 3000;
constexpr int CL_RESEND_STATS_MSEC = 100;
constexpr int CL_RESEND_SYNC_MSEC = 500;

void CL_CheckForResend(int localClient);
void CL_SendGetChallenge(int localClient, ClientConnection* conn);
void CL_SendConnect(int localClient, ClientConnection* conn);
void CL_SendStats(int localClient, ClientConnection* conn);
void CL_SendSyncData(int localClient, ClientConnection* conn);
// Each is true when it consumed the reply; msg is read from after the reply's name.
bool CL_HandleChallengeResponse(int localClient, const NetAdr& from, NetMsg* msg);
bool CL_HandleConnectResponse(int localClient, const NetAdr& from, NetMsg* msg);
bool CL_HandleStatResponse(int localClient, const NetAdr& from, NetMsg* msg);
bool CL_HandleSyncDataResponse(int localClient, const NetAdr& from, NetMsg* msg);
void CL_SetStateAfterConnect(int localClient, ClientConnection* conn);
void CL_ConnectToLocalServer(const char* mapName, const char* gameType);
void CL_ReconnectToLocalServer();
void CL_PrepareForLocalMap(const char* mapName, const char* gameType);
void CL_ConnectToPartyHost(int localClient, const uint8_t* hostInfo, const NetAdr& address, const char* mapName,
                           const char* gameType);
// "connect <a.b.c.d[:port]>": joins the server at that address (false: not an IPv4 address).
bool CL_ConnectToAddress(const char* text);
void CL_HandleLoadingNewMap(const char* mapName, const char* gameType);
void CL_BeginLoading(int localClient, const char* mapName, const char* gameType);
void CL_CheckTimeouts(int localClient);
void CL_CheckServerTimeout(int localClient);
void CL_AddReliableCommand(int localClient, const char* text);
void CL_AddReliableBinaryCommand(int localClient, const NetMsg* msg);
void CL_SendKeyNotify(int localClient, int key, int force);
void CL_SendAssetChecksums(int localClient);
void CL_SendVideoRestartCommand();
void CL_SendChangedUserinfo(int localClient);
// The player identity of the handshake: the controller's player id in hex, or "Player%i".
void CL_GetPlayerIdentity(int controller, char* out, int size);
