/*
 * Keeps the two static member records, the lobby and the party, and answers questions about who is
 * in them. The init functions must run first, since they attach each record's sessions and search
 * buffer. Status changes made through Party_SetMemberStatus on the lobby are copied to the same
 * user in the party record while that record is in use. Local member info is built from the given
 * record, the party record's id and the installed hooks.
 */
#include "online/party/party_data.h"
#include "online/party/party_migration.h"

#include <cstring>

#include "core/platform/sys_thread.h"
#include "core/platform/sys_time.h"
#include "core/text/q_string.h"
#include "online/party/matchmaking_skill.h"
#include "online/party/party_session.h"
#include "online/platform/live_session.h"
#include "online/platform/live_user.h"

namespace {

PartyData s_lobby;
PartyData s_party;
uint8_t s_lobbyResults[PARTY_LOBBY_SEARCH_RESULTS][PARTY_SEARCH_RESULT_SIZE];
uint8_t s_partyResults[PARTY_PARTY_SEARCH_RESULTS][PARTY_SEARCH_RESULT_SIZE];
// These hooks stay null until the two setters below install them, and Party_BuildLocalMemberInfo
// checks for null before calling them.
bool (*s_localLoadout)(int controller, PartyMemberExtra* out) = nullptr;
int (*s_localClanTagMode)(int controller) = nullptr;
const char* (*s_localClanTag)(int controller) = nullptr;
int (*s_localClanLevel)(int controller) = nullptr;

constexpr uint8_t PARTY_UNSET_KEY_BYTE = 0x01;
constexpr uint32_t PARTY_LOCAL_CONTENT_FLAGS = 0xF802;
constexpr uint8_t PARTY_PING_UNKNOWN = 255;
constexpr uint8_t PARTY_PING_SELF_HOST = 40;

bool ValidSlot(int slot) { return slot >= 0 && slot < PARTY_MEMBER_SLOTS; }

// JOINING is tested on its own, so a status ordered below COMMITTED counts as used only if it is
// JOINING.
bool IsUsedStatus(uint8_t status) { return status == PARTYSTATUS_JOINING || status >= PARTYSTATUS_COMMITTED; }

// A record starts zeroed with its keys unset, so that a zero key id is never taken for a real one.
void ResetRecord(PartyData* party, uint32_t instance, SessionData* session, SessionData* searchSession,
                 uint8_t* results, uint32_t capacity) {
  // This also wipes the session and buffer pointers, so they have to be assigned afterwards. The
  // result buffer lives outside the record and keeps its contents here.
  std::memset(party, 0, sizeof(*party));
  party->instance = instance;
  party->session = session;
  party->searchSession = searchSession;
  party->searchResults = results;
  party->searchResultCapacity = capacity;
  std::memset(party->migration.hostKeyId, PARTY_UNSET_KEY_BYTE, sizeof(party->migration.hostKeyId));
  std::memset(party->migration.hostKey, PARTY_UNSET_KEY_BYTE, sizeof(party->migration.hostKey));
  std::memset(party->sessionInfo.keyId, PARTY_UNSET_KEY_BYTE, sizeof(party->sessionInfo.keyId));
  std::memset(party->sessionInfo.key, PARTY_UNSET_KEY_BYTE, sizeof(party->sessionInfo.key));
  for (PartyMember& m : party->members) Party_ClearMemberSlot(&m);
  // Slot 0 is a valid member, so "none" has to be -1 and the zero fill is not enough.
  party->migration.candidateSlot = -1;
  party->migration.decidedHost = -1;
  PartyMigration_Clear(party);
}

// Copies the first eight bytes in the machine's own byte order, which avoids any alignment demand
// on the byte array. A key id still unset reads as 0x0101010101010101, not 0.
uint64_t KeyIdValue(const uint8_t* keyId) {
  uint64_t v;
  std::memcpy(&v, keyId, sizeof(v));
  return v;
}

}  // namespace

PartyData* Party_GetLobbyParty() { return &s_lobby; }
PartyData* Party_GetPartyRecord() { return &s_party; }

