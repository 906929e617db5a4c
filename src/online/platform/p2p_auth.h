#pragma once
// Peer authentication: every member of the game session proves to every other, through the
// platform's session tickets, that it is the user it claims to be. Tickets are asked for,
// answered, begun and judged within fixed budgets; failures are reported, then enforced after
// a wait (a kick, a removal from the party, or an error that ends this machine's game).

#include <cstdint>

struct NetAdr;
struct NetMsg;

constexpr int P2PAUTH_MAX_MEMBERS = 18;
constexpr int P2PAUTH_MAX_REQUESTS = 50;
constexpr int P2PAUTH_MAX_SESSIONS = 50;
constexpr int P2PAUTH_HISTORY_SIZE = 100;
constexpr uint32_t P2PAUTH_TICKET_MAX = 2048;
constexpr int P2PAUTH_HOST_DATA_SIZE = 61;
constexpr int P2PAUTH_MESSAGE_SIZE = 1200;

// Waits and limits (ms).
constexpr int32_t P2PAUTH_START_DELAY_MS = 30000;
constexpr uint32_t P2PAUTH_ANSWER_WAIT_MS = 60000;
constexpr uint32_t P2PAUTH_VERDICT_WAIT_MS = 90000;
constexpr uint32_t P2PAUTH_OVERDUE_MS = 6000;
constexpr uint32_t P2PAUTH_FAILURE_WAIT_MS = 10000;
constexpr uint32_t P2PAUTH_FAILURE_WAIT_MEMBER_MS = 120000;

// Settings.
constexpr uint32_t P2PAUTH_DVAR_DISABLED = 0xE7956EC2;
constexpr uint32_t P2PAUTH_DVAR_GRACE = 0x8DF4E587;
constexpr uint32_t P2PAUTH_DVAR_REPORT_MODE = 0x29DA7FFD;
constexpr uint32_t P2PAUTH_DVAR_PLATFORM_PATH = 0x1EF85123;
// The server-host setting (a boolean of the client).
constexpr uint32_t P2PAUTH_DVAR_SERVER_HOST = 0x71FC31FE;

// Session states of an authentication begun with a member's ticket.
enum : uint32_t {
  P2PAUTH_SESSION_FREE = 0,
  P2PAUTH_SESSION_VALIDATING = 1,
  P2PAUTH_SESSION_CANCELLED = 2,  // the ticket was cancelled or already used
  P2PAUTH_SESSION_REFUSED = 3,
  P2PAUTH_SESSION_TIMED_OUT = 4,
  P2PAUTH_SESSION_VALIDATED = 5,
  P2PAUTH_SESSION_NO_ROOM = 6,
};
// Peer ticket states.
enum : uint32_t { P2PAUTH_TICKET_NONE = 0, P2PAUTH_TICKET_REQUESTED = 1, P2PAUTH_TICKET_RECEIVED = 2, P2PAUTH_TICKET_BAD = 3 };
// Failure kinds (0-2 accuse the host, 3-6 and 9 the member, 7 this machine).
enum : uint32_t {
  P2PAUTH_FAIL_REFUSED = 0,
  P2PAUTH_FAIL_CANCELLED = 1,
  P2PAUTH_FAIL_LATER_INVALID = 2,
  P2PAUTH_FAIL_BEGIN_REFUSED = 3,
  P2PAUTH_FAIL_BAD_TICKET = 4,
  P2PAUTH_FAIL_NO_ANSWER = 5,
  P2PAUTH_FAIL_LATER_CANCELLED = 6,
  P2PAUTH_FAIL_NO_VERDICT = 7,
  P2PAUTH_FAIL_JOIN = 8,
  P2PAUTH_FAIL_UNUSED_TICKET = 9,
};
// The platform's verdicts and BeginAuthSession's results.
constexpr uint32_t P2PAUTH_RESPONSE_OK = 0;
constexpr uint32_t P2PAUTH_RESPONSE_CANCELLED = 6;
constexpr uint32_t P2PAUTH_RESPONSE_USED = 7;
constexpr int P2PAUTH_BEGIN_OK = 0;
constexpr int P2PAUTH_BEGIN_DUPLICATE = 2;

struct P2PLocalTicket {
  uint64_t memberId;
  uint32_t requestStamp;
  uint8_t ticket[P2PAUTH_TICKET_MAX];
  uint32_t ticketSize;
  uint32_t handle;
};
struct P2PTicketRequest {
  uint64_t memberId;
  uint32_t requestStamp;
  uint32_t state;  // 0 free, 1 waiting
  uint32_t timeReceived;
};
struct P2PPeerTicket {
  uint64_t memberId;
  uint8_t ticket[P2PAUTH_TICKET_MAX];
  uint32_t ticketSize;
  uint32_t state;
};
struct P2PAuthSession {
  uint64_t memberId;
  uint32_t state;
};
struct P2PValidatedPeer {
  uint64_t memberId;
  uint32_t state;
};
struct P2PPeerTimer {
  uint8_t inUse;
  uint64_t memberId;
  uint32_t time[3];   // ticket requested, ticket received, validation begun
  int32_t budget[4];  // begin refusals, cancelled tickets, bad tickets, unanswered requests
};
struct P2PAuthFailure {
  uint64_t accusedId;
  uint32_t time;
  uint32_t kind;
  uint8_t handled;
};
struct P2PAuthHistory {
  uint64_t accusedId;
  uint64_t hostId;
  uint8_t hostData[P2PAUTH_HOST_DATA_SIZE];  // the lobby party's host data; its key id names the session
  uint32_t kind;
};

