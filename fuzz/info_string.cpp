// An info string from outside (a connect request, a user-info command), read, walked and
// edited the way the server does.
#include "core/text/info_string.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/platform/com_error.h"
#include "core/platform/sys_thread.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = false;
  if (!ready) {
    Sys_InitMainThread();
    ready = true;
  }
  if (size < 4) return 0;
  // The first four bytes serve as the key hash for the lookup and for the edits below, and the
  // rest becomes the string, so an input can pair any hash with any text.
  uint32_t hash;
  memcpy(&hash, data, sizeof(hash));
  data += 4;
  size -= 4;

  static char info[BIG_INFO_STRING];
  static char key[BIG_INFO_STRING + 1];
  static char value[BIG_INFO_STRING + 1];
  size_t len = size < BIG_INFO_STRING - 1 ? size : BIG_INFO_STRING - 1;
  memcpy(info, data, len);
  info[len] = '\0';

  ComErrorJumpPoint jumpPoint;
  try {
    Info_ValueForKey(info, hash);
    for (const char* cursor = info; *cursor;) {
      Info_NextPair(&cursor, key, value);
      Info_HashKeyName(key);
      Info_IsValidValue(value);
    }
    Info_SetValueForKey_Big(info, hash, "fuzz;\"\\value");
    Info_RemoveKey_Big(info, "0x00000001");
    // The edits above may have changed the length, so it is measured again before the calls for
    // the shorter size. The value passed in is the second half of info itself, so source and
    // destination overlap.
    if (strlen(info) < MAX_INFO_STRING) {
      Info_SetValueForKey(info, hash, info + strlen(info) / 2);
      Info_RemoveKey(info, key);
    }
  } catch (const ComErrorJump&) {
    Com_ResetErrorState();
  }
  return 0;
}
