// Console and configuration text through the line splitter, the command buffer and the
// tokenizer, at every argument limit.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/config/cmd_buffer.h"
#include "core/config/cmd_tokenizer.h"
#include "core/platform/sys_thread.h"

static void Fuzz_ReadArgs() {
  size_t total = 0;
  for (int i = 0; i < Cmd_Argc(); i++) {
    total += strlen(Cmd_GetArg(i));
  }
  char joined[CMD_ARGS_CONCAT_SIZE];
  Cmd_ArgsConcat(joined, 0);
  char from[64];
  Cmd_ArgsFrom(1, from, sizeof(from));
  (void)total;
}

static void Fuzz_Line(int, int, const char* line) {
  Cmd_Tokenize(line);
  Fuzz_ReadArgs();
  Cmd_PushServerTokenizer(line);
  char arg[16];
  Cmd_GetServerArg(0, arg, sizeof(arg));
  Cmd_PopServerTokenizer();
  Cmd_PopTokenizer();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = false;
  if (!ready) {
    Sys_InitMainThread();
    Cmd_ClearCommandLists();
    ready = true;
  }
  if (size < 1) return 0;
  const int limit = data[0] % (CMD_MAX_ARGV + 2);
  std::vector<char> text(data + 1, data + size);
  text.push_back('\0');

  Cmd_ResetTokenizer();
  CmdBuf_Init();
  CmdBuf_ExecuteText(0, 0, text.data(), Fuzz_Line);

  Cmd_PushTokenizer(text.data(), limit);
  Fuzz_ReadArgs();
  Cmd_PopTokenizer();

  // No command is registered: every line ends in the variable lookup and the forwarding.
  CmdBuf_AddText(0, text.data());
  CmdBuf_Execute(0, 0);
  return 0;
}
