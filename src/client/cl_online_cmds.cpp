// The client's console commands that the menus run for the online flow: the reliable "cmd",
// the lobby and party starts and stops (a lobby start waits in a queue while a local-server
// restart is expected), the host's commands for the lobby, the playlist, sign-in, the platform's
// overlays and joins, and the profile and screen refreshes.

#include "client/cl_online_cmds.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "client/cl_connect.h"
#include "client/cl_controller.h"
#include "client/cl_gamer_profile.h"
#include "client/cl_local.h"
#include "client/cl_main.h"
#include "core/config/cmd_buffer.h"
#include "core/config/cmd_tokenizer.h"
#include "core/config/dvar.h"
#include "core/platform/com_error.h"
#include "core/platform/com_init.h"
#include "core/platform/sys_main.h"
#include "core/platform/sys_paths.h"
#include "online/party/matchmaking.h"
#include "online/party/party.h"
#include "online/party/party_content_version.h"
#include "online/party/party_host.h"
#include "online/party/party_lobby_members.h"
#include "online/party/party_messages.h"
#include "online/party/party_session.h"
#include "online/party/playlist.h"
#include "online/platform/live_flow.h"
#include "online/platform/live_loading.h"
#include "online/platform/live_main.h"
#include "online/platform/live_online_data.h"
#include "online/platform/live_pending_join.h"
#include "online/platform/live_session.h"
#include "online/platform/online_net.h"
#include "online/platform/qz_steam_lobby.h"
#include "online/platform/qz_steam.h"
#include "playerdata/live_storage_prestige.h"
#include "playerdata/match_rules.h"
#include "playerdata/rank_table.h"
#include "render/backend/r_thread.h"
#include "server/sv_client_kick.h"
#include "server/sv_init.h"
#include "server/sv_main.h"
#include "server/sv_maplist.h"
#include "ui/lui/lui.h"
#include "ui/menus/ui_main.h"

