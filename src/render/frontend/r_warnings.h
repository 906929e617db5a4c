#pragma once
// The renderer's rate-limited numbered warnings: a limit hit every frame is shown at most once
// per interval (seconds, at the current frame rate).

#include <cstdint>

constexpr int R_WARNING_COUNT = 120;
constexpr int R_WARN_PORTAL_PLANE_BUFFER_FULL = 12;
constexpr int R_WARN_OMNI_SURF_LIST_FULL = 25;
constexpr int R_WARN_SPOT_SURF_LIST_FULL = 26;
constexpr int R_WARN_MAX_DRAWSURFS = 28;
constexpr int R_WARN_WORKER_CMD_SIZE_EXCEEDED = 70;
constexpr int R_WARN_FOGABLE_2D_TEXT = 75;
constexpr int R_WARN_MAX_REACTIVE_MOTION = 96;
constexpr uint32_t R_DVAR_HASH_WARNING_INTERVAL = 0xB4B49816;

// Where a warning that passes goes; the default writes the line to standard error.
using RWarningSink = void (*)(int id, const char* text);

void R_RegisterWarningDvars();
void R_ClearWarningTimes();
float R_GetFrameRateEstimate();
// Reports warning `id` (0..119) with its printf-style arguments; never fails or blocks.
void R_WarnRateLimited(int id, ...);
// How many times warning `id` was reported since the start, shown or not.
int R_GetWarningCount(int id);
const char* R_GetWarningFormat(int id);
// Null restores the default.
void R_SetWarningSink(RWarningSink sink);
// The clock and frame count the limit reads (null restores the engine's); forgets the estimate.
void R_SetWarningClock(uint32_t (*timeMs)(), uint32_t (*frameCount)());
