#include "client/cl_disconnect.h"

#include <cstdio>
#include <cstring>

#include "cgame/cg_unlocks.h"
#include "client/cl_cgame.h"
#include "client/cl_chat.h"
#include "client/cl_connect.h"
#include "client/cl_controller.h"
#include "client/cl_keys.h"
#include "client/cl_local.h"
#include "client/cl_main.h"
#include "client/cl_usercmd.h"
#include "core/config/cmd_buffer.h"
#include "core/config/dvar.h"
#include "core/config/loc_message.h"
#include "core/config/localize.h"
#include "core/platform/com_error.h"
#include "core/text/q_string.h"
#include "net/net_const_strings.h"
#include "online/community/leaderboard.h"
#include "online/party/party.h"
#include "online/platform/live_main.h"
#include "online/platform/live_queries.h"
#include "online/platform/live_session.h"
#include "online/platform/qz_steam.h"
#include "playerdata/live_storage_stats.h"
#include "sound/snd_init.h"
#include "ui/menus/ui_main.h"

namespace {

constexpr int CL_REASON_SIZE = 1024;

// A game without a valid session (a LAN game with no party to create one) still says goodbye.
bool CL_ShouldTellServer() { return Live_IsGameSessionActive() || !Session_IsValid(Live_GetActiveSession()); }

const char* CL_Translate(const char* text) {
  const char* translated = Loc_Translate(text);
  return translated ? translated : text;
}

[[noreturn]] void CL_DisconnectReasonError(const char* text) {
  char reason[CL_REASON_SIZE];
  I_strncpy(reason, text, sizeof(reason));
  const char* format = CL_Translate("EXE_SERVERDISCONNECTREASON");
  if (strcmp(format, "EXE_SERVERDISCONNECTREASON") != 0) {
    Com_Error(ERR_SERVERDISCONNECT, "\x1f%s", Loc_FormatWithString(format, reason));
  }
  Com_Error(ERR_SERVERDISCONNECT, "\x1f%s", reason);
  __builtin_unreachable();
}

}  // namespace

// Leaving a match and starting a connection both close the menus (the front end's main menu
// opens again once the player is back there).
void CL_CloseMenusForConnection(int localClient) {
  if (g_clRuntime.uiStarted) UI_SetActiveMenu(localClient, UIMENU_NONE);
}

void CL_DisconnectLocalClient(int localClient) {
  LocalClientStatus* status = &g_clLocal[localClient];
  if (!status->initialised) return;
  const int entryState = status->connectionState;
  if (entryState != CA_DISCONNECTED) QZSteam_TerminateGameConnection();
  ClientConnection* conn = &g_clConn[localClient];
  if (!CL_IsLocalServerRunning()) {
    if (CL_IsCinematicActive()) CL_CinematicEnded(localClient);
    CL_CloseMenusForConnection(localClient);
  }
  if (CL_ShouldTellServer() && entryState >= CA_CONNECTED &&
      conn->reliableSequence - conn->reliableAcknowledge < CL_DISCONNECT_MAX_UNACKED) {
    CL_AddReliableCommand(localClient, "disconnect");
    g_clFlags.tearingDown = 1;
    try {
      for (int i = 0; i < CL_DISCONNECT_PACKETS; i++) CL_WritePacket(localClient);
    } catch (...) {
      g_clFlags.tearingDown = 0;
      throw;
    }
    g_clFlags.tearingDown = 0;
  }
  CL_ClearState(localClient);
  CL_ClearInputButtons(localClient);
  // The stored commands go with the server: dated by its clock, the next packets would carry
  // them to a server whose clock is behind, which would then refuse every later command until
  // its clock passed them. A game state of the same server keeps them: its clock goes on.
  CL_ClearUserCmds(localClient);
  if (entryState >= CA_CONNECTING) {
    // The match's unlocks are listed before its client game goes.
    CG_FindNewlyUnlockedItems(localClient);
    if (Live_IsOnlineNonPrivateNonSystemLink()) LB_WriteStats(CL_GetLocalClientControllerIndex(localClient));
    CL_ShutdownClientGame(localClient);
    // The match's changes go to storage under the source that was in force during it.
    Live_OnLeaveGame(CL_GetLocalClientControllerIndex(localClient));
    LiveStorage_EndPlay(localClient);
    SND_ListenerDisconnected(localClient);
    SND_ResetLevelState();
    memset(conn, 0, sizeof(*conn));
    g_clConfigstrings[localClient].serverId = 0;
  }
  status->connectionState = CA_DISCONNECTED;
  status->migrationMode = 0;
  // A key held through the disconnect is up now: its release must not wait for the next match.
  CL_ReleaseAllKeys(localClient);
  if (entryState >= CA_CONNECTING) status->keyFocus &= 1u;
  if (CL_IsNotInGame()) {
    g_clConfigstrings[localClient].serverId = 0;
    g_clMatchList.count = 0;
  }
  if (entryState >= CA_CONNECTING) {
    CmdBuf_AddText(localClient, "updategamerprofile\n");
    LB_WaitForWrites();
  }
}

