/*
 * Reports every controller as not logged in, and grants permission from the publisher variables,
 * the online state and one switch per mask bit.
 */
#include "online/community/facebook.h"

#include "online/community/publisher_variables.h"
#include "online/community/publisher_variables_int.h"
#include "online/platform/live_flow.h"

namespace {
// Indexed by mask bit: mask 5 tests entries 0 and 2, mask 0 tests none.
constexpr uint32_t FACEBOOK_SWITCH_HASHES[] = {0x38EE5D10, 0x5E9E15CE, 0x66F38EF7, 0x8157F3D2};
}  // namespace

// Not built yet: no social-network link is ever made.
bool Facebook_IsLoggedIn(int) { return false; }

bool Facebook_IsAllowed(int controller, uint32_t mask) {
  if (!PublisherVariables_AreReady() || !Live_IsUserOnline(controller)) return false;
  for (int bit = 0; bit < 4; bit++) {
    if ((mask & (1u << bit)) && PublisherVariables_GetInt(FACEBOOK_SWITCH_HASHES[bit], 0) == 0) return false;
  }
  return true;
}
