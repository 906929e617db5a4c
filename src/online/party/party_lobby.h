#pragma once
// The lobby party as the network layer's reliable messages and the video restart see it.

#include <cstdint>

#include "online/party/party.h"

struct NetAdr;

// Not built yet: whether this machine hosts the lobby party.
bool Party_LobbyHostingFlag();
// Not built yet: the member of the party with that address, or -1.
int Party_FindMemberByAddress(PartyData* party, const NetAdr& address);
// Not built yet: removes a member from the party with a reason text key.
void Party_RemoveMember(PartyData* party, int member, int notify, const char* reason);
// Not built yet: a member's score at the end of a match, and whether either side has won
// more than half the rounds the lobby's playlist entry gives.
void Party_SetMemberScore(PartyData* party, int member, int score);
bool Party_RoundLimitReached(const PartyData* party);
// Not built yet: whether a party game is active.
bool Party_LobbyIsActive();
// Not built yet: the client slot of a member (-1 when none), the peer address information of
// the member at an address (ten words; false when none), and the member's new talk mask.
int Party_GetMemberClientNum(const PartyData* party, int member);
bool Party_GetMemberAddressInfo(const PartyData* party, const NetAdr& address, uint32_t* words10);
void Party_SetMemberTalkMask(PartyData* party, int clientNum, uint32_t mask);
// Not built yet: takes the party's pending back-out request (false when none).
bool Party_TakeBackoutRequest();
