#pragma once
// The two party records (the lobby, instance 0, and the private party, instance 1), their 18
// member slots, and what each member tells about itself.

#include <cstddef>
#include <cstdint>

#include "net/msg.h"
#include "net/net_adr.h"
#include "online/party/host_bandwidth_test.h"

struct SessionData;

constexpr int PARTY_MEMBER_SLOTS = 18;
constexpr int PARTY_NAME_SIZE = 32;
constexpr int PARTY_TAG_SIZE = 5;
constexpr int PARTY_MAX_PINGS = 64;
constexpr int PARTY_STATE_FRAGMENTS = 7;
constexpr int PARTY_FRAGMENT_SIZE = 1262;
constexpr int PARTY_HOST_INFO_SIZE = 37;
constexpr int PARTY_KEY_ID_SIZE = 8;
constexpr int PARTY_KEY_SIZE = 16;
constexpr int PARTY_LOBBY_SEARCH_RESULTS = 50;
constexpr int PARTY_PARTY_SEARCH_RESULTS = 1;
constexpr int PARTY_SEARCH_RESULT_SIZE = 248;
constexpr int PARTY_TRZ_CONTROLLERS = 2;

// Member status.
constexpr uint8_t PARTYSTATUS_EMPTY = 0;
constexpr uint8_t PARTYSTATUS_JOINING = 1;
constexpr uint8_t PARTYSTATUS_RESERVED = 2;
constexpr uint8_t PARTYSTATUS_JOINED = 3;
constexpr uint8_t PARTYSTATUS_COMMITTED = 4;
constexpr uint8_t PARTYSTATUS_PRESENT = 5;

// Bits of the lobby state word.
constexpr uint32_t PARTYSTATE_CHANGING_SETTINGS = 1u << 0;
constexpr uint32_t PARTYSTATE_SHUFFLE = 1u << 1;
constexpr uint32_t PARTYSTATE_PHASE_MASK = 0x7c;
constexpr uint32_t PARTYSTATE_COUNTDOWN = 32;

struct PartySessionInfo {
  uint8_t keyId[PARTY_KEY_ID_SIZE];
  uint8_t hostInfo[PARTY_HOST_INFO_SIZE];
  uint8_t key[PARTY_KEY_SIZE];
};
static_assert(sizeof(PartySessionInfo) == 61);

// The server-side block a member may carry (two u16, 9 bytes, four u16, 13 bytes, one u16).
struct PartyMemberExtra {
  uint16_t a[2];
  uint8_t b[9];
  uint16_t c[4];
  uint8_t d[13];
  uint16_t e;
};
static_assert(sizeof(PartyMemberExtra) == 38);

struct PartyMemberInfo {
  uint64_t partyId;
  uint32_t rank;
  uint32_t prestige;
  uint32_t rankB, prestigeB;
  uint32_t contentFlags;
  uint32_t rankIconA, rankIconB;
  char name[PARTY_NAME_SIZE];
  char tag2[PARTY_TAG_SIZE];
  uint8_t hasHeadset;
  uint32_t vote;
  uint8_t clanTagMode;
  char clanTag[PARTY_TAG_SIZE];
  uint32_t clanLevel;
  uint64_t cardId;
  uint32_t stats[6];
  uint8_t newPlayer;
  int16_t skill;
  uint32_t skillBucket;
  uint32_t costume[4];
  uint8_t hasExtra;
  PartyMemberExtra extra;
  uint32_t trzSpectator;
  uint8_t pingCount;
  uint16_t pingIds[PARTY_MAX_PINGS];
  uint8_t pings[PARTY_MAX_PINGS];
  uint8_t blobA[5], blobB[5];
  uint8_t byteC;
  uint8_t flagD, flagE;
};
static_assert(sizeof(PartyMemberInfo) == 408);
static_assert(offsetof(PartyMemberInfo, name) == 36);
static_assert(offsetof(PartyMemberInfo, cardId) == 96);
static_assert(offsetof(PartyMemberInfo, pingIds) == 198);

struct PartyJoinTicket {
  char text[6];
};
static_assert(sizeof(PartyJoinTicket) == 6);

struct PartyMember {
  uint8_t status;
  PartyMemberInfo info;
  PartyJoinTicket ticket;
  uint64_t reservedXuid;
  NetAdr address;
  uint32_t statusTime;
  uint32_t lastPingTime, lastStateSendTime;
  uint32_t ackedStateVersion;
  uint32_t ackedRulesVersion, lastGoTime;
  uint8_t hostInfo[PARTY_HOST_INFO_SIZE];
  uint32_t knownMask, knownTalkerMask, knownInfoMask;
  uint32_t group;
  uint32_t team;
  uint32_t flagC;
  uint16_t score;
  uint32_t score2;
  uint8_t byteStat;
  uint32_t privateSlot;
  uint32_t sessionFlags;
  uint64_t xuid;
  int32_t hostClientNum;  // host side; -1 in a cleared slot
};

