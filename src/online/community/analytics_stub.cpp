#include "online/community/analytics.h"

// Not built yet: no marketing messages are fetched and no manifest is set up.
void Marketing_Init() {}
