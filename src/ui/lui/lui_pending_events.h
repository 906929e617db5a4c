#pragma once
// Events raised where the UI cannot run scripts (the client game's frame, the scene set-up, the
// online frame): a bit per event in a mask of each local client, delivered at the start of the
// client's next UI frame. An event that cannot be sent yet stays pending.

#include <cstdint>

enum LUIPendingEventRow {
  LUI_PENDING_WEAPON_CHANGE = 0,
  LUI_PENDING_LIVE_CONNECTION = 1,
  LUI_PENDING_NETWORK_CONNECTION = 2,
  LUI_PENDING_SOCIAL_PRESENCE = 3,
  LUI_PENDING_STORE_GOT_METADATA = 4,
  LUI_PENDING_CROSSHAIR_ENT = 5,
  LUI_PENDING_ROW_COUNT = 6,
};

constexpr int LUI_WEAPON_NAME_SIZE = 1024;
constexpr uint32_t LUI_CROSSHAIR_FRIENDLY = 1u << 3;
constexpr uint32_t LUI_CROSSHAIR_ENEMY = 1u << 4;

// LUI_SetPendingEvent (local client, row) is declared with the UI's entry points in lui.h.
void LUI_ProcessPendingEvents(int localClient);
// The client's mask (what tests read).
uint64_t LUI_GetPendingEvents(int localClient);
// Drops the client's pending events unsent (what tests start from).
void LUI_ClearPendingEvents(int localClient);
