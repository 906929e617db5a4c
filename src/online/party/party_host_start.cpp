// A record becomes a hosted one: its session, its host slot and its own player; and the
// host-side record stays consistent across a migration and the lobby phase's restarts.
#include <cstring>

#include "core/config/cmd_buffer.h"
#include "core/config/dvar.h"
#include "core/math/math_random.h"
#include "core/platform/sys_thread.h"
#include "core/platform/sys_time.h"
#include "core/platform/com_error.h"
#include "net/msg.h"
#include "net/net_adr.h"
#include "net/net_peer.h"
#include "net/net_reliable.h"
#include "online/party/matchmaking_log.h"
#include "online/party/party_frame.h"
#include "online/party/party_host.h"
#include "online/party/party_host_rules.h"
#include "online/party/party_host_members.h"
#include "online/party/party_join.h"
#include "online/party/party_lobby.h"
#include "online/party/party_migration.h"
#include "online/party/party_session.h"
#include "online/party/playlist.h"
#include "online/platform/live_flow.h"
#include "online/platform/live_main.h"
#include "online/platform/live_match_attributes.h"
#include "online/platform/live_session.h"
#include "online/platform/qz_steam_lobby.h"
#include "online/platform/live_user.h"
#include "server/sv_main.h"
#include "server/sv_init.h"

namespace {

// Written through memset, so the marker has to be a value that fits one byte.
constexpr uint8_t PARTY_HISTORY_EMPTY = 255;
constexpr int PARTY_PRESENCE_MESSAGE_SIZE = 128;
constexpr int PARTY_PRESENCE_SOURCE = 1;

bool PrivateMatch() { return Dvar_GetBoolByHash(LIVE_DVAR_PRIVATE_MATCH); }
// Accepts null, so callers can pass a looked-up record straight in. A record with hosting still
// set but no longer in use does not count as hosted.
bool Hosted(const PartyData* party) { return party && party->inUse && party->hosting; }
int IntSetting(const char* name) { return Dvar_GetIntByHash(Dvar_HashName(name)); }
// Leaves the dvar alone when it already holds the value, so an unchanged setting is not written
// again.
void SetIntSetting(const char* name, int value) {
  if (IntSetting(name) != value) Dvar_SetIntByHash(Dvar_HashName(name), name, value);
}

// With the index at 0, the state header sends the ring from entry 1 round to entry 0, all eight
// still holding the empty marker until a playlist is recorded.
void ResetPlaylistHistory(PartyData* party) {
  party->playlistHistoryIndex = 0;
  party->nextPlaylist = 0;
  std::memset(party->playlistHistory, PARTY_HISTORY_EMPTY, sizeof(party->playlistHistory));
}

// Step 6 of the start: presence, configuration and playlists for the record's kind.
void StartPresence(PartyData* party, int localClient, int controller) {
  // The party record needs no playlist: it marks the private party as hosted, sets its presence
  // and is done.
  if (!Party_IsLobbyInstance(party)) {
    Dvar_SetBoolByHash(Dvar_HashName("xblive_hostingprivateparty"), "xblive_hostingprivateparty", true);
    Presence_SetInParty(controller);
    return;
  }
  Presence_SetInLobby(controller);
  // A LAN lobby or a private match takes its map and game type directly, so the online
  // configuration and the rotation are left out.
  if (Live_IsSystemLink() || PrivateMatch()) return;
  Cmd_ExecuteString(localClient, controller, "exec default_xboxlive.cfg");
  // The rotation is reset on the current playlist before the next ones are chosen, so the choice
  // starts from that playlist and not from an earlier lobby's place in the rotation.
  const int index = Playlist_GetIndexFromNumber(controller, IntSetting("playlist"));
  Playlist_ResetRotation(index);
  Party_ChooseNextPlaylists(controller);
}

// Picks the slot the host will sit in. The party record, private matches and LAN lobbies use slot
// 0; a public online lobby draws one at random. If the playlist gives no player limit and the
// session has 0 private and 12 public slots, the draw uses 0 and 12 as its bounds. The range is
// capped at the member array's size, and an empty range falls back to slot 0.
int DrawHostSlot(const PartyData* party, int controller, int privateSlots, int publicSlots) {
  if (!Party_IsLobbyInstance(party) || PrivateMatch() || Live_IsSystemLink()) return 0;
  int range = Playlist_GetMaxHumanPlayers(controller, Playlist_GetIndexFromNumber(controller, IntSetting("playlist")));
  if (range <= 0) range = privateSlots + publicSlots;
  if (range > PARTY_MEMBER_SLOTS) range = PARTY_MEMBER_SLOTS;
  return range > 0 ? Math_RandomIntRange(0, range) : 0;
}

int CountTeam(const PartyData* party, uint32_t team) {
  int n = 0;
  for (int i = 0; i < PARTY_MEMBER_SLOTS; ++i) n += Party_IsMemberPresent(party, i) && party->members[i].team == team;
  return n;
}

}  // namespace

