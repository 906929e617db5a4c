#include "online/party/party_messages.h"

// Not built yet: no party or voice system takes a message.
bool Party_DispatchMessage(PartyData*, int, const NetAdr&, NetMsg*) { return false; }
void Voice_HandlePacket(int, const NetAdr&, NetMsg*) {}
void Voice_HandleTalkerHello(int, const NetAdr&) {}
