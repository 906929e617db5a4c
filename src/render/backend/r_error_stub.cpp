#include "render/backend/r_error.h"

// Not built yet: no device, so nothing has to stop or reset.
void R_PrepareBackendForError() {}
void R_SetErrorInProgress(bool inProgress) { (void)inProgress; }
void R_ResetWindowState() {}
