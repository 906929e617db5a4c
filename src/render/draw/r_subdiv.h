#pragma once
// Subdivision surfaces of models.

// (address of the surface's subdivision-record field, the model surface): the surface's
// subdivision set-up, right after the record is loaded.
void R_SetupSurfaceSubdiv(void* subdivField, void* surface);
