#include "render/backend/r_error.h"

// Not built yet: no renderer runs, so nothing has to yield, stop or reset.
bool R_YieldRenderer() { return false; }
void R_PrepareBackendForError() {}
void R_SetErrorInProgress(bool inProgress) { (void)inProgress; }
void R_ResetWindowState() {}
