#include "playerdata/live_storage_content_server.h"

// Not built yet: no content-server client, so never ready.
bool LiveStorage_IsContentServerReady(int) { return false; }
