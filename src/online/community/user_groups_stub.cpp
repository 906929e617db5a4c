#include "online/community/user_groups.h"

// Not built yet: no user-groups record is fetched, so none is marked.
void UserGroups_RequestRefresh(int) {}
