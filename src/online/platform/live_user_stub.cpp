#include "online/platform/live_user.h"

#include <cstdio>

namespace {
constexpr int LIVE_STANDIN_CONTROLLERS = 4;
struct LiveUserStandIn {
  const char* name;
  uint64_t xuid;
  char xuidText[17];
};
LiveUserStandIn s_users[LIVE_STANDIN_CONTROLLERS];

LiveUserStandIn* User(int controller) {
  return controller >= 0 && controller < LIVE_STANDIN_CONTROLLERS ? &s_users[controller] : nullptr;
}
}  // namespace

// Not built yet: an offline user without a name or an id unless a test gives one.
const char* Live_GetUserName(int controller) {
  const LiveUserStandIn* u = User(controller);
  return u && u->name ? u->name : "";
}
uint64_t Live_GetXuid(int controller) { return User(controller) ? User(controller)->xuid : 0; }
const char* Live_GetXuidString(int controller) {
  LiveUserStandIn* u = User(controller);
  if (!u) return "0000000000000000";
  snprintf(u->xuidText, sizeof(u->xuidText), "%08x%08x", static_cast<uint32_t>(u->xuid >> 32),
           static_cast<uint32_t>(u->xuid));
  return u->xuidText;
}
bool Live_IsGuest(int) { return false; }
namespace {
int s_natType;
}
int Live_GetNatType() { return s_natType; }
void Live_SetNatTypeForTest(int natType) { s_natType = natType; }
bool Live_IsUserSignedIn(int) { return true; }
bool Live_IsLocalXuid(uint64_t xuid) { return Live_GetControllerForXuid(xuid) >= 0; }
int Live_GetControllerForXuid(uint64_t xuid) {
  if (xuid == 0) return -1;
  for (int c = 0; c < LIVE_STANDIN_CONTROLLERS; c++) {
    if (s_users[c].xuid == xuid) return c;
  }
  return -1;
}

void Live_SetUserForTest(int controller, const char* name, uint64_t xuid) {
  if (LiveUserStandIn* u = User(controller)) {
    u->name = name;
    u->xuid = xuid;
  }
}
