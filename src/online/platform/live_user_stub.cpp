#include "online/platform/live_user.h"

// Not built yet: an offline user without a name or an id.
const char* Live_GetUserName(int) { return ""; }
uint64_t Live_GetXuid(int) { return 0; }
const char* Live_GetXuidString(int) { return "0000000000000000"; }
bool Live_IsGuest(int) { return false; }
namespace {
int s_natType;
}
int Live_GetNatType() { return s_natType; }
void Live_SetNatTypeForTest(int natType) { s_natType = natType; }
bool Live_IsUserSignedIn(int) { return true; }
