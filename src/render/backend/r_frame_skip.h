#pragma once
// Frames that would draw what the screen shows already: the back end neither draws nor
// presents them, and the frame slot is given back at once. A frame is drawn again the moment
// anything in it may differ: its commands, a setting, the window's picture, a movie, a load.

#include <cstdint>

struct GfxBackEndData;

// Called by the back end once the frame is issued: true when the frame equals the last drawn
// one and nothing else changed. A false answer records the frame as the one drawn.
bool R_IsFrameUnchanged(const GfxBackEndData* data);
// Called by the front end as it issues a frame the back end has not been handed, while the back
// end has no frame: true when the frame is skipped there (counted), so that the back end is not
// woken for it; the caller gives its frame slot back.
bool R_SkipFrameBeforeHandOff(const GfxBackEndData* data);
// Whether the frame judged last was skipped: the next one is handed over once it is issued, when
// it can be judged before the back end wakes.
bool R_WasLastFrameSkipped();
// The present of a frame R_IsFrameUnchanged skipped is skipped too (true once).
bool R_TakePresentSkip();
// The next frame draws whatever it holds (the screen's picture was lost or is read).
void R_ForceFrameDraw();
// Frames skipped since the start (for tests and the idle figures).
uint32_t R_GetSkippedFrameCount();
