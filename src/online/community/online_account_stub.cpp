#include "online/community/online_account.h"

#include "online/platform/live_user.h"

// Not built yet: the platform user stands for the account.
qvAccountId Online_GetControllerAccountId(int controller) { return qvAccountId(Live_GetXuid(controller), "steam"); }
