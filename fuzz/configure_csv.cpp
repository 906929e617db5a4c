// The hardware table read on a fixed machine: any text either configures or is refused with
// the table's error, and the card pattern of each line is matched against a card name.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/config/cmd_buffer.h"
#include "core/config/com_hardware.h"
#include "core/config/dvar.h"
#include "core/platform/com_error.h"
#include "core/platform/sys_thread.h"
#include "core/text/parse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = false;
  if (!ready) {
    Sys_InitMainThread();
    Com_InitParse();
    CmdBuf_Init();
    Com_EnterErrorJumpPoint();
    ready = true;
  }
  std::vector<char> text(data, data + size);
  text.push_back('\0');
  static const char* const s_cards[] = {"Unknown video card",
                                        "NVIDIA GeForce GTX 970 (0x10de, 0x13c2, 0x0, 0xa1, 0x0)"};
  const ComHardwareInfo machine = {3.4, 8192, 4, s_cards[size & 1], uint64_t{4096} << 20};
  Com_ResetParseSessions();
  // The table names variables of its own: start each input with an empty registry.
  Dvar_Shutdown();
  Dvar_Init();
  try {
    Com_ConfigureFromTable(0, static_cast<int>(size & 2), &machine, text.data(),
                           static_cast<int>(size));
  } catch (const ComErrorJump&) {
    Com_ResetErrorState();
  }
  CmdBuf_Init();
  return 0;
}
