#include "online/community/patch_streamer.h"

namespace {
Online_PatchStreamer s_patchStreamer = {{}, PATCH_STATE_NOTHING_PENDING};
}  // namespace

// Not built yet: patching is off.
uint32_t PatchStreamer_GetStatusWord() { return PATCH_STATUS_PATCHING_OFF; }
int PatchStreamer_GetPatchNumber() { return static_cast<int>(PATCH_STATUS_PATCHING_OFF); }

// Not built yet: nothing streams, so no record is active.
Online_PatchStreamer* PatchStreamer_Get() { return &s_patchStreamer; }
