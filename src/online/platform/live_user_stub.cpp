#include "online/platform/live_user.h"

namespace {
int s_natType;
}

// Not built yet: the peer stack gives no NAT type until a test sets one.
int Live_GetNatType() { return s_natType; }
void Live_SetNatTypeForTest(int natType) { s_natType = natType; }
