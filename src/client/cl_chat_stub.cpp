#include "client/cl_chat.h"

#include "client/cl_keys.h"
#include "client/cl_local.h"

// Not built yet: there is no chat line to edit; ESCAPE still closes it.
void CL_ChatKeyEvent(int localClient, int key) {
  if (key == K_ESCAPE) g_clLocal[localClient].keyFocus &= ~CL_FOCUS_CHAT;
}
void CL_ChatCharEvent(int, int) {}
