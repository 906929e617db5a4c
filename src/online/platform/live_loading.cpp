/*
 * Answers where local client 0 stands towards a game server from its connection state and whether
 * this machine runs the server.
 */
#include "online/platform/live_loading.h"

#include "client/cl_main.h"
#include "online/platform/live_main.h"
#include "ui/menus/ui_main.h"

namespace {
constexpr int LIVE_CONNECTION_ACTIVE = 10;
}  // namespace

bool Live_IsConnectingToServer() {
  if (CL_IsLocalServerRunning()) return false;
  const int state = CL_GetConnectionState(0);
  if (state == CA_DISCONNECTED) return false;
  // State 9 still counts as connecting; from 10 on, only a visible menu does.
  return UI_AnyMenuVisible(0) || state < LIVE_CONNECTION_ACTIVE;
}

bool Live_InLoadingScreen() { return Live_IsConnectingToServer(); }

// One local client on this platform: every controller asks about client 0.
bool Live_IsHostOrDisconnected(int) { return CL_IsLocalServerRunning() || CL_GetConnectionState(0) == CA_DISCONNECTED; }

bool Live_IsLobbyHostingPreMatch() { return !CL_IsLocalServerRunning() && Live_IsLobbyHosting(); }
