#pragma once
// What the matchmaking script, the lobby's map vote and its voice list ask of the two party
// records (the lobby, instance 0, and the private party, instance 1).

#include <cstdint>

struct PartyData;
struct SessionData;

// Not built yet: the private party record.
PartyData* Party_GetPrivateParty();
// Not built yet: the private party when it is in use and running, else the lobby.
PartyData* Party_GetActive();
// Not built yet: the lobby record's in-party flag; a party record's present members (0 when not
// in use), present members of a team, and its members while running.
bool Party_LobbyInPartyFlag();
int Party_CountPresentMembers(const PartyData* party);
int Party_CountMembersIfRunning(const PartyData* party);
// Not built yet: the lobby's server assignment: its flag (not a private match, not the private
// party), an acquired dedicated server, and the data centre of that server (0 none).
bool Party_HasServerAssigned();
void Party_SetServerAssigned(PartyData* party, bool assigned);
bool Party_LobbyUsesAcquiredServer();
int Party_GetServerDataCentre(const PartyData* party);
// Not built yet: the lobby's joins, migrations and match start.
bool Party_JoinSearchResult(PartyData* party, int controller, int result);
void Party_MigrateBeforeSearch(PartyData* party, int value);
bool Party_IsMigrating(const PartyData* party);
bool Party_HasRecentJoiner(const PartyData* party);
bool Party_IsWaitingOnMembers(const PartyData* party);
bool Party_IsTeamBalancingReady(const PartyData* party);
int32_t Party_GetMatchStartTime(const PartyData* party);
// Not built yet: a member's name and player id by slot.
const char* Party_GetMemberName(const PartyData* party, int slot);
uint64_t Party_GetMemberXuid(const PartyData* party, int slot);
// Not built yet: the game session record is set up and has an operation in progress.
bool Session_IsSetUp(const SessionData* session);
bool Session_IsBusy(const SessionData* session);
// Not built yet: the processor rating a host needs for a player count.
float Party_GetRequiredCpuRating(int players);
// Not built yet: the map vote: the playlist entry a vote entry offers, the party's game type,
// and the vote flags.
int Party_GetVoteGameTypeEntry(const PartyData* party, int entry);
const char* Party_GetGameType();
bool Party_HasVotePassed();
bool Party_HasCastVote();
// Not built yet: per-member voice state by whole-list position (hidden members answer false; a
// toggle of one changes nothing) and by team-relative position.
bool Party_IsMemberHeadsetConnected(const PartyData* party, int controller, int position);
bool Party_IsMemberTalking(const PartyData* party, int controller, int position);
bool Party_IsMemberMuted(const PartyData* party, int controller, int position);
bool Party_IsMemberBlocked(const PartyData* party, int controller, int position);
void Party_ToggleMemberMute(PartyData* party, int controller, int position);
bool Party_IsTeamMemberHeadsetConnected(const PartyData* party, int controller, int team, int position);
bool Party_IsTeamMemberTalking(const PartyData* party, int controller, int team, int position);
bool Party_IsTeamMemberMuted(const PartyData* party, int controller, int team, int position);
bool Party_IsTeamMemberBlocked(const PartyData* party, int controller, int team, int position);
void Party_ToggleTeamMemberMute(PartyData* party, int controller, int team, int position);
// Not built yet: the session record a party points to (null when none).
SessionData* Party_GetSession(const PartyData* party);

// Tests: the stand-in's two records. Members are addressed by their position, which is also
// their voice slot; team-relative positions count from teamFirst[team].
constexpr int PARTY_STANDIN_MEMBERS = 18;
constexpr int PARTY_STANDIN_TEAMS = 4;
struct PartyRecordForTest {
  bool inParty = false, hosting = false, running = false, migrating = false, serverAssigned = false;
  bool acquiredServer = false, recentJoiner = false, waitingOnMembers = false, teamsReady = false;
  bool votePassed = false, voteCast = false, sessionBusy = false, sessionSetUp = false;
  int presentMembers = 0;
  int teamCount[PARTY_STANDIN_TEAMS] = {};
  int teamFirst[PARTY_STANDIN_TEAMS] = {};
  int32_t matchStartTime = 0;
  int dataCentre = 0;
  int voteEntries[2] = {};
  bool headset[PARTY_STANDIN_MEMBERS] = {};
  bool hidden[PARTY_STANDIN_MEMBERS] = {};
  const char* names[PARTY_STANDIN_MEMBERS] = {};
  uint64_t xuids[PARTY_STANDIN_MEMBERS] = {};
};
void Party_SetRecordForTest(bool privateParty, const PartyRecordForTest& record);
PartyRecordForTest* Party_GetRecordForTest(bool privateParty);
// The arguments of the last join and migrate-before-search (-1 before any).
int Party_GetLastJoinedResultForTest();
int Party_GetLastMigrateValueForTest();
void Party_SetGameTypeForTest(const char* gameType);
