#pragma once
// Configuration variables gathered into info strings (keys are hash texts).

#include <cstdint>

// The calling thread's 1024-byte buffer, reused by its next call; mask 0x200 adds the user's
// own keys, which the builder the client hands in at its start writes.
const char* Dvar_InfoString(int localClient, uint32_t mask);
using DvarUserInfoBuilder = void (*)(char* info, int localClient);
void Dvar_SetUserInfoBuilder(DvarUserInfoBuilder builder);
// The calling thread's 16384-byte buffer, reused by its next call.
const char* Dvar_InfoStringBig(uint32_t mask);
