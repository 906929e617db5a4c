#include "render/backend/r_device.h"

#include <atomic>

// Not built yet: no device; every numbered frame counts as presented when it is taken.
static std::atomic<bool> s_deviceUsable{false};
static std::atomic<bool> s_deviceLost{false};
static std::atomic<uint32_t> s_presentIssued{0};

bool R_IsDeviceUsable() { return s_deviceUsable.load(); }
bool R_IsDeviceLost() { return s_deviceLost.load(); }
uint32_t R_GetIssuedPresentCount() { return s_presentIssued.load(); }
uint32_t R_GetFinishedPresentCount() { return s_presentIssued.load(); }
uint32_t R_TakePresentNumber() { return s_presentIssued.fetch_add(1) + 1; }
void R_SetDeviceStateForTest(bool usable, bool lost) {
  s_deviceUsable = usable;
  s_deviceLost = lost;
}
bool R_HaveSpotShadowTargets() { return false; }
