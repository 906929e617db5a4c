#pragma once
// The renderer's rate-limited numbered warnings.

constexpr int R_WARNING_COUNT = 120;
constexpr int R_WARN_FOGABLE_2D_TEXT = 75;

// Not built yet: reports warning `id` (0..119) with its printf-style arguments.
void R_WarnRateLimited(int id, ...);
// How many times warning `id` was reported since the start (the stand-in's record, for tests).
int R_GetWarningCount(int id);
