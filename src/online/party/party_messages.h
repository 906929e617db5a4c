#pragma once
// The party's and the voice system's connectionless messages as the client hands them on.

struct NetAdr;
struct NetMsg;
struct PartyData;

// Not built yet: offers a message to a party's message table; true when one took it.
bool Party_DispatchMessage(PartyData* party, int localClient, const NetAdr& from, NetMsg* msg);
// Not built yet: a voice packet of a talker.
void Voice_HandlePacket(int localClient, const NetAdr& from, NetMsg* msg);
// Not built yet: a talker's hello.
void Voice_HandleTalkerHello(int localClient, const NetAdr& from);
