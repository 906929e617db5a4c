#include "core/platform/com_cmdline.h"

#include <cstring>

#include "core/text/q_string.h"

// Beside the platform's three, the lines a user starts a match with: a setting, a listen
// server's map and the server to join.
static const char* const s_keptLinePrefixes[] = {"connect_lobby ", "coreMode ", "retaildev", "set ", "map ",
                                                 "connect "};

// The lines point into the caller's text, which must outlive them.
static struct {
  char* lines[COM_MAX_COMMAND_LINES];
  int lineCount;
} s_comCmdLine;

static bool Com_IsKeptLine(const char* line) {
  for (const char* prefix : s_keptLinePrefixes) {
    if (I_strnicmp(line, prefix, static_cast<int>(strlen(prefix))) == 0) return true;
  }
  return false;
}

void Com_ParseCommandLine(char* commandLine) {
  s_comCmdLine.lineCount = 1;
  s_comCmdLine.lines[0] = commandLine;
  for (char* p = commandLine; *p && s_comCmdLine.lineCount < COM_MAX_COMMAND_LINES; ++p) {
    if (*p == '+' || *p == '\n') {
      *p = 0;
      s_comCmdLine.lines[s_comCmdLine.lineCount++] = p + 1;
    }
  }
  for (int i = 0; i < s_comCmdLine.lineCount; i++) {
    if (!Com_IsKeptLine(s_comCmdLine.lines[i])) s_comCmdLine.lines[i][0] = 0;
  }
}

int Com_GetCommandLineCount() { return s_comCmdLine.lineCount; }

const char* Com_GetCommandLineLine(int index) {
  return (index >= 0 && index < s_comCmdLine.lineCount) ? s_comCmdLine.lines[index] : "";
}
