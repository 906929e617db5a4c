#include "render/frontend/r_cinematic.h"

// Not built yet: there is no cinematic player; a started cinematic ends at once.
void R_Cinematic_Start(const char*, int, int) {}
void R_Cinematic_Stop() {}
bool R_Cinematic_IsPlaying() { return false; }
bool R_Cinematic_IsStartPending() { return false; }
bool R_Cinematic_Frame() { return false; }
void R_Cinematic_Draw(int) {}
