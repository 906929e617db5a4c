#pragma once
// The player-data definition as the server's handshake compares it.

#include <cstdint>

// Not built yet: the version and format checksum of "mp/playerdata.ddl".
int PlayerData_GetStatVersion();
uint32_t PlayerData_GetFormatChecksum();
// The 1240-byte chunks (bit n: bytes n*1240 on) of the match-data section in play (private
// outside online games or with the private-match setting, else ranked) and of commonData, as
// the loaded definitions size them; 0 while the lobby room runs.
uint32_t PlayerData_GetSyncChunkMask();
// Whether the image byte lies in a chunk of that mask.
bool PlayerData_IsSyncChunk(uint32_t byteOffset);
// Whether the lobby room runs (the server sets it; unset, it never does).
void PlayerData_SetLobbyRoomQuery(bool (*running)());

// A 64-bit value from its base-16 text, an optional "0x" first; null or empty is 0, the first
// character that is no digit ends it, and more than 16 digits give the largest value (no wrap).
uint64_t PlayerData_ParseHex64(const char* text);
