#include "online/platform/live_status.h"

#include "online/platform/live_flow.h"

// Not built yet: no invitation.
bool Live_CanPlayOnlineSystemLink(int, int* reason) {
  if (reason) *reason = LIVE_REASON_NONE;
  return true;
}
bool Live_IsInvitePending() { return false; }
void Live_ClearPendingJoin() { Live_ResetPendingJoin(); }
bool Live_IsWaitingForOnlineServices(int) { return false; }
