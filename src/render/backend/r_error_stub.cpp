// Stand-in, not built yet: no device, so nothing has to stop or reset.
#include "render/backend/r_error.h"

void R_PrepareBackendForError() {}
void R_SetErrorInProgress(bool inProgress) { (void)inProgress; }
void R_ResetWindowState() {}
