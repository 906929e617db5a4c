#pragma once
// The bandwidth test of a host migration: the elected candidate sends ten bursts of filler to
// every other member, the members count what arrived in 500 ms and report it to the
// coordinator, which passes the candidate when the rate reaches what the session needs.

#include <cstdint>

constexpr int HOST_BANDWIDTH_TEST_SLOTS = 18;
constexpr int HOST_BANDWIDTH_TEST_NAME_SIZE = 32;
constexpr int HOST_BANDWIDTH_TEST_NO_SLOT = 255;
constexpr int HOST_BANDWIDTH_TEST_BURSTS = 10;
constexpr int HOST_BANDWIDTH_TEST_BURST_MS = 50;
constexpr int HOST_BANDWIDTH_TEST_MAX_PAYLOAD = 1252;
constexpr int HOST_BANDWIDTH_TEST_SPLIT_BYTES = 1000;
constexpr int HOST_BANDWIDTH_TEST_COUNT_MS = 500;
constexpr int HOST_BANDWIDTH_TEST_REPORT_MS = 200;
constexpr int HOST_BANDWIDTH_TEST_RECEIVE_MS = 1500;
constexpr int HOST_BANDWIDTH_TEST_ANSWER_MS = 2001;
constexpr int HOST_BANDWIDTH_TEST_REQUEST_MS = 200;

// What the migration hands the test: who takes part, and how this machine talks to them.
struct HostBandwidthTestContext {
  uint8_t present[HOST_BANDWIDTH_TEST_SLOTS];
  int32_t localSlot;
  int32_t totalSlots;
  int32_t requiredBandwidth;  // bits per second the session's players need
  bool coordinator;
  void (*request)(int slot, int round);              // asks the candidate to begin sending
  void (*report)(int slot, int round, int32_t bytes);  // a receiver's count to the coordinator
  // Writes one test packet of the round into out (at most its size), returns its length.
  int (*makePacket)(int round, int size, uint8_t* out, int outSize);
  void (*sendPacket)(int slot, const uint8_t* data, int length);
  void (*finished)();  // the candidate has no member to send to
  float scale;
};

struct HostBandwidthTest {
  int32_t round;
  int32_t candidate;  // HOST_BANDWIDTH_TEST_NO_SLOT: no test runs
  uint32_t startTime;
  uint32_t requestTime;
  int32_t passedSlot;  // HOST_BANDWIDTH_TEST_NO_SLOT: none passed
  int32_t results[HOST_BANDWIDTH_TEST_SLOTS];  // -1: none
  char candidateName[HOST_BANDWIDTH_TEST_NAME_SIZE];
  uint8_t sending;
  uint32_t sendStart;
  int32_t burstsSent;
  uint8_t receiving;
  int32_t receiveRound;
  uint32_t receiveStart;
  int32_t receivedBytes;
  uint32_t lastReportTime;
};

void HostBandwidthTest_Reset(HostBandwidthTest* test);
void HostBandwidthTest_Start(HostBandwidthTest* test, HostBandwidthTestContext* context, int slot, const char* name);
void HostBandwidthTest_Request(HostBandwidthTest* test, HostBandwidthTestContext* context, int slot);
void HostBandwidthTest_OnRound(HostBandwidthTest* test, HostBandwidthTestContext* context, int round);
void HostBandwidthTest_BeginSending(HostBandwidthTest* test, HostBandwidthTestContext* context);
void HostBandwidthTest_Frame(HostBandwidthTest* test, HostBandwidthTestContext* context);
// Counts a test packet of the round; true when it began a new round (the caller extends its
// time limit).
bool HostBandwidthTest_CountReceived(HostBandwidthTest* test, HostBandwidthTestContext* context, int round, int bytes);
void HostBandwidthTest_SetResult(HostBandwidthTest* test, HostBandwidthTestContext* context, int slot, int round,
                                 int32_t bytes);
void HostBandwidthTest_ClearResult(HostBandwidthTest* test, int slot);
bool HostBandwidthTest_IsRunning(const HostBandwidthTest* test);
int HostBandwidthTest_GetPassedSlot(const HostBandwidthTest* test);
// The payload of one test packet for a burst shared by `members` receivers, and the packets
// it is split into.
int HostBandwidthTest_PacketSize(int requiredBandwidth, int members, int* packets);