void Party_InitLobbyInstance() {
  ResetRecord(&s_lobby, 0, Session_GetGameSession(), Session_GetSearchSession(), &s_lobbyResults[0][0],
              PARTY_LOBBY_SEARCH_RESULTS);
}

void Party_InitPartyInstance() {
  ResetRecord(&s_party, 1, Session_GetPartySession(), Session_GetPartySearchSession(), &s_partyResults[0][0],
              PARTY_PARTY_SEARCH_RESULTS);
}

PartyLocalClientRef Party_GetLocalClientRef(const PartyData*, int controller) {
  return PartyLocalClientRef{0, static_cast<uint32_t>(controller)};
}

// Matches any slot that is neither empty nor reserved. An xuid of 0 is refused up front, because
// cleared slots hold 0 and it identifies nobody.
int Party_FindUsedMemberByXuid(const PartyData* party, uint64_t xuid) {
  if (!party || xuid == 0) return -1;
  for (int i = 0; i < PARTY_MEMBER_SLOTS; ++i) {
    const PartyMember& m = party->members[i];
    if (m.status != PARTYSTATUS_EMPTY && m.status != PARTYSTATUS_RESERVED && m.xuid == xuid) return i;
  }
  return -1;
}

int Party_FindPresentMemberByXuid(const PartyData* party, uint64_t xuid) {
  if (!party || xuid == 0) return -1;
  for (int i = 0; i < PARTY_MEMBER_SLOTS; ++i) {
    if (party->members[i].status >= PARTYSTATUS_PRESENT && party->members[i].xuid == xuid) return i;
  }
  return -1;
}

bool Party_IsMemberSlotUsed(const PartyData* party, int slot) {
  return party && ValidSlot(slot) && IsUsedStatus(party->members[slot].status);
}

bool Party_IsMemberPresent(const PartyData* party, int slot) {
  return party && ValidSlot(slot) && party->members[slot].status >= PARTYSTATUS_PRESENT;
}

// Gives 0 for a record not in use, whatever its slots still hold. The per-slot tests such as
// Party_IsMemberPresent do not look at inUse, so the two can disagree on an idle record.
int Party_CountMembers(const PartyData* party) {
  if (!party || !party->inUse) return 0;
  int count = 0;
  for (const PartyMember& m : party->members) count += m.status >= PARTYSTATUS_PRESENT ? 1 : 0;
  return count;
}

int Party_CountLocalPresentMembers(const PartyData* party) {
  if (!party || !party->inUse) return 0;
  int count = 0;
  for (const PartyMember& m : party->members) count += m.status >= PARTYSTATUS_PRESENT && Live_IsLocalXuid(m.xuid) ? 1 : 0;
  return count;
}

bool Party_IsMemberJoining(const PartyData* party, int slot) {
  return party && ValidSlot(slot) && party->members[slot].status == PARTYSTATUS_JOINING;
}

bool Party_IsMemberAway(const PartyData* party, int slot) {
  return party && ValidSlot(slot) && party->members[slot].status == PARTYSTATUS_COMMITTED;
}

int Party_CountUsedSlots(const PartyData* party) {
  if (!party || !party->inUse) return 0;
  int count = 0;
  for (const PartyMember& m : party->members) count += IsUsedStatus(m.status) ? 1 : 0;
  return count;
}

// The record must not be null. Before Party_InitPartyInstance runs, the party record's instance is
// still 0 and it would pass as the lobby.
bool Party_IsLobbyInstance(const PartyData* party) { return party->instance == 0; }
bool Party_IsPartyInstance(const PartyData* party) { return party->instance == 1; }

// Not found is 255 here, not the -1 of the xuid lookups, so a caller must test for that value.
// Local addresses are never matched, and a slot counts only if the session has it registered.
int Party_FindMemberByAddressFrom0(const PartyData* party, const NetAdr& address) {
  if (!party || NET_IsLocalAddress(address)) return 255;
  for (int i = 0; i < PARTY_MEMBER_SLOTS; ++i) {
    NetAdr adr{};
    Session_GetMemberAddress(&adr, party->session, i);
    if (Session_IsMemberRegistered(party->session, i) && NET_CompareAdr(adr, address)) return i;
  }
  return 255;
}

