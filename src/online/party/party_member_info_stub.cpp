#include "online/party/party_lobby.h"

// Not built yet: there is no party, so no member has a slot, an address or a request.
int Party_GetMemberClientNum(const PartyData*, int) { return -1; }
void Party_SetMemberTalkMask(PartyData*, int, uint32_t) {}
bool Party_TakeBackoutRequest() { return false; }
