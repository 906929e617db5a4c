// The TRZ rows: the competitive spectator HUD's controls. Following goes to the server as
// console commands on the current local client's command buffer; the view state is the client
// game's.

#include <cstdio>

extern "C" {
#include <lua.h>
}

#include "cgame/cg_client_info.h"
#include "cgame/cg_client_queries.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_main.h"
#include "cgame/hud/cg_team_colors.h"
#include "cgame/predict/cg_spectator_input.h"
#include "core/config/cmd_buffer.h"
#include "core/config/dvar.h"
#include "ui/lui/lui_event.h"
#include "ui/lui/lui_library.h"
#include "ui/lui/lui_lobby_setup.h"
#include "ui/lui/lui_menu_libraries.h"

namespace {

constexpr float kDefaultFieldOfView = 65.0f;

int Client() {
  const int client = LUI_GetCurrentClient();
  return client >= 0 ? client : 0;
}

int NumberArg(lua_State* L, int index) {
  LUI_CheckNumberArg(L, index);
  return LUI_ToIntArg(L, index);
}

// The client the view shows: the current snapshot's player, else the local player's own.
int FollowedClient(int client) {
  const ClientGameGlobals* cg = CG_GetLocalClientGlobals(client);
  if (cg && cg->currentSnapshot) return cg->currentSnapshot->ps.clientNum;
  return CG_LocalClientNumber(client);
}

bool IsFollowing(int client) { return FollowedClient(client) != CG_LocalClientNumber(client); }

void Follow(const char* command) {
  const int client = Client();
  CG_ClearFollowRequest(client);
  CmdBuf_AddText(client, command);
}

int FollowNext(lua_State*) {
  Follow("follownext\n");
  return 0;
}
int FollowPrev(lua_State*) {
  Follow("followprev\n");
  return 0;
}
int FollowClientnum(lua_State* L) {
  char command[48];
  snprintf(command, sizeof(command), "followclientnum %i\n", NumberArg(L, 1));
  Follow(command);
  return 0;
}
int SetCamera(lua_State* L) {
  char command[48];
  snprintf(command, sizeof(command), "settrzcamera %i\n", NumberArg(L, 1));
  Follow(command);
  return 0;
}
int StopFollow(lua_State*) {
  CmdBuf_AddText(Client(), "stopfollow\n");
  if (Dvar* fov = Dvar_FindByHash(CG_DVAR_FIELD_OF_VIEW)) Dvar_SetFloat(fov, kDefaultFieldOfView);
  return 0;
}
int IsTRZSpectator(lua_State* L) {
  // The TRZ spectator of the menus is the client game's caster view of the local player.
  const int client = Client();
  const CgClientInfo* ci = CG_GetClientInfo(client, CG_LocalClientNumber(client));
  return LUI_ReturnBool(L, ci && ci->valid && CG_IsCasterView(client));
}
int SetThirdPerson(lua_State* L) {
  LUI_CheckBoolArg(L, 1);
  CG_SetThirdPerson(Client(), LUI_ToBoolArg(L, 1));
  return 0;
}
int IsThirdPerson(lua_State* L) {
  LUI_CheckArgCount(L, 0);
  return LUI_ReturnBool(L, CG_GetSpectatorThirdPerson(Client()) == 1);
}
int IsFollowingRow(lua_State* L) { return LUI_ReturnBool(L, IsFollowing(Client())); }
int GetFollowedClientNum(lua_State* L) {
  const int client = Client();
  if (!IsFollowing(client)) {
    lua_pushnil(L);
    return 1;
  }
  return LUI_ReturnInt(L, static_cast<int8_t>(FollowedClient(client)));
}
int TogglePlayerOutlines(lua_State*) {
  const bool following = IsFollowing(Client());
  int mode;
  switch (CG_GetStatic()->playerOutlineMode) {
    case 1: mode = following ? 2 : 0; break;
    case 2: mode = 0; break;
    default: mode = following ? 1 : 2; break;
  }
  CG_SetPlayerOutlineMode(mode);
  return 0;
}
int HighlightClientNum(lua_State* L) {
  CG_SetHighlightedClient(NumberArg(L, 1));
  return 0;
}

constexpr LUILibraryRow kTrzRows[] = {
    {"FollowNext", FollowNext},
    {"FollowPrev", FollowPrev},
    {"FollowClientnum", FollowClientnum},
    {"SetCamera", SetCamera},
    {"StopFollow", StopFollow},
    {"IsTRZSpectator", IsTRZSpectator},
    {"SetThirdPerson", SetThirdPerson},
    {"IsThirdPerson", IsThirdPerson},
    {"IsFollowing", IsFollowingRow},
    {"GetFollowedClientNum", GetFollowedClientNum},
    {"TogglePlayerOutlines", TogglePlayerOutlines},
    {"HighlightClientNum", HighlightClientNum},
    {nullptr, nullptr},
};
static_assert(sizeof(kTrzRows) / sizeof(kTrzRows[0]) == LUI_TRZ_ROW_COUNT + 1);

}  // namespace

const LUILibraryRow* LUI_GetTrzRows() { return kTrzRows; }
