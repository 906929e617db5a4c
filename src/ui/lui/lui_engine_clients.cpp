// The Engine library's rows of the local player: the signed-in and active controller, the local
// client's snapshot, the user's name and id, online readiness, the gamepad and invitations. The
// program has one local client and one controller.

extern "C" {
#include <lua.h>
}

#include "cgame/cg_globals.h"
#include "cgame/cg_snapshot.h"
#include "client/cl_cgame.h"
#include "client/cl_controller.h"
#include "client/cl_gamer_profile.h"
#include "client/cl_main.h"
#include "client/cl_ui_records.h"
#include "online/community/user_groups.h"
#include "online/party/party_lobby.h"
#include "online/platform/live_flow.h"
#include "online/platform/live_main.h"
#include "online/platform/live_pending_join.h"
#include "online/platform/live_status.h"
#include "online/platform/live_user.h"
#include "ui/lui/lui.h"
#include "ui/lui/lui_engine_settings.h"
#include "ui/lui/lui_event.h"
#include "ui/lui/lui_library.h"
#include "ui/menus/ui_main.h"

namespace {

// Compared for equality, so no other connection state counts as fully connected.
constexpr int LUI_CONNECTION_ACTIVE = 10;

bool AnyClientFullyConnected() {
  for (int client = 0; client < CL_GetLocalClientCount(); client++) {
    if (CL_GetConnectionState(client) == LUI_CONNECTION_ACTIVE) return true;
  }
  return false;
}

// Gives -1 unless three things hold: not all local clients are inactive, at least one is fully
// connected, and the platform layer reports the first active controller as active.
int GetSignedInAsController(lua_State* L) {
  int controller = -1;
  if (!CL_AllLocalClientsInactive() && AnyClientFullyConnected()) {
    const int first = CL_GetFirstActiveControllerIndex();
    if (Live_IsControllerActive(first)) controller = first;
  }
  LUI_PushInt(L, controller);
  return 1;
}

// With no active client the answer is 0, the same as for controller 0; a script that must tell
// them apart asks AllLocalClientsInactive.
int GetFirstActiveController(lua_State* L) {
  LUI_PushInt(L, CL_AllLocalClientsInactive() ? 0 : CL_GetFirstActiveControllerIndex());
  return 1;
}

// Shared by MakeLocalClientActive, MakeLocalClientInactive and CacheUserDataForController. The
// argument is converted for its checks alone; no state changes and no value is returned.
int CheckControllerOnly(lua_State* L) {
  LUI_ToControllerArg(L, 1);
  return 0;
}

int AllLocalClientsInactive(lua_State* L) {
  LUI_PushBool(L, CL_AllLocalClientsInactive());
  return 1;
}

int HasActiveLocalClient(lua_State* L) {
  int client = -1;
  const bool active = CL_GetActiveLocalClient(LUI_ToControllerArg(L, 1), &client);
  // The client index is looked at only when the lookup succeeded; until then it is the -1 set
  // above.
  LUI_PushBool(L, active && CL_IsPrimaryLocalClient(client));
  return 1;
}

// Stricter than HasActiveLocalClient: the client must also have index 0.
int IsActiveLocalClientPrimary(lua_State* L) {
  int client = -1;
  const bool active = CL_GetActiveLocalClient(LUI_ToControllerArg(L, 1), &client);
  LUI_PushBool(L, active && CL_IsPrimaryLocalClient(client) && client == 0);
  return 1;
}

int GetMaxControllerCount(lua_State* L) {
  LUI_PushInt(L, 1);
  return 1;
}

int InFrontend(lua_State* L) {
  LUI_PushBool(L, LUI_IsFrontend());
  return 1;
}

int InLobby(lua_State* L) {
  LUI_PushBool(L, Party_LobbyInPartyFlag());
  return 1;
}

int HasSnapshot(lua_State* L) {
  const int client = LUI_CurrentLocalClient();
  // The start flag is tested first, so the snapshot is asked for only once this client's cgame has
  // started.
  LUI_PushBool(L, g_clCGameTime[client].cgameStarted && CG_HasSnapshot(client));
  return 1;
}

int IsWaitingForOnlineServices(lua_State* L) {
  LUI_PushBool(L, Live_IsWaitingForOnlineServices(LUI_ToControllerArg(L, 1)));
  return 1;
}

int UserGroupsAllowed(lua_State* L) {
  const int controller = LUI_ToControllerArg(L, 1);
  // Permission alone is not enough: the user must also be online at the time of the call.
  LUI_PushBool(L, UserGroups_IsAllowed(controller) && Live_IsUserOnline(controller));
  return 1;
}

int GetUsernameByController(lua_State* L) {
  const char* name = Live_GetUserName(LUI_ToControllerArg(L, 1));
  // A missing name and an empty one are both pushed as null, so the script has one case to handle
  // instead of two.
  LUI_PushString(L, name && name[0] ? name : nullptr);
  return 1;
}

int GetXUIDByController(lua_State* L) {
  const int controller = LUI_ToControllerArg(L, 1);
  // An id of 0 means there is no user, and its text is then not requested.
  LUI_PushString(L, Live_GetXuid(controller) ? Live_GetXuidString(controller) : nullptr);
  return 1;
}

// Reads the current controller and takes no argument, unlike the rows above that are given one.
int IsGamepadEnabled(lua_State* L) {
  LUI_PushBool(L, GamerProfile_IsGamepadEnabled(LUI_CurrentController()));
  return 1;
}

int SetActiveMenu(lua_State* L) {
  // Further arguments are allowed and ignored; the menu is set for the current local client.
  LUI_CheckArgCountAtLeast(L, 1);
  LUI_CheckNumberArg(L, 1);
  UI_SetActiveMenu(LUI_CurrentLocalClient(), LUI_ToIntArg(L, 1));
  return 0;
}

// Reports a join in progress, which is a separate query from the pending invite that AcceptInvite
// tests.
int HasAcceptedInvite(lua_State* L) {
  LUI_PushBool(L, Live_IsJoinInProgress());
  return 1;
}

// Sets the accepted flag only while an invite is pending, so a late or repeated call without one
// changes nothing.
int AcceptInvite(lua_State*) {
  if (Live_IsInvitePending()) CL_SetInviteAccepted(true);
  return 0;
}

// Needs no pending invite: the clear is called without a test.
int DeclineInvitation(lua_State*) {
  Live_ClearPendingJoin();
  return 0;
}

// Scripts find the functions by these names, so renaming a row breaks its callers, while a C++
// function can be renamed freely. The null row ends the table.
const LUILibraryRow kClientRows[] = {
    {"GetSignedInAsController", GetSignedInAsController},
    {"GetFirstActiveController", GetFirstActiveController},
    {"MakeLocalClientActive", CheckControllerOnly},
    {"MakeLocalClientInactive", CheckControllerOnly},
    {"AllLocalClientsInactive", AllLocalClientsInactive},
    {"HasActiveLocalClient", HasActiveLocalClient},
    {"IsActiveLocalClientPrimary", IsActiveLocalClientPrimary},
    {"GetMaxControllerCount", GetMaxControllerCount},
    {"InFrontend", InFrontend},
    {"InLobby", InLobby},
    {"HasSnapshot", HasSnapshot},
    {"IsWaitingForOnlineServices", IsWaitingForOnlineServices},
    {"CacheUserDataForController", CheckControllerOnly},
    {"UserGroupsAllowed", UserGroupsAllowed},
    {"GetUsernameByController", GetUsernameByController},
    {"GetXUIDByController", GetXUIDByController},
    // The input layer knows no gamepad kinds: none is the platform's second kind.
    {"IsPS4Controller", LUI_Stub_PushFalse},
    {"IsGamepadEnabled", IsGamepadEnabled},
    {"SetActiveMenu", SetActiveMenu},
    {"HasAcceptedInvite", HasAcceptedInvite},
    {"AcceptInvite", AcceptInvite},
    {"DeclineInvitation", DeclineInvitation},
    {nullptr, nullptr},
};

}  // namespace

const LUILibraryRow* LUI_GetEngineClientRows() { return kClientRows; }