namespace {

constexpr uint32_t kDvarSigninRequest = 0xAD5D40BE;
constexpr uint32_t kDvarOnlineLobby = 0x8DA26386;
constexpr uint32_t kDvarPublicLobbyStarted = 0xF673C9A7;
constexpr uint32_t kDvarSystemLinkKillsServer = 0xC8524E96;
constexpr uint32_t kDvarLocalServerStarting = 0x0F2A5E83;
constexpr uint32_t kDvarInGameMenu = 0xBE8267BD;
constexpr uint32_t kDvarPlaylist = 0xE2CFFDDD;
constexpr int kSigninRequestSize = 64;
constexpr const char* kSinglePlayerExecutable = "q7sp";
constexpr int kMenuPrivateLobby = 6;
constexpr int kStopBackOut = 2;
constexpr uint32_t kSessionFlagPrivateMatchClear = 8;

struct LobbyStart {
  int localClient;
  int controller;
};
LobbyStart s_lobbyStarts[CL_LOBBY_START_QUEUE];
uint32_t s_lobbyStartCount;
uint32_t s_signinRequests;      // bit per controller: a sign-in prompt is wanted
uint32_t s_liveSigninRequests;  // bit per controller: an online sign-in prompt is wanted

bool RestartExpected() { return g_clFlags.localServerRestart != 0; }
bool LocalServerRunning() { return g_clFlags.localServerRunning != 0; }

uint32_t ControllerBit(int controller) {
  return controller >= 0 && controller < 32 ? 1u << controller : 0;
}

// The lobby hosted here, in use; the private-slot and session commands also want the online
// lobby's setting on.
PartyData* HostedLobby() {
  PartyData* lobby = Party_GetLobbyParty();
  return Party_IsInUse(lobby) && Party_IsHosting(lobby) ? lobby : nullptr;
}

int PrivateClients() { return Dvar_GetIntByHash(SV_DVAR_PRIVATE_SLOTS); }

void SetPrivateClients(int value) {
  if (Dvar* slots = Dvar_FindByHash(SV_DVAR_PRIVATE_SLOTS)) Dvar_SetInt(slots, value);
}

// The party session's tasks are cancelled; the session itself stays.
void ResetPartySessionTasks() { Session_WaitForTasks(Session_GetPartySession(), SESSION_MASK_NO_SEARCH, 0, true); }

// The reasons of a failed online check whose popup leads to an online sign-in prompt.
bool IsLiveSigninReason(int reason) { return reason == 1 || reason == 2 || reason == 8; }

void Cmd_f() {
  if (Cmd_Argc() < 2) return;
  if (CL_GetConnectionState(0) != CA_ACTIVE && !LocalServerRunning()) return;
  char line[CL_COMMAND_SIZE];
  Cmd_ArgsFrom(1, line, sizeof(line));
  CL_AddReliableCommand(0, line);
}

void StartLobby_f() { CL_StartLobby(0, Cmd_ControllerIndex()); }
void StartPrivateParty_f() { CL_StartPrivateParty(0, Cmd_ControllerIndex()); }
void StartLocalPrivateParty_f() { CL_StartLocalPrivateParty(0, Cmd_ControllerIndex()); }

void StopPrivateParty_f() {
  PartyData* party = Party_GetPartyRecord();
  PartyJoin_Cancel();
  Party_Stop(party);
  PartyJoin_CancelForParty(party);
}

void StopLobby(int reason) {
  PartyData* lobby = Party_GetLobbyParty();
  PartyData* party = Party_GetPartyRecord();
  const int controller = Cmd_ControllerIndex();
  PartyJoin_Cancel();
  Party_StopWithReason(lobby, reason);
  PartyHost_ReturnPartyFromLobby(party);
  PartyJoin_CancelForParty(lobby);
  Dvar_SetBoolByHash(kDvarPublicLobbyStarted, "", false);
  if (Live_IsOnlineGame() && !Party_IsInUse(party)) CL_StartPrivateParty(0, controller);
}

void StopParty_f() { StopLobby(0); }
void StopLobbyBackout_f() { StopLobby(kStopBackOut); }

void StartPrivateMatch_f() {
  R_BeginBackgroundScreenUpdate();
  const int controller = CL_GetLocalClientControllerIndex(0);
  PartyData* lobby = Party_GetLobbyParty();
  PartyJoin_CancelForParty(lobby);
  Matchmaking_StopQosProbes();
  Session_PollTasks();
  Party_Stop(lobby);
  Party_StartLobby(lobby, controller, false);
  ResetPartySessionTasks();
  Voice_ResetSessionTalkers(Session_GetPartySession());
  Party_ClearMembers(lobby);
  const uint32_t flags = Session_GetLobbyFlags(controller) & ~kSessionFlagPrivateMatchClear;
  Party_ResetTuningSettings();
  Presence_SetInLobby(controller);
  SetPrivateClients(0);
  PartyHost_Start(lobby, 0, controller, flags, 0, Party_GetMaxPlayers(lobby));
  MatchRules_SetUsingMatchRules(true);
  R_EndBackgroundScreenUpdate();
}

void PartyGo_f() {
  if (!Live_IsSystemLink() || Dvar_GetBoolByHash(kDvarSystemLinkKillsServer)) {
    CL_KillLocalServer(1);
  } else {
    Com_ReturnToMainMenu("EXE_SERVERKILLED");
  }
  if (Dvar_GetBoolByHash(kDvarOnlineLobby) && Session_IsMatchStarted(Party_GetLobbySession())) {
    PartyHost_RequestMatchStart(Party_GetLobbyParty());
  }
}

void PartyVote_f() {
  if (Cmd_Argc() < 2) return;
  Party_SetVote(Party_GetLobbyParty(), atoi(Cmd_GetArg(1)));
}

void UpdatePartyState_f() {
  if (PartyData* lobby = HostedLobby()) PartyHost_StateChanged(lobby);
}

void PartyDisbandAfterRound_f() {
  if (PartyData* lobby = HostedLobby()) Party_SetDisbandAfterRound(lobby, !Dvar_GetBoolByHash(kDvarOnlineLobby));
}

void PartyBackout_f() {
  PartyData* party = Party_GetPartyRecord();
  if (!Party_IsInUse(party) || Party_IsRunning(party)) return;
  if (CL_GetConnectionState(0) < CA_ACTIVE) {
    PartyHost_ReturnPartyFromLobby(party);
  } else {
    CL_AddReliableCommand(0, "partybackout");
  }
}

void JoinPasswordParty_f() {
  if (PartyJoin_IsActive() && PartyJoin_GetPasswordState() == 1) PartyJoin_SetPasswordState(2);
}

void SessionUpdate_f() {
  PartyData* lobby = HostedLobby();
  if (!lobby || !Dvar_GetBoolByHash(kDvarOnlineLobby)) return;
  const int controller = Cmd_ControllerIndex();
  CL_SessionSlots slots = CL_LobbySessionSlots(Party_GetMaxPlayers(lobby), PrivateClients());
  const uint32_t flags = Session_GetLobbyFlags(controller);
  SessionData* session = Session_GetGameSession();
  if (Session_SettingsDiffer(session, slots.publicSlots, slots.privateSlots, flags)) {
    PartyHost_UpdatePrivateSlots(lobby, slots.publicSlots, slots.privateSlots);
    Session_Modify(controller, session, slots.publicSlots, slots.privateSlots, flags);
  }
  Party_RefreshMapText();
  Party_RefreshGameTypeText();
  Party_UpdatePlayerCountTexts(lobby);
}

void TogglePrivateSlots_f() {
  PartyData* lobby = HostedLobby();
  if (!lobby || !Dvar_GetBoolByHash(kDvarOnlineLobby)) return;
  SetPrivateClients(CL_NextPrivateSlots(PrivateClients(), Party_GetMaxPlayers(lobby)));
}

void ResetDlcSearchTimer_f() { Party_ResetContentSearchTimer(); }

void DownloadPlaylist_f() {
  const bool inGame = CL_GetConnectionState(0) == CA_ACTIVE && !RestartExpected();
  if (inGame || Live_IsLobbyHostingPreMatch() || (RestartExpected() && !Dvar_GetBoolByHash(kDvarLocalServerStarting))) {
    Live_ApplyPlaylistUpdate();
    return;
  }
  Playlist_RequestFile();
  if (Live_IsOnlineGame() && !Dvar_GetBoolByHash(kDvarOnlineLobby)) {
    PartyJoin_Cancel();
    Party_StopWithReason(Party_GetLobbyParty(), kStopBackOut);
    Dvar_SetBoolByHash(kDvarInGameMenu, "", false);
    UI_SetActiveMenu(0, kMenuPrivateLobby);
  }
}

void PlaylistPrimaryVetoed_f() { Party_AdvancePlaylist(Cmd_ControllerIndex(), false); }
void PlaylistChooseGame_f() { Party_ChooseNextPlaylists(Cmd_ControllerIndex()); }

// The controller in the first argument must be 0.
void CheckSigninController(const char* error) {
  if (Cmd_Argc() < 2) return;
  const int controller = atoi(Cmd_GetArg(1));
  if (controller >= 1) Com_Error(ERR_DROP, error, controller);
}

// This platform has no sign-in prompt.
void Signin_f() { CheckSigninController("\x1f" "Requiring signin on an invalid controller index %d"); }

void SigninLive_f() {
  CheckSigninController("\x1f" "Requiring live signin on an invalid controller index %d");
  const int controller = Cmd_ControllerIndex();
  int reason = LIVE_REASON_NONE;
  const bool online = Live_CanPlayOnline(controller, &reason);
  s_liveSigninRequests &= ~ControllerBit(controller);
  if (online) {
    UI_RunCompletionResolveAction(0);
  } else {
    UI_ClearCompletionResolve();
  }
}

void RequireSignin_f() {
  const int controller = Cmd_ControllerIndex();
  if (Live_IsControllerActive(controller)) {
    UI_ClearCompletionResolve();
    return;
  }
  int reason = LIVE_REASON_NONE;
  Live_CanPlayOnline(controller, &reason);
  CL_HandleSigninRefusal(controller, reason, false);
}

void RequireLiveSignin_f() {
  const int controller = Cmd_ControllerIndex();
  int reason = LIVE_REASON_NONE;
  if (Live_CanPlayOnline(controller, &reason)) {
    UI_ClearCompletionResolve();
    return;
  }
  CL_HandleSigninRefusal(controller, reason, true);
}

void OpenOnlineServicesDialog_f() {
  const int controller = Cmd_ControllerIndex();
  if (!Live_CanUseOnlineServices(controller)) {
    Live_OpenOnlineServicesDialog(controller);
  } else {
    UI_ClearCompletionResolve();
  }
}

void CancelConnectingDialog_f() {
  PartyJoin_Cancel();
  Live_ResetPendingJoin();
  UI_SetActiveMenu(0, UIMENU_NONE);
  if (!LUI_IsFrontend()) Com_Error(ERR_DROP, "XBOXLIVE_CANTJOINSESSION");
  UI_SetActiveMenu(0, UIMENU_MAIN);
}

void ShowFriendsList_f() { QZSteam_OpenInviteOverlay(Cmd_ControllerIndex()); }
void ShowMarketplace_f() { QZSteam_OpenStoreOverlay(Cmd_ControllerIndex()); }

void ConfirmInvite_f() {
  if (Live_IsUserOnline(Cmd_ControllerIndex())) {
    Live_BeginPendingJoin();
  } else {
    Live_SetJoinProcessing();
  }
}

void ConnectLobby_f() {
  uint64_t lobbyId = 0;
  if (!CL_ParseLobbyId(Cmd_GetArg(1), &lobbyId) || !QZSteam_JoinLobby(lobbyId, false)) {
    Live_ShowPartyEnded("PLATFORM_STEAM_JOIN_FAIL");
  }
}

// The single-player program sits beside this one; the relaunch quits this process.
void StartSingleplayer_f() {
  char path[1024];
  snprintf(path, sizeof(path), "%s/%s", Sys_GetExeDirectory(), kSinglePlayerExecutable);
  Sys_RequestRelaunch(path, " +set switchFromMP 1");
  Live_FlushPendingTasks();
}

void UpdateGamerProfile_f() { GamerProfile_UpdateFromDvars(0, true); }
void ResolveItemDefAction_f() { UI_RunCompletionResolveAction(0); }
void Nothing_f() {}

// A member's match start: its own lobby server goes, the host's game comes.
void KillLocalServerForMatch() { CL_KillLocalServer(1); }
void SetMatchAgentLimit(int limit) {
  if (MatchRulesData* rules = MatchRules_GetActiveData()) rules->agents = static_cast<uint8_t>(limit < 0 ? 0 : limit > 255 ? 255 : limit);
}

// A playlist entry's recipe becomes the active rules, in use, naming the game type.
bool LoadPlaylistRecipe(int controller, const char* gametype, int recipe) {
  MatchRulesData* rules = MatchRules_GetActiveData();
  if (!rules || !MatchRules_LoadPlaylistRecipe(rules->data, gametype, recipe, controller)) return false;
  Dvar_SetStringByHash(MAPLIST_DVAR_UI_GAMETYPE, "ui_gametype", MatchRules_GetGametype(rules->data));
  rules->usingMatchRules = 1;
  return true;
}
// A member's rules start from the defaults of the host's game type.
void LoadPartyDefaultRules(int gameTypeIndex, uint8_t* out, int size) {
  static uint8_t area[MATCH_RULES_AREA_SIZE];
  const char* gametype = MatchRules_GetGametypeName(static_cast<uint32_t>(gameTypeIndex));
  if (!gametype[0] || !LoadMatchRulesDefaultFromFF(area, gametype)) {
    Com_Error(ERR_DROP, "\x1f" "Couldn't load defaults ff for matchrules %s\n", gametype);
    return;
  }
  memcpy(out, area, static_cast<size_t>(size < MATCH_RULES_DATA_SIZE ? size : MATCH_RULES_DATA_SIZE));
}
void DropLobbyRules() {
  if (MatchRules_IsDefaultActive()) MatchRules_ResetActiveData();
}
void SetPlaylistRulesInUse(bool on) {
  if (MatchRulesData* rules = MatchRules_GetActiveData()) rules->usingMatchRules = on ? 1 : 0;
}

struct OnlineCommand {
  const char* name;
  CmdHandler handler;
  CmdFunction record;
};
// In the client's registration order.
OnlineCommand s_commands[] = {
    {"cmd", Cmd_f, {}},
    {"xstartlobby", StartLobby_f, {}},
    {"xstartprivateparty", StartPrivateParty_f, {}},
    {"xstopprivateparty", StopPrivateParty_f, {}},
    {"xstartlocalprivateparty", StartLocalPrivateParty_f, {}},
    {"xstartprivatematch", StartPrivateMatch_f, {}},
    {"xstopparty", StopParty_f, {}},
    {"resetdlcsearchtimer", ResetDlcSearchTimer_f, {}},
    {"xjoinpasswordparty", JoinPasswordParty_f, {}},
    {"xsessionupdate", SessionUpdate_f, {}},
    {"xtogprivateslots", TogglePrivateSlots_f, {}},
    {"startSingleplayer", StartSingleplayer_f, {}},
    {"updateGamerProfile", UpdateGamerProfile_f, {}},
    {"connect_lobby", ConnectLobby_f, {}},
    {"xpartygo", PartyGo_f, {}},
    {"xpartyvote", PartyVote_f, {}},
    {"xupdatepartystate", UpdatePartyState_f, {}},
    {"xpartydisbandafterround", PartyDisbandAfterRound_f, {}},
    {"xpartybackout", PartyBackout_f, {}},
    {"xstoplobbybackout", StopLobbyBackout_f, {}},
    {"downloadplaylist", DownloadPlaylist_f, {}},
    {"resolveItemDefAction", ResolveItemDefAction_f, {}},
    {"xshowmarketplace", ShowMarketplace_f, {}},
    {"confirmInvite", ConfirmInvite_f, {}},
    {"xplaylistchoosegame", PlaylistChooseGame_f, {}},
    {"upnp", Nothing_f, {}},
    {"xplaylistprimaryvetoed", PlaylistPrimaryVetoed_f, {}},
    {"xshowfriendslist", ShowFriendsList_f, {}},
    {"xsigninlive", SigninLive_f, {}},
    {"xsignin", Signin_f, {}},
    {"xrequirelivesignin", RequireLiveSignin_f, {}},
    {"xrequiresignin", RequireSignin_f, {}},
    {"xopenonlineservicesdialog", OpenOnlineServicesDialog_f, {}},
    {"xcancelconnectingdialog", CancelConnectingDialog_f, {}},
};

// The common start of the player's own party (local: on the local network only).
void StartPartyCommon(int localClient, int controller, bool local) {
  PartyData* lobby = Party_GetLobbyParty();
  PartyData* party = Party_GetPartyRecord();
  const bool hosting = Party_IsHosting(party);
  PartyJoin_CancelForParty(lobby);
  if (!hosting) PartyJoin_CancelForParty(party);
  Matchmaking_StopQosProbes();
  Session_PollTasks();
  Party_Stop(lobby);
  if (!hosting) Party_Stop(party);
  Party_ClearMembers(lobby);
  if (!hosting) Party_StartLobby(party, controller, false);
  Party_UpdateContentVersionStamp();
  if (!hosting) PartyHost_StartPrivateParty(localClient, controller, local, Session_GetLobbyFlags(controller));
  Presence_SetInParty(controller);
}

// The popup of a refused party start; the reasons that want an online sign-in leave its
// command for the menus.
void RefusePartyStart(int controller, int reason) {
  Live_ShowOnlineError(controller, reason, true, 0);
  if (IsLiveSigninReason(reason)) {
    if (Dvar* request = Dvar_FindByHash(kDvarSigninRequest)) Dvar_SetString(request, "xsigninlive;");
  }
}

const char* LobbyRankText(int rank, int prestige) { return Rank_GetTableValue(rank, prestige, RANK_TABLE_LEVEL_COLUMN); }
Material* LobbyRankIcon(int rank, int prestige, int flags) {
  Material* icon = nullptr;
  Rank_GetIcon(rank, prestige, 0, flags, &icon);
  return icon;
}
const char* LobbyLocalClanTag(int controller, int* style) {
  *style = GamerProfile_UseCobaltClanTag(controller);
  return GamerProfile_GetCobaltClanTagText(controller);
}
bool LobbyCustomRules() {
  const MatchRulesData* rules = MatchRules_GetActiveData();
  return rules && rules->usingMatchRules;
}

}  // namespace

