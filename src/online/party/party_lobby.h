#pragma once
// The lobby party as the network layer's reliable messages and the video restart see it.

#include <cstdint>

#include "online/party/party.h"

struct NetAdr;

// Whether this machine hosts the lobby party (the lobby record's hosting flag).
bool Party_LobbyHostingFlag();
// Not built yet: the member of the party with that address, or -1.
int Party_FindMemberByAddress(PartyData* party, const NetAdr& address);
// Removes a member from a hosted record (notify: "endparty" to it first), with a trace text.
void Party_RemoveMember(PartyData* party, int member, int notify, const char* reason);
// The lobby of a public match plays on a server the acquisition holds; the acquisition's stage.
bool Party_UsesAcquiredServer(const PartyData* party);
int Party_GetServerAcquisitionState();
// Not built yet: the removal of a member slot through the acquired server's path.
void Party_RemoveAcquiredServerMember(int slot);
// Not built yet: a member's score at the end of a match.
void Party_SetMemberScore(PartyData* party, int member, int score);
// Not built yet: the round count of the lobby's playlist entry, the rounds each side (0, 1) has
// won, a won round, and the mark that the lobby's match is finished.
int Party_GetPlaylistRoundCount(const PartyData* party);
int Party_GetRoundWins(const PartyData* party, int side);
void Party_AddRoundWin(PartyData* party, int side);
void Party_SetFinished(PartyData* party);
// Not built yet: what a host migration tells the lobby: that the host leaves, whether a back-out
// is pending and the back-out pair, and the new host's member id.
void Party_SetHostLeaving(PartyData* party, bool leaving);
bool Party_HasBackoutPending(const PartyData* party);
void Party_SetBackoutPair(PartyData* party, bool backout);
void Party_AnnounceNewHost(PartyData* party, uint64_t memberId);
// Whether the lobby party is in use and running.
bool Party_LobbyIsActive();
// Not built yet: the data-centre id of the dedicated server the lobby plays on, 0 for none.
uint32_t Party_LobbyGetDataCenterId();
// The peer address information of the member at an address (ten words; false when none).
bool Party_GetMemberAddressInfo(const PartyData* party, const NetAdr& address, uint32_t* words10);
// Not built yet: the client slot of a member (-1 when none) and the member's new talk mask.
int Party_GetMemberClientNum(const PartyData* party, int member);
void Party_SetMemberTalkMask(PartyData* party, int clientNum, uint32_t mask);
// Not built yet: takes the party's pending back-out request (false when none).
bool Party_TakeBackoutRequest();
// Whether the lobby is in a party (see party_lobby_members.h).
bool Party_LobbyInPartyFlag();
