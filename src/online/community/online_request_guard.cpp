/*
 * Decides from a guard record the caller owns whether a request may start; the caller keeps busy,
 * attempts and lastMs up to date.
 */
#include "online/community/online_request_guard.h"

#include "online/platform/live_queries.h"

bool OnlineRequestGuard_IsBusy(const OnlineRequestGuard* guard) { return guard && guard->busy; }

bool OnlineRequestGuard_Arm(OnlineRequestGuard* guard) {
  if (!guard || guard->busy) return false;
  guard->armed = 1;
  return true;
}

void OnlineRequestGuard_Reset(OnlineRequestGuard* guard) {
  if (guard) *guard = {};
}

bool OnlineRequestGuard_MayStart(const OnlineRequestGuard* guard, uint32_t capSeconds, uint32_t nowMs) {
  if (!guard || guard->busy || !guard->armed) return false;
  if (guard->attempts == 0) return true;
  // The unsigned difference survives a wrap of the clock, and 2999 ms count as 2 seconds.
  return Live_BackoffReached((nowMs - guard->lastMs) / 1000, guard->attempts, capSeconds);
}
