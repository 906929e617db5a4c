#pragma once
// Configuration variables gathered into info strings (keys are hash texts), and into the
// server's key and value configstrings.

#include <cstdint>

constexpr uint32_t DVAR_HASH_PARTY_HOST_KEY_ENABLED = 0x345BB354;

// The calling thread's 1024-byte buffer, reused by its next call; mask 0x200 adds the user's
// own keys.
const char* Dvar_InfoString(int localClient, uint32_t mask);
// The calling thread's 16384-byte buffer, reused by its next call.
const char* Dvar_InfoStringBig(uint32_t mask);
void Dvar_SetConfigValuesForFlags(int firstConfigString, int slotCount, uint32_t mask);
