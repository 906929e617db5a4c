#pragma once
// The lobby party as the network layer's reliable messages and the video restart see it.

#include "online/party/party.h"

struct NetAdr;

// Not built yet: whether this machine hosts the lobby party.
bool Party_LobbyHostingFlag();
// Not built yet: the member of the party with that address, or -1.
int Party_FindMemberByAddress(PartyData* party, const NetAdr& address);
// Not built yet: removes a member from the party with a reason text key.
void Party_RemoveMember(PartyData* party, int member, int notify, const char* reason);
// Not built yet: whether a party game is active.
bool Party_LobbyIsActive();
