#pragma once
// Dedicated-server acquisition: the lobby host finds a free server in the nearest data centre,
// asks it to take the game, reserves it for the party and keeps it alive; members follow the
// host's server. Host and server talk with "dspre" connectionless messages (main thread only).

#include <cstdint>

#include "net/net_adr.h"

struct NetMsg;
struct OnlineTask;

constexpr int SERVER_ACQUIRE_SEARCH_VALUE = 9000;
constexpr int SERVER_ACQUIRE_MAX_SERVERS = 20;
constexpr int SERVER_ACQUIRE_MAX_DATA_CENTRES = 64;
constexpr int SERVER_ACQUIRE_SLOTS = 18;
constexpr int SERVER_ACQUIRE_HOST_INFO_SIZE = 61;
constexpr int SERVER_ACQUIRE_KEY_ID_SIZE = 8;
constexpr int SERVER_ACQUIRE_HOST_ADDRESS_SIZE = 37;
constexpr int SERVER_ACQUIRE_KEY_SIZE = 16;
constexpr int SERVER_ACQUIRE_BUILD_NUMBER = 814118;
constexpr int DSPRE_MAX_MESSAGE = 1152;
constexpr int DSPRE_TYPE_BITS = 5;
constexpr uint32_t SERVER_ACQUIRE_MATCH_ENDED_GRACE_MS = 10000;
constexpr uint32_t SERVER_ACQUIRE_LOBBY_ENDED_GRACE_MS = 1000;
constexpr uint8_t DSPRE_NO_SECOND_PLAYER = 255;

enum class ServerAcquireStage : uint32_t {
  Idle = 0,
  Following = 1,
  Searching = 2,
  ListReceived = 3,
  Requesting = 4,
  Done = 5,
  Reserved = 6,
  InMatch = 7,
};

enum class ServerLinkState : uint32_t { None = 0, Assigned = 1, Resolving = 2, Requested = 3, Confirmed = 4 };

enum ServerAcquireError : uint32_t {
  SERVER_ACQUIRE_OK = 0,
  SERVER_ACQUIRE_NO_SERVER = 1,
  SERVER_ACQUIRE_ALL_FAILED = 2,
  SERVER_ACQUIRE_TIMED_OUT = 3,
  SERVER_ACQUIRE_SEARCH_FAILED = 4,
  SERVER_ACQUIRE_CANCELLED = 5,
  SERVER_ACQUIRE_SERVER_LOST = 6,
};

enum ServerSlotState : uint32_t {
  SERVER_SLOT_NONE = 0,
  SERVER_SLOT_PENDING = 1,
  SERVER_SLOT_SENT = 2,
  SERVER_SLOT_CONFIRMED = 3,
  SERVER_SLOT_ADMITTED = 4,
};

// The "dspre" message types; 12, 13, 16 and 17 mean one thing to the server and another back.
enum DspreType : uint32_t {
  DSPRE_ACQUIRE = 0,
  DSPRE_RELEASE = 1,
  DSPRE_RESERVE = 2,
  DSPRE_KEEP_ALIVE = 3,
  DSPRE_MEMBER_KEEP_ALIVE = 4,
  DSPRE_CLAIM = 5,
  DSPRE_ACQUIRED = 6,
  DSPRE_KEEP_ALIVE_ACK = 7,
  DSPRE_SLOT_STATES = 8,
  DSPRE_LOBBY_ENDED = 9,
  DSPRE_PLAYER_ID_CHECK = 10,
  DSPRE_SLOT_CONFIRMED = 11,
  DSPRE_SLOT_ADMITTED = 12,
  DSPRE_PLAYER_RESERVE = 12,
  DSPRE_SLOT_RELEASED = 13,
  DSPRE_PLAYER_LEFT = 13,
  DSPRE_MATCH_STARTED = 14,
  DSPRE_MATCH_ENDED = 15,
  DSPRE_KEEP_SERVER = 16,
  DSPRE_HOST_LEAVING = 16,
  DSPRE_DROP_SERVER = 17,
  DSPRE_HOST_CHANGED = 17,
  DSPRE_HOST_LEFT = 18,
  DSPRE_LOCAL_MEMBERS = 19,
  DSPRE_LOBBY_FLAGS = 20,
};

