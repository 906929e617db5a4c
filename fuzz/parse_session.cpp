// Text read token by token in every mode, with the reads chosen by the input.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/platform/sys_thread.h"
#include "core/text/parse.h"

// Runs one parse session over a terminated copy of the text. Byte 0 sets the delimiter and CSV
// modes, byte 1 gives the operation count, and the operation bytes come before the text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = false;
  if (!ready) {
    Sys_InitMainThread();
    Com_InitParse();
    ready = true;
  }
  if (size < 2) return 0;
  const uint8_t mode = data[0];
  const size_t opCount = data[1] % 48;
  if (size < 2 + opCount) return 0;
  const uint8_t* ops = data + 2;
  std::vector<char> text(data + 2 + opCount, data + size);
  text.push_back('\0');

  Com_ResetParseSessions();
  Com_BeginParseSession("fuzz");
  Com_SetParseSpaceDelimited(mode & 1);
  Com_SetParseCsvMode(mode & 2);
  const char* cursor = text.data();
  bool ungot = false;
  // Once the chosen operations are used up, 64 plain token reads follow. A count byte of 50 gives
  // 50 % 48 = 2 operations and 66 steps.
  for (size_t i = 0; i < opCount + 64; i++) {
    const uint8_t op = i < opCount ? ops[i] % 7 : 0;
    switch (op) {
      case 0: Com_ParseToken(&cursor); ungot = false; break;
      case 1: Com_ParseTokenOnLine(&cursor); ungot = false; break;
      case 2:
        // A token is put back at most once until another read clears the flag; skipping a line or
        // counting tokens does not clear it.
        if (!ungot) Com_UngetToken();
        ungot = true;
        break;
      case 3: Com_SkipRestOfLine(&cursor); break;
      case 4: Com_ParseRestOfLine(&cursor); ungot = false; break;
      case 5: Com_CountTokensOnLine(&cursor); break;
      default: Com_GetLastTokenPos(); Com_GetCurrentParseLine(); break;
    }
  }
  Com_EndParseSession();
  return 0;
}
