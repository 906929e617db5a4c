#pragma once
// The scriptable (destructible) objects' network state in a snapshot.

#include <cstdint>

struct NetMsg;

constexpr int G_SCRIPTABLE_STATE_SIZE = 500;

// Not built yet: the game's current scriptable state.
const uint8_t* G_GetScriptableState();
// Not built yet: the scriptable state against an older one (null: against zeros).
void G_WriteScriptableDelta(NetMsg* msg, const uint8_t* from, const uint8_t* to);
bool G_ReadScriptableDelta(NetMsg* msg, const uint8_t* from, uint8_t* to);
