#pragma once
// The client's breakable glass as the renderer's worker commands run it.

#include <cstdint>

// The "glass" worker command: one frame of the local client's glass pieces.
void Glass_RunFrameJob(uint32_t localClient);
