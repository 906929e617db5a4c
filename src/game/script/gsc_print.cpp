// The script's print builtin: the system console, and the terminal while "developer_script" is
// on (otherwise the program's general print entry, which shows nothing).
#include "core/config/dvar.h"
#include "core/platform/sys_console.h"
#include "core/platform/sys_terminal.h"
#include "core/text/q_string.h"
#include "game/script/gsc_builtins.h"
#include "script/scr_vm.h"

namespace {

constexpr int GSC_PRINT_TEXT_SIZE = 4096;

}  // namespace

void GScr_PrintToConsole() {
  char text[GSC_PRINT_TEXT_SIZE];
  int position = 0;
  text[0] = 0;
  for (uint32_t i = 0; i < Scr_GetNumParam(); i++) {
    const char* part = Scr_GetDebugString(i);
    if (part) I_snprintfAppend(text, sizeof(text), &position, "%s", part);
  }
  I_snprintfAppend(text, sizeof(text), &position, "\n");
  Sys_ConsolePrint(text);
  if (Dvar_GetBoolByHash(SCR_DVAR_DEVELOPER_SCRIPT)) {
    Sys_TerminalPrint(text);
  } else {
    Com_FormatAndDiscard("%s", text);
  }
}