struct P2PAuthState {
  P2PLocalTicket localTickets[P2PAUTH_MAX_MEMBERS];
  P2PTicketRequest requests[P2PAUTH_MAX_REQUESTS];
  uint8_t canCreateTickets;
  P2PPeerTicket peerTickets[P2PAUTH_MAX_MEMBERS];
  P2PAuthSession sessions[P2PAUTH_MAX_SESSIONS];
  P2PValidatedPeer validated[P2PAUTH_MAX_MEMBERS];
  P2PLocalTicket ownTicket;
  uint8_t ownTicketTaken;
  P2PPeerTimer timers[P2PAUTH_MAX_MEMBERS];
  P2PAuthFailure failures[P2PAUTH_MAX_MEMBERS];
  uint8_t afterLoad;
  P2PAuthHistory history[P2PAUTH_HISTORY_SIZE];
  uint32_t historyCount;
  int32_t startDelay;
  uint8_t initialised;
};

// The platform's session tickets: the platform client's by default and after a set of none.
struct P2PAuthPlatform {
  uint32_t (*getTicket)(uint8_t* ticket, uint32_t room, uint32_t* size);  // handle, 0 on failure
  void (*cancelTicket)(uint32_t handle);
  int (*beginSession)(const uint8_t* ticket, uint32_t size, uint64_t memberId);
  void (*endSession)(uint64_t memberId);
  bool (*sendPacket)(uint64_t memberId, const void* data, uint32_t size);  // reliable, channel 0
};
void P2PAuth_SetPlatform(const P2PAuthPlatform& platform);

// What this module asks of the layers above it, installed by the start-up. An unset question
// answers false (-1 for a slot, 0 for an id); an unset action does nothing.
struct P2PAuthHooks {
  bool (*isLobbyPartyMigrating)();
  bool (*isCommandSourceLive)();
  bool (*isLobbyPartyInParty)();
  bool (*isLobbyPartyHosted)();
  int (*lobbyPartyHostSlot)();                  // the host's slot in the game session
  const uint8_t* (*lobbyPartyHostData)();       // P2PAUTH_HOST_DATA_SIZE bytes, or null
  bool (*isClientInGame)();
  bool (*isClientGameRecordValid)(int slot);    // the client game knows the slot's player
  int (*clientConnectionState)();
  bool (*isServerClientZombie)(int slot);
  bool (*playsOnManagedDedicated)();
  bool (*arePeersConnected)(int localSlot, int slot);
  void (*kickServerClient)(int slot, int kind, const char* reason);
  void (*dedicatedPlayerLeft)(int slot, int reason);
  void (*kickPartyMember)(uint64_t memberId, const char* reason);
  // The player data's report of a failure, as data record 9.
  void (*sendFailureReport)(uint64_t reporter, uint64_t host, uint64_t accused, uint32_t kind, int32_t extra);
  void (*sendConnectionless)(const NetAdr& to, const NetMsg* msg);  // reliable
};
void P2PAuth_SetHooks(const P2PAuthHooks& hooks);

bool P2PAuth_Init();
void P2PAuth_Frame(int msec);
void P2PAuth_Reset();
void P2PAuth_Shutdown();
// The connectionless messages "p2pnewticketrequest" and "p2pticketresponse" (reader after the
// name); false for other names.
bool P2PAuth_DispatchMessage(int localClient, const NetAdr& from, NetMsg* msg);
// A platform peer-to-peer message after its two header bytes: byte 0 request (0) or response (1).
void P2PAuth_ReceivePacket(uint64_t senderId, const uint8_t* data, uint32_t size);
// The platform's verdict on a ticket begun with BeginAuthSession.
void P2PAuth_OnValidateAuthTicketResponse(uint64_t memberId, uint32_t response);
void P2PAuth_EndSession(uint64_t memberId);
bool P2PAuth_CanCreateTickets();
bool P2PAuth_IsSessionBad(uint64_t sessionKeyId);
bool P2PAuth_CreateOwnTicket(bool force);
bool P2PAuth_TakeOwnTicket(uint8_t out[P2PAUTH_TICKET_MAX], uint32_t* size);
bool P2PAuth_AssignOwnTicket(uint64_t memberId);
void P2PAuth_ReleaseOwnTicket();
bool P2PAuth_BeginSession(uint64_t memberId, const uint8_t* ticket, uint32_t size);
uint32_t P2PAuth_GetSessionState(uint64_t memberId);
bool P2PAuth_IsValidated(uint64_t memberId);
bool P2PAuth_IsValidationOverdue(uint64_t memberId);
void P2PAuth_EndAuthSession(uint64_t memberId);
void P2PAuth_ClearSession(uint64_t memberId);
void P2PAuth_ClearTimer(uint64_t memberId);
void P2PAuth_SendReport(uint64_t reporterId, uint64_t hostId, uint64_t accusedId, uint32_t kind, int32_t extra);

// Tests: the state as it stands, and the clock (null: the system's).
const P2PAuthState* P2PAuth_GetStateForTest();
void P2PAuth_SetClockForTest(uint32_t (*now)());
