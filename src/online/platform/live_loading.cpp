#include "online/platform/live_loading.h"

#include "client/cl_main.h"
#include "ui/menus/ui_main.h"

namespace {
constexpr int LIVE_CONNECTION_ACTIVE = 10;
}  // namespace

bool Live_InLoadingScreen() {
  if (CL_IsLocalServerRunning()) return false;
  const int state = CL_GetConnectionState(0);
  if (state == CA_DISCONNECTED) return false;
  return UI_AnyMenuVisible(0) || state < LIVE_CONNECTION_ACTIVE;
}
