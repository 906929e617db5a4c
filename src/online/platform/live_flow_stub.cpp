#include "online/platform/live_flow.h"

// Not built yet: no dialogs.
void Live_OpenOnlineServicesDialog(int) {}
void Live_FlushPendingTasks() {}
