#include "client/cl_gamemsg.h"

// Not built yet: no game-message windows; a print reaches the terminal alone.
void CL_GameMessagePrint(int, int channel, const char* text, int, int, int flags, char) {
  CL_GameMessageToTerminal(channel, text, flags);
}
