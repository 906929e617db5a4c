#include "online/community/user_groups.h"

// Not built yet: no user group takes a message.
bool UserGroups_DispatchMessage(int, const NetAdr&, NetMsg*) { return false; }

// Not built yet: no user-groups record is fetched, so none is marked.
void UserGroups_RequestRefresh(int) {}
