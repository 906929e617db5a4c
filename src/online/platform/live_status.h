#pragma once
// The online prerequisites and the pending join as the UI's sign-in rows ask them.

#include <cstdint>

// Bits of the online status flags that must all be clear before online menus open.
constexpr uint32_t LIVE_ONLINE_PREREQUISITE_MASK = 0x3BF7C;

// The bit mask of unmet online prerequisites (LIVE_STATUS_* bits).
uint32_t Live_GetOnlineStatusFlags(int controller);
// Not built yet: whether the controller may use the system-link menu, and the reason when not.
bool Live_CanPlayOnlineSystemLink(int controller, int* reason);
// Whether a pending join waits in state 1 (nothing sets it: always false).
bool Live_IsInvitePending();
// Not built yet: whether the online services are not ready yet for the controller.
bool Live_IsWaitingForOnlineServices(int controller);
