#pragma once
// The party records' life: the settings, the per-frame member upkeep and in-match upkeep,
// host loss, leaving and stopping, and the popup that tells that the party ended.

#include <cstdint>

struct PartyData;
struct PartyLocalClientRef;
struct NetAdr;


void Party_Init();
void Party_Frame(PartyData* party, int controller, int msec);
void Party_StopLobbyPhase(PartyData* party);
void Party_Stop(PartyData* party);
void Party_StopSilently(PartyData* party);
void Party_EndAsMember(PartyData* party, const PartyLocalClientRef* ref, const char* reason, bool tellHost, bool noRestart);
void Party_HostGone(PartyData* party, const PartyLocalClientRef* ref);
void Party_HostLost(PartyData* party, const PartyLocalClientRef* ref);
void Party_ShowEndedPopup(const char* reason);
// A record this machine hosted ends: stopped, the lobby's party back in its own lobby phase,
// the popup shown.
void Party_LeaveMenusAndShowEnded(PartyData* party, const char* reason);
// After a join completes: the record becomes a member record of the host at that address.
// After a migration: this machine takes the record over as its host (false when its session
// cannot be hosted), or follows the member at that address and slot as the new host.
bool Party_BecomeHost(PartyData* party, const PartyLocalClientRef* ref);
void Party_FollowNewHost(PartyData* party, const PartyLocalClientRef* ref, const NetAdr& address, int slot);
void Party_TakeJoinedState(PartyData* party, const PartyLocalClientRef* ref, const NetAdr& address);

void Party_ResetTuningSettings();
void Party_StartLobby(PartyData* party, int controller, bool keepMembers);
void Party_HandlePartyMemberLeftLobby(int controller, uint64_t xuid, bool removeNow, const char* reason);
void Party_CheckPartyMembership(PartyData* record, int controller, int slot);
void Party_OnErrorRecovery(int kind);
// Members follow their party's host out of a lobby.
bool Party_BackOut(const PartyLocalClientRef* ref);
// The party's reaction to the lobby's "endparty"; true when it took the message over.
bool Party_OnLobbyEnded(PartyData* lobby, const PartyLocalClientRef* ref, int reason);

// Shared steps of the member-side handlers.
void Party_HostHeard(PartyData* party);
bool Party_IsNewerPresence(uint32_t stored, uint32_t received);
