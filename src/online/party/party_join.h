#pragma once
// The one join in progress into another machine's lobby or party: a table of 19 states driven
// once per frame, moved on by the host's replies.

#include <cstdint>

#include "net/net_adr.h"
#include "online/party/party_data.h"

struct SessionData;

enum PartyJoinKind : uint32_t {
  PARTY_JOIN_KIND_SESSION = 1,
  PARTY_JOIN_KIND_INVITE = 2,
  PARTY_JOIN_KIND_FOLLOW_HOST = 3,
  PARTY_JOIN_KIND_WITH_PARTY_HOST = 4,
  PARTY_JOIN_KIND_PARTY_TO_LOBBY = 5,
};

enum PartyJoinState : uint32_t {
  PARTY_JOIN_IDLE,
  PARTY_JOIN_REQUEST,
  PARTY_JOIN_WAIT_REPLY,
  PARTY_JOIN_QOS_START,
  PARTY_JOIN_QOS_WAIT,
  PARTY_JOIN_MEMBER_REQUEST,
  PARTY_JOIN_WAIT_MEMBER_ACCEPT,
  PARTY_JOIN_ACCEPTED,
  PARTY_JOIN_WAIT_RESPONSE,
  PARTY_JOIN_LOBBY_REQUEST,
  PARTY_JOIN_WAIT_LOBBY_RESPONSE,
  PARTY_JOIN_COMMIT,
  PARTY_JOIN_WAIT_COMMIT,
  PARTY_JOIN_COMMITTED,
  PARTY_JOIN_WAIT_COMMIT_RESPONSE,
  PARTY_JOIN_LOBBY_COMMIT,
  PARTY_JOIN_WAIT_LOBBY_COMMIT,
  PARTY_JOIN_DONE,
  PARTY_JOIN_FAILED,
  PARTY_JOIN_STATE_COUNT
};

// Answers between a party host and its members.
enum PartyJoinAction : uint32_t {
  PARTY_JOIN_ACTION_GO_ON = 1,
  PARTY_JOIN_ACTION_CANCELLED = 3,
  PARTY_JOIN_ACTION_FAILED = 6,
};

struct PartyJoinPendingMember {
  uint32_t inUse;
  uint64_t xuid;
  uint32_t phaseAnswer[2];
  uint32_t sendHandle;
};

struct PartyJoinRecord {
  uint32_t state;
  uint32_t kind;
  uint32_t targetInstance;
  uint32_t passwordState;
  uint32_t controller;
  PartySessionInfo hostInfo;
  SessionData* joinSession;
  uint32_t hostRegistered;
  NetAdr hostAddress;
  PartyData* party;
  int32_t lobbyRequestTime;
  PartyJoinPendingMember pending[PARTY_MEMBER_SLOTS];
  uint32_t hostLatency;
  uint32_t partyHostAnswer[2];
  uint32_t privateSlots, publicSlots;
  uint8_t partyMemberCount, groupCount;
  uint8_t groupJoined[PARTY_MEMBER_SLOTS];
  uint32_t hostGameMode;
  uint32_t skillUnenforced;
  uint32_t joined;
  uint32_t partyStateReceived;
  PartyJoinTicket ticket;
  PartyStateFragments hostPartyState;
  int32_t deadline;
  int32_t retries;
  uint32_t refusalCode;
  const char* errorText;
};

PartyJoinRecord* PartyJoin_GetRecord();

void PartyJoin_Init(PartyJoinRecord* record, uint32_t hostGameMode);
void PartyJoin_Frame();
bool PartyJoin_Start(int controller, const PartySessionInfo* hostInfo, uint32_t targetInstance, int publicSlots,
                     int privateSlots, int flag, PartyJoinRecord* record);
// Accepts a join chosen from outside (an invite, or a session to join).
void PartyAtomic_AcceptInviteMP_1(int controller, const PartySessionInfo* hostInfo, bool isInvite, int unused);
void PartyJoin_CancelRecord(PartyJoinRecord* record);
// Both parties stopped and the sessions a join replaces reset.
void PartyJoin_ResetOnline();
// The join state machine cancelled, then the parties and sessions as above.
void PartyJoin_Reset();
void PartyJoin_ClosePasswordPrompt(PartyJoinRecord* record);
void PartyJoin_CancelActive();

bool PartyJoin_HasFailed();
bool PartyJoin_IsPlainJoin(const PartyJoinRecord* record);
bool PartyJoin_IsPlainJoinActive();
bool PartyJoin_IsWithParty(const PartyJoinRecord* record);
bool PartyJoin_IsAwaitingReply(const PartyJoinRecord* record);
bool PartyJoin_IsJoiningSession(const PartyJoinRecord* record, const PartySessionInfo* hostInfo);
bool PartyJoin_IsCommitFromHost(int instance, const NetAdr& from);
bool PartyJoin_ReadTicket(NetMsg* msg, PartyJoinTicket* ticket, uint8_t* keyId);
bool PartyJoin_MatchesTicket(NetMsg* msg, const PartyJoinRecord* record);

void PartyJoin_SetState(PartyJoinRecord* record, uint32_t state, int timeoutMs);
void PartyJoin_SetError(PartyJoinRecord* record, const char* text);
void PartyJoin_SetPartyGroups(PartyJoinRecord* record, const PartyData* party);
void PartyJoin_OnOpenPort(PartyJoinRecord* record, const NetAdr& address);
// A "partystate" fragment that reached the join during its commit.
void PartyJoin_StoreStateFragment(int index, uint32_t messageId, int count, bool joined, const NetMsg* msg);
// The party host's side: a member's answer for one phase.
void PartyJoin_NoteMemberAnswer(uint64_t xuid, int phase, uint32_t code);
// The text a joiner shows for a refusal code; null for the codes that show nothing (the
// password prompt, a retry).
const char* PartyJoin_RefusalText(uint32_t code);

// The menus a finished join opens, lent by the user interface (unset: none opens).
struct PartyJoinMenuHooks {
  int (*setActiveMenu)(int localClient, int command);
  bool (*isMenuOpen)(int localClient, const char* menu);
};
void PartyJoin_SetMenuHooks(const PartyJoinMenuHooks& hooks);
// The menu of the party or lobby just joined (a changed game mode first closes every menu).
void PartyJoin_OpenLobbyMenu(uint32_t targetInstance, bool gameModeChanged);
