#include "online/platform/live_tracker.h"

// Not built yet: nothing is uploaded.
void Tracker_Frame() {}
