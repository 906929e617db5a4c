#pragma once
// The lobby and party records as the client's online commands drive them: starting and
// stopping, hosting, the host's private slots and match start, votes and the playlist the
// lobby plays.

#include <cstdint>

#include "online/party/party.h"
#include "online/party/party_data.h"

struct SessionData;

// The party record (the player's own party, beside the lobby record).
PartyData* Party_GetPartyRecord();
// Not built yet: the record's lobby phase runs (members gathered in the lobby menus).
bool Party_IsRunning(const PartyData* party);
// The lobby's game session.
SessionData* Party_GetLobbySession();
// Stops a record: reason 0 plain, 2 silently (a back-out).
void Party_StopWithReason(PartyData* party, int reason);
// Starts the record's lobby phase for a controller.
void Party_StartLobby(PartyData* party, int controller, bool keepMembers);
// Zeroes all member slots.
void Party_ClearMembers(PartyData* party);
// The local player's map-vote choice.
void Party_SetVote(PartyData* party, int choice);
// Not built yet: the host's mark that the party disbands when the round ends.
void Party_SetDisbandAfterRound(PartyData* party, bool disband);
// Not built yet: the map and game-type display texts.
void Party_RefreshMapText();
void Party_RefreshGameTypeText();
// The player-count texts of a record for the menus: "party_lobbyPlayerCount" (the present
// members, at least 1, of the session's slots), "party_partyPlayerCount" (that count and the
// host's name, the local name without members) and "party_partyPlayerCountNum".
void Party_UpdatePlayerCountTexts(const PartyData* party);
// Every tuning setting of the party back to its default.
void Party_ResetTuningSettings();
// The current entry of the lobby's playlist; the lobby picks its next playlist entries for a
// controller; the vote rotation advances (keep: to the vote's alternative entry).
int Party_GetPlaylist(const PartyData* party);
void Party_ChooseNextPlaylists(int controller);
void Party_AdvancePlaylist(int controller, bool keep);
// Not built yet: restarts the timer of the search for missing downloadable content.
void Party_ResetContentSearchTimer();

// Lobby phases (bits 2..6 of the lobby state) and the other bits the host sets.
constexpr uint32_t PARTY_PHASE_WAITING = 4;
constexpr uint32_t PARTY_PHASE_MAKING_TEAMS = 8;
constexpr uint32_t PARTY_PHASE_REBALANCE = 16;
constexpr uint32_t PARTY_PHASE_COUNTDOWN = 32;
constexpr uint32_t PARTY_PHASE_INTERMISSION = 64;
constexpr uint32_t PARTYSTATE_TEAMS_READY = 1u << 7;
constexpr uint32_t PARTYSTATE_WAITING_FOR_HOST = 1u << 8;
// "go" to a late member goes at most this often (ms).
constexpr uint32_t PARTY_GO_INTERVAL = 2000;
constexpr int PARTY_GO_TEXT_SIZE = 256;

// Hosting: starts hosting the record with a session of those slots; starts the player's own
// party as its host (running: its lobby phase runs); the record's host-side start values; the
// session layer's word that a hosted session exists; taking the record over again after a
// migration or a lobby-phase start.
void PartyHost_Start(PartyData* party, int localClient, int controller, uint32_t sessionFlags, int privateSlots,
                     int publicSlots);
void PartyHost_StartPrivateParty(int localClient, int controller, bool running, uint32_t sessionFlags);
void PartyHost_InitRecord(PartyData* party, int controller);
void PartyHost_OnSessionCreated(int controller, SessionData* session);
void PartyHost_AddLocalPlayer(PartyData* party, int localClient, int slot);
// The party's present members enter the lobby its host has just created.
void PartyHost_CarryPartyIntoLobby(int controller);
// One present member of the party record, reached at `address`, joins the lobby in its own slot
// (or a reserved one) and is told the lobby's session.
void PartyHost_AddPartyMemberToLobby(int controller, int partySlot, const NetAdr& address);
// The client's game ends while this machine hosts the lobby's match.
void PartyHost_OnClientGameShutdown(PartyData* party);
void PartyHost_Resume(PartyData* party, int localClient);
// The slots advertised to joiners, and their publication for the platform presence.
int PartyHost_CountOpenSlots(const PartyData* party, int present);
void PartyHost_PublishOpenSlots(PartyData* party);
void Party_SetPlatformLobbyId(uint64_t id);
void Party_SetMemberServerResult(PartyData* party, int slot, int score, int score2);
void PartyHost_ArmMigrateBeforeSearch(PartyData* party);
// The armed step before a search: true while it waits for the lobby state to be a second old or
// once it started a host migration; false when nothing was armed or nobody else could host.
bool PartyHost_MigrateBeforeSearch(PartyData* party, int controller);
constexpr int PARTY_MIGRATE_BEFORE_SEARCH_WAIT_MS = 1000;
bool Party_OwnsPlatformLobby(const PartyData* party);
void Party_SetTrzRules(PartyData* party, bool on);
// Whether the lobby plays on an acquired dedicated server; a hosted change reaches the members.
void Party_SetUsesServerAcquisition(PartyData* party, bool on);

