/*
 * Decides whether stored player data may change or be used, from the connection state of a local
 * client and whether stats are loaded. LiveStorage_CanModifyStats gives a quiet yes or no,
 * LiveStorage_ErrorIfConnected raises a drop error, and LiveStorage_IsStatsReadyForPlay adds the
 * pending reset warning to the first.
 */
#include "client/cl_controller.h"
#include "client/cl_gamer_profile.h"
#include "client/cl_main.h"
#include "core/platform/com_error.h"
#include "playerdata/live_storage_stats.h"
#include "playerdata/player_data_sections.h"

namespace {
constexpr int LIVESTORAGE_CONNECTING_STATE = 3;
constexpr int LIVESTORAGE_ACTIVE_STATE = 10;
}  // namespace

// Loaded stats, and local client 0 not on its way into a game: off a server, or playing.
bool LiveStorage_CanModifyStats(int controller) {
  const int state = CL_GetConnectionState(0);
  // States 0 to 2 and 10 pass; 3 to 9 fail even with loaded stats.
  return LiveStorage_AreStatsValid(controller) &&
         (state < LIVESTORAGE_CONNECTING_STATE || state == LIVESTORAGE_ACTIVE_STATE);
}

void LiveStorage_ErrorIfConnected(int localClient, const char* caller) {
  const int state = CL_GetConnectionState(localClient);
  // Here state 10 is refused too, unless the server is the local one.
  if (state < LIVESTORAGE_CONNECTING_STATE || CL_IsLocalServerRunning()) return;
  Com_Error(ERR_DROP, "Trying to set persistent player data while connected to a server (%s, clcState = %i)!", caller,
            state);
}

bool LiveStorage_IsNotOnRemoteServer() {
  return CL_GetConnectionState(0) < LIVESTORAGE_CONNECTING_STATE || CL_IsLocalServerRunning();
}

int LiveStorage_GetControllerOfClient(int localClient) {
  const int controller = CL_GetLocalClientControllerIndex(localClient);
  return controller < 0 ? 0 : controller;
}

void LiveStorage_SyncGamerProfile(int controller, int source) { GamerProfile_SyncWithPlayerData(controller, source); }

bool LiveStorage_IsStatsReadyForPlay(int controller) {
  return !LiveStorage_IsResetWarningPending() && LiveStorage_CanModifyStats(controller);
}
