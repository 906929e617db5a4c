#include "online/community/com_groups.h"

// Not built yet: no online groups, so no members are counted.
int ComGroups_GetCount(const char*) { return 0; }
