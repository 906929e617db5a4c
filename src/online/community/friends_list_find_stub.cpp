#include "online/community/friends.h"

// Not built yet: the friends list is empty.
int FriendsList_Find(int, uint64_t) { return -1; }
