#pragma once
// In-process packets between a listen server and its local client: one loopback ring per
// direction, and the queue by which the server thread hands the main thread connectionless
// packets it does not handle itself. One writer and one reader per ring; indices only grow.

#include <cstdint>

#include "net/net_adr.h"

struct NetMsg;

// Network sources: the side a sender or reader is on.
constexpr int NETSRC_CLIENT = 0;  // the local client
constexpr int NETSRC_SERVER = 1;

constexpr int NET_LOOPBACK_PACKET_SIZE = 1264;  // longer packets are dropped
constexpr int NET_CLIENT_LOOPBACK_SLOTS = 12;
constexpr int NET_SERVER_LOOPBACK_SLOTS = 64;
constexpr int NET_QUEUED_PACKET_SLOTS = 16;

int NET_SourceForLocalClient(int localClient);
int NET_LocalClientForSource(int source);

void NET_SendLoopPacket(int source, int length, const void* data, const NetAdr& to);
bool NET_GetLoopPacket(int source, NetAdr* from, NetMsg* msg);
// The main thread's read of local client packets.
bool NET_GetClientLoopPacket(int localClient, NetAdr* from, NetMsg* msg);
void NET_FlushServerLoopback();
// Skips whatever the client ring holds (next read position = write position).
void NET_ResetClientLoopback(int localClient);

// Server thread to main thread.
void NET_QueueConnectionlessPacket(const NetAdr& from, const NetMsg* msg);
bool NET_ReadQueuedPacket(NetAdr* from, NetMsg* msg);
