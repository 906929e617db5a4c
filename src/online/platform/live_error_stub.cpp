#include "online/platform/live_error.h"

// Not built yet: no online session exists.
void Live_ClearPendingMessageFlags() {}