// Turns a record into a hosted one, in a fixed order: stop whatever it was doing, wipe members and
// session info, draw the host slot, mark it hosted, then create the session. It returns without
// any change when the record has no session, may not start yet or is already hosted, so a repeated
// call does not restart a running host.
void PartyHost_Start(PartyData* party, int localClient, int controller, uint32_t sessionFlags, int privateSlots,
                     int publicSlots) {
  // A record without its session (the online start-up has not set it up) cannot be hosted.
  if (!party || !party->session) return;
  PartyData* partyRecord = Party_GetPartyRecord();
  PartyData* lobby = Party_GetLobbyParty();
  // A lobby must already be running. The party record may start while not running, but then either
  // the join record is a plain join or the lobby is running. PartyHost_StartPrivateParty sets the
  // flag after this call, so the value tested here is the one from before.
  if (!party->running) {
    if (Party_IsLobbyInstance(party)) return;
    if (!PartyJoin_IsPlainJoin(PartyJoin_GetRecord()) && !lobby->running) return;
  }
  if (Hosted(party)) return;
  Party_Stop(party);
  if (Party_IsLobbyInstance(party)) {
    // Hosting a lobby first ends the lobby phase of the party record. The matchmaking log is begun
    // only online and when a hosted party comes along.
    Party_StopLobbyPhase(partyRecord);
    if (Hosted(partyRecord) && !Live_IsSystemLink()) MatchmakingLog_Begin(controller);
  }
  ResetPlaylistHistory(party);
  Party_SetTrzRules(party, false);
  StartPresence(party, localClient, controller);
  if (!Party_IsLobbyInstance(party)) PartyHost_PublishOpenSlots(party);
  Dvar_SetStringByHash(SV_DVAR_GAME_TYPE, "g_gametype", Party_GetGameType());
  Party_RefreshGameTypeText();
  Party_RefreshMapText();
  // Member info is also written under this lock in PartyHost_AddLocalPlayer and
  // PartyHost_StoreMemberInfo, so code that holds it does not meet a half-cleared member.
  Sys_EnterCriticalSection(CRITSECT_PARTY);
  for (PartyMember& m : party->members) Party_ClearMemberSlot(&m);
  Sys_LeaveCriticalSection(CRITSECT_PARTY);
  party->groupCount = 0;
  // Stays zero until PartyHost_OnSessionCreated copies the new session's info in.
  std::memset(&party->sessionInfo, 0, sizeof(party->sessionInfo));
  party->privateSlots = static_cast<uint32_t>(privateSlots);
  party->publicSlots = static_cast<uint32_t>(publicSlots);
  // Has to be settled before the session completes, because PartyHost_OnSessionCreated seats the
  // local player in this slot.
  party->hostSlot = static_cast<int8_t>(DrawHostSlot(party, controller, privateSlots, publicSlots));
  // Must come before Session_Create: PartyHost_OnSessionCreated ignores a record that is not yet
  // marked as hosted.
  PartyHost_InitRecord(party, controller);
  // The session's create completes over the peer network, which nothing else starts at the menu.
  NET_StartPeerNetwork(!Live_IsSystemLink());
  NET_PeerNetworkFrame();
  Session_Create(party->session, controller, sessionFlags, privateSlots, publicSlots);
  party->votePassed = 0;
  party->hostMigratable = 1;
  party->lastMigrationCheckTime = 0;
  PartyHost_SetPhase(party, PARTY_PHASE_WAITING);
  Party_UpdatePlayerCountTexts(party);
  party->lastClientInfoTime = 0;
  // A session whose creation finished at once is ready now; otherwise the host frame sees it.
  if (Session_IsValid(party->session)) PartyHost_OnSessionCreated(controller, party->session);
}