// Writes the status and, for JOINING or PRESENT, the time it began. A change to the lobby is then
// repeated in the party record for the member with the same xuid, with the same timestamp. The
// copy goes one way: changing the party record leaves the lobby alone.
void Party_SetMemberStatus(PartyData* party, int slot, uint8_t status) {
  if (!party || !ValidSlot(slot)) return;
  PartyMember& m = party->members[slot];
  m.status = status;
  if (status == PARTYSTATUS_JOINING || status == PARTYSTATUS_PRESENT) m.statusTime = Sys_GetTimeMs();
  PartyData* partyRecord = Party_GetPartyRecord();
  if (party == partyRecord || !partyRecord->inUse) return;
  const int mirror = Party_FindUsedMemberByXuid(partyRecord, m.xuid);
  if (mirror >= 0) {
    partyRecord->members[mirror].status = status;
    if (status == PARTYSTATUS_JOINING || status == PARTYSTATUS_PRESENT) {
      partyRecord->members[mirror].statusTime = m.statusTime;
    }
  }
}

void Party_MarkMembersPresent(PartyData* party) {
  for (int i = 0; i < PARTY_MEMBER_SLOTS; ++i) {
    const uint8_t s = party->members[i].status;
    // Going through the setter gives each member a fresh status time and updates the party record
    // too.
    if (s == PARTYSTATUS_JOINING || s == PARTYSTATUS_COMMITTED) Party_SetMemberStatus(party, i, PARTYSTATUS_PRESENT);
  }
}

void Party_RemoveMemberLocal(PartyData* party, int slot) {
  if (!party || !ValidSlot(slot)) return;
  PartyMember& m = party->members[slot];
  if (slot == party->hostSlot) party->backingOut = 0;
  // This reads the member's old status, so it has to come before the slot is emptied below. Losing
  // the chosen candidate during a migration resets the choice to none.
  if (m.status >= PARTYSTATUS_PRESENT && party->migration.migrating && party->migration.candidateSlot == slot) {
    party->migration.candidateSlot = -1;
  }
  PartyMigration_ClearMember(party, slot);
  Session_RemoveMember(party->session, slot);
  // Status and xuid change under one hold of the lock, so code that takes the same lock cannot see
  // an empty slot with the old xuid. The party record is not updated from here.
  Sys_EnterCriticalSection(CRITSECT_PARTY);
  m.status = PARTYSTATUS_EMPTY;
  m.xuid = 0;
  Sys_LeaveCriticalSection(CRITSECT_PARTY);
}

void Party_ClearHostTimes(PartyData* party) {
  party->hostStartTime = party->rulesVersion = party->lastSentStateVersion = party->hostReadyTime = 0;
  party->mapStartState = 0;
  party->hostMigratable = 0;
  party->lastMigrationCheckTime = 0;
  party->migrateBeforeSearch = 0;
  party->hostStartTimeCopy = 0;
  // The buffer pointer is null until the record's init function has run. The size comes from the
  // record's own capacity, as lobby and party buffers are separate arrays.
  if (party->searchResults) std::memset(party->searchResults, 0, party->searchResultCapacity * PARTY_SEARCH_RESULT_SIZE);
}

void Party_ClearMemberSlot(PartyMember* member) {
  std::memset(member, 0, sizeof(*member));
  std::memset(&member->info.partyId, PARTY_UNSET_KEY_BYTE, sizeof(member->info.partyId));
  // Client number 0 would look like a real one, so an empty slot holds -1.
  member->hostClientNum = -1;
}

void Party_SetHostAddress(PartyData* party, const NetAdr& address) { party->hostAddress = address; }

void Party_SetLocalLoadoutHook(bool (*loadout)(int controller, PartyMemberExtra* out)) { s_localLoadout = loadout; }
void Party_SetLocalClanHooks(int (*tagMode)(int), const char* (*tag)(int), int (*level)(int)) {
  s_localClanTagMode = tagMode;
  s_localClanTag = tag;
  s_localClanLevel = level;
}

