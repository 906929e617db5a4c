#include "online/party/party_members.h"

// Not built yet: no party is ever active.
int Party_GetMemberFlagForXuid(uint64_t) { return 0; }
bool Party_IsHostXuid(uint64_t) { return false; }
