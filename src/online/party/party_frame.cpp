/*
 * Runs the per-frame upkeep of the lobby and private party records and carries them through start,
 * match, loss of host, migration and end. Party_Init registers the settings, and Party_Frame is
 * then called per record. Three flags steer it: inUse (there is a party), hosting (this machine is
 * its host) and running (the menu phase, cleared during a match). A lost host leads to
 * Party_HostLost, which tries a migration and otherwise ends the record through Party_EndAsMember.
 * Many of these calls can reset the record, so callers return or test the flags again afterwards.
 */
#include "online/party/matchmaking_log.h"
#include "online/party/matchmaking_state.h"
#include "online/party/party_frame.h"

#include <cstdio>
#include <initializer_list>
#include <cstring>

#include "core/config/cmd_buffer.h"
#include "core/config/dvar.h"
#include "core/platform/com_init.h"
#include "core/platform/sys_time.h"
#include "net/msg.h"
#include "net/net_chan.h"
#include "net/net_reliable.h"
#include "online/party/party.h"
#include "online/party/party_data.h"
#include "online/party/party_host.h"
#include "online/party/party_host_rules.h"
#include "online/party/party_host_members.h"
#include "online/party/party_join.h"
#include "online/party/party_lobby_members.h"
#include "online/party/party_messages.h"
#include "online/party/party_migration.h"
#include "online/party/qos_probe.h"
#include "online/platform/live_flow.h"
#include "online/platform/live_main.h"
#include "online/platform/live_session.h"
#include "online/platform/live_user.h"
#include "platform/terminal.h"

