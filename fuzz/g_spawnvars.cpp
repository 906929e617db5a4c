// A map's entity text as a zone carries it, split at its first zero byte into the main and the
// second string: every block is read until the end or a level error, and what a block holds
// stays inside its limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/platform/com_error.h"
#include "core/platform/sys_thread.h"
#include "core/text/parse.h"
#include "game/g_spawnvars.h"
#include "script/scr_canonical.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (Sys_InitMainThread(), Com_InitParse(), true);
  (void)ready;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const size_t split = text.find('\0');
  const std::string main = text.substr(0, split);
  const std::string second = split == std::string::npos ? std::string() : text.substr(split + 1);
  G_SetSpawnStrings(main.c_str(), split == std::string::npos ? nullptr : second.c_str());
  G_ResetSpawnCursor();
  static SpawnKeyValues sv;
  try {
    ComErrorJumpPoint jumpPoint;
    for (int blocks = 0; G_ParseSpawnKeyValues(&sv); blocks++) {
      if (sv.count > MAX_SPAWN_VARS || sv.usedChars > MAX_SPAWN_VARS_CHARS) abort();
      for (int i = 0; i < sv.count; i++) {
        if (sv.values[i] < sv.buffer || sv.values[i] + std::strlen(sv.values[i]) >= sv.buffer + sv.usedChars) abort();
      }
      if (blocks > static_cast<int>(size)) abort();  // every block takes at least two tokens
    }
  } catch (const ComErrorJump&) {
    Com_ResetErrorState();
    Com_ResetParseSessions();
  }
  // New key names would fill the canonical table across runs.
  Scr_FreeCanonicalNames();
  return 0;
}
