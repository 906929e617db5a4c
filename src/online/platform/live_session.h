#pragma once
// The five online sessions: their records, member slots, talker masks, tasks and lifecycle.
// Without the platform and the matchmaking service a session lives on this machine only: a
// create is local, and nothing is ever advertised.

#include <cstddef>
#include <cstdint>

#include "net/net_adr.h"
#include "online/platform/matchmaking_info.h"

constexpr int SESSION_MAX_MEMBERS = 18;
constexpr int SESSION_COUNT = 5;
constexpr int SESSION_ARCHIVE_COUNT = 6;
constexpr int SESSION_CONTEXT_COUNT = 32;
constexpr int SESSION_KEY_ID_SIZE = 8;
constexpr int SESSION_KEY_SIZE = 16;
constexpr int SESSION_HOST_ADDRESS_SIZE = 37;
constexpr int SESSION_INFO_SIZE = SESSION_KEY_ID_SIZE + SESSION_HOST_ADDRESS_SIZE + SESSION_KEY_SIZE;
constexpr uint32_t SESSION_ALL_MEMBER_BITS = (1u << SESSION_MAX_MEMBERS) - 1;  // 0x3ffff
constexpr int SESSION_LEAVE_WAIT_MS = 5000;
constexpr int SESSION_LINGER_MS = 5000;
constexpr int SESSION_MIGRATE_LINGER_MS = 25000;

// Flags of a session.
constexpr uint32_t SESSION_FLAG_EXTERNAL_HOST = 0x1;
constexpr uint32_t SESSION_FLAG_ADVERTISED = 0x8;
constexpr uint32_t SESSION_FLAG_JOIN_IN_PROGRESS = 0x100;
constexpr uint32_t SESSION_FLAG_SETTINGS_MASK = 0xF00;
constexpr uint32_t SESSION_FLAG_AD_CREATED = 0x800;

// Task types of the session task set, and the masks the waits use (bit n = type n).
enum SessionTaskType : uint32_t {
  SESSION_TASK_CREATE_LOCAL = 1,
  SESSION_TASK_CREATE_ADVERTISED = 2,
  SESSION_TASK_SERVER_SEARCH = 3,
  SESSION_TASK_DELETE_AD = 4,
  SESSION_TASK_MATCHMAKING_SEARCH = 5,
  SESSION_TASK_UPDATE_AD = 6,
};
constexpr uint32_t SESSION_MASK_NO_SEARCH = 95;
constexpr uint32_t SESSION_MASK_ALL = 127;
constexpr uint32_t SESSION_MASK_CREATE = 6;

constexpr uint32_t SESSION_DVAR_LINGER_FOR_REMOTE = 0x556d6f3d;
constexpr uint32_t SESSION_DVAR_PRIVATE_CLIENTS = 0x7c101fbe;
constexpr uint32_t SESSION_MEMBER_VALUE_SERVER = 3;

struct SessionMember {
  uint8_t registered;
  uint8_t talkerRegistered;
  uint64_t playerId;
  uint32_t memberValue;
  NetAdr address;
  uint32_t talkerMask;
  uint32_t cleared;
  uint8_t privateSlot;
  uint32_t nextHelloTime;  // when the next talker hello may go to this member (ms), 0 never sent
  uint8_t muted;           // the local player does not want to hear this member
};

struct SessionServiceMember {
  uint8_t registered;
  uint64_t playerId;
  uint8_t privateSlot;
};

struct SessionData {
  const char* name;
  uint8_t trackMembers;
  uint8_t active;
  uint8_t keyId[SESSION_KEY_ID_SIZE];
  uint8_t hostAddress[SESSION_HOST_ADDRESS_SIZE];
  uint8_t key[SESSION_KEY_SIZE];
  uint8_t valid;
  uint8_t membersRegistered;
  uint64_t matchId;
  uint32_t privateSlots;
  uint32_t publicSlots;
  uint32_t flags;
  uint8_t qosAdvertised;
  SessionMember members[SESSION_MAX_MEMBERS];
  uint32_t localTalkerMask;
  uint32_t controller;
  int32_t lingerEnd;
  SessionServiceMember serviceMembers[SESSION_MAX_MEMBERS];
};