constexpr int PARTY_GROUP_SLOTS = 20;

// Members who came in one party: their slots, their skill sum, and the team (1 or 2) a balance
// gives them.
struct PartyGroup {
  int8_t slots[PARTY_GROUP_SLOTS];
  int32_t count;
  int32_t skillSum;
  int32_t team;
};

struct PartyStateFragments {
  int32_t count;
  uint32_t messageId[PARTY_STATE_FRAGMENTS];
  NetMsg readers[PARTY_STATE_FRAGMENTS];
  uint8_t buffers[PARTY_STATE_FRAGMENTS][PARTY_FRAGMENT_SIZE];
  int32_t lengths[PARTY_STATE_FRAGMENTS];
  uint32_t joined[PARTY_STATE_FRAGMENTS];
};

// A member's description of itself as a host during a migration: sent raw in "nominee".
struct HostCandidateInfo {
  uint32_t uploadBandwidth;  // bits per second, at most 2000000
  uint32_t natType;          // 3: this machine cannot host
  uint8_t reserved;
  uint8_t pad[3];
  uint32_t reachMask;
  uint32_t cpuSpeed;  // x 1000
  uint32_t memoryMB;
  uint32_t averagePing;
  float hostScore;
};
static_assert(sizeof(HostCandidateInfo) == 32);
static_assert(offsetof(HostCandidateInfo, reachMask) == 12);
static_assert(offsetof(HostCandidateInfo, cpuSpeed) == 16);
static_assert(offsetof(HostCandidateInfo, averagePing) == 24);
static_assert(offsetof(HostCandidateInfo, hostScore) == 28);

// What the coordinator holds of each member during a migration.
struct PartyMigrationMember {
  uint8_t answered;
  uint32_t lastPingTime;
  int32_t pingSum;  // -1: none
  int32_t pingCount;
  uint8_t hasInfo;
  HostCandidateInfo info;
};

// A "migrateto" kept until the platform lets this machine apply it.
struct PartyMigrationKeptMove {
  uint8_t slot, coordinatorSlot, round, flags, source;
  uint64_t xuid;
};

// A "sessinfo" that came before this machine could use it.
struct PartyMigrationKeptSessionInfo {
  uint8_t senderSlot;
  uint64_t senderXuid;
  PartySessionInfo info;
  uint8_t notMigrating, round, coordinatorSlot;
};

struct PartyMigrationState {
  uint8_t migrating;
  uint8_t isCoordinator;
  uint8_t ownInfoReady;
  uint8_t sessionInfoHeld;
  uint8_t coordinatorSlot;  // 255: none
  uint32_t round;           // 0..3
  uint32_t startTime, timeout, clock;
  uint32_t lastMigrateToTime;
  int8_t decidedHost;  // -1: none
  int8_t nominee;      // -1: none
  uint8_t ownSlot;     // 255: this machine cannot host
  HostCandidateInfo ownInfo;
  uint32_t ownInfoTime;
  int32_t lastSendTime;  // -1: none
  PartyMigrationKeptSessionInfo keptSessionInfo;
  HostBandwidthTest bandwidthTest;
  uint32_t migrateToPending;
  PartyMigrationKeptMove keptMove;
  int32_t candidateSlot;
  uint8_t hostKeyId[PARTY_KEY_ID_SIZE];
  uint8_t hostKey[PARTY_KEY_SIZE];
  PartyMigrationMember members[PARTY_MEMBER_SLOTS];
};

struct PartyData {
  SessionData* session;
  SessionData* searchSession;
  PartyMigrationState migration;
  uint32_t qosRequestId;
  uint64_t qosPendingLobbyHost;
  uint64_t qosLobbyHost;
  uint32_t qosProbeStartTime;
  uint32_t qosLastReportTime;
  uint8_t* searchResults;
  uint32_t searchResultCapacity;
  PartyMember members[PARTY_MEMBER_SLOTS];
  PartyGroup groups[PARTY_MEMBER_SLOTS];
  int32_t groupCount;
  NetAdr hostAddress;
  PartySessionInfo sessionInfo;
  uint32_t lastHostMessageTime;
  uint32_t lastHostPingTime;
  uint32_t privateSlots;
  uint32_t publicSlots;
  int8_t hostSlot;
  uint32_t hostStartTime;
  uint32_t rulesVersion;
  uint32_t lastSentStateVersion;
  uint32_t hostReadyTime;
  uint32_t mapStartState;
  uint8_t hostMigratable;
  uint32_t lastMigrationCheckTime;
  uint8_t migrateBeforeSearch;
  uint32_t hostStartTimeCopy;
  uint8_t votePassed;
  uint32_t instance;
  uint32_t mapContentFlags;
  uint32_t partyContentFlags;
  uint32_t stateSequence;
  uint32_t countdownEndTime;
  uint32_t intermissionEndTime;
  uint32_t lastKeepAliveTime;
  uint64_t steamLobbyId;
  uint8_t usesServerAcquisition;
  uint32_t hosting;
  uint32_t inUse;
  uint32_t running;
  uint32_t backoutWithMigration;
  uint32_t backingOut;
  uint32_t localVote;
  uint32_t lastIHearTime;
  uint32_t lastClientInfoTime;
  uint32_t missedHostPings;
  uint32_t backoutMask;
  uint32_t presenceSequence;
  uint32_t lobbyState;
  uint8_t matchStartAllowed;
  PartyStateFragments stateFragments;
  uint8_t playlistHistory[8];
  uint8_t nextPlaylist;
  int32_t playlistHistoryIndex;
  uint8_t voteEntryA, voteEntryB;
  uint32_t trzRules;
  uint32_t localTrzSpectator[PARTY_TRZ_CONTROLLERS];
};

