#pragma once
// The renderer back end on the error path.

#include "render/backend/r_thread.h"

// Not built yet: clears the back end's mid-frame and frame-pending marks and takes the renderer
// lock when it is wanted and the caller does not own the back end.
void R_PrepareBackendForError();
// Not built yet: the renderer's error-in-progress mark.
void R_SetErrorInProgress(bool inProgress);
// Not built yet: resets the window state of the graphics device.
void R_ResetWindowState();