namespace {

// Shared by the client info in MemberUpkeep and the talker check in CheckTalkers, each with its
// own clock.
constexpr uint32_t PARTY_CLIENT_INFO_INTERVAL = 400;
// Silence up to this long is normal; beyond it the member starts to ping the host.
constexpr int32_t PARTY_HOST_QUIET_MS = 1000;
constexpr int32_t PARTY_HOST_PING_INTERVAL = 501;
// A last-message time below this counts as not set yet.
constexpr uint32_t PARTY_EARLY_MESSAGE_TIME = 7000;
constexpr uint32_t PARTY_MISSED_PINGS_FOR_LOSS = 4;
constexpr uint32_t DVAR_FLAG_UI_TEXT = 0x2000;
constexpr uint32_t DVAR_FLAG_STATUS = 0x10000;
constexpr int PARTY_TEXT_SOURCE = 1;

// The value is both the registered default and what Party_ResetTuningSettings puts back. For the
// boolean table, min and max are not used.
struct PartyIntSetting {
  const char* name;
  int value, min, max;
};
struct PartyFloatSetting {
  const char* name;
  float value, min, max;
};

// The tuning group, in registration order (the booleans are 0..1 ints here for the table's sake,
// registered as booleans below).
const PartyIntSetting s_tuningBools[] = {
    {"pt_rejoin", 0, 0, 1}, {"pt_allMembersDoQoS", 1, 0, 1}, {"pt_migrateBeforeAdvertise", 0, 0, 1},
    {"pt_useMigrationWeights", 1, 0, 1},
};
const PartyIntSetting s_tuningInts[] = {
    {"pt_reservedAnonymousSlotTime", 2000, 0, 0x7fffffff},
    {"pt_reservedJoiningSlotTime", 8000, 0, 0x7fffffff},
    {"pt_reservedCommittedSlotTime", 12000, 0, 0x7fffffff},
    {"pt_stillConnectingWaitTime", 4000, 0, 60000},
    {"pt_gameStartTimerLength", 8, 0, 60},
    {"pt_pregameStartTimerLength", 5, 0, 60},
    {"pt_searchResultsLifetime", 45000, 0, 120000},
    {"pt_searchResultsMin", 3000, 0, 60000},
    {"pt_searchPauseTime", 3000, 0, 60000},
    {"pt_searchRandomDelay", 1000, 0, 60000},
    {"pt_searchConnectAttempts", 5, 0, 50},
    {"pt_connectAttempts", 22, 0, 50},
    {"pt_connectTimeout", 1000, 0, 60000},
    {"pt_qosTimeout", 15000, 0, 60000},
    {"pt_memberTimeout", 25000, 0, 120000},
    {"pt_backoutOnClientPresence", 2, 0, 2},
    {"pt_migrationBandwidthBonusPing", 25, 0, 500},
};
const PartyFloatSetting s_tuningFloats[] = {
    {"pt_migrationBandwidthBonusThreshold", 0.5f, 0, 10},
    {"pt_migrationThreshold", 1.0f, 0, 10000},
    {"pt_logHostSelectionChance", 1.0f, 0, 1},
    {"pt_migrationPingWeight", 10, 0, 10000},
    {"pt_migrationPingBad", 200, 0, 1000},
    {"pt_migrationUploadWeight", 10, 0, 10000},
    {"pt_migrationUploadBad", 0.6f, 0, 1},
    {"pt_migrationQuitsWeight", 10, 0, 10000},
    {"pt_migrationQuitsBad", 0.4f, 0, 1},
    {"pt_migrationCPUWeight", 0, 0, 10000},
    {"pt_migrationRAMWeight", 1000000, 0, 1000000},
    {"pt_migrationWifiPenalty", 0.9f, 0, 1},
    {"pt_migrationNotInstalledWeight", 5, 0, 10000},
};

// Null until RegisterSettings has run, so readers test the pointers, and the numeric ones fall
// back to the same values as the registered defaults.
struct PartyFrameGlobals {
  Dvar* memberTimeout;
  Dvar* keepAliveInterval;
  Dvar* gameStartTimerLength;
  Dvar* teamsVisible;
  Dvar* timer;
  Dvar* voteCount[3];
};
PartyFrameGlobals s_frame;

Dvar* RegisterInt(const char* name, int value, int min, int max, uint32_t flags = 0) {
  return Dvar_RegisterInt(Dvar_HashName(name), name, value, min, max, flags);
}
Dvar* RegisterBool(const char* name, bool value, uint32_t flags = 0) {
  return Dvar_RegisterBool(Dvar_HashName(name), name, value, flags);
}
Dvar* RegisterString(const char* name, uint32_t flags) { return Dvar_RegisterString(Dvar_HashName(name), name, "", flags); }

void RegisterSettings() {
  for (const PartyIntSetting& s : s_tuningBools) RegisterBool(s.name, s.value != 0);
  for (const PartyIntSetting& s : s_tuningInts) RegisterInt(s.name, s.value, s.min, s.max);
  for (const PartyFloatSetting& s : s_tuningFloats) {
    Dvar_RegisterFloat(Dvar_HashName(s.name), s.name, s.value, s.min, s.max, 0);
  }
  // The look-ups depend on the integer loop above having registered these names.
  s_frame.memberTimeout = Dvar_FindByHash(Dvar_HashName("pt_memberTimeout"));
  s_frame.gameStartTimerLength = Dvar_FindByHash(Dvar_HashName("pt_gameStartTimerLength"));
  PartyMigration_RegisterSettings();
  RegisterInt("party_minplayers", 2, 1, 18);
  RegisterInt("party_maxplayers", 16, 1, 18);
  s_frame.teamsVisible = RegisterBool("party_teamsVisible", false);
  s_frame.timer = RegisterInt("party_timer", 0, 0, 99999);
  s_frame.voteCount[0] = RegisterInt("party_voteCount1", 0, 0, 99999, DVAR_FLAG_STATUS);
  s_frame.voteCount[1] = RegisterInt("party_voteCount2", 0, 0, 99999, DVAR_FLAG_STATUS);
  s_frame.voteCount[2] = RegisterInt("party_voteCount3", 0, 0, 99999, DVAR_FLAG_STATUS);
  for (const char* name : {"party_gametype", "party_gamesize", "party_mapname", "party_mapvote_entrya_mapname",
                           "party_mapvote_entryb_mapname", "party_kickplayerquestion", "party_lobbyPlayerCount",
                           "party_partyPlayerCount"}) {
    RegisterString(name, DVAR_FLAG_UI_TEXT);
  }
  RegisterInt("party_partyPlayerCountNum", 0, 0, 32, DVAR_FLAG_UI_TEXT);
  RegisterBool("party_teambased", true);
  RegisterBool("party_playersCoop", false);
  RegisterInt("party_matchedPlayerCount", 4, 0, 18);
  RegisterInt("party_maxTeamDiff", 1, -1, 9);
  // In seconds. Party_StartLobby multiplies it by 1000, and the upper limit keeps the product,
  // 2147483000, within a signed 32-bit value.
  RegisterInt("party_minLobbyTime", 60, 0, 2147483);
  RegisterBool("party_playervisible", false, DVAR_FLAG_UI_TEXT);
  RegisterBool("party_selectedIsLocal", false, DVAR_FLAG_UI_TEXT);
  RegisterInt("party_selectedIndex", 0, 0, 18, DVAR_FLAG_UI_TEXT);
  RegisterInt("party_selectedIndexChangedTime", 0, 0, 0x7fffffff, DVAR_FLAG_UI_TEXT);
  RegisterInt("party_firstSubpartyIndex", 0, 0, 18);
  RegisterInt("party_maxPrivatePartyPlayers", 18, 0, 18);
  RegisterString("party_statusString", DVAR_FLAG_STATUS);
  RegisterBool("party_backoutWithMigration", true);
  s_frame.keepAliveInterval = RegisterInt("party_keepAliveInterval", 36000, 1000, 1800000);
  RegisterBool("party_listFocus", false);
  RegisterString("partyend_reason", 0);
}

int MemberTimeout() { return s_frame.memberTimeout ? Dvar_GetInt(s_frame.memberTimeout) : 25000; }

bool SessionBusy(const PartyData* party) { return Session_HasPendingTasks(party->session); }

// The host is not told, since sending to it is what has just failed.
void EndWithTransmitError(PartyData* party, const PartyLocalClientRef* ref) {
  Party_EndAsMember(party, ref, "@EXE_TRANSMITERROR", false, false);
}

// The pre-match countdown as the lobby shows it.
void RunCountdown(PartyData* party, uint32_t now) {
  // Both records come through here each frame and share the same two settings, so each must avoid
  // undoing the other's result.
  if (!s_frame.timer || !s_frame.teamsVisible) return;
  if (!Party_IsLobbyInstance(party) || !party->countdownEndTime || (party->lobbyState & PARTYSTATE_CHANGING_SETTINGS)) {
    // The private party's pass leaves the flag alone while the lobby is running; otherwise it
    // would hide the teams the lobby's pass has just shown.
    if (!(Party_IsPartyInstance(party) && Party_GetLobbyParty()->running)) Dvar_SetBool(s_frame.teamsVisible, false);
    return;
  }
  // The signed difference stays right when the millisecond clock wraps, and turns negative once
  // the end has passed.
  const int32_t left = static_cast<int32_t>(party->countdownEndTime - now);
  const int startLength = s_frame.gameStartTimerLength ? Dvar_GetInt(s_frame.gameStartTimerLength) * 1000 : 8000;
  // The phase bits must equal the countdown value exactly, with other bits ignored: a state of 34
  // (shuffle plus countdown) counts. With the end at 20000 and now at 12500, 7500 ms are left,
  // which is within the default 8000, so the teams can show and the timer reads 7.
  const bool counting = (party->lobbyState & PARTYSTATE_PHASE_MASK) == PARTYSTATE_COUNTDOWN && left <= startLength;
  const int local = Party_FindPresentMemberByXuid(party, Live_GetXuid(0));
  const uint32_t team = local >= 0 ? party->members[local].team : 0;
  Dvar_SetBool(s_frame.teamsVisible, counting && (team == 1 || team == 2));
  Dvar_SetInt(s_frame.timer, left > 0 ? left / 1000 : 0);
}

// Step 3 of the member upkeep. True when it acted, which ends the upkeep for this frame.
bool CheckHostTimeout(PartyData* party, const PartyLocalClientRef* ref, uint32_t now) {
  // Without this, a time that was never set would look like a long silence and cost the party its
  // host in the first frames.
  if (party->lastHostMessageTime < PARTY_EARLY_MESSAGE_TIME) party->lastHostMessageTime = now;
  const int32_t quiet = static_cast<int32_t>(now - party->lastHostMessageTime);
  if (quiet <= PARTY_HOST_QUIET_MS) return false;
  // With no host in the member list there is nobody to ping, so the timeout is not waited for.
  if (!Party_IsMemberSlotUsed(party, party->hostSlot) && !party->migration.migrating) {
    Party_HostGone(party, ref);
    return true;
  }
  // Between one second and the member timeout the host is pinged at most every 501 ms, except
  // during a migration. Returning true also holds back the probe results and talker report while
  // the host is silent.
  if (quiet <= MemberTimeout()) {
    if (!party->migration.migrating && static_cast<int32_t>(now - party->lastHostPingTime) >= PARTY_HOST_PING_INTERVAL) {
      party->lastHostPingTime = now;
      if (!Party_SendHostPing(party, ref)) EndWithTransmitError(party, ref);
    }
    return true;
  }
  // Counts passes of this function past the timeout, not pings sent. The fourth pass gives the
  // host up, or a later one if the session still has work pending.
  ++party->missedHostPings;
  if (party->missedHostPings >= PARTY_MISSED_PINGS_FOR_LOSS && !SessionBusy(party)) Party_HostGone(party, ref);
  return true;
}

// Tells the host whom this machine hears when that differs from what the host last registered.
void CheckTalkers(PartyData* party, const PartyLocalClientRef* ref, uint32_t now) {
  if (party->migration.migrating || now - party->lastIHearTime < PARTY_CLIENT_INFO_INTERVAL) return;
  party->lastIHearTime = now;
  SessionData* session = party->session;
  // The host and this machine's own members are added on every check, so they are always part of
  // the mask that is compared below.
  const uint32_t bits = Session_GetMemberBit(session, party->hostSlot) | Session_GetLocalMembersBits(session);
  Session_AddLocalTalkerMask(session, bits);
  const int localSlot = Session_FindMemberByXuid(session, Live_GetXuid(static_cast<int>(ref->controller)));
  if (localSlot < 0) return;
  // A mismatch is sent again every 400 ms until the host's registered mask agrees, so a lost
  // message needs no other repair.
  const uint32_t heard = Session_GetLocalTalkerMask(session);
  // The mask the host registered for this machine's member, not the local mask the session
  // answers for a member of this machine.
  if (session->members[localSlot].talkerMask == heard) return;
  if (!Party_SendIHear(party, ref, heard)) EndWithTransmitError(party, ref);
}

// The order matters: client info first, and a failed send ends the record, so nothing after it may
// run. The countdown comes before the host check so that it keeps moving while the host is silent.
// What follows the host check needs a host that still answers.
void MemberUpkeep(PartyData* party, const PartyLocalClientRef* ref) {
  const uint32_t now = Sys_GetTimeMs();
  if (!SessionBusy(party) && now - party->lastClientInfoTime >= PARTY_CLIENT_INFO_INTERVAL &&
      Party_IsMemberPresent(party, party->hostSlot)) {
    party->lastClientInfoTime = now;
    if (!Party_SendClientInfo(party, ref)) {
      EndWithTransmitError(party, ref);
      return;
    }
  }
  RunCountdown(party, now);
  if (CheckHostTimeout(party, ref, now)) return;
  Party_SendQosResults(party, ref);
  CheckTalkers(party, ref, now);
}

void RefreshVoteCounts(const PartyData* party) {
  // Once a vote has passed, the shown counts stay frozen until Party_StartLobby clears the mark.
  if (party->votePassed) return;
  for (int choice = 1; choice <= 3; ++choice) {
    if (s_frame.voteCount[choice - 1]) Dvar_SetInt(s_frame.voteCount[choice - 1], Party_CountVotes(party, choice));
  }
}

// Upkeep for a private party in use outside its menu phase: it keeps the connections alive and
// drops members who left the lobby and did not return. A lobby record returns at once.
void InMatchUpkeep(PartyData* party, const PartyLocalClientRef* ref) {
  const uint32_t now = Sys_GetTimeMs();
  if (!Party_IsPartyInstance(party)) return;
  const int interval = s_frame.keepAliveInterval ? Dvar_GetInt(s_frame.keepAliveInterval) : 36000;
  if (static_cast<int32_t>(now - party->lastKeepAliveTime) >= interval) {
    char text[16];
    std::snprintf(text, sizeof(text), "%ikeepalive", static_cast<int>(party->instance));
    for (int i = 0; i < PARTY_MEMBER_SLOTS; ++i) {
      if (party->members[i].status != PARTYSTATUS_PRESENT || !Session_IsMemberRegistered(party->session, i)) continue;
      NetAdr adr{};
      Session_GetMemberAddress(&adr, party->session, i);
      NET_OutOfBandPrint(PARTY_TEXT_SOURCE, adr, text);
    }
    party->lastKeepAliveTime = now;
  }
  for (int i = 0; i < PARTY_MEMBER_SLOTS; ++i) {
    const PartyMember& m = party->members[i];
    // JOINING here means away: Party_HandlePartyMemberLeftLobby sets it, and
    // Party_CheckPartyMembership turns it back to PRESENT if the member shows up in time.
    if (m.status != PARTYSTATUS_JOINING || Live_IsLocalXuid(m.xuid)) continue;
    if (static_cast<int32_t>(now - m.statusTime) < MemberTimeout()) continue;
    // Noted before the removal, which may change the slot. Losing the host can end or migrate the
    // record, so the loop must not go on after it.
    const bool wasHost = i == party->hostSlot;
    Party_RemoveMemberLocal(party, i);
    if (wasHost) {
      Party_HostGone(party, ref);
      return;
    }
  }
}

// How long a migration that lost its host too may still find a new one.
constexpr uint32_t PARTY_HOST_LOST_MIGRATION_MS = 4000;

// The host and every member registered at the host's address leave the record.
void RemoveHostAndItsMachine(PartyData* party) {
  // The slot and address are read before anything is removed, and the host itself goes last,
  // because the other members are matched against its address.
  const int host = party->hostSlot;
  NetAdr hostAdr{};
  Session_GetMemberAddress(&hostAdr, party->session, host);
  for (int i = 0; i < PARTY_MEMBER_SLOTS; ++i) {
    if (i == host || !Session_IsMemberRegistered(party->session, i) || Live_IsLocalXuid(party->members[i].xuid)) continue;
    NetAdr adr{};
    Session_GetMemberAddress(&adr, party->session, i);
    if (NET_CompareAdr(adr, hostAdr)) Party_RemoveMemberLocal(party, i);
  }
  Party_RemoveMemberLocal(party, host);
}

// Leaves running as it is: Party_EndAsMember reads it after the reset to decide what to start
// next. A second call does no harm, since sessions that are no longer active are skipped.
void ResetRecordState(PartyData* party) {
  party->inUse = 0;
  party->hosting = 0;
  party->lobbyState = 0;
  party->backingOut = 0;
  party->backoutWithMigration = 0;
  party->migration.migrating = 0;
  party->qosRequestId = 0;
  party->qosLobbyHost = party->qosPendingLobbyHost = 0;
  if (party->session && party->session->active) Session_Reset(party->session);
  if (party->searchSession && party->searchSession->active) Session_Reset(party->searchSession);
}

}  // namespace