// The session is created with all its slots private, and afterwards the record is changed to call
// them public. With a limit of 4, PartyHost_Start receives 4 private and 0 public slots, and the
// record ends up with 0 private and 4 public. The player limit dvars are touched only when the
// party is to run.
void PartyHost_StartPrivateParty(int localClient, int controller, bool running, uint32_t sessionFlags) {
  const int players = IntSetting("party_maxPrivatePartyPlayers");
  if (running) {
    SetIntSetting("party_maxplayers", players);
    Dvar_SetIntByHash(SESSION_DVAR_PRIVATE_CLIENTS, "sv_privateClients", 0);
  }
  PartyData* party = Party_GetPartyRecord();
  PartyHost_Start(party, localClient, controller, sessionFlags, players, 0);
  party->privateSlots = 0;
  party->publicSlots = static_cast<uint32_t>(players);
  party->running = running ? 1 : 0;
}

// Makes the record's host this machine, hence the loopback address, and resets what belongs to one
// hosting: votes, countdowns, backout state and host times. Members, slots and session info are
// not reset here; PartyHost_Start does that before the call.
void PartyHost_InitRecord(PartyData* party, int) {
  party->hostAddress = NetAdr{};
  party->hostAddress.type = NA_LOOPBACK;
  party->hostAddress.port = 0;
  party->hosting = 1;
  party->inUse = 1;
  party->lobbyState = 0;
  party->matchStartAllowed = 0;
  party->localVote = 0;
  party->countdownEndTime = party->intermissionEndTime = 0;
  party->backoutWithMigration = party->backingOut = 0;
  party->presenceSequence = 0;
  party->backoutMask = 0;
  Party_ClearHostTimes(party);
  // The rules cache is shared and not part of a record. Clearing it for the party record as well
  // would drop the snapshots that lobby members still depend on.
  if (Party_IsLobbyInstance(party)) PartyHost_ClearRulesCache();
}

// Finishes the start once the session exists, called either directly by PartyHost_Start or later.
// The record is found through its session, and a completion for a record that has stopped hosting
// meanwhile is ignored.
void PartyHost_OnSessionCreated(int controller, SessionData* session) {
  PartyData* party = Party_FromSession(session);
  if (!party || !Hosted(party)) return;
  static_assert(sizeof(SessionInfo) == sizeof(PartySessionInfo));
  // The record keeps the info as raw bytes of the same size, which the party state and the lobby
  // invitation to carried members send on unchanged.
  SessionInfo info{};
  std::memcpy(info.keyId, session->keyId, sizeof(info.keyId));
  std::memcpy(info.hostAddress, session->hostAddress, sizeof(info.hostAddress));
  std::memcpy(info.key, session->key, sizeof(info.key));
  std::memcpy(&party->sessionInfo, &info, sizeof(info));
  const int localClient = 0;
  // During a migration the members already have their slots, so the local player is not added and
  // the ready time stays. The steps after this block run in both cases.
  if (!party->migration.migrating) {
    PartyHost_AddLocalPlayer(party, localClient, party->hostSlot);
    // Comes after the local player is seated: carried members prefer their party slot number, and
    // the host's own slot must be taken by then.
    if (Party_IsLobbyInstance(party) && Hosted(Party_GetPartyRecord())) PartyHost_CarryPartyIntoLobby(controller);
    Session_SetLocalTalkerMask(session, SESSION_ALL_MEMBER_BITS);
    uint32_t now = Sys_GetTimeMs();
    // A clock reading of 0 is stored as 1, so a ready host does not carry a zero time.
    party->hostReadyTime = now ? now : 1;
  }
  // Registered, the session carries the marker a match start asks for.
  Session_StartMatch(controller, session);
  // Joining players measure this host before they ask to join: its probe replies start here.
  Session_StartQoSAdvertisement(session);
  QZSteam_CreateOrUpdateLobby(session->publicSlots, session->privateSlots);
  PartyHost_StateChanged(party);
}

