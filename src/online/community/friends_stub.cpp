#include "online/community/friends.h"

// Not built yet: the friends service is never ready.
int FriendsOnlineCount() { return 0; }