// The identity a join or a migration takes: key id, host address, key.
struct SessionInfo {
  uint8_t keyId[SESSION_KEY_ID_SIZE];
  uint8_t hostAddress[SESSION_HOST_ADDRESS_SIZE];
  uint8_t key[SESSION_KEY_SIZE];
};
static_assert(sizeof(SessionInfo) == SESSION_INFO_SIZE);

SessionData* Session_GetGameSession();
SessionData* Session_GetPartySession();
SessionData* Session_GetSearchSession();
SessionData* Session_GetPartySearchSession();
SessionData* Session_GetPartyJoinSession();
MatchMakingInfo* Session_GetMatchMakingInfo();
SessionData* Session_GetArchivedSession(int index);  // null when the record is free

// Constant answers of this platform: one local user, signed in at the highest level.
int Live_GetSignInLevel(int controller);
bool Live_CanPlayOnlineGame(int controller);

// State queries over the sessions.
SessionData* Live_GetActiveSession();
bool Live_IsGameSessionActive();
// The lobby party's session when it holds one, else the party's, else the game session of an
// online game; null when none is.
SessionData* Live_GetCurrentSession();
// The game's advertisement offers this machine as a server.
bool Live_IsServerAdvertised();
// The party join record is busy (requesting or waiting for its reply).
bool Live_IsPartyJoinInProgress();

// Lifecycle.
void Session_Init();
void Session_Create(SessionData* session, int controller, uint32_t flags, int privateSlots, int publicSlots);
bool Session_Join(SessionData* session, int controller, uint32_t flags, const SessionInfo* info, int publicSlots,
                  int privateSlots);
bool Session_JoinHost(int controller, const SessionInfo* info, uint32_t flags, int publicSlots, int privateSlots,
                      SessionData* session, uint32_t* outAddressIndex, uint16_t* outPort);
// Every pending session task is given up (its slot and context freed); a host migration starts
// so, as what they were waiting for is gone.
void Session_ReleaseTasks();
void Session_Leave(SessionData* session, int lingerMs);
void Session_Reset(SessionData* session);
void Session_LeaveWithLinger(SessionData* session);
void Session_Destroy(SessionData* session);
bool Session_Migrate(SessionData* session, const SessionInfo* info, int controller);
void Session_Update(int controller, SessionData* session, uint32_t flags, int publicSlots, int privateSlots);
void Session_Modify(int controller, SessionData* session, int publicSlots, int privateSlots, uint32_t flags);
bool Session_SettingsDiffer(const SessionData* session, int publicSlots, int privateSlots, uint32_t flags);
void Session_StartMatch(int controller, SessionData* session);
void Session_EndMatch(SessionData* session, int timeoutMs);
void Session_DeleteAdvertisement(SessionData* session);
int Session_Archive(SessionData* session, int lingerMs);
void Session_ArchiveFrame();
bool Session_IsKeyIdArchived(const uint8_t* keyId);
void Session_Clear(SessionData* session);
void Session_CopyContents(const SessionData* source, SessionData* destination);

// Tasks.
struct OnlineTask;
int Session_PollTask(int slot, bool cancel);
void Session_ReportTaskFailure(OnlineTask* task);
void Session_PollTasks();
void Session_WaitForTasks(const SessionData* session, uint32_t mask, int timeoutMs, bool cancel);
void Session_WaitForCreate(const SessionData* session);
void Session_WaitForUpdates();
void Session_CancelSearches();
// The two searches, each in a task of its own: the server search for acquisition (its value and
// server-type key) over the given data centres (false when the ids are missing or no task slot is free), and the matchmaking
// search for the lobby. Finishing the server searches delivers, reports or cancels each.
bool Session_StartServerSearch(int controller, uint32_t value, uint32_t serverTypeKey, const uint16_t* dataCentres,
                               int count);
bool Session_StartMatchmakingSearch(int controller, int playlist, int skill, uint32_t skillBackoff);
void Session_FinishServerSearches();
// The session task set (its slots are polled by the functions above).
struct OnlineTaskSet;
OnlineTaskSet* Session_GetTaskSet();
void Session_CancelAdvertisementTasks();
bool Session_HasPendingTasks(const SessionData* session);
bool Session_HasTasksOfMask(const SessionData* session, uint32_t mask);
bool Session_IsCreating(const SessionData* session);
bool Session_IsUpdating();
bool Session_HasAnyTask();
bool Session_TaskBelongsTo(const SessionData* session, int slot);

