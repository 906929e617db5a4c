#pragma once
// The listen server's side of the packet loop that the common module runs on its thread.

struct NetAdr;
struct NetMsg;

// Not built yet: the server's handler of one received packet (sockets or loopback).
void SV_PacketEvent(const NetAdr& from, NetMsg* msg);
// Not built yet: true only while a game runs with at least the remote-client setting's count
// of active clients at non-local addresses.
bool SV_HasEnoughRemoteClients();
// Not built yet: the server's step after its packet loop.
void SV_PostPacketFrame();
