// The host's lobby frame: waiting for players, making teams, the countdown, and the start of
// the match ("go" to every member, the map on this machine).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ai/agent/agent_pool.h"
#include "client/cl_connect.h"
#include "client/cl_main.h"
#include "core/config/dvar.h"
#include "core/math/math_random.h"
#include "core/platform/com_init.h"
#include "core/platform/sys_console.h"
#include "core/platform/sys_thread.h"
#include "core/platform/sys_time.h"
#include "database/db_thread.h"
#include "net/net_adr.h"
#include "net/net_peer.h"
#include "net/net_reliable.h"
#include "online/community/analytics.h"
#include "online/community/content_version.h"
#include "online/party/matchmaking_log.h"
#include "online/party/matchmaking_state.h"
#include "online/party/party_frame.h"
#include "online/party/party_host.h"
#include "online/party/party_host_members.h"
#include "online/party/party_lobby.h"
#include "online/party/party_matchmaking.h"
#include "online/party/party_messages.h"
#include "online/party/party_migration.h"
#include "online/party/party_session.h"
#include "online/party/party_teams.h"
#include "online/party/playlist.h"
#include "online/platform/live_main.h"
#include "online/platform/live_session.h"
#include "online/platform/live_user.h"
#include "server/sv_main.h"
#include "server/sv_spawn.h"
#include "sound/snd_request.h"
#include "server/sv_init.h"
#include "server/sv_maplist.h"