void Party_BuildLocalMemberInfo(const PartyData* party, int controller, PartyMemberInfo* out) {
  std::memset(out, 0, sizeof(*out));
  const char* name = Live_GetUserName(controller);
  Sys_EnterCriticalSection(CRITSECT_PARTY);
  I_strncpy(out->name, name && *name ? name : "UnnamedPlayer", PARTY_NAME_SIZE);
  Sys_LeaveCriticalSection(CRITSECT_PARTY);
  out->hasExtra = s_localLoadout && s_localLoadout(controller, &out->extra) ? 1 : 0;
  // A hook that returns false may already have written part of the data, so it is reset.
  if (!out->hasExtra) out->extra = {};
  // The range test comes before the array access, so an out-of-range controller gives 0.
  out->trzSpectator = party->trzRules && controller >= 0 && controller < PARTY_TRZ_CONTROLLERS && party->localTrzSpectator[controller] ? 1 : 0;
  out->contentFlags = PARTY_LOCAL_CONTENT_FLAGS;
  out->partyId = Party_GetPartyId();
  out->vote = party->localVote;
  // The clan fields are filled only when all three hooks are set; otherwise they keep the zeros
  // from the memset.
  if (s_localClanTagMode && s_localClanTag && s_localClanLevel) {
    const char* tag = s_localClanTag(controller);
    out->clanTagMode = static_cast<uint8_t>(s_localClanTagMode(controller));
    // At most 4 characters: the fifth byte is the terminator the wire form expects.
    I_strncpy(out->clanTag, tag ? tag : "", PARTY_TAG_SIZE);
    // Keeps the low ten bits, so 1023 passes unchanged while 1024 becomes 0 and -1 becomes 1023.
    out->clanLevel = static_cast<uint32_t>(s_localClanLevel(controller)) & 0x3FF;
  }
  out->newPlayer = Matchmaking_IsNewPlayer(controller) ? 1 : 0;
  // No data centres are measured on this platform: the ping list holds the host entry only.
  out->pingCount = 1;
  out->pingIds[0] = 0;
  // A host reports 40 for itself; anyone else reports 255, meaning unknown.
  out->pings[0] = party->hosting ? PARTY_PING_SELF_HOST : PARTY_PING_UNKNOWN;
}

// Leaves plain zeros, so hostClientNum is 0 and the party id bytes are 0, unlike the values
// Party_ClearMemberSlot sets.
void Party_ClearMembers(PartyData* party) {
  for (PartyMember& m : party->members) std::memset(&m, 0, sizeof(m));
}

SessionData* Party_GetLobbySession() { return s_lobby.session; }

PartyData* Party_FromSession(const SessionData* session) {
  // Without this test a null session would match a record whose session has not been attached yet.
  if (!session) return nullptr;
  if (s_lobby.session == session) return &s_lobby;
  if (s_party.session == session) return &s_party;
  return nullptr;
}

// Stores the choice for the next Party_BuildLocalMemberInfo call. Party_CountVotes reads the
// members' info instead, so the count does not change here.
void Party_SetVote(PartyData* party, int choice) {
  if (party) party->localVote = static_cast<uint32_t>(choice);
}

int Party_CountVotes(const PartyData* party, int choice) {
  int votes = 0;
  // Only present members count. A vote field still at 0 counts towards choice 0.
  for (const PartyMember& m : party->members) votes += m.status >= PARTYSTATUS_PRESENT && m.info.vote == static_cast<uint32_t>(choice);
  return votes;
}

uint64_t Party_GetPartyId() { return s_party.inUse ? KeyIdValue(s_party.sessionInfo.keyId) : 0; }

// On false the output is left untouched, so the caller should set it beforehand.
bool Party_GetLobbyHostXuid(uint64_t* out) {
  if (!s_lobby.inUse || !Party_IsMemberSlotUsed(&s_lobby, s_lobby.hostSlot)) return false;
  *out = s_lobby.members[s_lobby.hostSlot].xuid;
  return true;
}

bool Party_IsLobbyHostInParty() {
  uint64_t host = 0;
  // The order matters: the lookup uses the host xuid that the call before it fills in.
  return s_party.inUse && Party_GetLobbyHostXuid(&host) && Party_FindUsedMemberByXuid(&s_party, host) >= 0;
}
