#include "client/cl_keys.h"

// Not built yet: no key is bound, so no line is written.
void CL_WriteKeyBindings(int localClient, int fileHandle) {
  (void)localClient;
  (void)fileHandle;
}