void Party_Init() {
  Party_InitPartyInstance();
  RegisterSettings();
  PartyJoin_Init(PartyJoin_GetRecord(), Com_GetGameModeId());
}

// Migration goes first, as it can change who hosts or end the record; the steps after it read the
// flags afresh. The second branch also takes a running record when nobody is signed in and there
// is no system link.
void Party_Frame(PartyData* party, int controller, int msec) {
  if (!party) return;
  const PartyLocalClientRef ref = Party_GetLocalClientRef(party, controller);
  if (party->inUse && party->migration.migrating) PartyMigration_Frame(party, &ref, msec);
  if (Party_IsPartyInstance(party) && party->inUse && party->hosting) PartyMigration_CheckMakeHostTimeout(party);
  if (party->running && (Live_IsSystemLink() || Live_IsUserSignedIn(controller))) {
    if (party->inUse) RefreshVoteCounts(party);
    if (party->inUse) Party_UpdateStatusString(party);
    if (msec > 0 && party->inUse && !party->hosting) MemberUpkeep(party, &ref);
    // Tested after the member upkeep, so a machine that became host there gets its first host
    // frame at once.
    if (msec > 0 && party->inUse && party->hosting) PartyHost_Frame(party, static_cast<int>(ref.localClientNum));
  } else if (party->inUse) {
    InMatchUpkeep(party, &ref);
    if (Party_IsLobbyInstance(party) && party->hosting && PartyHost_IsMatchInProgress(party)) {
      PartyHost_CheckTimeoutsInMatch(party);
    }
  }
}