void CL_RegisterOnlineCommands() {
  Party_SetMatchHooks({KillLocalServerForMatch, CL_ConnectToPartyHost, SetMatchAgentLimit, LiveStorage_StampMatchTimes,
                       SV_VirtualLobbyMode, MatchRules_OnLobbyMatchStarting, MatchRules_OnLobbyMatchEnded, DropLobbyRules, LoadPartyDefaultRules});
  Playlist_SetRulesHooks({LoadPlaylistRecipe, SetPlaylistRulesInUse});
  MatchRules_SetHooks({SV_IsLocalServerRunning});
  Party_SetLobbyDataHooks({LobbyRankText, LobbyRankIcon, LobbyLocalClanTag, LobbyCustomRules});
  for (OnlineCommand& command : s_commands) Cmd_AddCommand(command.name, command.handler, &command.record);
}

int CL_NextPrivateSlots(int privateClients, int maxPlayers) { return privateClients < 2 ? maxPlayers : 1; }

CL_SessionSlots CL_LobbySessionSlots(int maxPlayers, int privateClients) {
  CL_SessionSlots slots;
  slots.privateSlots = privateClients > 0 ? privateClients : 0;
  slots.publicSlots = maxPlayers - slots.privateSlots > 0 ? maxPlayers - slots.privateSlots : 0;
  return slots;
}

