#pragma once
// The online account of a local controller's user, and this platform's place among platforms.

#include "online/services/foundation/qv_account_id.h"

// The element of the per-platform arrays of player data this platform fills.
constexpr int ONLINE_PLATFORM_INDEX = 2;

// The controller's account: the platform user's id, of the platform "steam".
qvAccountId Online_GetControllerAccountId(int controller);
int Online_GetPlatformIndex();
