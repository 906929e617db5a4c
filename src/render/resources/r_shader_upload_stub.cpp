#include "render/resources/r_shader_upload.h"

// Not built yet: no pre-upload state is ever written.
void R_DeleteShaderUploadState() {}
