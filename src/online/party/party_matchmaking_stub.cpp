#include "online/party/party_matchmaking.h"

#include "online/party/party.h"
#include "online/party/party_voice.h"
#include "online/platform/live_session.h"

namespace {
struct PartyStandIn {
  PartyRecordForTest records[2];  // the lobby, the private party
  int lastJoined = -1;
  int lastMigrate = -1;
  const char* gameType = "";
  char privatePartyTag;  // its address stands for the private party record
};
PartyStandIn s_party;

PartyRecordForTest& Record(const PartyData* party) { return s_party.records[party == Party_GetPrivateParty() ? 1 : 0]; }
bool InRange(int position) { return position >= 0 && position < PARTY_STANDIN_MEMBERS; }
bool Shown(const PartyData* party, int position) { return InRange(position) && !Record(party).hidden[position]; }
int TeamSlot(const PartyData* party, int team, int position) {
  if (team < 0 || team >= PARTY_STANDIN_TEAMS) return -1;
  const PartyRecordForTest& r = Record(party);
  const int slot = r.teamFirst[team] + position;
  return position >= 0 && position < r.teamCount[team] && InRange(slot) ? slot : -1;
}
SessionData* VoiceSession(const PartyData* party) { return Party_GetSession(party); }
}  // namespace

// Not built yet: two records a test fills; members sit at their positions, which are also their
// voice slots in the game session's voice stand-in.
PartyData* Party_GetPrivateParty() { return reinterpret_cast<PartyData*>(&s_party.privatePartyTag); }
PartyData* Party_GetActive() {
  const PartyRecordForTest& p = s_party.records[1];
  return p.inParty && p.running ? Party_GetPrivateParty() : Party_GetLobbyParty();
}
bool Party_LobbyInPartyFlag() { return s_party.records[0].inParty; }
int Party_CountPresentMembers(const PartyData* party) {
  const PartyRecordForTest& r = Record(party);
  return r.inParty ? r.presentMembers : 0;
}
int Party_CountMembersIfRunning(const PartyData* party) {
  const PartyRecordForTest& r = Record(party);
  return r.running ? r.presentMembers : 0;
}
bool Party_HasServerAssigned() { return s_party.records[0].serverAssigned; }
void Party_SetServerAssigned(PartyData* party, bool assigned) { Record(party).serverAssigned = assigned; }
bool Party_LobbyUsesAcquiredServer() { return s_party.records[0].acquiredServer; }
int Party_GetServerDataCentre(const PartyData* party) {
  return Record(party).acquiredServer ? Record(party).dataCentre : 0;
}
bool Party_JoinSearchResult(PartyData*, int, int result) {
  s_party.lastJoined = result;
  return true;
}
void Party_MigrateBeforeSearch(PartyData*, int value) { s_party.lastMigrate = value; }
bool Party_IsMigrating(const PartyData* party) { return Record(party).migrating; }
bool Party_HasRecentJoiner(const PartyData* party) { return Record(party).recentJoiner; }
bool Party_IsWaitingOnMembers(const PartyData* party) { return Record(party).waitingOnMembers; }
bool Party_IsTeamBalancingReady(const PartyData* party) { return Record(party).teamsReady; }
int32_t Party_GetMatchStartTime(const PartyData* party) { return Record(party).matchStartTime; }
const char* Party_GetMemberName(const PartyData* party, int slot) {
  return InRange(slot) && Record(party).names[slot] ? Record(party).names[slot] : "";
}
uint64_t Party_GetMemberXuid(const PartyData* party, int slot) { return InRange(slot) ? Record(party).xuids[slot] : 0; }
bool Session_IsSetUp(const SessionData*) { return s_party.records[0].sessionSetUp; }
bool Session_IsBusy(const SessionData*) { return s_party.records[0].sessionBusy; }
float Party_GetRequiredCpuRating(int players) { return players < 9 ? 5.7f : (players < 13 ? 6.0f : 9.0f); }
int Party_GetVoteGameTypeEntry(const PartyData* party, int entry) {
  return entry == 0 || entry == 1 ? Record(party).voteEntries[entry] : 0;
}
const char* Party_GetGameType() { return s_party.gameType; }
bool Party_HasVotePassed() { return s_party.records[0].votePassed; }
bool Party_HasCastVote() { return s_party.records[0].voteCast; }

bool Party_IsMemberHeadsetConnected(const PartyData* party, int, int position) {
  return Shown(party, position) && Record(party).headset[position];
}
bool Party_IsMemberTalking(const PartyData* party, int, int position) {
  return Shown(party, position) && Session_IsMemberTalking(VoiceSession(party), position);
}
bool Party_IsMemberMuted(const PartyData* party, int, int position) {
  return Shown(party, position) && Session_IsMemberMuted(VoiceSession(party), position);
}
bool Party_IsMemberBlocked(const PartyData* party, int, int position) {
  return Shown(party, position) && Session_IsMemberBlocked(VoiceSession(party), position);
}
void Party_ToggleMemberMute(PartyData* party, int, int position) {
  if (Shown(party, position)) Session_ToggleMemberMute(VoiceSession(party), position);
}
bool Party_IsTeamMemberHeadsetConnected(const PartyData* party, int, int team, int position) {
  const int slot = TeamSlot(party, team, position);
  return slot >= 0 && Record(party).headset[slot];
}
bool Party_IsTeamMemberTalking(const PartyData* party, int, int team, int position) {
  const int slot = TeamSlot(party, team, position);
  return slot >= 0 && Session_IsMemberTalking(VoiceSession(party), slot);
}
bool Party_IsTeamMemberMuted(const PartyData* party, int, int team, int position) {
  const int slot = TeamSlot(party, team, position);
  return slot >= 0 && Session_IsMemberMuted(VoiceSession(party), slot);
}
bool Party_IsTeamMemberBlocked(const PartyData* party, int, int team, int position) {
  const int slot = TeamSlot(party, team, position);
  return slot >= 0 && Session_IsMemberBlocked(VoiceSession(party), slot);
}
void Party_ToggleTeamMemberMute(PartyData* party, int, int team, int position) {
  const int slot = TeamSlot(party, team, position);
  if (slot >= 0) Session_ToggleMemberMute(VoiceSession(party), slot);
}
// Both records point to the game session, the one record the voice stand-in answers for.
SessionData* Party_GetSession(const PartyData*) { return Session_GetGameSession(); }

void Party_SetRecordForTest(bool privateParty, const PartyRecordForTest& record) {
  s_party.records[privateParty ? 1 : 0] = record;
}
PartyRecordForTest* Party_GetRecordForTest(bool privateParty) { return &s_party.records[privateParty ? 1 : 0]; }
int Party_GetLastJoinedResultForTest() { return s_party.lastJoined; }
int Party_GetLastMigrateValueForTest() { return s_party.lastMigrate; }
void Party_SetGameTypeForTest(const char* gameType) { s_party.gameType = gameType ? gameType : ""; }