namespace {

// In milliseconds. PartyHost_Frame subtracts unsigned clock values, so the interval still comes
// out right when the 32-bit clock wraps.
constexpr uint32_t PARTY_CLIENT_INFO_INTERVAL = 400;
// The tests use "greater than", so a full second must pass since hosting began and since the last
// migration check.
constexpr uint32_t PARTY_MIGRATION_SETTLE_MS = 999;
constexpr int PARTY_RELIABLE_SOURCE = 1;
constexpr int PARTY_REPORT_SIZE = 1024;
// Stored as the group of a slot that is in use but not present when its party id matches no group.
constexpr uint32_t PARTY_NO_GROUP_INDEX = 17;
constexpr uint32_t SESSION_TASK_UPDATE_MASK = 1u << SESSION_TASK_UPDATE_AD;

// lobbyWasReady keeps the previous frame's readiness so that PartyHost_UpdateLobbyPhase can see
// the change from ready to not ready. showMapVote stays null until a hook is set, and
// Party_ShowMapVote then does nothing.
struct PartyHostLobbyGlobals {
  bool lobbyWasReady;
  void (*showMapVote)(int localClient, int entry, int slot);
};
PartyHostLobbyGlobals s_hostLobby;

int IntSetting(const char* name) { return Dvar_GetIntByHash(Dvar_HashName(name)); }
bool BoolSetting(const char* name) { return Dvar_GetBoolByHash(Dvar_HashName(name)); }
// Writes only a differing value, so per-frame callers such as RunCountdown do not set the same
// value again and again.
void SetIntSetting(const char* name, int value) {
  if (IntSetting(name) != value) Dvar_SetIntByHash(Dvar_HashName(name), name, value);
}
void SetBoolSetting(const char* name, bool value) {
  if (BoolSetting(name) != value) Dvar_SetBoolByHash(Dvar_HashName(name), name, value);
}

bool PrivateMatch() { return Dvar_GetBoolByHash(LIVE_DVAR_PRIVATE_MATCH); }
uint32_t Phase(const PartyData* party) { return party->lobbyState & PARTYSTATE_PHASE_MASK; }

// The current playlist's record index, for the playlist flags.
int CurrentPlaylistIndex(int controller) {
  // The setting holds a playlist number, while flag queries such as Playlist_IsPartyTeams take a
  // record index, hence the conversion.
  return Playlist_GetIndexFromNumber(controller, IntSetting("playlist"));
}

// A record that is not running counts as empty even if its slots still hold members, so it cannot
// meet a minimum above zero.
int PresentWhileRunning(const PartyData* party) { return party->running ? Party_CountMembers(party) : 0; }

bool TeamBasedLobby(const PartyData* party) {
  return Party_IsLobbyInstance(party) && !PrivateMatch() && BoolSetting("party_teambased");
}

// Each term is 0 or 1. Members who are not present are left out even if their slot still carries a
// team.
int TeamCount(const PartyData* party, uint32_t team) {
  int n = 0;
  for (int i = 0; i < PARTY_MEMBER_SLOTS; ++i) n += Party_IsMemberPresent(party, i) && party->members[i].team == team;
  return n;
}

bool Hosted(const PartyData* party) { return party && party->inUse && party->hosting; }

// Both settings are in seconds. With 10 and 5 the countdown is 15000 ms long.
uint32_t CountdownLength() {
  return static_cast<uint32_t>(IntSetting("pt_pregameStartTimerLength") + IntSetting("pt_gameStartTimerLength")) *
         1000u;
}

// The session key id as the 64-bit value member party ids are compared with.
uint64_t OwnKeyId(const PartyData* party) {
  // Copies the first eight key bytes in memory order; memcpy avoids an unaligned or aliased 64-bit
  // read.
  uint64_t id = 0;
  std::memcpy(&id, party->sessionInfo.keyId, sizeof(id));
  return id;
}

// Id 0 and the session's own key id say nothing about who came together. Members with either id
// are never matched with each other, and each forms a group alone.
bool OwnGroupOnly(const PartyData* party, uint64_t partyId) { return partyId == 0 || partyId == OwnKeyId(party); }

// Countdown display on the host: the whole seconds left, one tick per decrease.
void RunCountdown(PartyData* party, uint32_t now) {
  if (!party->countdownEndTime) {
    // Both records drive this one setting. The player's own party may hide the teams only while
    // the lobby is not running, otherwise it would undo what the lobby's frame has just shown.
    if (Party_IsLobbyInstance(party) || !Party_GetLobbyParty()->running) SetBoolSetting("party_teamsVisible", false);
    return;
  }
  // The signed difference survives a clock wrap. Once the end has passed the last shown number
  // stays, and the unsigned subtraction below cannot run under zero.
  if (static_cast<int32_t>(now - party->countdownEndTime) > 0) return;
  // Whole seconds, rounded down: 4999 ms left shows 4, and anything under 1000 ms shows 0.
  const int seconds = static_cast<int>((party->countdownEndTime - now) / 1000u);
  const int shown = IntSetting("party_timer");
  if (seconds == shown) return;
  SetIntSetting("party_timer", seconds);
  // Only a falling number ticks. Going from 5 to 4 plays the sound; a new countdown jumping from 0
  // to 15 does not.
  if (seconds < shown) SND_PlayLocalSoundAliasByName(0, "match_countdown_tick", 0);
}

void SetLobbyStateBit(PartyData* party, uint32_t bit, bool on) {
  if (on) {
    party->lobbyState |= bit;
  } else {
    party->lobbyState &= ~bit;
  }
}

// Sets PARTYSTATE_SHUFFLE while a public lobby has fewer members than party_matchedPlayerCount and
// clears it for private matches and the player's own party. Members get the new state only when
// the word really changed, since this runs every host frame.
void UpdateNotEnoughPlayers(PartyData* party) {
  const uint32_t before = party->lobbyState;
  if (!Party_IsLobbyInstance(party) || PrivateMatch()) {
    SetLobbyStateBit(party, PARTYSTATE_SHUFFLE, false);
  } else {
    const bool few = PresentWhileRunning(party) < IntSetting("party_matchedPlayerCount");
    SetLobbyStateBit(party, PARTYSTATE_SHUFFLE, few);
  }
  if (party->lobbyState != before) PartyHost_StateChanged(party);
}

// Used for the player's own party only. The session is modified just when its private slot count
// differs from the setting; public slots and flags are passed back unchanged.
void KeepPrivateSlots(PartyData* party, int controller) {
  const int wanted = IntSetting("party_maxPrivatePartyPlayers");
  SessionData* session = party->session;
  if (!session || !session->active || Session_GetPrivateSlots(session) == wanted) return;
  Session_Modify(controller, session, Session_GetPublicSlots(session), wanted, Session_GetFlags(session));
  Party_UpdatePlayerCountTexts(party);
}

// The intermission ends into waiting; any other phase runs the phase machine.
void RunLobby(PartyData* party, int localClient) {
  // Set by PartyHost_RequestMatchStart. It is tested before the private-match return because the
  // phase machine below never runs for a private match, so this flag is what starts one from the
  // frame.
  if (party->matchStartAllowed) {
    PartyHost_StartMatch(party, localClient);
    return;
  }
  if (PrivateMatch()) return;
  if (Phase(party) == PARTY_PHASE_INTERMISSION) {
    // Waiting is entered and announced here, but the phase machine first runs in the following
    // frame.
    if (static_cast<int32_t>(Sys_GetTimeMs() - party->intermissionEndTime) > 0) {
      PartyHost_SetPhase(party, PARTY_PHASE_WAITING);
      PartyHost_StateChanged(party);
    }
    return;
  }
  PartyHost_UpdateLobbyPhase(party, localClient);
}

void WriteBalanceReport(const PartyData* party, int controller, int playerCount) {
  char report[PARTY_REPORT_SIZE];
  int used = 0;
  // snprintf returns the length the full text would have had, so the position is clamped to the
  // last byte. With 1000 bytes used and a 60-character line, 23 characters and the terminator fit,
  // the position becomes 1023, and later calls add nothing.
  auto add = [&](const char* fmt, auto... args) {
    if (used >= PARTY_REPORT_SIZE - 1) return;
    const int n = std::snprintf(report + used, sizeof(report) - static_cast<size_t>(used), fmt, args...);
    if (n > 0) used = used + n < PARTY_REPORT_SIZE ? used + n : PARTY_REPORT_SIZE - 1;
  };
  char xuid[17];
  Com_XuidToHexString(Live_GetXuid(controller), xuid);
  add("[%08d - %s] Team balanced player count = %d Netcode version = %d\n", static_cast<int>(Sys_GetTimeMs()), xuid,
      playerCount, static_cast<int>(Content_GetVersionStamp()));
  int sums[3] = {};
  for (int g = 0; g < party->groupCount; ++g) {
    const PartyGroup& group = party->groups[g];
    for (int k = 0; k < group.count; ++k) {
      const PartyMember& m = party->members[group.slots[k]];
      char team[8];
      std::snprintf(team, sizeof(team), "%s", m.team == 1 ? "AXIS" : m.team == 2 ? "ALLIES" : "");
      // A team other than 1 or 2 is printed as its number and stays out of the two skill sums.
      if (!team[0]) std::snprintf(team, sizeof(team), "%u", m.team);
      add("Team %-6s (%4d:%d)- %s (%d)\n", team, static_cast<int>(m.info.skill), static_cast<int>(m.flagC), m.info.name,
          g);
      if (m.team == 1 || m.team == 2) sums[m.team] += m.info.skill;
    }
  }
  add("AXIS = %d, ALLIES = %d, diff = %d\n", sums[1], sums[2], std::abs(sums[1] - sums[2]));
  Analytics_RecordText(report, 16);
}

}  // namespace

