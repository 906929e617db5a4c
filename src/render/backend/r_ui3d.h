#pragma once
// The UI 3-D window stack as the command writers see it.

constexpr int R_UI3D_WINDOW_COUNT = 6;

// Not built yet: the index (0..5) of the UI 3-D window being drawn into, or -1 for none.
int R_GetCurrentUI3DWindow();
// Not built yet: counts one command written into the current window, with its draw weight.
void R_CountUI3DCommand(int window, int drawWeight);
// Commands and draws counted for a window (the stand-in's record, for tests).
void R_GetUI3DWindowCounts(int window, int* commands, int* draws);
// Makes a window current (-1 none) and clears the counts (the stand-in's control, for tests).
void R_SetCurrentUI3DWindowForTest(int window);
