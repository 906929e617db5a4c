// Stand-in, not built yet: the frame data holds no vision-and-film record.
#include "render/backend/r_vision_film.h"

void R_ResetFrameVisionFilm() {}