// Replaces the phase bits and leaves the other state bits alone, whatever the argument contains.
// Nothing is sent: a caller that wants the members to know calls PartyHost_StateChanged
// afterwards.
void PartyHost_SetPhase(PartyData* party, uint32_t phase) {
  party->lobbyState = (party->lobbyState & ~PARTYSTATE_PHASE_MASK) | (phase & PARTYSTATE_PHASE_MASK);
}

// Does one host frame for either record. Session readiness and the playlist are checked first,
// then come the countdown display, the host's own member info, the player-shortage bit, timeouts
// and member updates. The player's own party ends with its private slots; only the lobby goes on
// to RunLobby, where phases advance and matches start.
void PartyHost_Frame(PartyData* party, int localClient) {
  if (!Hosted(party)) return;
  const int controller = Party_GetLocalClientRef(party, localClient).controller;
  // The session's creation is polled: the hosting becomes ready the frame it is valid.
  if (!party->hostReadyTime && Session_IsValid(party->session)) PartyHost_OnSessionCreated(controller, party->session);
  // A LAN lobby plays map and game type, not playlists.
  if (Party_IsLobbyInstance(party) && !PrivateMatch() && !Live_IsSystemLink() &&
      Playlist_GetEntryCount(controller, IntSetting("playlist")) == 0) {
    // A public online lobby whose playlist has no entries has nothing to play, so the host leaves
    // with a message before any lobby work is done.
    Party_LeaveMenusAndShowEnded(party, "@MP_NOGOODHOST");
    return;
  }
  // Online a record only plays inside its platform lobby.
  if (!Live_IsSystemLink() && !party->steamLobbyId) return;
  const uint32_t now = Sys_GetTimeMs();
  RunCountdown(party, now);
  if (now - party->lastClientInfoTime >= PARTY_CLIENT_INFO_INTERVAL) {
    party->lastClientInfoTime = now;
    PartyHost_RefreshLocalMemberInfo(party, controller);
  }
  UpdateNotEnoughPlayers(party);
  PartyHost_CheckTimeouts(party);
  PartyHost_SendMemberUpdates(party, controller);
  if (!Party_IsLobbyInstance(party)) {
    KeepPrivateSlots(party, controller);
    return;
  }
  RunLobby(party, localClient);
}

