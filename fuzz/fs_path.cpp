// A file name from outside (a server's map or download name, a config's exec line), cleaned
// the way reads clean it, then joined below a base folder and matched by a filter. A cleaned
// name never climbs out of the folder and never leaves its buffer.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/files/fs.h"
#include "core/files/fs_filter.h"
#include "core/platform/sys_thread.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = false;
  if (!ready) {
    Sys_InitMainThread();
    ready = true;
  }
  char name[512];
  const size_t length = size < sizeof(name) - 1 ? size : sizeof(name) - 1;
  memcpy(name, data, length);
  name[length] = 0;

  char cleaned[MAX_OSPATH];
  if (FS_SanitizeGamePath(name, cleaned)) {
    const size_t cleanedLength = strlen(cleaned);
    if (cleanedLength >= MAX_OSPATH || strstr(cleaned, "..") || strchr(cleaned, '\\') ||
        cleaned[0] == '/' || strstr(cleaned, "//")) {
      abort();
    }
    if (cleanedLength + sizeof("/base/main/") <= MAX_OSPATH) {
      char ospath[MAX_OSPATH];
      FS_BuildOSPath("/base", "main", cleaned, ospath);
      if (strncmp(ospath, "/base/main/", 11) != 0) abort();
    }
  }
  // The first half filters the second.
  char filter[256];
  const size_t half = length / 2 < sizeof(filter) - 1 ? length / 2 : sizeof(filter) - 1;
  memcpy(filter, name, half);
  filter[half] = 0;
  Com_Filter(filter, name + length / 2, false);
  Com_Filter(filter, name + length / 2, true);
  Com_FilterPath(filter, name + length / 2, false);
  return 0;
}
