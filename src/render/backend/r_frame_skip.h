#pragma once
// Frames that would draw what the screen shows already: the back end neither draws nor
// presents them, and the frame slot is given back at once. A frame is drawn again the moment
// anything in it may differ: its commands, a setting, the window's picture, a movie, a load.

#include <cstdint>

struct GfxBackEndData;

// Called by the back end once the frame is issued: true when the frame equals the last drawn
// one and nothing else changed. A false answer records the frame as the one drawn.
bool R_IsFrameUnchanged(const GfxBackEndData* data);
// The present of a frame R_IsFrameUnchanged skipped is skipped too (true once).
bool R_TakePresentSkip();
// The next frame draws whatever it holds (the screen's picture was lost or is read).
void R_ForceFrameDraw();
// Frames skipped since the start (for tests and the idle figures).
uint32_t R_GetSkippedFrameCount();