// Moves a public lobby from waiting through team making to the countdown and the match. Readiness
// is worked out afresh each call, so a player leaving or teams becoming uneven can throw the lobby
// back to waiting at any point.
void PartyHost_UpdateLobbyPhase(PartyData* party, int localClient) {
  // While the session still has such a task pending, the whole phase machine stands still for the
  // frame.
  if (Session_HasTasksOfMask(party->session, SESSION_TASK_UPDATE_MASK)) return;
  const int controller = Party_GetLocalClientRef(party, localClient).controller;
  const uint32_t now = Sys_GetTimeMs();
  const bool notMigrating = !party->migration.migrating;
  // The bit survives for as long as a migration runs; the first pass after that clears it and
  // tells the members.
  if (notMigrating && (party->lobbyState & PARTYSTATE_CHANGING_SETTINGS)) {
    party->lobbyState &= ~PARTYSTATE_CHANGING_SETTINGS;
    PartyHost_StateChanged(party);
  }
  const bool teamsReady = PartyHost_AreTeamsReady(party);
  SetLobbyStateBit(party, PARTYSTATE_TEAMS_READY, teamsReady);
  const bool remoteServer = Party_PlaysOnAcquiredServer(party);
  const bool goodHost = remoteServer || Party_CanHostPlayers(IntSetting("party_maxplayers"));
  SetLobbyStateBit(party, PARTYSTATE_WAITING_FOR_HOST, !goodHost);
  const bool acquired = party->usesServerAcquisition != 0;
  const bool enough = PresentWhileRunning(party) >= IntSetting("party_minplayers");
  const int acquisition = Party_GetServerAcquisitionState();
  // Acquisition state 7 makes the lobby ready by itself, even below the player minimum or with
  // unready teams. It is the same state PartyHost_IsServerReady demands before a match may start
  // on an acquired server.
  const bool ready = (enough && notMigrating && teamsReady && acquired) || acquisition == 7;
  // Only the change from ready to not ready makes the host migratable again; a lobby that merely
  // stays unready does not set it each frame.
  if (!ready && s_hostLobby.lobbyWasReady) party->hostMigratable = 1;
  s_hostLobby.lobbyWasReady = ready;
  if (!ready) {
    // Falling back drops the running countdown. The phase test makes this happen, and be
    // announced, once rather than every frame.
    if (Phase(party) != PARTY_PHASE_WAITING) {
      party->countdownEndTime = 0;
      PartyHost_SetPhase(party, PARTY_PHASE_WAITING);
      PartyHost_StateChanged(party);
    }
    return;
  }
  // A migratable host that lacks capacity, or whose match runs on an acquired server, tries to
  // hand over before counting down. Acquisition states 2 to 4 skip this branch. The return holds
  // the phases back while the branch applies, even in frames where no migration begins.
  if (party->hostMigratable && (!goodHost || remoteServer) && (acquisition < 2 || acquisition > 4)) {
    if (!PartyHost_IsStillConnecting(party) && now - party->hostStartTime > PARTY_MIGRATION_SETTLE_MS &&
        now - party->lastMigrationCheckTime > PARTY_MIGRATION_SETTLE_MS && notMigrating) {
      party->lastMigrationCheckTime = now;
      PartyMigration_Begin(party, controller);
    }
    return;
  }
  if (!goodHost) return;
  if (Phase(party) == PARTY_PHASE_WAITING) {
    // The clock is started once. When team making fails, the phase returns to waiting but the end
    // time stays, so retries run against the same countdown.
    if (!party->countdownEndTime) {
      party->countdownEndTime = now + CountdownLength();
      PartyHost_StateChanged(party);
    }
    PartyHost_TallyAndMakeTeams(party, controller);
    return;
  }
  // Team making may drop the phase back to waiting, which is why the phase is read again for each
  // test below.
  if (Phase(party) == PARTY_PHASE_REBALANCE) PartyHost_MakeTeams(party, controller);
  const int32_t left = static_cast<int32_t>(party->countdownEndTime - now);
  // With timers of 10 and 5 the clock starts at 15000 ms, and this part begins at 5000 ms left. In
  // the countdown phase the teams become visible now; in another phase the full 15000 ms start
  // over with the teams hidden.
  if (left <= IntSetting("pt_gameStartTimerLength") * 1000) {
    if (Phase(party) != PARTY_PHASE_COUNTDOWN) {
      party->countdownEndTime = now + CountdownLength();
      SetBoolSetting("party_teamsVisible", false);
      PartyHost_StateChanged(party);
    } else {
      SetBoolSetting("party_teamsVisible", true);
    }
  }
  // The time left goes negative while an acquired server is not ready, so the match starts in the
  // first frame in which all four conditions hold.
  if (acquired && left < 1 && PartyHost_IsServerReady(party) && Phase(party) == PARTY_PHASE_COUNTDOWN) {
    PartyHost_StartMatch(party, localClient);
  }
}

// Settles the vote once, then picks the next phase. A team-based public lobby has its teams made,
// unless its playlist uses party teams, in which case the members' existing teams stand; every
// other lobby goes straight to the countdown.
void PartyHost_TallyAndMakeTeams(PartyData* party, int controller) {
  if (!party->votePassed) {
    const int votes[3] = {Party_CountVotes(party, 1), Party_CountVotes(party, 2), Party_CountVotes(party, 3)};
    // Choice 3 needs a strict lead over both others and brings a freshly picked entry. Otherwise
    // choice 2 wins if it beats choice 1 and brings the announced alternative. Votes of 2, 3 and 3
    // go to choice 2; a tie of 1 and 2 keeps the current entry.
    if (votes[2] > votes[0] && votes[2] > votes[1]) {
      Party_AdvancePlaylist(controller, false);
    } else if (votes[1] > votes[0]) {
      Party_AdvancePlaylist(controller, true);
    }
    // The waiting phase calls this every frame and may be entered again after failed team making;
    // the mark keeps the playlist from advancing a second time.
    party->votePassed = 1;
    for (PartyMember& m : party->members) m.info.vote = 0;
    PartyHost_StateChanged(party);
  }
  if (TeamBasedLobby(party) && !Playlist_IsPartyTeams(controller, CurrentPlaylistIndex(controller))) {
    PartyHost_SetPhase(party, PARTY_PHASE_MAKING_TEAMS);
    PartyHost_MakeTeams(party, controller);
  } else {
    PartyHost_SetPhase(party, PARTY_PHASE_COUNTDOWN);
  }
}

