#pragma once
// The shader pre-upload state file.

// Not built yet: deletes "upshd.dat" in "players2" so that shaders upload again next start.
void R_DeleteShaderUploadState();