// The lobby: the host frame, its phase machine, teams and the match start.
void PartyHost_Frame(PartyData* party, int localClient);
void PartyHost_SetPhase(PartyData* party, uint32_t phase);
void PartyHost_UpdateLobbyPhase(PartyData* party, int localClient);
void PartyHost_TallyAndMakeTeams(PartyData* party, int controller);
void PartyHost_MakeTeams(PartyData* party, int controller);
bool PartyHost_BalanceTeams(PartyData* party, int controller, int playerCount);
// Groups of members who came together; without an output array the record's own are filled.
void PartyHost_BuildGroups(PartyData* party, PartyGroup* groupsOut, int* countOut, int* skillSumOut);
bool PartyHost_AreTeamsReady(const PartyData* party);
bool PartyHost_IsTeamChoiceActive(const PartyData* party);
// The team (0, 1 or 2) a member whose state is set plays on.
int PartyHost_ChooseTeam(PartyData* party, int slot);
void PartyHost_SetMemberTeamByXuid(PartyData* party, uint64_t xuid, int team);
bool PartyHost_IsStillConnecting(const PartyData* party);
bool PartyHost_ArePartyClientsUpToDate(const PartyData* party);
bool PartyHost_IsServerReady(PartyData* party);
void PartyHost_RefreshLocalMemberInfo(PartyData* party, int controller);
// Asks the lobby to start its match in the next host frame.
void PartyHost_RequestMatchStart(PartyData* party);
void PartyHost_StartMatch(PartyData* party, int localClient);
void PartyHost_SendGo(PartyData* party, int slot, const char* map, const char* gameType, uint32_t minInterval);
void PartyHost_LoadMap(int localClient, const char* map, const char* gameType);
// The map and game type the lobby plays ("ui_mapname", "ui_gametype").
const char* Party_GetMapName();
// Hosting, and not playing on an acquired dedicated server.
bool Party_IsLocalHost(const PartyData* party);
const char* Party_GetGameType();

// Removal: every way a member leaves ends in Party_RemoveMember (party_lobby.h).
void PartyHost_ClearSlot(PartyData* party, int slot);
void PartyHost_SendEndParty(PartyData* party, int slot, const char* trace, int reason, bool flush);
void PartyHost_DemoteMember(PartyData* party, int slot);
void PartyHost_KickFromParty(PartyData* party, int slot);
void PartyHost_KickFromLobby(PartyData* party, int slot, int notify, const char* trace);
bool Party_IsPartyHostXuid(uint64_t xuid);
void PartyHost_CheckTimeouts(PartyData* party);
void PartyHost_CheckTimeoutsInMatch(PartyData* party);
void PartyHost_OnServerJoinCanceled(PartyData* lobby, int slot);
void PartyHost_OnServerJoinAccepted(PartyData* lobby, int slot);
void PartyHost_PurgeUnusedSlots(PartyData* party);
// The head of "pa_presence" (left the lobby or carried into one).
void PartyHost_WritePresenceHead(NetMsg* msg, bool leftLobby);

// Sends the changed party state; changes the private slots; tells the party's members that it
// leaves the lobby.
void PartyHost_StateChanged(PartyData* party);
// Reliably to every present member other than the host that the session has registered (with
// onlyXuid: only to that player).
void PartyHost_SendToPresentMembers(const PartyData* party, const NetMsg* msg, uint64_t onlyXuid = 0);
// The lobby slots of the player's talkers in the party session (18 bits; 0 without a party).
uint32_t PartyHost_PartyTalkersInLobby(const PartyData* party, int slot);
// The menus' map vote shows the lobby's two vote entries (entry a in slot 0, b in slot 1) when
// they change, on the host and on a member.
void Party_SetMapVoteHook(void (*show)(int localClient, int entry, int slot));
void Party_ShowMapVote(const PartyData* party);
// After the host changed the lobby's settings: the hosted lobby's members get its new state.
void Party_HostUpdateLobby();
void PartyHost_UpdatePrivateSlots(PartyData* party, int publicSlots, int privateSlots);
void PartyHost_ReturnPartyFromLobby(PartyData* party);
