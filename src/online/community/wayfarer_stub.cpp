#include "online/community/wayfarer.h"

// Not built yet: no account is ever linked.
uint64_t Wayfarer_GetLinkedAccountId(int) { return 0; }
