#pragma once
// Image streaming and the shader pre-upload settings as the frame uses them.

// Not built yet: hands the frame's scaled milliseconds to image streaming.
void R_StreamSetFrameMsec(int msec);
// Not built yet: whether either renderer setting asks for the shader pre-upload.
bool R_IsShaderPreloadPending();