// Leaves inUse set: the party lives on through the match. The keep-alive clock starts here, so the
// first one goes out a full interval later.
void Party_StopLobbyPhase(PartyData* party) {
  if (!party->running) return;
  party->running = 0;
  party->lastKeepAliveTime = Sys_GetTimeMs();
}

// Ends the record on a member's side, then picks where the player goes next. The disconnect has to
// be sent before the reset, and is skipped when the host is this machine. An empty reason shows no
// popup.
void Party_EndAsMember(PartyData* party, const PartyLocalClientRef* ref, const char* reason, bool tellHost, bool noRestart) {
  PartyJoin_CancelForParty(party);
  if (tellHost && !NET_IsLocalAddress(party->hostAddress)) Party_SendDisconnect(party, ref);
  ResetRecordState(party);
  PartyData* partyRecord = Party_GetPartyRecord();
  // An online lobby that ends goes back to the party's own lobby, or to a new public lobby.
  if (Party_IsLobbyInstance(party) && Live_IsOnlineGame()) {
    // A public lobby is followed by a new one if the private party still exists and the caller
    // allows it; otherwise the private party's own lobby phase starts, which does nothing if it is
    // already running.
    if (!Dvar_GetBoolByHash(LIVE_DVAR_PRIVATE_MATCH) && !noRestart && partyRecord->inUse) {
      CmdBuf_AddText(0, "xstartlobby\n");
    } else {
      Party_StartLobby(partyRecord, static_cast<int>(ref->controller), false);
    }
  }
  // Also covers the case where the record just reset was the private party itself: it is running
  // but no longer in use, so a new one is requested.
  if (partyRecord->running && !partyRecord->inUse && Live_IsOnlineGame()) CmdBuf_AddText(0, "xstartprivateparty\n");
  // A player whose lobby ended is in no private match any more: its next lobby is not one.
  if (partyRecord->running && Party_IsLobbyInstance(party)) {
    // Must come after the choice above, which still reads the setting for the lobby that has
    // ended.
    Dvar_SetBoolByHash(LIVE_DVAR_PRIVATE_MATCH, "xblive_privatematch", false);
  }
  if (reason && reason[0]) Party_ShowEndedPopup(reason);
}

