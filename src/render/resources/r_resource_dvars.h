#pragma once
// The configuration variables of the renderer's resources and post effects, registered with the
// rest of the renderer's. The image streaming group is also registered by the database's
// start-up, since the stream step reads it before the renderer starts.

void R_RegisterImageStreamingDvars();
void R_RegisterShaderDvars();
void R_RegisterPostDvars();
// Every group above, in this order, and the image settings after the streaming group.
void R_RegisterResourceDvars();
