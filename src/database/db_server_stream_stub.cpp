#include "database/db_server_stream.h"

// Not built yet: nothing streams, so every slot is ready.
bool SV_StreamBotReady(int) { return true; }