bool CL_ParseLobbyId(const char* text, uint64_t* lobbyId) {
  *lobbyId = 0;
  unsigned long long value = 0;
  if (!text || sscanf(text, "%32llu", &value) != 1) return false;
  *lobbyId = value;
  return true;
}

void CL_HandleSigninRefusal(int controller, int reason, bool live) {
  Live_ShowOnlineError(controller, reason, true, 0);
  if (live) {
    if (IsLiveSigninReason(reason)) {
      CL_SetSigninRequest("xsigninlive", controller, nullptr);
      s_liveSigninRequests |= ControllerBit(controller);
    } else if (reason != LIVE_REASON_ONLINE_DATA_MISSING) {
      UI_ClearCompletionResolve();
    }
    return;
  }
  if (reason == 12 || reason == 15) {
    s_signinRequests |= ControllerBit(controller);
    CL_SetSigninRequest("xsignin", controller, nullptr);
  } else {
    UI_ClearCompletionResolve();
  }
}

bool CL_IsSigninRequested(int controller, bool live) {
  return ((live ? s_liveSigninRequests : s_signinRequests) & ControllerBit(controller)) != 0;
}

void CL_ClearSigninRequests() {
  s_signinRequests = 0;
  s_liveSigninRequests = 0;
}

void CL_StartLobby(int localClient, int controller) {
  if (RestartExpected() && !LocalServerRunning() && !Live_IsSystemLink()) {
    for (uint32_t i = 0; i < s_lobbyStartCount; i++) {
      if (s_lobbyStarts[i].localClient == localClient) {
        s_lobbyStarts[i].controller = controller;
        return;
      }
    }
    for (uint32_t i = 0; i < s_lobbyStartCount; i++) {
      if (s_lobbyStarts[i].controller == controller) {
        s_lobbyStarts[i].localClient = localClient;
        return;
      }
    }
    if (s_lobbyStartCount < CL_LOBBY_START_QUEUE) s_lobbyStarts[s_lobbyStartCount++] = {localClient, controller};
    return;
  }
  const bool serverRunning = LocalServerRunning();
  if (!serverRunning) R_BeginBackgroundScreenUpdate();
  PartyData* lobby = Party_GetLobbyParty();
  Party_RefreshMapText();
  Party_RefreshGameTypeText();
  GamerProfile_SaveSettings(controller);
  PartyJoin_CancelForParty(lobby);
  Party_Stop(lobby);
  ResetPartySessionTasks();
  Session_Reset(Session_GetGameSession());
  Session_Reset(Session_GetSearchSession());
  Matchmaking_StopQosProbes();
  Session_PollTasks();
  Party_StartLobby(lobby, controller, false);
  Party_ResetTuningSettings();
  if (!Live_IsSystemLink()) {
    const int entry = Party_GetPlaylist(lobby);
    Matchmaking_SetPlaylist(controller, entry);
    Playlist_Apply(controller, entry);
    Party_UpdateContentVersionStamp();
    Matchmaking_SetPlaylistNumber(controller, Dvar_GetIntByHash(kDvarPlaylist));
  }
  Matchmaking_RefreshLobbyValues(controller);
  Session_WaitForTasks(Session_GetPartySession(), SESSION_MASK_NO_SEARCH, 0, false);
  Voice_ResetSessionTalkers(Session_GetPartySession());
  const uint32_t flags = Session_GetLobbyFlags(controller);
  const CL_SessionSlots slots = CL_LobbySessionSlots(Party_GetMaxPlayers(lobby), PrivateClients());
  PartyHost_Start(lobby, localClient, controller, flags, slots.privateSlots, slots.publicSlots);
  Matchmaking_Start(controller);
  Dvar_SetBoolByHash(kDvarPublicLobbyStarted, "", true);
  if (!serverRunning) R_EndBackgroundScreenUpdate();
}

