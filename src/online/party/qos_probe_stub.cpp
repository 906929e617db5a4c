#include "online/party/qos_probe.h"

// Not built yet: no probe is sent; a run ends at once with every host answering in 0 ms.
bool QosProbe_Start(const NetAdr*, int) { return true; }
bool QosProbe_IsIdle() { return true; }
bool QosProbe_HasResult(int) { return true; }
int QosProbe_GetLatencyMs(int) { return 0; }