void Party_HostGone(PartyData* party, const PartyLocalClientRef* ref) { Party_HostLost(party, ref); }

// Decides what follows when the host is gone: end, wait or migrate. A private match lobby ends
// outright, and a machine whose own player is not in the session just stops.
void Party_HostLost(PartyData* party, const PartyLocalClientRef* ref) {
  PartyJoin_CancelForParty(party);
  if (Party_IsLobbyInstance(party) && Dvar_GetBoolByHash(LIVE_DVAR_PRIVATE_MATCH)) {
    Party_EndAsMember(party, ref, "@XBOXLIVE_LOBBYENDED", false, true);
    return;
  }
  if (Session_FindMemberByXuid(party->session, Live_GetXuid(static_cast<int>(ref->controller))) < 0) {
    Party_Stop(party);
    return;
  }
  PartyMigrationState& m = party->migration;
  const int host = party->hostSlot;
  if (m.migrating) {
    // During a migration the host it waited for can vanish too. The first call removes it with its
    // machine; later calls, finding it unregistered, wait until four seconds after the migration's
    // start and then end the party.
    if (host >= 0 && Session_IsMemberRegistered(party->session, host)) {
      RemoveHostAndItsMachine(party);
      return;
    }
    if (Sys_GetTimeMs() - m.startTime < PARTY_HOST_LOST_MIGRATION_MS) return;
  } else {
    // The lost host's key id and the start times are set before PartyMigration_StartLocal, so the
    // migration begins with them in place.
    std::memcpy(m.hostKeyId, party->sessionInfo.keyId, sizeof(m.hostKeyId));
    m.startTime = m.clock = Sys_GetTimeMs();
    m.timeout = static_cast<uint32_t>(Dvar_GetIntByHash(Dvar_HashName("partymigrate_timeout")));
    if (PartyMigration_StartLocal(party, ref)) {
      RemoveHostAndItsMachine(party);
      // Restarts the silence clock; otherwise the next upkeep would count the old host's silence
      // against the migration.
      party->lastHostMessageTime = Sys_GetTimeMs();
      return;
    }
  }
  // No member migration can start: the party ends.
  Party_EndAsMember(party, ref, Party_IsLobbyInstance(party) ? "@XBOXLIVE_LOBBYENDED" : "@XBOXLIVE_PARTYENDED", false, false);
}

// The reason number goes out to the members of a hosted record and has no other use here. A lobby
// whose match is on is reset without a message to anyone, since only a running record or the
// private party passes the second test.
void Party_StopWithReason(PartyData* party, int reason) {
  if (!party) return;
  if (party->inUse) {
    MatchmakingLog_PartyStopped(0);
    Matchmaking_Stop(0);
  }
  if (party->inUse && (party->running || Party_IsPartyInstance(party))) {
    if (party->hosting) {
      for (int i = 0; i < PARTY_MEMBER_SLOTS; ++i) {
        if (i == party->hostSlot || Session_IsMemberLoopback(party->session, i)) continue;
        PartyHost_SendEndParty(party, i, "", reason, false);
      }
      // Works the reliable queue before the reset below takes the sessions away.
      NET_ReliableFrame();
    } else {
      const PartyLocalClientRef ref = Party_GetLocalClientRef(party, 0);
      // An empty reason and no restart: the caller asked for this stop, so no popup appears and no
      // new lobby is requested.
      Party_EndAsMember(party, &ref, "", true, true);
    }
  }
  ResetRecordState(party);
  if (Party_IsPartyInstance(party)) party->presenceSequence = 0;
  if (Party_IsLobbyInstance(party)) Party_OnLobbyStopped();
  party->voteEntryA = party->voteEntryB = 0;
  Party_ClearHostTimes(party);
  QosProbe_Stop();
}

