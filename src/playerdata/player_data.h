#pragma once
// The player-data definition as the server's handshake compares it.

#include <cstdint>

// Not built yet: the version and format checksum of "mp/playerdata.ddl".
int PlayerData_GetStatVersion();
uint32_t PlayerData_GetFormatChecksum();
// Not built yet: the stat packets (1240 bytes each) of the sections the server keeps.
uint32_t PlayerData_GetStatPacketMask();