// Seats this machine's player in the given slot and takes it through the member states to PRESENT.
// An index outside the member array is ignored.
void PartyHost_AddLocalPlayer(PartyData* party, int localClient, int slot) {
  if (slot < 0 || slot >= PARTY_MEMBER_SLOTS) return;
  const int controller = Party_GetLocalClientRef(party, localClient).controller;
  PartyMemberInfo info;
  Party_BuildLocalMemberInfo(party, controller, &info);
  NetAdr address{};
  address.type = NA_LOOPBACK;
  address.registryIndex = NET_LOCAL_REGISTRY_INDEX;
  const uint64_t xuid = Live_GetXuid(controller);
  // The occupant is removed before the new data is written, otherwise the removal would act on the
  // local player's own entry.
  if (Party_IsMemberSlotUsed(party, slot)) Party_RemoveMember(party, slot, 0, "addPlayerAtSlot");
  PartyMember& m = party->members[slot];
  Sys_EnterCriticalSection(CRITSECT_PARTY);
  m.info = info;
  m.privateSlot = 1;
  m.xuid = xuid;
  m.sessionFlags = 3;
  m.statusTime = Sys_GetTimeMs();
  Sys_LeaveCriticalSection(CRITSECT_PARTY);
  m.byteStat = 0;
  // The same player may still be registered under another slot of the session. That entry is
  // removed so one xuid does not hold two slots.
  const int elsewhere = Session_FindMemberByXuid(party->session, xuid);
  if (elsewhere >= 0 && elsewhere != slot) Party_RemoveMember(party, elsewhere, 0, "clearingOldSlot");
  const uint8_t hostInfo[PARTY_HOST_INFO_SIZE] = {};
  // Two steps on purpose: any status but PRESENT makes PartyHost_SetMemberState clear the
  // acknowledged version, the known masks and the rules held. Going straight to PRESENT would keep
  // what the slot's previous occupant had acknowledged.
  PartyHost_SetMemberState(party, slot, address, hostInfo, PARTYSTATUS_JOINED);
  PartyHost_SetMemberState(party, slot, address, hostInfo, PARTYSTATUS_PRESENT);
}

// Brings a hosted record back to regular service. Timers, masks and version are renewed for any
// hosted record; slots and limits only if it owns the platform lobby; the announcement and
// presence only if it is also running.
void PartyHost_Resume(PartyData* party, int) {
  if (!Hosted(party)) return;
  const uint32_t now = Sys_GetTimeMs();
  for (int i = 0; i < PARTY_MEMBER_SLOTS; ++i) {
    PartyMember& m = party->members[i];
    // Restarted so that the time before the resume is not counted as silence from the member.
    if (m.status != PARTYSTATUS_EMPTY) m.statusTime = now;
    // Empty masks mean nothing is assumed known, so the next state carries the full record of each
    // used slot.
    if (Party_IsMemberSlotUsed(party, i)) m.knownMask = m.knownTalkerMask = m.knownInfoMask = 0;
  }
  // Moves the version past the last one sent, so earlier acknowledgements no longer count as up to
  // date.
  PartyHost_BumpVersion(party);
  party->lastHostPingTime = party->lastHostMessageTime = now;
  party->backingOut = 0;
  if (!Party_OwnsPlatformLobby(party)) return;
  if (!Party_IsLobbyInstance(party)) Dvar_SetIntByHash(SESSION_DVAR_PRIVATE_CLIENTS, "sv_privateClients", 0);
  SetIntSetting("party_maxplayers", Session_GetTotalSlots(party->session));
  Party_UpdatePlayerCountTexts(party);
  PartyHost_PublishOpenSlots(party);
  if (!party->running) return;
  PartyHost_StateChanged(party);
  // The lobby goes back to its waiting phase. The party record shows its own presence only while
  // no lobby is running, as the lobby's presence takes precedence.
  if (Party_IsLobbyInstance(party)) {
    Presence_SetInLobby(0);
    PartyHost_SetPhase(party, PARTY_PHASE_WAITING);
  } else if (!Party_GetLobbyParty()->running) {
    Presence_SetInParty(0);
  }
}

