/*
 * Answers which local client and controller are in play, and checks typed text with the online
 * service. The active controller is one variable that CL_SetActiveController writes and the
 * queries read, while client lookups mostly come down to client 0. A text check starts a remote
 * task, then pumps the network and sleeps until the task ends or the passes run out.
 * CL_IsTextOffensive reduces that result to yes or no.
 */
#include "client/cl_controller.h"

#include <cstring>

#include "client/cl_gamer_profile.h"
#include "client/cl_local.h"
#include "client/cl_main.h"
#include "core/platform/sys_thread.h"
#include "online/platform/live_user.h"
#include "online/platform/online_net.h"
#include "online/services/qv_content_results.h"
#include "online/services/qv_small_services.h"
#include "online/platform/zq_lobby_service.h"
#include "online/services/qv_text_check.h"
#include "ui/menus/ui_expression.h"
#include "ui/menus/ui_main.h"

namespace {

int s_clActiveController;
// One process-wide holder: checks must not run at the same time.
qvCheckedUInt32 s_clTextResult;

}  // namespace

int CL_FiringRangeController;

int CL_GetLocalClientControllerIndex(int) { return s_clActiveController; }
bool CL_IsGamepadEnabled(int localClient) {
  return GamerProfile_IsGamepadEnabled(CL_GetLocalClientControllerIndex(localClient));
}
int CL_GetFirstActiveControllerIndex() { return s_clActiveController; }
int CL_GetLocalClientForController(int) { return 0; }
// The controller is ignored: the answer is client 0 and true for any of them.
bool CL_GetActiveLocalClient(int, int* localClient) {
  *localClient = 0;
  return true;
}
int CL_GetFirstLocalClientNum() { return 0; }
int CL_GetLocalClientCount() { return CL_MAX_LOCAL_CLIENTS; }
bool CL_IsFirstLocalClient(int localClient) { return localClient == 0; }
bool CL_IsPrimaryLocalClient(int localClient) { return localClient < CL_MAX_LOCAL_CLIENTS; }
bool CL_IsLocalClientNumberZero(int localClient) { return localClient == 0; }
int CL_LocalClientFromIndex(int index) { return index; }
bool CL_AllLocalClientsInactive() { return false; }
bool CL_AnyLocalClientActive() { return g_clLocal[0].connectionState == CA_ACTIVE; }
// The states are ordered, so everything below CA_CONNECTING counts as disconnected, not just
// CA_DISCONNECTED.
bool CL_IsLocalClientDisconnected(int localClient) { return g_clLocal[localClient].connectionState < CA_CONNECTING; }
bool CL_IsControllerActive(int controller) { return controller == s_clActiveController; }

bool CL_IsNotInGame() {
  // Other threads get true before any menu or connection state is read.
  if (!Sys_IsMainThread()) return true;
  // An open menu counts as not in game even while a match is running.
  if (UI_GetActiveMenu(0) != 0) return true;
  return g_clLocal[0].connectionState == CA_DISCONNECTED;
}

const char* CL_GetControllerUsername(int controller) { return Live_GetUserName(controller); }
// The platform reports no guests, so no controller is replaced.
int CL_ResolveControllerForGuest(int controller) { return controller; }
// Another controller's player data is in play: cached menu expressions are evaluated again.
void CL_SetActiveController(int controller) {
  UI_NotifyPlayerDataChanged();
  s_clActiveController = controller;
}

int CL_CheckTextOffensive(int controller, const char* text) {
  qvLobbyService* lobby = qvLobby_GetService(controller);
  qvPeerNetwork* peer = Online_GetNetStack();
  qvService12* service = lobby ? lobby->getService12() : nullptr;
  if (!service || !peer) return CL_TEXT_UNCHECKED;
  // The holder outlives the call, so the last verdict is cleared before it can pass for this one.
  s_clTextResult.valid = false;
  s_clTextResult.value = 0;
  // The length includes the terminator: "abc" is sent as 4.
  qvReference<qvRemoteTask> task = service->task1(text, static_cast<uint32_t>(strlen(text)) + 1, &s_clTextResult);
  if (!task) return CL_TEXT_UNCHECKED;
  uint32_t status = task->getStatus();
  // Blocks the caller for up to 200 passes of 10 ms, about two seconds plus the pumping.
  for (int pass = 0; status == QV_TASK_PENDING && pass < CL_TEXT_CHECK_PASSES; pass++) {
    Sys_EnterCriticalSection(CRITSECT_NET_ADDRESS);
    if (peer->getStatus() == QV_PEER_STARTING) peer->pump();
    Sys_LeaveCriticalSection(CRITSECT_NET_ADDRESS);
    lobby->pump();
    Sys_Sleep(CL_TEXT_CHECK_SLEEP_MSEC);
    status = task->getStatus();
  }
  if (status == QV_TASK_PENDING) {
    // The task was handed the shared holder, so it is cancelled before another check can start.
    task->setCancelled();
    return CL_TEXT_UNCHECKED;
  }
  if (status != QV_TASK_DONE) return CL_TEXT_UNCHECKED;
  // A value that was not read holds 2: flagged, as an unchecked text is.
  return s_clTextResult.getValue() != 0 ? CL_TEXT_OFFENSIVE : CL_TEXT_PASSED;
}

int CL_CheckTextOffensiveForController(int controller, const char* text) {
  return CL_CheckTextOffensive(CL_ResolveControllerForGuest(controller), text);
}

bool CL_IsTextOffensive(int controller, const char* text) {
  // An unchecked text (2) also differs from CL_TEXT_PASSED (0), so text counts as offensive when
  // the service gives no answer.
  return CL_CheckTextOffensiveForController(controller, text) != CL_TEXT_PASSED;
}