// The two differ in the number sent to the members of a hosted record, 0 or 2.
void Party_Stop(PartyData* party) { Party_StopWithReason(party, 0); }
void Party_StopSilently(PartyData* party) { Party_StopWithReason(party, 2); }

void Party_ShowEndedPopup(const char* reason) {
  const char* text = reason && reason[0] ? reason : "@XBOXLIVE_PARTYENDED";
  Dvar_SetStringByHash(Dvar_HashName("partyend_reason"), "partyend_reason", text);
  // The popup is a message box: its text also goes to standard error.
  Plat_ErrorPrintf("%s\n", text);
  Live_ShowPartyEnded(text);
}

// Turns a member's record into the host's after a migration. hostSlot must already name this
// machine's slot, because the talker masks are built from it.
bool Party_BecomeHost(PartyData* party, const PartyLocalClientRef* ref) {
  const uint32_t now = Sys_GetTimeMs();
  for (int i = 0; i < PARTY_MEMBER_SLOTS; ++i) {
    const PartyMember& m = party->members[i];
    // A remote member without a name has not been described to this machine, so it is dropped
    // before hosting starts.
    if (Party_IsMemberSlotUsed(party, i) && !Live_IsLocalXuid(m.xuid) && !m.info.name[0]) Party_RemoveMemberLocal(party, i);
  }
  party->hosting = 1;
  // Never 0, the value of cleared host times, and high enough for the version below to be one less
  // without wrapping: at clock 0 the pair is 1 and 0.
  party->hostStartTime = now > 1 ? now : 1;
  party->lastSentStateVersion = party->hostStartTime - 1;
  party->hostReadyTime = now;
  party->hostMigratable = 1;
  party->lastMigrationCheckTime = 0;
  party->migration.round = (party->migration.round + 1) % PARTY_MIGRATION_ROUNDS;
  for (int i = 0; i < PARTY_MEMBER_SLOTS; ++i) {
    if (!Party_IsMemberSlotUsed(party, i)) continue;
    PartyMember& m = party->members[i];
    // The acknowledgements were given for the old host's versions, so members must be treated as
    // holding nothing from this one.
    m.ackedStateVersion = m.knownMask = m.knownInfoMask = 0;
    m.score = 0;
    m.score2 = 0;
  }
  if (Party_IsLobbyInstance(party)) Party_ResetTuningSettings();
  // Every registered member talks to the new host and to this machine's players.
  const uint32_t keep = Session_GetMemberBit(party->session, party->hostSlot) | Session_GetLocalMembersBits(party->session);
  for (int i = 0; i < PARTY_MEMBER_SLOTS; ++i) {
    if (Session_IsMemberRegistered(party->session, i)) Session_AddMemberTalkers(party->session, i, keep);
  }
  // Comes after the member and talker changes, so that the new state includes them.
  PartyHost_StateChanged(party);
  party->hostStartTimeCopy = party->hostStartTime;
  Matchmaking_OnHostMigrated(party, static_cast<int>(ref->controller));
  return true;
}

// Points a member's record at the new host. A slot out of range changes the address but keeps the
// old host info and slot.
void Party_FollowNewHost(PartyData* party, const PartyLocalClientRef* ref, const NetAdr& address, int slot) {
  party->hostAddress = address;
  if (slot >= 0 && slot < PARTY_MEMBER_SLOTS) {
    // Party_IsFromHost compares with this host info and Party_SendToHost rebuilds the address from
    // it, so it must move with the host.
    std::memcpy(party->sessionInfo.hostInfo, party->members[slot].hostInfo, PARTY_HOST_INFO_SIZE);
    party->hostSlot = static_cast<int8_t>(slot);
  }
  party->inUse = 1;
  party->hosting = 0;
  // The sequence belonged to the old host. Pings, acknowledgements and client info report it, so
  // it starts again at 0.
  party->stateSequence = 0;
  party->missedHostPings = 0;
  party->lastHostPingTime = 0;
  Party_HostHeard(party);
  Matchmaking_OnHostMigrated(party, static_cast<int>(ref->controller));
}

// Party_IsLobbyInstance is tested after the stop, which leaves the instance alone. The popup comes
// last, once the records have settled.
void Party_LeaveMenusAndShowEnded(PartyData* party, const char* reason) {
  Party_Stop(party);
  if (Party_IsLobbyInstance(party)) Party_StartLobby(Party_GetPartyRecord(), 0, false);
  Party_ShowEndedPopup(reason);
}

// Switches the record to a party this machine has just joined. The old member slots must be
// cleared before the kept state is applied, or the new members would be wiped out.
void Party_TakeJoinedState(PartyData* party, const PartyLocalClientRef* ref, const NetAdr& address) {
  Matchmaking_OnLobbyMigrated(static_cast<int>(ref->controller));
  party->inUse = 1;
  party->hosting = 0;
  party->hostAddress = address;
  party->stateSequence = 0;
  party->missedHostPings = 0;
  for (PartyMember& m : party->members) Party_ClearMemberSlot(&m);
  Party_ApplyCompleteState(party, ref);
  // Holds the first client info back for one interval.
  party->lastClientInfoTime = Sys_GetTimeMs();
}