// PlayerLeft reasons.
constexpr int SERVER_LEFT_REMOVED = 0;
constexpr int SERVER_LEFT_AFTER_HOST_CHANGE = 1;
constexpr int SERVER_LEFT_LOCAL_PLAYER = 2;
constexpr int SERVER_LEFT_JOIN_REFUSED = 3;
constexpr int SERVER_LEFT_AUTH_REFUSED = 4;

struct AcquiredServer {
  uint32_t serverId;
  uint16_t dataCentreId;
  NetAdr address;  // set when its port is non-zero
  uint8_t hostInfo[SERVER_ACQUIRE_HOST_INFO_SIZE];  // key id, host address, session key
  uint32_t serverToken;
};

struct ServerListEntry {
  const uint8_t* hostInfo;  // 61 bytes, kept by the search's result storage
  uint16_t dataCentreId;
};

// Settings by name hash (milliseconds).
constexpr uint32_t DSACQUIRE_DVAR_RESOLVE_TIMEOUT = 0x63A9167E;
constexpr uint32_t DSACQUIRE_DVAR_REQUEST_TIMEOUT = 0xA7E72398;
constexpr uint32_t DSACQUIRE_DVAR_TOTAL_TIMEOUT = 0x53B09F8E;
constexpr uint32_t DSACQUIRE_DVAR_FOLLOW_TIMEOUT = 0x39872D97;
constexpr uint32_t DSACQUIRE_DVAR_KEEP_ALIVE_INTERVAL = 0x8C449BF0;
constexpr uint32_t DSACQUIRE_DVAR_SILENCE_TIMEOUT = 0x00FA9764;

// A member of the lobby as a Reserve's player block carries it.
struct ServerAcquireMember {
  int team;
  uint64_t playerId;
  uint32_t twoBitValue;
  uint8_t token[8];
  int32_t optional[4];
};

// What acquisition asks of the party and matchmaking code above it, installed at start-up; an
// unset entry answers false, 0 or does nothing.
struct ServerAcquirePartyHooks {
  bool (*isHost)();              // the lobby party's hosting flag
  bool (*usesAcquiredServer)();  // the lobby plays on an acquired server
  bool (*partyInUse)();
  bool (*isSlotUsed)(int slot);
  int (*memberStatus)(int slot);
  bool (*getMember)(int slot, ServerAcquireMember* out);
  int (*localSlot)();  // this machine's member slot in the lobby session, -1 none
  uint64_t (*localPlayerId)();
  bool (*isLoopbackMember)(int slot);
  int (*hostSlot)();
  bool (*migrationRunning)();
  uint32_t (*lastStateChange)();
  int (*migrationRound)();
  void (*onHostLeftServer)();
  void (*onFollowFailed)();                  // the member leaves the lobby party
  void (*leaveParty)(const char* message);  // a member leaves the lobby party with this message
  void (*removeMember)(int slot, int reason, const char* text);
  void (*memberGone)(int slot);
  void (*sendServerJoin)(int slot);
  void (*setMemberServerResult)(int slot, int valueA, int valueB);
  void (*onServerLost)();  // matchmaking's server-lost handling
  int (*dataCentresInRange)(uint16_t* out, int max, uint32_t* threshold);
  bool (*startServerSearch)(int controller, uint32_t value, uint32_t serverTypeKey, const uint16_t* dataCentres,
                            int count);
  int (*readServerList)(const OnlineTask* search, ServerListEntry* out, int max);
  void (*finishServerSearches)();
  void (*onError)(uint32_t error);  // the matchmaking telemetry's "serverAcquireError"
  int (*lobbyDataCentreId)();
  void (*reserveInfo)(int* playlistId, int* playlistNumber, char* mapName, int size);
  int (*contentVersion)();
  // The content's dedicated-server stamp; when set it is the search's server-type key.
  uint32_t (*serverStamp)();
  bool (*takeLobbyFlags)(bool* flagA, bool* flagB);  // the server thread's flags, when they changed
  void (*setAttributeFlags)(bool flagA, bool flagB);
};
void ServerAcquire_SetPartyHooks(const ServerAcquirePartyHooks& hooks);

