#pragma once
// The game's reading of the networked client record.

#include "bgame/bg_client_state.h"

// The player's name in a client state: its 32 bytes from byte 84, which a full-length name
// leaves without a terminator, copied into a buffer of the calling thread that the next call
// reuses.
constexpr int G_CLIENT_STATE_NAME_SIZE = 32;
const char* G_GetClientStateName(const ClientState* cs);
