#include "online/community/clan.h"

// Not built yet: the user belongs to no clan.
uint64_t Clan_GetClanId(int) { return 0; }
int Clan_GetWarsNodeValue(int, const char*, int) { return 0; }
