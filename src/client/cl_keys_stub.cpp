#include "client/cl_keys.h"

// Not built yet: no key is bound, so no line is written.
void CL_WriteKeyBindings(int localClient, int fileHandle) {
  (void)localClient;
  (void)fileHandle;
}

// Not built yet: no key is ever down.
bool CL_IsKeyDown(int localClient, int key) {
  (void)localClient;
  (void)key;
  return false;
}
