#include "client/cl_cmds.h"

// Not built yet: the client never connects, so every forwarded line is dropped.
void CL_ForwardCommandToServer(int localClient, const char* text) {
  (void)localClient;
  (void)text;
}
