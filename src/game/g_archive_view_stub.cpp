#include "game/g_archive_view.h"

// Not built yet: no killcam, every view is live.
int G_GetClientArchiveTime(int) { return 0; }
