#pragma once
// The shader pre-upload settings as the frame uses them.

// Either setting that keeps the shader upload from the technique-set zones going is on.
bool R_IsShaderPreloadPending();