// On failure the phase is set to waiting, so the next pass of PartyHost_UpdateLobbyPhase tries
// again. An empty or stopped record counts as failure without asking the balancer.
void PartyHost_MakeTeams(PartyData* party, int controller) {
  const int present = PresentWhileRunning(party);
  if (present > 0 && PartyHost_BalanceTeams(party, controller, present)) {
    PartyHost_SetPhase(party, PARTY_PHASE_COUNTDOWN);
    PartyHost_StateChanged(party);
  } else {
    PartyHost_SetPhase(party, PARTY_PHASE_WAITING);
  }
}

// Teams are given to whole groups, so members who came together stay together. The groups are
// rebuilt first because the balancer works on party->groups; on failure this function assigns no
// member a team.
bool PartyHost_BalanceTeams(PartyData* party, int controller, int playerCount) {
  PartyHost_BuildGroups(party, nullptr, nullptr, nullptr);
  for (int g = 0; g < party->groupCount; ++g) {
    for (int k = 0; k < party->groups[g].count; ++k) party->members[party->groups[g].slots[k]].flagC = 0;
  }
  if (!PartyTeams_Balance(party->groups, party->groupCount, party->members, playerCount, IntSetting("party_maxTeamDiff"),
                          0)) {
    return false;
  }
  uint32_t changed = 0;
  for (int g = 0; g < party->groupCount; ++g) {
    const PartyGroup& group = party->groups[g];
    for (int k = 0; k < group.count; ++k) {
      PartyMember& m = party->members[group.slots[k]];
      m.team = static_cast<uint32_t>(group.team);
      m.flagC = 1;
      // One bit per slot collects who was written, as the group arrays cannot be walked while the
      // notifications below rebuild them.
      changed |= 1u << group.slots[k];
    }
  }
  // Marking a member changed rebuilds the groups: only once every team is written.
  for (int i = 0; i < PARTY_MEMBER_SLOTS; ++i) {
    if (changed & (1u << i)) PartyHost_MemberChanged(party, i, 2);
  }
  if (IntSetting("team_rebalance_log") == 1) WriteBalanceReport(party, controller, playerCount);
  return true;
}

// The host opens group 0, then the others follow in slot order, joining the group whose first
// member has the same party id. With the host in slot 3, slots 0 and 5 sharing one id and slot 1
// having id 0, the groups are {3}, {0, 5} and {1}. An output array needs room for
// PARTY_MEMBER_SLOTS groups; the members' group fields are written even then.
void PartyHost_BuildGroups(PartyData* party, PartyGroup* groupsOut, int* countOut, int* skillSumOut) {
  const bool own = groupsOut == nullptr;
  PartyGroup* groups = own ? party->groups : groupsOut;
  int count = 0, skillSum = 0;
  auto join = [&](int g, int slot) {
    PartyGroup& group = groups[g];
    if (group.count >= PARTY_GROUP_SLOTS) return;
    group.slots[group.count++] = static_cast<int8_t>(slot);
    group.skillSum += party->members[slot].info.skill;
    skillSum += party->members[slot].info.skill;
    party->members[slot].group = static_cast<uint32_t>(g);
  };
  auto open = [&](int slot) {
    groups[count] = PartyGroup{};
    join(count++, slot);
  };
  const int host = party->hostSlot;
  if (host >= 0 && host < PARTY_MEMBER_SLOTS && Party_IsMemberPresent(party, host)) open(host);
  for (int i = 0; i < PARTY_MEMBER_SLOTS; ++i) {
    if (i == host || !Party_IsMemberPresent(party, i)) continue;
    const uint64_t id = party->members[i].info.partyId;
    int found = -1;
    // For an id that names no shared party the loop never runs, so the member opens a new group.
    // Comparing a group's first slot is enough because all its members joined by that id.
    for (int g = 0; g < count && !OwnGroupOnly(party, id); ++g) {
      if (party->members[groups[g].slots[0]].info.partyId == id) found = g;
      if (found >= 0) break;
    }
    if (found >= 0) {
      join(found, i);
    } else if (count < PARTY_MEMBER_SLOTS) {
      open(i);
    }
  }
  // Slots in use whose member is not present yet take the group number of their party mates, but
  // do not enter the group's slots or skill sum, so balancing ignores them.
  if (own) {
    party->groupCount = count;
    for (int i = 0; i < PARTY_MEMBER_SLOTS; ++i) {
      if (!Party_IsMemberSlotUsed(party, i) || Party_IsMemberPresent(party, i)) continue;
      const uint64_t id = party->members[i].info.partyId;
      party->members[i].group = PARTY_NO_GROUP_INDEX;
      for (int g = 0; g < count && !OwnGroupOnly(party, id); ++g) {
        if (party->members[groups[g].slots[0]].info.partyId == id) {
          party->members[i].group = static_cast<uint32_t>(g);
          break;
        }
      }
    }
  }
  if (countOut) *countOut = count;
  if (skillSumOut) *skillSumOut = skillSum;
}

