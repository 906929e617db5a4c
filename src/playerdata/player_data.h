#pragma once
// The player-data definition as the server's handshake compares it.

#include <cstdint>

// Not built yet: the version and format checksum of "mp/playerdata.ddl".
int PlayerData_GetStatVersion();
uint32_t PlayerData_GetFormatChecksum();
// Not built yet: the stat packets (1240 bytes each) of the sections the server keeps.
uint32_t PlayerData_GetStatPacketMask();

// A 64-bit value from its base-16 text, an optional "0x" first; null or empty is 0, the first
// character that is no digit ends it, and more than 16 digits give the largest value (no wrap).
uint64_t PlayerData_ParseHex64(const char* text);