void Party_ResetTuningSettings() {
  for (const PartyIntSetting& s : s_tuningBools) Dvar_SetBoolByHash(Dvar_HashName(s.name), s.name, s.value != 0);
  for (const PartyIntSetting& s : s_tuningInts) Dvar_SetIntByHash(Dvar_HashName(s.name), s.name, s.value);
  for (const PartyFloatSetting& s : s_tuningFloats) Dvar_SetFloatByHash(Dvar_HashName(s.name), s.name, s.value);
  PartyMigration_ResetSettings();
}

// Begins the menu phase, for a new record or one back from a match. A record already running is
// left untouched, and one not in use gets the flag and nothing more.
void Party_StartLobby(PartyData* party, int controller, bool keepMembers) {
  if (!party || party->running) return;
  party->running = 1;
  if (!party->inUse) return;
  const uint32_t now = Sys_GetTimeMs();
  const PartyLocalClientRef ref = Party_GetLocalClientRef(party, controller);
  if (party->hosting) {
    PartyHost_PurgeUnusedSlots(party);
    PartyHost_Resume(party, static_cast<int>(ref.localClientNum));
    party->votePassed = 0;
    if (s_frame.timer) Dvar_SetInt(s_frame.timer, 0);
    for (Dvar* d : s_frame.voteCount) {
      if (d) Dvar_SetInt(d, 0);
    }
    const int minLobby = Dvar_GetIntByHash(Dvar_HashName("party_minLobbyTime"));
    // The minimum lobby time in milliseconds from now: the default 60 gives now + 60000. The
    // private party has no such wait.
    party->intermissionEndTime = Party_IsPartyInstance(party) ? 0 : now + static_cast<uint32_t>(minLobby) * 1000u;
    // A hosted lobby that starts again comes back from its match.
    if (Party_IsLobbyInstance(party)) {
      Party_OnLobbyMatchEnded();
      PartyHost_OnRulesChanged(party);
    }
  } else {
    if (Party_IsPartyInstance(party) && !keepMembers) {
      for (int i = 0; i < PARTY_MEMBER_SLOTS; ++i) {
        // Remote members seen as present before the match step back to COMMITTED, unless the
        // caller asks to keep them; this machine's own members stay present.
        if (party->members[i].status >= PARTYSTATUS_PRESENT && !Session_IsMemberLoopback(party->session, i)) {
          Party_SetMemberStatus(party, i, PARTYSTATUS_COMMITTED);
        }
      }
    }
    Party_SendHostPing(party, &ref);
  }
  // Cleared on the private party even when the lobby is being started: BackOut sets the mark
  // there.
  Party_GetPartyRecord()->backingOut = 0;
  if (Party_IsPartyInstance(party)) {
    for (int i = 0; i < PARTY_MEMBER_SLOTS; ++i) {
      // Members who were away when the match ended are not waited for any longer. If the host is
      // among them, the loss is handled instead, and the clocks below are left to that path.
      if (party->members[i].status != PARTYSTATUS_JOINING) continue;
      if (i == party->hostSlot) {
        Party_HostGone(party, &ref);
        return;
      }
      Party_RemoveMemberLocal(party, i);
    }
  } else {
    // Clears bits 2 to 5 and sets bit 6, keeping the two lowest flags: 34 (shuffle plus countdown)
    // becomes 66.
    party->lobbyState = (party->lobbyState & ~0x3cu) | 0x40u;
  }
  // The time spent in the match must not count as silence from the host.
  party->lastHostPingTime = party->lastHostMessageTime = now;
  party->localVote = 0;
}

// With removeNow false the member is marked JOINING, and InMatchUpkeep removes it if it does not
// return within the member timeout. Local players are never touched, and a departing host goes
// through the host-loss path instead of a plain removal. The last argument is not used.
void Party_HandlePartyMemberLeftLobby(int controller, uint64_t xuid, bool removeNow, const char*) {
  PartyData* party = Party_GetPartyRecord();
  const int slot = Party_FindUsedMemberByXuid(party, xuid);
  if (slot < 0 || Live_IsLocalXuid(xuid)) return;
  if (!removeNow) {
    if (party->members[slot].status >= PARTYSTATUS_PRESENT) Party_SetMemberStatus(party, slot, PARTYSTATUS_JOINING);
    return;
  }
  const PartyLocalClientRef ref = Party_GetLocalClientRef(party, controller);
  if (slot == party->hostSlot) {
    Party_HostGone(party, &ref);
    return;
  }
  Party_RemoveMemberLocal(party, slot);
}

