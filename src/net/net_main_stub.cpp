#include "net/net_main.h"

// Not built yet: no sockets, no loopback traffic.
void NET_Init() {}
bool NET_GetPacket(NetAdr*, NetMsg*) { return false; }
bool NET_ReadQueuedPacket(NetAdr*, NetMsg*) { return false; }
bool NET_GetClientLoopPacket(int, NetAdr*, NetMsg*) { return false; }
void NET_ReliableFrame() {}
