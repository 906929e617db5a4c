#pragma once
// The checksum over the content that client and server must share.

#include <cstdint>

// Not built yet: the CRC-32 chain over the fast file of the day and the shared tables.
int32_t Com_ContentChecksum();