// What counts as ready depends on the phase: before the countdown it is enough that the groups
// could be balanced, during it the teams as they stand must be even.
bool PartyHost_AreTeamsReady(const PartyData* party) {
  if (PresentWhileRunning(party) < IntSetting("party_minplayers")) return false;
  if (!BoolSetting("party_teambased")) return true;
  const bool coop = BoolSetting("party_playersCoop");
  const int controller = 0;
  if (Party_IsLobbyInstance(party) && !PrivateMatch() && Playlist_IsPartyTeams(controller, CurrentPlaylistIndex(controller))) {
    // In a party-teams playlist both sides need someone. Cooperative play needs only team 2, the
    // team PartyHost_ChooseTeam gives to cooperative players.
    if (!coop && TeamCount(party, 1) == 0) return false;
    return TeamCount(party, 2) != 0;
  }
  if (Phase(party) == PARTY_PHASE_COUNTDOWN) {
    // With a permitted difference of 1, teams of 4 and 6 fail here, and PartyHost_UpdateLobbyPhase
    // returns the lobby to waiting.
    return coop || std::abs(TeamCount(party, 1) - TeamCount(party, 2)) <= IntSetting("party_maxTeamDiff");
  }
  return PartyTeams_CanBalance(party->groups, party->groupCount, IntSetting("party_maxTeamDiff")) != 0;
}

bool PartyHost_IsTeamChoiceActive(const PartyData* party) {
  if (!Hosted(party) || !TeamBasedLobby(party)) return false;
  return PartyHost_IsMatchInProgress(party) || Phase(party) == PARTY_PHASE_COUNTDOWN;
}

// Tries in order: the team of a present party mate, a rebalance of the whole lobby, team 2 for
// cooperative play, the smaller team, and chance. Outside a team-based public lobby the answer is
// 0.
int PartyHost_ChooseTeam(PartyData* party, int slot) {
  if (slot < 0 || slot >= PARTY_MEMBER_SLOTS || !Party_IsMemberPresent(party, slot) || !TeamBasedLobby(party)) return 0;
  const int controller = 0;
  if (!PartyHost_IsTeamChoiceActive(party) && !Playlist_IsPartyTeams(controller, CurrentPlaylistIndex(controller))) {
    return 0;
  }
  PartyMember& member = party->members[slot];
  const uint64_t id = member.info.partyId;
  if (!OwnGroupOnly(party, id)) {
    for (int i = 0; i < PARTY_MEMBER_SLOTS; ++i) {
      const PartyMember& m = party->members[i];
      if (i != slot && Party_IsMemberPresent(party, i) && m.info.partyId == id && (m.team == 1 || m.team == 2)) {
        return static_cast<int>(m.team);
      }
    }
  }
  // Rebalancing can move other members too, so it is kept to lobbies with enough players and no
  // match in progress.
  if (IntSetting("team_rebalance") == 1 && !PartyHost_IsMatchInProgress(party) &&
      PresentWhileRunning(party) >= IntSetting("party_minplayers")) {
    if (PartyHost_BalanceTeams(party, controller, PresentWhileRunning(party))) {
      PartyHost_SetPhase(party, PARTY_PHASE_COUNTDOWN);
      // The reference sees the team PartyHost_BalanceTeams has just written for this slot.
      return static_cast<int>(member.team);
    }
  }
  if (BoolSetting("party_playersCoop")) return 2;
  // The member must not count for its old team. With 3 against 3 and the member on team 1,
  // clearing gives 2 against 3 and the answer is 1; without it the sides would look even and
  // chance would decide.
  member.team = 0;
  const int one = TeamCount(party, 1), two = TeamCount(party, 2);
  if (one != two) return one < two ? 1 : 2;
  return Math_RandomIntRange(0, 2) + 1;
}

// Ignored outside the countdown and a running match, for an unknown player, and when the team is
// already set, so no needless change is announced.
void PartyHost_SetMemberTeamByXuid(PartyData* party, uint64_t xuid, int team) {
  if (!PartyHost_IsTeamChoiceActive(party)) return;
  const int slot = Party_FindPresentMemberByXuid(party, xuid);
  if (slot < 0 || party->members[slot].team == static_cast<uint32_t>(team)) return;
  party->members[slot].team = static_cast<uint32_t>(team);
  PartyHost_MemberChanged(party, slot, 2);
}

// Only a running lobby hosted here accepts the request. RunLobby checks the flag ahead of the
// phase machine, so its player-count, team and server checks do not hold this start up.
void PartyHost_RequestMatchStart(PartyData* party) {
  if (!party || !Party_IsLobbyInstance(party) || !party->running || !Hosted(party)) return;
  party->matchStartAllowed = 1;
  party->countdownEndTime = Sys_GetTimeMs();
}

