#pragma once
// The quality-of-service probe of hosts: one run over a list of addresses at a time.

#include <cstdint>

struct NetAdr;

// Not built yet: starts a run; whether none runs; whether target i answered, and its latency.
bool QosProbe_Start(const NetAdr* targets, int count);
bool QosProbe_IsIdle();
bool QosProbe_HasResult(int target);
int QosProbe_GetLatencyMs(int target);
