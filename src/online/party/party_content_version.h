#pragma once
// The content version the lobby's matchmaking information carries.

#include <cstdint>

constexpr uint32_t PARTY_DVAR_ONLINE_SESSION = 0xE0A58FBD;

struct PartyMatchmakingInfo {
  uint32_t contentVersion;
  bool changed;
};

PartyMatchmakingInfo* Party_GetLobbyMatchmakingInfo();
// With the online-session setting on: the current content version stamp into the lobby's
// matchmaking information, marked changed when it differs from the one held.
void Party_UpdateContentVersionStamp();
// What a joiner must match: the content version stamp and the fast-file checksum.
void Party_GetContentStamps(uint32_t* versionStamp, uint32_t* checksum);
