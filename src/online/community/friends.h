#pragma once
// The platform friends list as the interface counts it.

#include <cstdint>

// The friends in an online state, 0 while the friends service is not ready.
int FriendsOnlineCount();

// Not built yet: the display position of that player in the controller's friends list, -1 when
// not a friend (the list is empty).
int FriendsList_Find(int controller, uint64_t playerId);
