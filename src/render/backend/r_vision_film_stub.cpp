#include "render/backend/r_vision_film.h"

// Not built yet: the frame data holds no vision-and-film record.
void R_ResetFrameVisionFilm() {}
