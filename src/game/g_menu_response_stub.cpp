#include "game/g_client.h"

// Not built yet: no menu response is ever queued.
void G_ClearMenuResponses() {}
