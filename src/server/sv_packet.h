#pragma once
// The listen server's side of the packet loop that the common module runs on the server
// thread.

struct NetAdr;
struct NetMsg;

// One received packet (sockets or loopback).
void SV_PacketEvent(const NetAdr& from, NetMsg* msg);
// True while a game runs with at least the throttle setting's count of active clients at
// non-local addresses: the local client's packets then wait for socket traffic.
bool SV_EnoughRemoteClients();
// After the packets of a pass: the queued user commands within the movement budget.
void SV_RunQueuedUsercmds();
