/*
 * Builds the account id afresh from the controller's platform user on each call.
 */
#include "online/community/online_account.h"

#include "online/platform/live_user.h"

qvAccountId Online_GetControllerAccountId(int controller) { return qvAccountId(Live_GetXuid(controller), "steam"); }

int Online_GetPlatformIndex() { return ONLINE_PLATFORM_INDEX; }