// Compares a lobby member with the private party while that party is in a match. If the lobby
// member reports another party id, it has left and is removed at once; if the id still matches, a
// pending JOINING mark is lifted.
void Party_CheckPartyMembership(PartyData* record, int controller, int slot) {
  PartyData* party = Party_GetPartyRecord();
  if (record == party || !party->inUse || party->running || slot < 0 || slot >= PARTY_MEMBER_SLOTS) return;
  const PartyMember& m = record->members[slot];
  uint64_t partyKey = 0;
  // The key id is copied into an integer byte for byte, the same form in which partyId is
  // compared.
  std::memcpy(&partyKey, party->sessionInfo.keyId, sizeof(partyKey));
  const int partySlot = Party_FindUsedMemberByXuid(party, m.xuid);
  if (partySlot < 0) return;
  if (m.info.partyId != partyKey) {
    Party_HandlePartyMemberLeftLobby(controller, m.xuid, true, "clearMemberFromParty");
  } else if (party->members[partySlot].status == PARTYSTATUS_JOINING) {
    Party_SetMemberStatus(party, partySlot, PARTYSTATUS_PRESENT);
  }
}

// Without a system link or a signed-in online player, neither record can go on. Otherwise
// migrations are dropped and both records leave the menu phase, and kind 1 goes on to give up the
// lobby.
void Party_OnErrorRecovery(int kind) {
  PartyJoin_Cancel();
  PartyData* lobby = Party_GetLobbyParty();
  PartyData* party = Party_GetPartyRecord();
  if (!Live_IsSystemLink() && !(Live_IsOnlineGame() && Live_IsUserSignedIn(0))) {
    Party_Stop(lobby);
    Party_Stop(party);
    return;
  }
  lobby->migration.migrating = 0;
  party->migration.migrating = 0;
  if (lobby->inUse && lobby->running) Party_StopLobbyPhase(lobby);
  if (party->inUse && party->running) Party_StopLobbyPhase(party);
  if (kind != 1) return;
  // The host has left the session, so the loss is handled as usual, which may start a new
  // migration; the marks cleared above let it begin from scratch.
  if (lobby->inUse && !lobby->hosting && !Session_IsMemberRegistered(lobby->session, lobby->hostSlot)) {
    const PartyLocalClientRef ref = Party_GetLocalClientRef(lobby, 0);
    Party_HostGone(lobby, &ref);
    return;
  }
  Party_Stop(lobby);
  // Online, the private party outlives its lobby; on system link both end.
  if (Live_IsSystemLink()) Party_Stop(party);
}

bool Party_BackOut(const PartyLocalClientRef* ref) {
  PartyData* party = Party_GetPartyRecord();
  PartyData* lobby = Party_GetLobbyParty();
  if (party->backoutWithMigration) return false;
  // A repeated request counts as accepted without queuing the commands again.
  if (party->backingOut) return true;
  party->backingOut = 1;
  PartyJoin_Cancel();
  party->migration.migrating = 0;
  const bool inRemoteMatch = lobby->inUse && !lobby->running && !lobby->hosting;
  const bool hostingBeforeMatch = lobby->inUse && lobby->hosting && lobby->running;
  // Neither in a match hosted elsewhere nor hosting a lobby before its match. With no lobby at all
  // there is nothing to leave, so the mark is taken back and the party host is pinged; in the
  // other cases the lobby is stopped by command.
  if (!inRemoteMatch && !hostingBeforeMatch) {
    if (!lobby->inUse && party->running) {
      party->backingOut = 0;
      if (!party->hosting && !Party_SendHostPing(party, ref)) EndWithTransmitError(party, ref);
    } else {
      CmdBuf_AddText(0, "xstoplobbybackout\n");
    }
    return true;
  }
  if (Dvar_GetBoolByHash(Dvar_HashName("party_backoutWithMigration"))) {
    lobby->backoutWithMigration = 1;
    CmdBuf_AddText(0, hostingBeforeMatch ? "hostmigration_start_backout\n" : "xpartybackout; disconnect\n");
  }
  return true;
}

void Party_BackOutWithParty(int localClient) {
  const PartyLocalClientRef ref = Party_GetLocalClientRef(Party_GetPartyRecord(), localClient);
  Party_BackOut(&ref);
}

// Settles what a lobby's end means for the private party, depending on whether the lobby host
// belongs to it. True is returned for reason 2, which is dealt with in full here; other reasons
// return false.
bool Party_OnLobbyEnded(PartyData* lobby, const PartyLocalClientRef* ref, int reason) {
  PartyData* party = Party_GetPartyRecord();
  uint64_t lobbyHost = 0;
  Party_GetLobbyHostXuid(&lobbyHost);
  const bool ours = Party_IsLobbyHostInParty();
  if (reason == 1) {
    if (!ours) return false;
    // After this stop the party is no longer in use, so the marking at the end is skipped.
    if (!party->running && !party->backingOut) Party_Stop(party);
  } else if (reason == 2) {
    if (ours) {
      Party_BackOut(ref);
      return true;
    }
    // Read before the loop, which removes the host's own slot. Id 0 means no party, so in that
    // case the host leaves alone; otherwise the members who share its party go with it.
    const uint64_t hostParty = lobby->members[lobby->hostSlot].info.partyId;
    for (int i = 0; i < PARTY_MEMBER_SLOTS; ++i) {
      const bool sameParty = hostParty != 0 && lobby->members[i].info.partyId == hostParty;
      if (Party_IsMemberSlotUsed(lobby, i) && (i == lobby->hostSlot || sameParty)) Party_RemoveMemberLocal(lobby, i);
    }
    return true;
  }
  if (ours && party->inUse && !party->backingOut) {
    // The host is marked as away rather than removed, which gives it the member timeout to come
    // back.
    Party_HandlePartyMemberLeftLobby(static_cast<int>(ref->controller), lobbyHost, false, "");
  }
  return false;
}