// Accessors.
const uint8_t* Session_GetKeyId(const SessionData* session);
bool Session_IsValid(const SessionData* session);
bool Session_IsFull(const SessionData* session);
int Session_GetTotalSlots(const SessionData* session);
int Session_GetPrivateSlots(const SessionData* session);
int Session_GetPublicSlots(const SessionData* session);
uint32_t Session_GetFlags(const SessionData* session);
bool Session_IsMatchStarted(const SessionData* session);
uint64_t Session_GetMatchId(const SessionData* session);
void Session_SetMatchId(SessionData* session, uint64_t matchId);
// The game session's match id (0 without an active game session).
uint64_t Session_GetGameSessionId();
// Not built yet: the game type and mode the game session's advertisement carries.
void Session_SetGameType(const char* gameType, int mode);

// Members. Slots outside 0..17 and a null session are answered as empty slots.
bool Session_AddMember(int controller, SessionData* session, uint64_t playerId, bool wantsPrivate, int slot,
                       uint32_t memberValue, const uint32_t* addressInfo, const NetAdr& address);
void Session_RemoveMember(SessionData* session, int slot);
void Session_DropMember(SessionData* session, int slot);
void Session_ReleaseMemberAddresses(SessionData* session);
bool Session_SetMemberAddress(SessionData* session, int slot, const NetAdr& address);
bool Session_SetMemberAddressFromHandle(SessionData* session, int slot, const qvAddrHandleRef& handle, uint16_t port);
int Session_FindMemberByXuid(const SessionData* session, uint64_t playerId);
uint64_t Session_GetMemberXuid(const SessionData* session, int slot);
uint64_t Session_GetRegisteredMemberXuid(const SessionData* session, int slot);
NetAdr* Session_GetMemberAddress(NetAdr* out, const SessionData* session, int slot);
uint32_t Session_GetMemberValue(const SessionData* session, int slot);
uint32_t Session_GetMemberAdrIndex(const SessionData* session, int slot);
bool Session_IsMemberRegistered(const SessionData* session, int slot);
bool Session_IsMemberLoopback(const SessionData* session, int slot);
int Session_CountMembers(const SessionData* session);
bool Session_IsServiceMember(const SessionData* session, int slot);
void Session_KeepMemberAddressesAlive();
void Session_UpdateGameSessionMembers();
void Session_UpdateServiceMembers(SessionData* session);
void Session_RegisterNewServiceMembers(SessionData* session);
void Session_RegisterServiceMembers(SessionData* session, const int* slots, int count);
void Session_UnregisterChangedServiceMembers(SessionData* session);
void Session_UnregisterServiceMembers(SessionData* session, const int* slots, int count);
void Session_UnregisterAllTalkers(SessionData* session);
void Live_SetServerAdvertised(int controller, bool on, const char* reason);
void Session_MakeAllSlotsPublic(int controller);

// Talker masks.
bool Session_SetMemberTalkerMask(SessionData* session, int slot, uint32_t mask);
bool Session_AddMemberTalkers(SessionData* session, int slot, uint32_t bits);
bool Session_RemoveMemberTalkers(SessionData* session, int slot, uint32_t bits);
bool Session_SetLocalTalkerMask(SessionData* session, uint32_t mask);
bool Session_AddLocalTalkerMask(SessionData* session, uint32_t bits);
bool Session_RemoveLocalTalkerMask(SessionData* session, uint32_t bits);
uint32_t Session_GetLocalTalkerMask(const SessionData* session);
uint32_t Session_GetMemberTalkerMask(const SessionData* session, int slot);
uint32_t Session_GetMemberBit(const SessionData* session, int slot);
uint32_t Session_GetLocalMembersBits(const SessionData* session);

// Host queries. No party layer owns a session here, so they answer as without one.
int Session_GetHostMemberIndex(const SessionData* session);
bool Session_IsHostMember(const SessionData* session, int slot);
bool Session_IsHostMemberOfActiveParty(const SessionData* session, int slot);
bool Session_IsHostMemberOrNoParty(const SessionData* session, int slot);
bool Session_IsHostLocal(const SessionData* session);
bool Session_IsPartyHosting(const SessionData* session);
bool Session_AllowsJoinInProgress(const SessionData* session);
int Session_CountLobbyMembers();
uint32_t Session_GetLobbyFlags(int controller);

// Clears every session, archived copy, context and session task (start-up and tests).
void Session_ResetAll();
