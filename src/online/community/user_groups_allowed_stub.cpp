#include "online/community/user_groups.h"

// Not built yet: no publisher variables.
bool UserGroups_IsAllowed(int) { return false; }
