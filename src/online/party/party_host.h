#pragma once
// The lobby and party records as the client's online commands drive them: starting and
// stopping, hosting, the host's private slots and match start, votes and the playlist the
// lobby plays.

#include <cstdint>

#include "online/party/party.h"

struct SessionData;

// The party record (the player's own party, beside the lobby record).
PartyData* Party_GetPartyRecord();
// Not built yet: the record's lobby phase runs (members gathered in the lobby menus).
bool Party_IsRunning(const PartyData* party);
// The lobby's game session.
SessionData* Party_GetLobbySession();
// Stops a record: reason 0 plain, 2 silently (a back-out).
void Party_StopWithReason(PartyData* party, int reason);
// Starts the record's lobby phase for a controller.
void Party_StartLobby(PartyData* party, int controller, bool keepMembers);
// Zeroes all member slots.
void Party_ClearMembers(PartyData* party);
// The local player's map-vote choice.
void Party_SetVote(PartyData* party, int choice);
// Not built yet: the host's mark that the party disbands when the round ends.
void Party_SetDisbandAfterRound(PartyData* party, bool disband);
// Not built yet: the map and game-type display texts, and the lobby player-count texts.
void Party_RefreshMapText();
void Party_RefreshGameTypeText();
void Party_UpdatePlayerCountTexts();
// Every tuning setting of the party back to its default.
void Party_ResetTuningSettings();
// Not built yet: the current entry of the lobby's playlist.
int Party_GetPlaylist(const PartyData* party);
// Not built yet: the lobby picks its next playlist entries for a controller; the vote
// rotation advances (keep: to the vote's alternative entry).
void Party_ChooseNextPlaylists(int controller);
void Party_AdvancePlaylist(int controller, bool keep);
// Not built yet: restarts the timer of the search for missing downloadable content.
void Party_ResetContentSearchTimer();

// Not built yet: the host side. Starts hosting with a session of those slots; starts the
// player's own party as its host (local: a party on the local network only); asks the lobby
// to start its match; sends the changed party state; changes the private slots; tells the
// party's members that it leaves the lobby. The changed party state (a new version for
// every member) is built.
void PartyHost_Start(PartyData* party, int localClient, int controller, uint32_t sessionFlags, int privateSlots,
                     int publicSlots);
void PartyHost_StartPrivateParty(int localClient, int controller, bool local, uint32_t sessionFlags);
void PartyHost_RequestMatchStart(PartyData* party);
void PartyHost_StateChanged(PartyData* party);
void PartyHost_UpdatePrivateSlots(PartyData* party, int publicSlots, int privateSlots);
void PartyHost_ReturnPartyFromLobby(PartyData* party);