// Decides which of the two records the one platform lobby speaks for. A running record in use owns
// it. One that is not running owns it only while the other is not both in use and running: an idle
// party record beside a running lobby gets false, but with both idle each gets true.
bool Party_OwnsPlatformLobby(const PartyData* party) {
  if (!party || !party->inUse) return false;
  const PartyData* lobby = Party_GetLobbyParty();
  const PartyData* partyRecord = Party_GetPartyRecord();
  const bool lobbyActive = lobby->inUse && lobby->running;
  const bool partyActive = partyRecord->inUse && partyRecord->running;
  if (party->running) return true;
  return party == partyRecord ? !lobbyActive : !partyActive;
}

// Counts how many more players fit, given the members already present. The result can be negative;
// PartyHost_PublishOpenSlots clamps it.
int PartyHost_CountOpenSlots(const PartyData* party, int present) {
  const int total = Session_GetTotalSlots(party->session);
  const int one = CountTeam(party, 1), two = CountTeam(party, 2);
  const int controller = 0;
  if (Party_IsLobbyInstance(party) && !PrivateMatch() && !Live_IsSystemLink() &&
      Playlist_IsPartyTeams(controller, Playlist_GetIndexFromNumber(controller, IntSetting("playlist")))) {
    // A party-teams playlist is filled by whole parties: closed once both teams have members,
    // otherwise open for as many players as the host's own party has.
    return one > 0 && two > 0 ? 0 : Party_CountMembers(Party_GetPartyRecord());
  }
  // Room on the smaller team, less the members without a team. With 12 slots, teams of 2 and 4 and
  // 7 present, that is 6 - 2 - 7 + 2 + 4 = 3: four places on the smaller team, one of them kept
  // for the member not yet on a team.
  if (PartyHost_IsTeamChoiceActive(party)) return total / 2 - (one < two ? one : two) - present + one + two;
  return total - present;
}

void PartyHost_PublishOpenSlots(PartyData* party) {
  if (!party || (Party_IsLobbyInstance(party) && PrivateMatch())) return;
  const int open = PartyHost_CountOpenSlots(party, Party_CountMembers(party));
  // Through the responder's setter: a changed count marks the advertisement for its next update.
  Live_SetAvailableSlots(0, static_cast<uint32_t>(open > 0 ? open : 0));
}

// The lobby takes the id when both records are hosted. If neither is hosted, the id is not stored.
void Party_SetPlatformLobbyId(uint64_t id) {
  PartyData* lobby = Party_GetLobbyParty();
  if (Hosted(lobby)) {
    lobby->steamLobbyId = id;
  } else if (Hosted(Party_GetPartyRecord())) {
    Party_GetPartyRecord()->steamLobbyId = id;
  }
}

void Party_SetMemberServerResult(PartyData* party, int slot, int score, int score2) {
  if (!party || slot < 0 || slot >= PARTY_MEMBER_SLOTS) return;
  PartyMember& m = party->members[slot];
  // Limited to what 16 bits hold, because the member record sends two bytes: 70000 becomes 65535
  // and -5 becomes 0.
  m.score = static_cast<uint16_t>(score < 0 ? 0 : score > 65535 ? 65535 : score);
  m.score2 = static_cast<uint32_t>(score2);
  PartyHost_MemberChanged(party, slot, 2);
}

void PartyHost_ArmMigrateBeforeSearch(PartyData* party) {
  if (party && Dvar_GetBoolByHash(Dvar_HashName("pt_migrateBeforeAdvertise"))) party->migrateBeforeSearch = 1;
}

// True tells the caller that the search has to wait, either for the members to hear the state or
// because a migration has just begun. False means it can go ahead.
bool PartyHost_MigrateBeforeSearch(PartyData* party, int controller) {
  if (!party || !party->migrateBeforeSearch) return false;
  // The members first hear the new lobby state; a migration before that would lose it.
  if (int32_t(Sys_GetTimeMs() - party->hostStartTime) < PARTY_MIGRATE_BEFORE_SEARCH_WAIT_MS) return true;
  // Cleared before the decision, so one arming leads to at most one migration.
  party->migrateBeforeSearch = 0;
  int used = 0;
  for (int slot = 0; slot < PARTY_MEMBER_SLOTS; slot++) used += Party_IsMemberSlotUsed(party, slot) ? 1 : 0;
  // With local players alone there is nobody to hand the host role to.
  if (used <= Party_CountLocalPresentMembers(party)) return false;
  PartyMigration_Begin(party, controller);
  return true;
}


