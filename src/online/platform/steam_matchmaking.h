#pragma once
// The platform client's lobbies, as the platform service keeps them: calls go to the service,
// answers come back as the lobby callbacks. The lobby this link is in (or joining) is mirrored
// here: its owner, members and data, as the service last reported them.

#include <cstdint>

constexpr int STEAM_LOBBY_MEMBERS_MAX = 32;
constexpr int STEAM_LOBBY_DATA_MAX = 16;
constexpr int STEAM_LOBBY_KEY_SIZE = 64;
constexpr int STEAM_LOBBY_VALUE_SIZE = 256;
// Lobby types.
constexpr int STEAM_LOBBY_FRIENDS_ONLY = 1;
constexpr int STEAM_LOBBY_PUBLIC = 2;

// Call handles; 0 when no service is linked.
uint64_t SteamMatchmaking_CreateLobby(int lobbyType, uint32_t maxMembers);
uint64_t SteamMatchmaking_JoinLobby(uint64_t lobbyId);
void SteamMatchmaking_LeaveLobby(uint64_t lobbyId);
// 0 for a lobby not mirrored.
int SteamMatchmaking_GetNumLobbyMembers(uint64_t lobbyId);
uint64_t SteamMatchmaking_GetLobbyMemberByIndex(uint64_t lobbyId, int index);
// 0 while the lobby's data has not arrived.
int SteamMatchmaking_GetLobbyDataCount(uint64_t lobbyId);
// "" for a missing key.
const char* SteamMatchmaking_GetLobbyData(uint64_t lobbyId, const char* key);
bool SteamMatchmaking_SetLobbyData(uint64_t lobbyId, const char* key, const char* value);
void SteamMatchmaking_SetLobbyType(uint64_t lobbyId, int lobbyType);
void SteamMatchmaking_SetLobbyMemberLimit(uint64_t lobbyId, uint32_t maxMembers);
uint64_t SteamMatchmaking_GetLobbyOwner(uint64_t lobbyId);
// Only the owner may hand the lobby on.
bool SteamMatchmaking_SetLobbyOwner(uint64_t lobbyId, uint64_t newOwner);
void SteamMatchmaking_SetLobbyGameServer(uint64_t lobbyId, uint32_t ip, uint16_t port, uint64_t serverId);
bool SteamMatchmaking_InviteUserToLobby(uint64_t lobbyId, uint64_t invitee);
// Tests: calls get handles with no service linked (their answers are fed as messages).
void SteamMatchmaking_SetCallsForTest(bool on);