// The local client reference every handler is given.
struct PartyLocalClientRef {
  uint32_t localClientNum;
  uint32_t controller;
};
static_assert(sizeof(PartyLocalClientRef) == 8);

// The records. The lobby is set up by the online start-up, the party by Party_Init.
PartyData* Party_GetLobbyParty();
PartyData* Party_GetPartyRecord();
void Party_InitLobbyInstance();
void Party_InitPartyInstance();
PartyLocalClientRef Party_GetLocalClientRef(const PartyData* party, int controller);

// Member look-ups. Id 0 is nobody's.
int Party_FindUsedMemberByXuid(const PartyData* party, uint64_t xuid);
int Party_FindPresentMemberByXuid(const PartyData* party, uint64_t xuid);
bool Party_IsMemberSlotUsed(const PartyData* party, int slot);
bool Party_IsMemberPresent(const PartyData* party, int slot);
int Party_CountMembers(const PartyData* party);
// Present members that are this machine's own players (0 for a record not in use).
int Party_CountLocalPresentMembers(const PartyData* party);
bool Party_IsMemberJoining(const PartyData* party, int slot);
bool Party_IsMemberAway(const PartyData* party, int slot);
// Used slots; 0 while the record is not in use.
int Party_CountUsedSlots(const PartyData* party);
bool Party_IsLobbyInstance(const PartyData* party);
bool Party_IsPartyInstance(const PartyData* party);
int Party_FindMemberByAddressFrom0(const PartyData* party, const NetAdr& address);

int Party_CountVotes(const PartyData* party, int choice);
// The party's session key id while the party is in use, else 0.
uint64_t Party_GetPartyId();
// The lobby host's player id: false when the lobby is not in use or its host slot is not used.
bool Party_GetLobbyHostXuid(uint64_t* out);
bool Party_IsLobbyHostInParty();

// Member changes on the member side.
void Party_SetMemberStatus(PartyData* party, int slot, uint8_t status);
void Party_MarkMembersPresent(PartyData* party);
void Party_RemoveMemberLocal(PartyData* party, int slot);
void Party_ClearMemberSlot(PartyMember* member);
// The host's start times, versions and migration marks back to 0; the search results cleared.
void Party_ClearHostTimes(PartyData* party);
void Party_SetHostAddress(PartyData* party, const NetAdr& address);

// The local player's own member info.
void Party_BuildLocalMemberInfo(const PartyData* party, int controller, PartyMemberInfo* out);
// The loadout the controller's player last handed out for the lobby, which its member's optional
// block carries (false: none yet). The menus keep it; the engine sets the hook at start-up.
void Party_SetLocalLoadoutHook(bool (*loadout)(int controller, PartyMemberExtra* out));
// The gamer profile's membership-clan tag mode, tag text and clan level that the local member's
// description carries (none set: no clan).
void Party_SetLocalClanHooks(int (*tagMode)(int controller), const char* (*tag)(int controller),
                             int (*level)(int controller));

// A party state's fragments kept apart (a join's commit keeps the host's until it completes).
void Party_StoreStateFragmentInto(PartyStateFragments* fragments, int index, uint32_t messageId, int count, bool joined,
                                  const NetMsg* msg);
bool Party_StateFragmentsComplete(const PartyStateFragments* fragments);
// Applies the record's party state when all its fragments are in (the state a join kept).
void Party_ApplyCompleteState(PartyData* party, const PartyLocalClientRef* ref);

// The member-info block of "clientInfo" and the party state. A read that fails (a name or tag
// past its field, an overflowed reader) returns false with the reader marked overflowed.
void Party_WriteMemberInfo(NetMsg* msg, const PartyMemberInfo* info, bool details);
bool Party_ReadMemberInfo(NetMsg* msg, PartyMemberInfo* out, uint64_t xuid);
