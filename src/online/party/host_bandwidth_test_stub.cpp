/*
 * Stands in for the measurement by accepting the candidate directly: Start stores the slot as
 * passed and leaves no candidate set, so IsRunning is false right afterwards. Frame, OnRound and
 * CountReceived do nothing.
 */
#include <cstring>

#include "online/party/host_bandwidth_test.h"

void HostBandwidthTest_Reset(HostBandwidthTest* test) {
  for (int32_t& result : test->results) result = -1;
  test->candidate = HOST_BANDWIDTH_TEST_NO_SLOT;
  test->passedSlot = HOST_BANDWIDTH_TEST_NO_SLOT;
  test->round = 0;
  test->name[0] = 0;
}

// Not built yet: nothing is measured, so the candidate passes at once.
void HostBandwidthTest_Start(HostBandwidthTest* test, HostBandwidthTestContext*, int slot, const char* name) {
  // Has to precede the next line, because it clears passedSlot.
  HostBandwidthTest_Reset(test);
  test->passedSlot = slot;
  strncpy(test->name, name ? name : "", sizeof(test->name) - 1);
  // strncpy writes no terminator when the name fills the copied range.
  test->name[sizeof(test->name) - 1] = 0;
}

void HostBandwidthTest_Frame(HostBandwidthTest*, HostBandwidthTestContext*) {}

bool HostBandwidthTest_IsRunning(const HostBandwidthTest* test) {
  return test->candidate != HOST_BANDWIDTH_TEST_NO_SLOT;
}

int HostBandwidthTest_GetPassedSlot(const HostBandwidthTest* test) { return test->passedSlot; }

void HostBandwidthTest_SetResult(HostBandwidthTest* test, HostBandwidthTestContext*, int slot, int, int32_t bytes) {
  // Slots outside the array are ignored.
  if (slot >= 0 && slot < HOST_BANDWIDTH_TEST_SLOTS) test->results[slot] = bytes;
}
void HostBandwidthTest_OnRound(HostBandwidthTest*, HostBandwidthTestContext*, int) {}
void HostBandwidthTest_CountReceived(HostBandwidthTest*, HostBandwidthTestContext*, int, int) {}
