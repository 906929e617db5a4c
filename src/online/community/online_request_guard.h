#pragma once
// The rate limit of the store's and loot's own requests: one at a time, armed before it may
// start, retried with the online back-off.

#include <cstdint>

constexpr uint32_t ONLINE_REQUEST_GUARD_DATA_SIZE = 32;

struct OnlineRequestGuard {
  uint8_t busy;
  uint32_t attempts;
  uint32_t lastMs;
  uint8_t armed;
  uint8_t data[ONLINE_REQUEST_GUARD_DATA_SIZE];
};

bool OnlineRequestGuard_IsBusy(const OnlineRequestGuard* guard);
// False while busy; otherwise arms the guard.
bool OnlineRequestGuard_Arm(OnlineRequestGuard* guard);
void OnlineRequestGuard_Reset(OnlineRequestGuard* guard);
// Not busy, armed, and no attempt yet or the back-off (seconds since the last, capped) reached.
bool OnlineRequestGuard_MayStart(const OnlineRequestGuard* guard, uint32_t capSeconds, uint32_t nowMs);
