#pragma once
// The platform friends list as the interface counts it.

#include <cstdint>

// The friends in an online state, 0 while the friends service is not ready.
int FriendsOnlineCount();
