// The client's console commands that the menus run for the online flow: the reliable "cmd",
// the lobby start and its queue while a local-server restart is expected, the private slots,
// sign-in, and the profile and screen refreshes.

#include "client/cl_online_cmds.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "client/cl_connect.h"
#include "client/cl_gamer_profile.h"
#include "client/cl_local.h"
#include "client/cl_main.h"
#include "core/config/cmd_buffer.h"
#include "core/config/cmd_tokenizer.h"
#include "core/config/dvar.h"
#include "core/platform/com_error.h"
#include "online/party/party.h"
#include "online/party/party_session.h"
#include "online/platform/online_net_stub.h"
#include "server/sv_init.h"

namespace {

constexpr uint32_t kDvarSigninRequest = 0xAD5D40BE;
constexpr uint32_t kDvarOnlineLobby = 0x8DA26386;
constexpr int kSigninRequestSize = 64;

struct LobbyStart {
  int localClient;
  int controller;
};
LobbyStart s_lobbyStarts[CL_LOBBY_START_QUEUE];
uint32_t s_lobbyStartCount;

bool RestartExpected() { return g_clFlags.localServerRestart != 0; }

void Cmd_f() {
  if (Cmd_Argc() < 2) return;
  if (CL_GetConnectionState(0) != CA_ACTIVE && !g_clFlags.localServerRunning) return;
  char line[CL_COMMAND_SIZE];
  Cmd_ArgsFrom(1, line, sizeof(line));
  CL_AddReliableCommand(0, line);
}

void StartLobby_f() { CL_StartLobby(0, Cmd_ControllerIndex()); }

void TogglePrivateSlots_f() {
  PartyData* lobby = Party_GetLobbyParty();
  if (!Party_IsInUse(lobby) || !Party_IsHosting(lobby) || !Dvar_GetBoolByHash(kDvarOnlineLobby)) return;
  Dvar* slots = Dvar_FindByHash(SV_DVAR_PRIVATE_SLOTS);
  if (slots) Dvar_SetInt(slots, CL_NextPrivateSlots(Dvar_GetInt(slots), Party_GetMaxPlayers(lobby)));
}

// The controller in the first argument must be 0; this platform has no sign-in prompt.
bool CheckSigninController(const char* error) {
  if (Cmd_Argc() < 2) return true;
  const int controller = atoi(Cmd_GetArg(1));
  if (controller >= 1) Com_Error(ERR_DROP, error, controller);
  return true;
}

void Signin_f() { CheckSigninController("\x1f" "Requiring signin on an invalid controller index %d"); }
void SigninLive_f() { CheckSigninController("\x1f" "Requiring live signin on an invalid controller index %d"); }

void UpdateGamerProfile_f() { GamerProfile_UpdateFromDvars(0, true); }


void Nothing_f() {}

struct OnlineCommand {
  const char* name;
  CmdHandler handler;
  CmdFunction record;
};
OnlineCommand s_commands[] = {
    {"cmd", Cmd_f, {}},
    {"xstartlobby", StartLobby_f, {}},
    {"xtogprivateslots", TogglePrivateSlots_f, {}},
    {"xsignin", Signin_f, {}},
    {"xsigninlive", SigninLive_f, {}},
    {"updateGamerProfile", UpdateGamerProfile_f, {}},
    {"upnp", Nothing_f, {}},
};

}  // namespace

void CL_RegisterOnlineCommands() {
  for (OnlineCommand& command : s_commands) Cmd_AddCommand(command.name, command.handler, &command.record);
}

int CL_NextPrivateSlots(int privateClients, int maxPlayers) { return privateClients < 2 ? maxPlayers : 1; }

void CL_StartLobby(int localClient, int controller) {
  if (RestartExpected() && !g_clFlags.localServerRunning && !Live_IsSystemLink()) {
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
  // Of the lobby's start only the profile's share is built: the party and its session are not.
  GamerProfile_SaveSettings(controller);
}

int CL_GetQueuedLobbyStartCount() { return static_cast<int>(s_lobbyStartCount); }

void CL_RunQueuedLobbyStarts() {
  if (!s_lobbyStartCount || !g_clFlags.localServerRunning || CL_GetConnectionState(0) < CA_CONNECTED) return;
  LobbyStart starts[CL_LOBBY_START_QUEUE];
  const uint32_t count = s_lobbyStartCount;
  memcpy(starts, s_lobbyStarts, sizeof(starts));
  s_lobbyStartCount = 0;
  for (uint32_t i = 0; i < count; i++) CL_StartLobby(starts[i].localClient, starts[i].controller);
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
