#pragma once
// Users of the frame's scene-model buffers: the first to register resets them.

// Not built yet: registers and unregisters a user.
void R_BeginSceneModelAdd();
void R_EndSceneModelAdd();
