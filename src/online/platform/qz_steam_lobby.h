#pragma once
// The platform lobby that mirrors this machine's party: created, updated, joined and left here,
// with the host data a joining machine needs to reach the host through the peer network stack.

#include <cstdint>

// The host data: the host session's key id, the host's serialized peer address and the key.
constexpr int LOBBY_HOST_ADDRESS_SIZE = 37;
struct LobbyHostData {
  uint8_t keyId[8];
  uint8_t address[LOBBY_HOST_ADDRESS_SIZE];
  uint8_t key[16];
};
static_assert(sizeof(LobbyHostData) == 61);
static_assert(__builtin_offsetof(LobbyHostData, address) == 8);
static_assert(__builtin_offsetof(LobbyHostData, key) == 45);

// The lobby's address value is each address byte as two lower-case hex digits.
constexpr int LOBBY_ADDRESS_TEXT_LENGTH = 2 * LOBBY_HOST_ADDRESS_SIZE;
// Lobby checks and owner syncs are at most this often; overlay join requests at most once a
// second.
constexpr uint32_t LOBBY_POLL_INTERVAL_MS = 500;
constexpr uint32_t LOBBY_JOIN_REQUEST_INTERVAL_MS = 1000;
// The member limit is the slots and this many more.
constexpr uint32_t LOBBY_EXTRA_MEMBERS = 10;

// What the lobby asks of the layers above, installed by the start-up; unset, the local client
// counts as disconnected and the party is not told.
struct QZSteamLobbyHooks {
  bool (*isLocalClientDisconnected)();
  void (*setPartyLobbyId)(uint64_t lobbyId);
};
void QZSteam_SetLobbyHooks(const QZSteamLobbyHooks& hooks);
// Registers "steamlobbycreatefail" and "steamlobbyjoinfail".
void QZSteam_InitLobby();
// Forgets every lobby state (tests, shutdown).
void QZSteam_ResetLobby();

void QZSteam_CreateOrUpdateLobby(uint32_t publicSlots, uint32_t privateSlots);
bool QZSteam_JoinLobby(uint64_t lobbyId, bool setCurrent);
// True when the platform runs, the id is a lobby's and it is not already current and requested.
bool QZSteam_SetRequestedLobby(uint64_t lobbyId);
void QZSteam_RejoinRequestedLobby();
// Does nothing while the join lock is held.
void QZSteam_LeaveLobby();
void QZSteam_SyncLobbyOwner(uint64_t partyHostId);
void QZSteam_ConfirmLobbyOwner(uint64_t partyHostId);
void QZSteam_RequestLobbyOwner(uint64_t newOwnerId);
uint64_t QZSteam_GetLobbyId();
const LobbyHostData* QZSteam_GetLobbyHostData();
bool QZSteam_IsLobbyCreatePending();
bool QZSteam_IsLobbyJoinLocked();
void QZSteam_ClearLobbyJoinLock();
bool QZSteam_IsLobbyMember(uint64_t id);
bool QZSteam_CanInviteToLobby();
// Out = 0, then a decimal id; true when one was read.
bool QZSteam_ParseSteamId(const char* text, uint64_t* out);
// A search result's lobby is bad when it is the last one the platform refused to enter.
bool QZSteam_IsLobbyIdBad(uint64_t lobbyId);
// Whether the entered lobby's host data is still awaited.
bool QZSteam_IsLobbyHostDataPending();
bool QZSteam_IsInLobby();
// The host's peer address as the lobby data last gave it (a reference the caller drops).
class qvPeerAddress;
bool QZSteam_GetLobbyHostAddress(qvPeerAddress* out);

// Pump steps: the requested owner change and the lobby check (lost members or owner).
void QZSteam_ApplyLobbyOwnerChange();
void QZSteam_CheckLobby();

// The platform's lobby callbacks.
void QZSteamClient_OnLobbyCreated(uint32_t result, uint64_t lobbyId);
void QZSteamClient_OnLobbyEnter(uint64_t lobbyId, uint32_t chatPermissions, bool locked, uint32_t response);
void QZSteamClient_OnLobbyDataUpdate(uint64_t lobbyId, uint64_t memberId, uint8_t success);
void QZSteamClient_OnGameLobbyJoinRequested(uint64_t lobbyId, uint64_t friendId);
void QZSteamClient_WriteLobbyHostData();
bool QZSteamClient_ReadLobbyHostData();
// The call handles armed for the lobby-created and lobby-entered results (0: none).
uint64_t QZSteam_GetArmedLobbyCreateCall();
uint64_t QZSteam_GetArmedLobbyEnterCall();
// The reason text of an enter response (responses past the table take "PLATFORM_STEAM_JOIN_FAIL").
const char* QZSteam_LobbyJoinFailReason(uint32_t response);
