#pragma once
// The connectionless handshake: challenges, the connect into a client slot, the stats upload,
// asset-stream sync, platform tickets and voice reports; bots join through the same connect.
// Server thread.

#include <cstdint>

struct GameEntity;
struct NetAdr;
struct NetMsg;
struct ServerClient;

constexpr int SV_CONNECTIONLESS_LINE_SIZE = 1025;  // 1024 characters
constexpr int SV_STEAM_TICKET_SIZE = 2048;
constexpr int SV_CONNECT_RESPONSE_SIZE = 512;
constexpr int SV_SMALL_RESPONSE_SIZE = 32;
constexpr int SV_SYNC_RESPONSE_SIZE = 128;
constexpr int SV_BOT_NAME_SIZE = 32;

void SV_ConnectionlessPacket(const NetAdr& from, NetMsg* msg);
void SV_GetChallenge(const NetAdr& from);
void SV_DirectConnect(const NetAdr& from, bool botMayKickBot);
void SV_ResumeMigratedClient(ServerClient* client, const NetAdr& from, int qport, uint32_t challenge,
                             const char* idText, const char* userinfo, uint8_t sessionFlag);
void SV_SendConnectResponse(ServerClient* client, const NetAdr& from, bool migrated);
void SV_ReceiveStats(const NetAdr& from, NetMsg* msg);
void SV_SendStatResponse(ServerClient* client, const NetAdr& from);
void SV_SyncData(const NetAdr& from, NetMsg* msg);
bool SV_WriteSyncDataReply(const ServerClient* client, NetMsg* msg);
void SV_SteamAuth(const NetAdr& from, NetMsg* msg);
void SV_SendSteamAuthRequest(const NetAdr& to, uint64_t playerId);
void SV_VoiceHear(const NetAdr& from, NetMsg* msg);
void SV_VoiceCantHear(const NetAdr& from, NetMsg* msg);

// The first used slot at the same address (by type and base) with the qport; its remote port
// follows the packet's.
ServerClient* SV_FindClientByAdrAndQport(const NetAdr& from, int qport);
void SV_DisconnectLobbyMember(const NetAdr& from);

GameEntity* SV_AddBot(const char* name);
void SV_BuildBotUserinfo(char* buffer, int size);

// The session and the party configstrings.
void SV_RegisterClientSession(ServerClient* client);
void SV_PublishPartyMembers();
void SV_PublishPartyMember(int clientNum);
void SV_SetPartyConfigstring(int clientNum, const char* words);

// The content checksum a connect must match: cached, recomputed when 0 and for every
// loopback connect, forgotten at every spawn.
int32_t SV_GetContentChecksum();
void SV_ForgetContentChecksum();
