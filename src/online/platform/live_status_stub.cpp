#include "online/platform/live_status.h"

#include "online/platform/live_flow.h"

// Not built yet: the system-link check and the wait for the online services.
bool Live_CanPlayOnlineSystemLink(int, int* reason) {
  if (reason) *reason = LIVE_REASON_NONE;
  return true;
}
bool Live_IsWaitingForOnlineServices(int) { return false; }
