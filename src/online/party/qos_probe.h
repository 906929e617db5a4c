#pragma once
// The quality-of-service probe of hosts: one run over a list of host records at a time. It
// drives the multi-probe listener, hands each answer to the lobby's search result of that host
// and decides when enough answers are in.

#include <cstdint>

struct PartySessionInfo;

struct QosProbeState {
  uint8_t active;
  uint32_t startMs;
  uint32_t lastNewResultMs;  // when the number of answers last grew
  uint32_t firstResultMs;    // 0 before the first answer
  uint32_t lastResultCount;  // answers seen at the last frame
};

// Answers needed at least; percentage of the targets; ms since the first answer; ms without a
// new answer.
constexpr uint32_t QOS_DVAR_MIN_RESULTS = 0x27142C5D;
constexpr uint32_t QOS_DVAR_MIN_PERCENT = 0x17FF21CF;
constexpr uint32_t QOS_DVAR_SINCE_FIRST_MS = 0x4F9D11C3;
constexpr uint32_t QOS_DVAR_SINCE_LAST_MS = 0x7828C7EB;

void QosProbe_RegisterSettings();
// Starts a run over count host records (at most the listener's 50; this machine's own are left
// out); false when none could be probed.
bool QosProbe_Start(const PartySessionInfo* hosts, int count);
void QosProbe_Frame();
void QosProbe_Stop();
void QosProbe_Cancel();
bool QosProbe_IsActive();
bool QosProbe_IsIdle();
// Of the run's target index (the hosts probed, in their order): the round trip in ms, and
// whether it answered.
int QosProbe_GetLatencyMs(int target);
bool QosProbe_HasResult(int target);
void QosProbe_ClearState();
