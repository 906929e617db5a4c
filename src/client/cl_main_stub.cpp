#include "client/cl_main.h"
#include "render/backend/r_zone.h"

// Not built yet: the screen, the intro and sound do nothing.
void CL_UpdateProfileDvars() {}
void CL_UpdateScreen() { R_EndFrame(); }
void CL_SkipIntro(int) {}
void CL_SoundFrame(int) {}
bool Party_IsLobbyActive() { return false; }
