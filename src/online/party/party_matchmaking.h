#pragma once
// What the matchmaking script, the lobby's map vote and its voice list ask of the two party
// records (the lobby, instance 0, and the private party, instance 1).

#include <cstdint>

#include "online/party/party_lobby_members.h"

struct PartyData;
struct SessionData;

// The present-member counts, state, match start and member names these rows read are the
// lobby member rows' (party_lobby_members.h).

// Not built yet: the lobby's server assignment: its flag (not a private match, not the private
// party), an acquired dedicated server, and the data centre of that server (0 none).
bool Party_HasServerAssigned();
void Party_SetServerAssigned(PartyData* party, bool assigned);
bool Party_LobbyUsesAcquiredServer();
int Party_GetServerDataCentre(const PartyData* party);
// Not built yet: the lobby's recent joins.
bool Party_HasRecentJoiner(const PartyData* party);
// Enough members, and with team balancing on, teams the host accepts (PartyHost_AreTeamsReady).
bool Party_IsTeamBalancingReady(const PartyData* party);
// A member's player id by slot (0 for a slot out of range).
uint64_t Party_GetMemberXuid(const PartyData* party, int slot);
// Not built yet: the game session record is set up and has an operation in progress.
bool Session_IsSetUp(const SessionData* session);
bool Session_IsBusy(const SessionData* session);
// The map vote: the playlist entry a vote entry offers (0 the current entry, 1 the next one the
// vote offers beside it, else 0; the game-type form is the menus' name for it), a record's
// vote-passed flag and the local player's vote (0 none, 1..3).
int Party_GetVotePlaylist(const PartyData* party, int entry);
int Party_GetVoteGameTypeEntry(const PartyData* party, int entry);
bool Party_GetVotePassed(const PartyData* party);
int Party_GetLocalVote(const PartyData* party);
// The lobby is in use and its vote passed; the lobby is active and the local player voted.
bool Party_HasVotePassed();
bool Party_HasPartyCastVote();
// Per-member voice state by display index (members not listed answer false; a toggle of one
// changes nothing) and by team index: the session's answer for the member's slot.
bool Party_HasMemberHeadset(const PartyData* party, int controller, int position);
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

// A member's voice slot in the game session is its slot there.
// Not built yet: whether this machine can host that many players (always).
bool Party_CanHostPlayers(int playerCount);

// Tests: what the stand-ins above answer (the lobby's server, recent joins and game session).
struct PartyMatchmakingStandIn {
  bool serverAssigned = false, acquiredServer = false, recentJoiner = false;
  bool sessionSetUp = false, sessionBusy = false;
  int dataCentre = 0;
};
PartyMatchmakingStandIn* Party_GetMatchmakingStandIn();
