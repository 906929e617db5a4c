#include "online/community/clan_tags.h"

// Not built yet: no membership clan.
int Clan_GetMemberTagMode(int) { return 1; }
bool Clan_IsAllowed(int) { return false; }
