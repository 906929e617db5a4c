#include "online/party/party_matchmaking.h"

#include "online/party/party_voice.h"
#include "online/platform/live_session.h"

namespace {
const PartyRecordForTest& Lobby() { return *Party_GetRecordForTest(PARTY_LOBBY_INSTANCE); }

// A member's slot in its party's record (-1 none); the slot is also its voice slot.
int SlotOf(const PartyData* party, const PartyLobbyMember* member) {
  const PartyRecordForTest* r = Party_GetStandInRecord(party);
  return r && member ? static_cast<int>(member - r->members) : -1;
}
int ShownSlot(const PartyData* party, int controller, int position) {
  if (!Party_CanShowMember(party, controller, position)) return -1;
  return SlotOf(party, Party_GetMemberAtPosition(party, position));
}
int TeamSlot(const PartyData* party, int controller, int team, int position) {
  return SlotOf(party, Party_GetTeamMember(party, controller, team, position));
}
bool HasHeadset(const PartyData* party, int slot) { return slot >= 0 && Party_GetMember(party, slot)->headset != 0; }
SessionData* VoiceSession(const PartyData* party) { return Party_GetSession(party); }
}  // namespace

// Not built yet: the lobby's server, joins, vote and voice, answered from the party stand-in's
// records a test fills; joins and migrations are only recorded.
bool Party_HasServerAssigned() { return Lobby().serverAssigned; }
void Party_SetServerAssigned(PartyData* party, bool assigned) {
  if (PartyRecordForTest* r = Party_GetStandInRecord(party)) r->serverAssigned = assigned;
}
bool Party_LobbyUsesAcquiredServer() { return Lobby().acquiredServer; }
int Party_GetServerDataCentre(const PartyData* party) {
  const PartyRecordForTest* r = Party_GetStandInRecord(party);
  return r && r->acquiredServer ? r->dataCentre : 0;
}
void Party_MigrateBeforeSearch(PartyData*, int value) { Party_GetActionsForTest()->migrateValue = value; }
bool Party_HasRecentJoiner(const PartyData* party) {
  const PartyRecordForTest* r = Party_GetStandInRecord(party);
  return r && r->recentJoiner;
}
bool Party_IsTeamBalancingReady(const PartyData* party) {
  const PartyRecordForTest* r = Party_GetStandInRecord(party);
  return r && r->teamsReady;
}
uint64_t Party_GetMemberXuid(const PartyData* party, int slot) {
  const PartyLobbyMember* m = Party_GetMember(party, slot);
  return m ? m->playerId : 0;
}
bool Session_IsSetUp(const SessionData*) { return Lobby().sessionSetUp; }
bool Session_IsBusy(const SessionData*) { return Lobby().sessionBusy; }
int Party_GetVoteGameTypeEntry(const PartyData* party, int entry) {
  const PartyRecordForTest* r = Party_GetStandInRecord(party);
  return r && (entry == 0 || entry == 1) ? r->voteEntries[entry] : 0;
}
bool Party_HasVotePassed() { return Lobby().votePassed; }
bool Party_HasCastVote() { return Lobby().voteCast; }

bool Party_IsMemberHeadsetConnected(const PartyData* party, int controller, int position) {
  return HasHeadset(party, ShownSlot(party, controller, position));
}
bool Party_IsMemberTalking(const PartyData* party, int controller, int position) {
  const int slot = ShownSlot(party, controller, position);
  return slot >= 0 && Session_IsMemberTalking(VoiceSession(party), slot);
}
bool Party_IsMemberMuted(const PartyData* party, int controller, int position) {
  const int slot = ShownSlot(party, controller, position);
  return slot >= 0 && Session_IsMemberMuted(VoiceSession(party), slot);
}
bool Party_IsMemberBlocked(const PartyData* party, int controller, int position) {
  const int slot = ShownSlot(party, controller, position);
  return slot >= 0 && Voice_IsBlocked(VoiceSession(party), slot);
}
void Party_ToggleMemberMute(PartyData* party, int controller, int position) {
  const int slot = ShownSlot(party, controller, position);
  if (slot >= 0) Voice_ToggleMute(VoiceSession(party), slot);
}
bool Party_IsTeamMemberHeadsetConnected(const PartyData* party, int controller, int team, int position) {
  return HasHeadset(party, TeamSlot(party, controller, team, position));
}
bool Party_IsTeamMemberTalking(const PartyData* party, int controller, int team, int position) {
  const int slot = TeamSlot(party, controller, team, position);
  return slot >= 0 && Session_IsMemberTalking(VoiceSession(party), slot);
}
bool Party_IsTeamMemberMuted(const PartyData* party, int controller, int team, int position) {
  const int slot = TeamSlot(party, controller, team, position);
  return slot >= 0 && Session_IsMemberMuted(VoiceSession(party), slot);
}
bool Party_IsTeamMemberBlocked(const PartyData* party, int controller, int team, int position) {
  const int slot = TeamSlot(party, controller, team, position);
  return slot >= 0 && Voice_IsBlocked(VoiceSession(party), slot);
}
void Party_ToggleTeamMemberMute(PartyData* party, int controller, int team, int position) {
  const int slot = TeamSlot(party, controller, team, position);
  if (slot >= 0) Voice_ToggleMute(VoiceSession(party), slot);
}
// Both records point to the game session, the one record the voice stand-in answers for.
SessionData* Party_GetSession(const PartyData*) { return Session_GetGameSession(); }
bool Party_CanHostPlayers(int) { return true; }
