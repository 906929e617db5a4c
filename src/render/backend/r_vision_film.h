#pragma once
// The current frame's vision-and-film record, which the client view's vision and film blend fills.

// Every field 0 but the sixth float, 1.0.
void R_ResetFrameVisionFilm();
