#include "online/party/party_host.h"

// Not built yet: there is no lobby or party record, so nothing starts, stops or is hosted.
void Party_SetDisbandAfterRound(PartyData*, bool) {}
void Party_RefreshMapText() {}
void Party_RefreshGameTypeText() {}
void Party_UpdatePlayerCountTexts() {}
int Party_GetPlaylist(const PartyData*) { return 0; }
void Party_ChooseNextPlaylists(int) {}
void Party_AdvancePlaylist(int, bool) {}
void Party_ResetContentSearchTimer() {}
void PartyHost_Start(PartyData*, int, int, uint32_t, int, int) {}
void PartyHost_StartPrivateParty(int, int, bool, uint32_t) {}
void PartyHost_RequestMatchStart(PartyData*) {}
void PartyHost_UpdatePrivateSlots(PartyData*, int, int) {}
void PartyHost_ReturnPartyFromLobby(PartyData*) {}
