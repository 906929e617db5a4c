#include "online/community/patch_streamer.h"

// Not built yet: patching is off.
uint32_t PatchStreamer_GetStatusWord() { return PATCH_STATUS_PATCHING_OFF; }
