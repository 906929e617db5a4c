// An online-group text from outside (a console "joinLiveGroup", a menu's count question):
// parsed, joined, left and counted.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/platform/sys_thread.h"
#include "online/community/com_groups.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = false;
  if (!ready) {
    Sys_InitMainThread();
    ComGroups_Init();
    ready = true;
  }
  static char text[512];
  const size_t len = size < sizeof(text) - 1 ? size : sizeof(text) - 1;
  memcpy(text, data, len);
  text[len] = '\0';
  int category = 0;
  const int bit = ComGroups_ParseText(text, &category);
  if (bit >= ComGroups_GetTotalGroupCount()) __builtin_trap();
  ComGroups_Join(0, text);
  ComGroups_GetCount(text);
  ComGroups_Leave(0, text);
  return 0;
}
