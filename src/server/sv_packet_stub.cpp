#include "server/sv_packet.h"

// Not built yet: no packet is handled, no game runs.
void SV_PacketEvent(const NetAdr&, NetMsg*) {}
bool SV_HasEnoughRemoteClients() { return false; }
void SV_PostPacketFrame() {}
