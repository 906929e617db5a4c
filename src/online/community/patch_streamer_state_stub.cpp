#include "online/community/patch_streamer.h"

// Not built yet: nothing to stream.
int PatchStreamer_GetState() { return PatchStreamer_Get()->state; }
