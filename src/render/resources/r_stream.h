#pragma once
// The shader pre-upload settings as the frame uses them.

// Not built yet: whether either renderer setting asks for the shader pre-upload.
bool R_IsShaderPreloadPending();
