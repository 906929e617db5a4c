#include "render/resources/r_image_stream.h"

// Not built yet: no image is streamed.
void R_ResetImageStreaming() {}