void Party_SetTrzRules(PartyData* party, bool on) {
  if (!party || (party->trzRules != 0) == on) return;
  party->trzRules = on ? 1 : 0;
  if (Hosted(party)) PartyHost_StateChanged(party);
}

// Only bumps the version and leaves the send timers alone, so members get the change with their
// next regular update.
void Party_SetUsesServerAcquisition(PartyData* party, bool on) {
  if (!party) return;
  const bool changed = (party->usesServerAcquisition != 0) != on;
  party->usesServerAcquisition = on ? 1 : 0;
  if (changed && party->running && Hosted(party)) PartyHost_BumpVersion(party);
}

// Gives a party member a slot in the lobby and sends it what it needs to join: the session info,
// the slot counts and whether joining in progress is allowed.
void PartyHost_AddPartyMemberToLobby(int controller, int partySlot, const NetAdr& address) {
  PartyData* lobby = Party_GetLobbyParty();
  const PartyMember& pm = Party_GetPartyRecord()->members[partySlot];
  int slot = -1;
  // Keeps the party slot number where possible. Both tests must pass, so a slot with any status
  // but EMPTY is left alone even if it does not count as used.
  if (!Party_IsMemberSlotUsed(lobby, partySlot) && lobby->members[partySlot].status == PARTYSTATUS_EMPTY) {
    slot = partySlot;
  } else if (PartyHost_ReserveSlot(lobby, pm.xuid, PartyJoinTicket{}, &slot) != 1) {
    // Without a reserved slot the index would still be -1, and the code below uses it on the
    // member array.
    Com_Error(ERR_DROP, "EXE_FAILED_ADD_LOBBY");
  }
  PartyHost_AddPlayerAtSlot(lobby, controller, slot, address, pm.xuid, pm.hostInfo, 1, pm.sessionFlags, &pm.info,
                            pm.info.skill, pm.info.skillBucket, pm.byteStat);
  // The member has a place but has not answered yet. PartyHost_StoreMemberInfo commits a joining
  // member when its info arrives.
  lobby->members[slot].status = PARTYSTATUS_JOINING;
  lobby->members[slot].statusTime = Sys_GetTimeMs();
  uint8_t buffer[PARTY_PRESENCE_MESSAGE_SIZE];
  NetMsg msg;
  MSG_Init(&msg, buffer, sizeof(buffer));
  PartyHost_WritePresenceHead(&msg, false);
  MSG_WriteData(&msg, &lobby->sessionInfo, sizeof(lobby->sessionInfo));
  MSG_WriteByte(&msg, Session_GetPublicSlots(lobby->session));
  MSG_WriteByte(&msg, Session_GetPrivateSlots(lobby->session));
  MSG_WriteBit(&msg, (Session_GetFlags(lobby->session) & SESSION_FLAG_JOIN_IN_PROGRESS) != 0);
  // Sent over the reliable channel, unlike the pings and states, which are simply sent again.
  NET_ReliableSendMsg(address, &msg, PARTY_PRESENCE_SOURCE);
}

// Moves the remote party members into the new lobby. Local players are counted but skipped, and so
// is a member whose address the lobby already has, which makes a repeated call harmless for it.
void PartyHost_CarryPartyIntoLobby(int controller) {
  PartyData* lobby = Party_GetLobbyParty();
  PartyData* partyRecord = Party_GetPartyRecord();
  int carried = 0, local = 0;
  for (int i = 0; i < PARTY_MEMBER_SLOTS; ++i) {
    if (!Party_IsMemberPresent(partyRecord, i)) continue;
    NetAdr address{};
    Session_GetMemberAddress(&address, partyRecord->session, i);
    if (NET_IsLocalAddress(address) || Live_IsLocalXuid(partyRecord->members[i].xuid)) {
      ++local;
      continue;
    }
    // The lookup answers 255 when no member has the address.
    if (Party_FindMemberByAddressFrom0(lobby, address) != 255) continue;
    PartyHost_AddPartyMemberToLobby(controller, i, address);
    ++carried;
  }
  // Two carried members against one local player arm the migration; one against one does not.
  if (carried > local) PartyHost_ArmMigrateBeforeSearch(lobby);
}