void CL_Disconnect(int localClient, int flag) {
  (void)flag;
  const bool hosting = CL_IsLocalServerRunning();
  if (!hosting) {
    if (CL_IsCinematicActive()) CL_CinematicEnded(localClient);
    CL_CloseMenusForConnection(localClient);
  }
  const bool wasConnected = !hosting && g_clLocal[localClient].connectionState > CA_LOGO;
  CL_DisconnectLocalClient(localClient);
  Party_Stop(Party_GetLobbyParty());
  // The host leaving its own match ends it: left running, the server would hold the player out
  // of the front end with no menu to return by.
  if (hosting) {
    CL_KillLocalServer(0);
    return;
  }
  if (wasConnected && CL_IsNotInGame()) {
    Dvar_SetPermittedFlags(0xFFFFEDFFu);
    Com_Error(ERR_DROP_NOPOPUP, "PLATFORM_DISCONNECTED_FROM_SERVER");
  }
}

void CL_DisconnectFromPlatform() { CL_Disconnect(0, 1); }
void CL_DisconnectFromJoin() { CL_Disconnect(0, 0); }

bool CL_IsPlainDisconnectReason(const char* reason) {
  static const char* const kPlain[] = {"XBOXLIVE_SIGNINCHANGED", "EXE_NIMBREL_DISCONNECT", "XBOXLIVE_SIGNEDOUT",
                                       "EXE_SERVERKILLED",       "clientsdisconnected",    "EXE_SHUTDOWN"};
  for (const char* plain : kPlain) {
    if (!I_stricmp(reason, plain)) return true;
  }
  return false;
}

void CL_HandleServerDisconnect(int localClient, const char* reason, const char* alternateReason) {
  (void)localClient;
  if (!I_stricmp(reason, "EXE_MATCHENDED") || !I_stricmp(reason, "EXE_SERVERQUIT")) {
    Com_Error(ERR_DROP_NOPOPUP, "EXE_DISCONNECTED");
  }
  if (!I_stricmp(reason, "EXE_MIGRATIONABORTED") || !I_stricmp(reason, "EXE_MIGRATION_IN_PROGRESS")) {
    Com_Error(ERR_DROP, "%s", reason);
  }
  // No party exists to back out to its lobby.
  if (!I_stricmp(reason, "EXE_MIGRATIONABORTED_BACKOUT")) Com_Error(ERR_DROP, "EXE_MIGRATIONABORTED");
  if (!I_stricmp(reason, "hostquit") || !I_stricmp(reason, "roundsdone")) return;
  if (!I_strnicmp(reason, "EXE_PLAYERKICKED", 16)) {
    Party_Stop(Party_GetLobbyParty());
    if (Live_IsOnlineGame()) CmdBuf_AddText(0, "xstartprivateparty\n");
    CL_DisconnectReasonError(CL_Translate(reason));
  }
  if (CL_IsPlainDisconnectReason(reason)) Com_Error(ERR_SERVERDISCONNECT, "EXE_DISCONNECTED");
  const char* translated = CL_Translate(reason);
  if (!strcmp(translated, reason) && alternateReason && *alternateReason) translated = CL_Translate(alternateReason);
  CL_DisconnectReasonError(translated);
}