void CL_StartPrivateParty(int localClient, int controller) {
  int reason = LIVE_REASON_NONE;
  if (!Live_CanPlayOnline(controller, &reason)) {
    RefusePartyStart(controller, reason);
    return;
  }
  StartPartyCommon(localClient, controller, false);
}

void CL_StartLocalPrivateParty(int localClient, int controller) {
  if (!QZSteam_IsLoggedOn() || !Live_CanUseOnlineServices(controller)) {
    int reason = LIVE_REASON_NONE;
    Live_CanPlayOnline(controller, &reason);
    RefusePartyStart(controller, reason);
    return;
  }
  StartPartyCommon(localClient, controller, true);
}

void CL_StartPartyCommon(int localClient, int controller, int local) { StartPartyCommon(localClient, controller, local != 0); }

int CL_GetQueuedLobbyStartCount() { return static_cast<int>(s_lobbyStartCount); }

void CL_RunQueuedLobbyStarts(int startState) {
  if (!s_lobbyStartCount || !LocalServerRunning() || startState < CA_CONNECTED) return;
  const LobbyStart start = s_lobbyStarts[--s_lobbyStartCount];
  CL_StartLobby(start.localClient, start.controller);
}

void CL_ClearQueuedLobbyStarts() { s_lobbyStartCount = 0; }

void CL_SetSigninRequest(const char* command, int controller, const char* extra) {
  char text[kSigninRequestSize];
  if (extra && extra[0]) {
    snprintf(text, sizeof(text), "%s %d %s;", command, controller, extra);
  } else {
    snprintf(text, sizeof(text), "%s %d;", command, controller);
  }
  if (Dvar* request = Dvar_FindByHash(kDvarSigninRequest)) Dvar_SetString(request, text);
}
