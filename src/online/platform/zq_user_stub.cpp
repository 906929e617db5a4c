#include "online/platform/zq_user.h"

#include "online/platform/live_user.h"

// Not built yet: the platform user is the signed-in user.
bool zqUser_GetId(int controller, uint64_t* out) {
  *out = Live_GetXuid(controller);
  return true;
}
