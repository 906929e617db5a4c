#pragma once
// The bandwidth test that picks a new host in a host migration.

#include <cstdint>

constexpr int HOST_BANDWIDTH_TEST_SLOTS = 18;
constexpr int HOST_BANDWIDTH_TEST_NAME_SIZE = 32;
constexpr int HOST_BANDWIDTH_TEST_NO_SLOT = 255;

// What the migration hands the test: who may take part and how a round is announced.
struct HostBandwidthTestContext {
  uint8_t hasEntry[HOST_BANDWIDTH_TEST_SLOTS];
  int32_t hostSlot;
  int32_t totalSlots;
  float rate;
  void (*sendStart)(int slot, int round);  // sends "mbndstrt" to the slot
};

struct HostBandwidthTest {
  int32_t results[HOST_BANDWIDTH_TEST_SLOTS];  // -1: none
  int32_t candidate;                           // HOST_BANDWIDTH_TEST_NO_SLOT: no test runs
  int32_t passedSlot;                          // HOST_BANDWIDTH_TEST_NO_SLOT: none passed
  int32_t round;
  char name[HOST_BANDWIDTH_TEST_NAME_SIZE];
};

void HostBandwidthTest_Reset(HostBandwidthTest* test);
// Not built yet: starts a test of the candidate slot.
void HostBandwidthTest_Start(HostBandwidthTest* test, HostBandwidthTestContext* context, int slot, const char* name);
// Not built yet: one step of a running test.
void HostBandwidthTest_Frame(HostBandwidthTest* test, HostBandwidthTestContext* context);
bool HostBandwidthTest_IsRunning(const HostBandwidthTest* test);
int HostBandwidthTest_GetPassedSlot(const HostBandwidthTest* test);
// Not built yet: a slot's measured bytes of a round.
void HostBandwidthTest_SetResult(HostBandwidthTest* test, HostBandwidthTestContext* context, int slot, int round,
                                 int32_t bytes);
// Not built yet: a round announced by the old host ("mbndstrt"), and a test packet of that
// round counted by its size ("mbndpck").
void HostBandwidthTest_OnRound(HostBandwidthTest* test, HostBandwidthTestContext* context, int round);
void HostBandwidthTest_CountReceived(HostBandwidthTest* test, HostBandwidthTestContext* context, int round, int bytes);
