#pragma once
// The drawing code's configuration variables, registered with the rest of the renderer's.

void R_RegisterDrawDvars();
