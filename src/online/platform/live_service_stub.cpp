#include "online/platform/live_service.h"

namespace {
bool s_connected = false;
}  // namespace

// Not built yet: no online service, unless a test says so.
bool Live_IsOnlineServiceConnected(int) { return s_connected; }
void Live_SetOnlineServiceConnectedForTest(bool connected) { s_connected = connected; }