// What acquisition asks of the network layer; defaults to the network layer's own calls, tests
// replace them.
struct ServerAcquireNetHooks {
  bool (*registerKey)(const uint8_t* keyId, const uint8_t* key);
  bool (*createAddress)(const uint8_t* hostAddress, uint64_t keyId, NetAdr* out);
  int (*addressState)(const NetAdr& address);  // 0 pending, 1 usable, other failed
  void (*releaseAddresses)(uint64_t keyId);
  // Reliable sends answer a delivery handle when tracked is set (0 on failure).
  uint32_t (*send)(const NetAdr& to, const uint8_t* data, int length, bool reliable, bool tracked);
  uint32_t (*deliveryState)(uint32_t handle);  // the reliable layer's NET_RELIABLE_* state
  void (*freeDelivery)(uint32_t* handle);
  void (*dropPeer)(const NetAdr& address);
  void (*reliableFrame)();
  bool (*isFromServer)(const NetAdr& from, const NetAdr& server);
};
void ServerAcquire_SetNetHooks(const ServerAcquireNetHooks* hooks);

void ServerAcquire_Init();
int ServerAcquire_GetBuildNumber();
void ServerAcquire_Start(int controller);
void ServerAcquire_PickDataCentre(int controller);
void ServerAcquire_Reset();
void ServerAcquire_Frame();
// The server's address entry while it resolves: the Claim or Acquire once usable.
void ServerAcquire_PollAddress();
bool ServerAcquire_DispatchMessage(int controller, const char* firstToken, const NetAdr& from, NetMsg* msg);
void ServerAcquire_OnServerList(int controller, const OnlineTask* search);
void ServerAcquire_OnServerListEntries(const ServerListEntry* entries, int count);
void ServerAcquire_OnSearchFailed();
void ServerAcquire_OnSearchCancelled(const char* reason);
void ServerAcquire_TryNextServer();
void ServerAcquire_RetryOrTimeOut();
void ServerAcquire_FollowServer(const AcquiredServer& server);
void ServerAcquire_SendReservation(int controller);
void ServerAcquire_Fail(int reason);
void ServerAcquire_Release(bool send);
void ServerAcquire_ClearServer();
void ServerAcquire_MatchEnded();
void ServerAcquire_MarkSlotPending(int slot);
void ServerAcquire_SlotReleased(int slot);

bool ServerAcquire_OnHostChanged(int controller, int newHostSlot);
void ServerAcquire_OnPartyStop(int controller);
void ServerAcquire_OnBecameHost(int controller, int slot);
void ServerAcquire_ClearKeepServer();
void ServerAcquire_PlayerLeft(int controller, int slot, int reason);
void ServerAcquire_OnMemberRemoved(int controller, int slot, const char* text);
void ServerAcquire_OnMemberPresent(int controller, int slot);
void ServerAcquire_SendLocalMembers(int controller);

// The server thread's two lobby flags, passed on to the matchmaking attribute word (every
// common frame).
void ServerAcquire_TakeThreadResults();

bool ServerAcquire_IsIdle();
bool ServerAcquire_IsComplete();
bool ServerAcquire_IsAcquired();
bool ServerAcquire_IsSearching();
bool ServerAcquire_IsReservedOrInMatch();
bool ServerAcquire_IsInMatch();
bool ServerAcquire_IsNotInMatch();
uint32_t ServerAcquire_GetError();
const AcquiredServer& ServerAcquire_GetServerInfo();
const NetAdr& ServerAcquire_GetServerAddress();
uint32_t ServerAcquire_GetServerId();
uint32_t ServerAcquire_GetServerToken();
int ServerAcquire_GetDataCentreId();
bool ServerAcquire_IsLobbyHost();
bool ServerAcquire_GetKeepServerOnLeave();
bool ServerAcquire_GetSnapshotFlagA();
bool ServerAcquire_GetSnapshotFlagB();
void ServerAcquire_SetSnapshotFlags(bool flagA, bool flagB);

bool SlotAtLeastConfirmed(int slot);
bool SlotAdmitted(int slot);
bool SlotKnown(int slot);
bool SlotReservedSettled(int slot);

// Tests and the UI's debug view.
ServerAcquireStage ServerAcquire_GetStage();
ServerLinkState ServerAcquire_GetLink();
uint32_t ServerAcquire_GetSlotState(int slot);
uint32_t ServerAcquire_GetLastKeepAliveSent();
uint32_t ServerAcquire_GetLastHeard();
void ServerAcquire_SetClockForTest(uint32_t (*clock)());
