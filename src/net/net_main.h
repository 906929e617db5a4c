#pragma once
// The network layer's sockets, loopback rings and out-of-band message pump as the frame uses
// them.

#include "net/net_adr.h"

struct NetMsg;

// Not built yet: registers the network settings and opens the sockets.
void NET_Init();
// Not built yet: receives one packet from the game sockets; false when none.
bool NET_GetPacket(NetAdr* from, NetMsg* msg);
// Not built yet: takes the next connectionless packet the server thread queued for the main thread.
bool NET_ReadQueuedPacket(NetAdr* from, NetMsg* msg);
// Not built yet: reads the next packet of a local client from the loopback ring.
bool NET_GetClientLoopPacket(int localClient, NetAdr* from, NetMsg* msg);
// Not built yet: resends reliable out-of-band messages and drops silent peers.
void NET_ReliableFrame();