// Counts members between reserved and committed whose status changed recently. One stuck longer
// than the configured wait no longer counts, so a stalled joiner cannot block a host migration for
// ever.
bool PartyHost_IsStillConnecting(const PartyData* party) {
  const uint32_t now = Sys_GetTimeMs();
  const uint32_t wait = static_cast<uint32_t>(IntSetting("pt_stillConnectingWaitTime"));
  for (const PartyMember& m : party->members) {
    const bool connecting = m.status >= PARTYSTATUS_RESERVED && m.status <= PARTYSTATUS_COMMITTED;
    if (connecting && now - m.statusTime < wait) return true;
  }
  return false;
}

bool PartyHost_ArePartyClientsUpToDate(const PartyData* party) {
  for (int i = 0; i < PARTY_MEMBER_SLOTS; ++i) {
    // The host is skipped, as the version compared against is its own record's.
    if (i != party->hostSlot && Party_IsMemberPresent(party, i) && party->members[i].ackedRulesVersion < party->rulesVersion) {
      return false;
    }
  }
  return true;
}

bool PartyHost_IsServerReady(PartyData* party) {
  if (!Party_PlaysOnAcquiredServer(party)) return true;
  return Party_GetServerAcquisitionState() == 7;
}

void PartyHost_StartMatch(PartyData* party, int localClient) {
  const int controller = Party_GetLocalClientRef(party, localClient).controller;
  Matchmaking_OnMatchStarted(controller);
  ComScore_OnMatchStart(controller);
  Party_OnMatchStarting(controller);
  CL_KillLocalServer(1);
  SetBoolSetting("party_inPublicLobby", false);
  // Cleared early, or RunLobby would start the match again in the next frame.
  party->matchStartAllowed = 0;
  Party_OnLobbyMatchStarting();
  char map[64], gameType[64];
  std::snprintf(map, sizeof(map), "%s", Party_GetMapName());
  std::snprintf(gameType, sizeof(gameType), "%s", Party_GetGameType());
  // The game type and agent limit are settled before the loop below, since each "go" text carries
  // the agent count.
  Dvar_SetStringByHash(SV_DVAR_GAME_TYPE, "g_gametype", gameType);
  SV_AgentSetMaxAgents();
  for (int i = 0; i < PARTY_MEMBER_SLOTS; ++i) {
    // An interval of 0 switches off the throttle, so a member who was sent a "go" shortly before
    // still gets this one.
    if (i != party->hostSlot && Party_IsMemberPresent(party, i)) PartyHost_SendGo(party, i, map, gameType, 0);
  }
  Party_StopLobbyPhase(party);
  party->countdownEndTime = 0;
  PartyHost_SetPhase(party, PARTY_PHASE_WAITING);
  const int maxPlayers = IntSetting("party_maxplayers");
  // Private slots come out of the total: 12 players with 4 private slots leave 8 public ones.
  if (party->session) party->session->publicSlots = static_cast<uint32_t>(maxPlayers) - party->session->privateSlots;
  if (!SV_IsLocalServerRunning()) Dvar_SetIntByHash(SV_DVAR_MAX_CLIENTS, "sv_maxclients", maxPlayers);
  if (!Live_IsSystemLink()) MatchmakingLog_MatchStarting(party);
  // On an acquired server the map runs elsewhere, so this machine loads nothing itself.
  if (Party_PlaysOnAcquiredServer(party)) return;
  if (!SV_IsLocalServerRunning()) {
    party->mapStartState = 1;
    PartyHost_LoadMap(localClient, map, gameType);
  }
}

// Sends one member the order to start. The text opens with the record's instance number; instance
// 1, playlist 5, entry 12, a public match and no agents give "1go 5 12 0 mapname gametype 0".
void PartyHost_SendGo(PartyData* party, int slot, const char* map, const char* gameType, uint32_t minInterval) {
  if (!party || slot < 0 || slot >= PARTY_MEMBER_SLOTS) return;
  PartyMember& m = party->members[slot];
  const uint32_t now = Sys_GetTimeMs();
  // A zero lastGoTime means none was sent yet, so the first "go" passes whatever the interval.
  if (minInterval > 0 && m.lastGoTime > 0 && now - m.lastGoTime < minInterval) return;
  m.lastGoTime = now;
  char text[PARTY_GO_TEXT_SIZE];
  const int written = std::snprintf(text, sizeof(text), "%igo %i %i %i %s %s %d", static_cast<int>(party->instance),
                                    IntSetting("playlist"), Party_GetPlaylist(party), PrivateMatch() ? 1 : 0, map,
                                    gameType, SV_AgentGetMaxAgents());
  // A cut text would name another map: nothing goes out instead.
  if (written < 0 || written >= static_cast<int>(sizeof(text))) return;
  NetAdr to{};
  Session_GetMemberAddress(&to, party->session, slot);
  NET_ReliableSendString(to, text, PARTY_RELIABLE_SOURCE);
  NET_ReliableFrame();
}

