#pragma once
// The patch streamer's status as the content version stamp reads it.

#include <cstdint>

constexpr uint32_t PATCH_STATUS_PATCHING_OFF = 32764;

// Not built yet: the manifest status word (patching off).
uint32_t PatchStreamer_GetStatusWord();
// Not built yet: the patch streamer's state (4: done, nothing pending).
int PatchStreamer_GetState();
