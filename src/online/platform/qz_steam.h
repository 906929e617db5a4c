#pragma once
// The platform client (Steam): the project's platform service, or offline when none is named.

#include <cstdint>

// The in-game pacing of peer-to-peer reads (ms, 0 every frame). The service is the setting
// "platform_service", "host:port" (empty: offline).
constexpr uint32_t QZSTEAM_DVAR_P2P_READ_INTERVAL = 0xB54D5FE1;
constexpr int QZSTEAM_PERSONA_SIZE = 128;
constexpr int QZSTEAM_P2P_PACKET_MAX = 1200;
constexpr uint32_t QZSTEAM_APP_TICKET_MAX = 1024;
constexpr uint32_t QZSTEAM_APP_TICKET_DATA_MAX = 256;
constexpr uint32_t QZSTEAM_APP_TICKET_OK = 1;
constexpr uint32_t QZSTEAM_APP_TICKET_FAILED = 2;
constexpr int QZSTEAM_PEER_ADDRESS_SIZE = 37;

// Starts the platform client: offline with no service named; false when a named service does
// not answer (the start-up then stops with its fatal box).
bool QZSteam_Init();
// Per frame: the service's callbacks, then the peer-to-peer packets.
void QZSteam_RunCallbacks();
void QZSteam_Shutdown();
// One message of the service (a JSON object with its "type"), changed in place; a malformed
// one is dropped and logged.
void QZSteam_HandleMessage(char* text, uint32_t length);
// The received peer-to-peer packets, paced while the local client is in a game: byte 0 must be
// zero; kind (byte 1) 0 is an address announcement, 1 goes to the handler with the bytes after
// the kind; anything else is dropped.
void QZSteam_ReadP2PPackets();
// A member's announced address (QZSTEAM_PEER_ADDRESS_SIZE bytes): while the session it belongs
// to is active, routed under the session's key id and sent "openport".
void QZSteam_OnAddressAnnouncement(const uint8_t* address);
// Sends through the service to that user (at most QZSTEAM_P2P_PACKET_MAX bytes); false offline
// or when the link fails.
bool QZSteam_SendP2PPacket(uint64_t remoteId, const void* data, uint32_t size, int sendType, int channel);
using QZSteamP2PHandler = void (*)(uint64_t sender, int kind, const uint8_t* payload, uint32_t size);
void QZSteam_SetP2PHandler(QZSteamP2PHandler handler);
void QZSteam_SetInGameQuery(bool (*inGame)());
// The reliable send type of peer-to-peer packets.
constexpr int QZSTEAM_P2P_RELIABLE = 2;
// Whether an id is a valid platform id (universe 1..4, account type 1..10, an individual with a
// non-zero account and instance at most 4, a clan with a non-zero account and instance 0, a
// game server with a non-zero account), and whether it is a lobby's (chat type, lobby flag).
bool QZSteam_IsValidSteamId(uint64_t id);
bool QZSteam_IsLobbyId(uint64_t id);

// Authentication session tickets: one made for a peer (its handle, 0 offline or on failure),
// cancelled, begun with the ticket a peer sent (0 OK, 2 a duplicate, else refused: the verdict
// comes later, to the peer authentication), and ended.
constexpr uint32_t QZSTEAM_SESSION_TICKET_SIZE = 24;
uint32_t QZSteam_GetAuthSessionTicket(uint8_t* ticket, uint32_t room, uint32_t* size);
void QZSteam_CancelAuthTicket(uint32_t handle);
int QZSteam_BeginAuthSession(const uint8_t* ticket, uint32_t size, uint64_t steamId);
void QZSteam_EndAuthSession(uint64_t steamId);

// The game-connection ticket for the server of that platform id at that address (a session
// ticket the service keeps), into the buffer: its size, 0 offline or when it does not fit. The
// connection ends (its ticket cancelled) when the client disconnects.
struct NetAdr;
int32_t QZSteam_InitiateGameConnection(uint64_t serverId, const NetAdr& server, uint8_t* buffer, uint32_t size);
void QZSteam_TerminateGameConnection();

// A message of text members on one of the service links: the type, then the pairs (key,
// value, key, value, ...); nothing when the link is closed or the text exceeds
// QZSTEAM_FIELDS_TEXT_MAX.
constexpr int QZSTEAM_FIELDS_TEXT_MAX = 4096;
void QZSteam_SendFields(int link, const char* type, const char* const* pairs, int pairCount);
// A decimal text of 1 to 20 digits that fits 64 bits.
bool QZSteam_ParseDecimalId(const char* text, uint64_t* id);
// Messages dropped so far.
uint32_t QZSteam_GetDroppedCount();
// The linked service's host and port; false offline.
bool QZSteam_GetServiceAddress(char* host, int hostSize, int* port);

