/*
 * One zero-filled-beyond-eight-values mapping serves whatever client index is passed.
 */
#include "client/cl_scrn.h"

static ScreenMapping s_screenMapping = {1.0f, 1.0f, 1280.0f, 720.0f, 0.0f, 0.0f, 1280.0f, 720.0f};

ScreenMapping* CL_GetActiveScreenMapping(int) { return &s_screenMapping; }
