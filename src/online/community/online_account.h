#pragma once
// The online account of a local controller's user.

#include "online/services/foundation/qv_account_id.h"

// Not built yet: the controller's account: the platform user's id, of the platform "steam".
qvAccountId Online_GetControllerAccountId(int controller);