void PartyHost_LoadMap(int localClient, const char* map, const char* gameType) {
  // The match start has just killed the local server, which queued the front end's zones and the
  // map zones' unload: the new map is looked up only once those loads are done, or it would find
  // its zone half unloaded.
  Com_SyncThreads();
  DB_WaitForZoneLoads();
  Dvar_SetStringByHash(SV_DVAR_GAME_TYPE, "g_gametype", gameType);
  NET_StartLocalPeerNetwork();
  SV_StartMap(localClient, map, false, false);
  // The client connects only if the server actually came up; after a failed map start it is left
  // unconnected.
  if (SV_IsLocalServerRunning()) CL_ConnectToLocalServer(map, gameType);
}

int Party_GetPlaylist(const PartyData* party) {
  // The history is a ring of eight entries, and the mask keeps the index inside it. A null record
  // yields entry 0.
  return party ? party->playlistHistory[party->playlistHistoryIndex & 7] : 0;
}

const char* Party_GetMapName() {
  // Callers pass the result straight to "%s" formatting, so a missing setting becomes an empty
  // text rather than null.
  const char* map = Dvar_GetStringByHash(MAPLIST_DVAR_UI_MAPNAME);
  return map ? map : "";
}

const char* Party_GetGameType() {
  const char* gameType = Dvar_GetStringByHash(MAPLIST_DVAR_UI_GAMETYPE);
  return gameType ? gameType : "";
}

void PartyHost_RefreshLocalMemberInfo(PartyData* party, int controller) {
  const int slot = party->hostSlot;
  if (slot < 0 || slot >= PARTY_MEMBER_SLOTS || !Party_IsMemberSlotUsed(party, slot)) return;
  PartyMemberInfo info;
  Party_BuildLocalMemberInfo(party, controller, &info);
  PartyMember& m = party->members[slot];
  // Compares the raw bytes, padding included. Equal info ends here, which keeps the 400 ms refresh
  // from announcing an unchanged host each time.
  if (!std::memcmp(&m.info, &info, sizeof(info))) return;
  // The lock covers just the copy; the change is announced after it has been released.
  Sys_EnterCriticalSection(CRITSECT_PARTY);
  m.info = info;
  Sys_LeaveCriticalSection(CRITSECT_PARTY);
  PartyHost_MemberChanged(party, slot, 3);
}

// Picks the next entry from the current one and the alternative from that next entry. The
// alternative goes into nextPlaylist, which is what Party_AdvancePlaylist plays when choice 2 wins
// the vote. Private matches have no rotation.
void Party_ChooseNextPlaylists(int controller) {
  PartyData* lobby = Party_GetLobbyParty();
  if (PrivateMatch()) return;
  const int current = Party_GetPlaylist(lobby);
  const int next = Playlist_PickEntry(controller, current, true);
  const int alternative = Playlist_PickEntry(controller, next, false);
  bool changed = false;
  if (alternative != lobby->nextPlaylist) {
    lobby->nextPlaylist = static_cast<uint8_t>(alternative);
    changed = true;
  }
  // The history moves on only for a different entry, so a repeated pick takes up no place. After
  // index 7 comes 0.
  if (next != current) {
    lobby->playlistHistoryIndex = (lobby->playlistHistoryIndex + 1) & 7;
    lobby->playlistHistory[lobby->playlistHistoryIndex] = static_cast<uint8_t>(next);
    changed = true;
  }
  // Only a host sends state; applying the entry and showing the vote happen on any machine that
  // gets here.
  if (changed && Hosted(lobby)) PartyHost_StateChanged(lobby);
  Playlist_Apply(controller, next);
  lobby->voteEntryA = static_cast<uint8_t>(next);
  lobby->voteEntryB = static_cast<uint8_t>(alternative);
  Party_ShowMapVote(lobby);
}

void Party_SetMapVoteHook(void (*show)(int localClient, int entry, int slot)) { s_hostLobby.showMapVote = show; }

void Party_ShowMapVote(const PartyData* party) {
  if (!s_hostLobby.showMapVote || !party) return;
  s_hostLobby.showMapVote(0, party->voteEntryA, 0);
  s_hostLobby.showMapVote(0, party->voteEntryB, 1);
}

void Party_AdvancePlaylist(int controller, bool keep) {
  PartyData* lobby = Party_GetLobbyParty();
  // With keep the alternative already shown to the voters is played; without it a new entry is
  // picked starting from that alternative. Nothing is sent here: PartyHost_TallyAndMakeTeams
  // announces the state after the vote.
  const int entry = keep ? lobby->nextPlaylist : Playlist_PickEntry(controller, lobby->nextPlaylist, false);
  lobby->playlistHistoryIndex = (lobby->playlistHistoryIndex + 1) & 7;
  lobby->playlistHistory[lobby->playlistHistoryIndex] = static_cast<uint8_t>(entry);
  Playlist_Apply(controller, entry);
  Playlist_ConsumeEntry(controller, entry);
}