// The platform client's install folder on this machine, null when it has none.
const char* QZSteam_GetInstallPath();
// Whether the platform user is logged on.
bool QZSteam_IsLoggedOn();
// Tests: the platform runs and its user is (not) logged on.
void QZSteam_SetLoggedOnForTest(bool on);
// Whether the platform overlay can be opened (a platform service is linked).
bool QZSteam_IsOverlayEnabled();
// The platform overlay's invite page, a user's page and the store page (asked of the service).
void QZSteam_OpenInviteOverlay(int controller);
void QZSteam_OpenUserOverlay(uint64_t steamId);
void QZSteam_OpenStoreOverlay(int controller);
// The user's statistics (integers) and achievements, as the service reported them at the
// log-on: a statistic is read and set only when the service has one of that name; changes
// go to the service with the next store.
constexpr int QZSTEAM_MAX_STATS = 128;
constexpr int QZSTEAM_MAX_ACHIEVEMENTS = 256;
constexpr int QZSTEAM_STAT_NAME_SIZE = 64;
constexpr int QZSTEAM_STATS_TEXT_MAX = 32768;
bool QZSteam_GetStat(const char* name, int32_t* value);
bool QZSteam_SetStat(const char* name, int32_t value);
// False for a name empty or over QZSTEAM_STAT_NAME_SIZE - 1, or with the list full.
bool QZSteam_SetAchievement(const char* name);
bool QZSteam_IsAchieved(const char* name);
// A statistic of that name counts one more, else the achievement is set; either way a store
// is due (retried every pump until the service takes it).
void QZSteam_AwardAchievement(const char* name);
bool QZSteam_IsStatsStorePending();
// Changes the service has not confirmed yet.
bool QZSteam_HasUnstoredStats();
// The platform user's 64-bit id (0 without a platform client) and persona name (false for a
// null buffer or one under 2 bytes; empty without a client).
// The encrypted application ticket carrying the data (at most QZSTEAM_APP_TICKET_DATA_MAX
// bytes): a call handle, 0 offline; one call at a time, a new one forgets the last.
uint64_t QZSteam_RequestEncryptedAppTicket(const uint8_t* data, uint32_t length);
// Runs the callbacks; true once the call's answer is in (QZSTEAM_APP_TICKET_OK or a failure).
bool QZSteam_PollEncryptedAppTicket(uint64_t call, uint32_t* result, bool* ioFailure);
// The received ticket; false before an answer or when it does not fit the room.
bool QZSteam_GetEncryptedAppTicket(uint8_t* buffer, uint32_t room, uint32_t* length);
void QZSteam_CancelEncryptedAppTicket(uint64_t call);
uint64_t QZSteam_GetUserId();
uint64_t QZSteam_GetUserIdForAuth();
bool QZSteam_GetPersonaName(char* buffer, int size);
// Tests: the platform user as the service would report it (null persona: none).
void QZSteam_SetUserForTest(uint64_t userId, const char* persona);

// The platform's friends of the user, as the service reports them (message "friend"): each
// change of one is a persona change of that friend.
constexpr int QZSTEAM_MAX_FRIENDS = 256;
constexpr int QZSTEAM_FRIEND_NAME_SIZE = QZSTEAM_PERSONA_SIZE;
struct QZSteamFriendGame {
  uint64_t gameId;  // the low 24 bits are the app id
  uint32_t gameIp;
  uint16_t gamePort;
  uint16_t queryPort;
  uint64_t lobbyId;
};
// -1 while the platform does not run (no friends interface).
int QZSteam_GetFriendCount();
uint64_t QZSteam_GetFriendByIndex(int index);
bool QZSteam_HasFriend(uint64_t id);
uint32_t QZSteam_GetFriendPersonaState(uint64_t id);
// "" for one who is no friend.
const char* QZSteam_GetFriendPersonaName(uint64_t id);
// False when the friend is in no game.
bool QZSteam_GetFriendGamePlayed(uint64_t id, QZSteamFriendGame* out);
// Tests: sets (or adds) one friend as the service's message would; gameId 0: in no game.
void QZSteam_SetFriendForTest(uint64_t id, const char* name, uint32_t state, uint64_t gameId, uint64_t lobbyId);
void QZSteam_ClearFriendsForTest();
