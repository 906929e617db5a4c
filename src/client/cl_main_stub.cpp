#include "client/cl_main.h"

// Not built yet: the sound does nothing.
void CL_SoundFrame(int) {}
bool Party_IsLobbyActive() { return false; }
