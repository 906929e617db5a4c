#include "client/cl_main.h"
#include "render/backend/r_zone.h"

// Not built yet: keys, screen and sound do nothing.
void CL_KeyEvent(int, int, int, uint32_t) {}
void CL_CharEvent(int, int) {}
void CL_UpdateProfileDvars() {}
void CL_UpdateScreen() { R_EndFrame(); }
void CL_SoundFrame(int) {}
bool Party_IsLobbyActive() { return false; }
