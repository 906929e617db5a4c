#pragma once
// The renderer back end as start-up, the frame's error path and shutdown drive it.

#include "render/backend/r_thread.h"

// Not built yet: renderer start-up on the main thread, including the render thread; it
// registers the renderer's settings already.
void R_InitRenderer();
// Loads "code_post_gfx_mp", "ui_mp" and "common_mp" (the shared zone the server frame waits for).
void R_LoadRendererZones();
// Not built yet: the shader pre-upload loop's per-frame step.
void R_PreuploadShaders();
