/*
 * Keeps the fatal console's text log and its pending input line, with standard error and standard
 * input in place of a window. Printed text is converted, stored in the log and shown on the
 * terminal, but just while the console is open and on the main thread. Input goes the other way:
 * submitted or polled lines gather in the pending buffer under CRITSECT_EVENT_RING until
 * Sys_ConsoleInput hands them over. Sys_SetFatalErrorText closes the input for the rest of the
 * run.
 */
#include "core/platform/sys_console.h"

#include <cstdio>
#include <cstring>

#include "core/platform/sys_main.h"
#include "core/platform/sys_thread.h"
#include "platform/msgbox.h"
#include "platform/stdin_console.h"
#include "platform/terminal.h"

constexpr int SYS_CONSOLE_TEXT_LIMIT = SYS_CONSOLE_LOG_LIMIT - 1;
// Conversion can at worst double a text, when each character is a line end: 16383 characters
// become 32766 plus the terminator, which fits in these 32769 bytes.
constexpr int SYS_CONSOLE_STAGING_SIZE = 2 * SYS_CONSOLE_LOG_LIMIT + 1;
// Room the input line leaves for the line end.
constexpr int SYS_CONSOLE_INPUT_ROOM = SYS_CONSOLE_INPUT_SIZE - 5;

// The window, the log and the input belong to the main thread; the pending line is also
// filled from the input under the event ring's lock.
static struct {
  bool open;
  bool inputClosed;
  int logLength;
  char log[SYS_CONSOLE_STAGING_SIZE];
  char pending[SYS_CONSOLE_INPUT_SIZE];
  char taken[SYS_CONSOLE_INPUT_SIZE];
  char fatalText[SYS_FATAL_TEXT_SIZE];
} s_console;

void Sys_CreateConsoleWindow() {
  s_console.open = true;
  s_console.logLength = 0;
  s_console.log[0] = 0;
  Plat_ErrorPrintf("%s\n", SYS_CONSOLE_TITLE);
}

void Sys_ShowFatalConsole() {
  if (!s_console.open) Sys_CreateConsoleWindow();
}

void Sys_DestroyConsoleWindow() { s_console.open = false; }

bool Sys_IsConsoleWindowOpen() { return s_console.open; }

// Colour codes ("^" and a character from "0" to ";") are dropped; every line end is CR LF.
static int Sys_ConsoleConvert(const char* text, char* out) {
  int n = 0;
  for (const char* p = text; *p; p++) {
    if (p[0] == '\n' && p[1] == '\r') {
      out[n++] = '\r';
      out[n++] = '\n';
      p++;
    } else if (p[0] == '\r' || p[0] == '\n') {
      out[n++] = '\r';
      out[n++] = '\n';
    } else if (p[0] == '^' && p[1] >= '0' && p[1] <= ';') {
      // Skips the colour character as well, so "^1Error" becomes "Error".
      p++;
    } else {
      out[n++] = *p;
    }
  }
  out[n] = 0;
  return n;
}

void Sys_ConsoleAppendText(const char* text) {
  if (!s_console.open || !Sys_IsMainThread()) return;
  size_t length = strlen(text);
  if (length > static_cast<size_t>(SYS_CONSOLE_TEXT_LIMIT)) text += length - SYS_CONSOLE_TEXT_LIMIT;
  static char s_staging[SYS_CONSOLE_STAGING_SIZE];
  int converted = Sys_ConsoleConvert(text, s_staging);
  // A text that would take the log past 16384 characters replaces it instead of scrolling it: with
  // 16000 stored, 500 more leave just the 500.
  if (s_console.logLength + converted >= SYS_CONSOLE_LOG_LIMIT + 1) {
    memcpy(s_console.log, s_staging, converted + 1);
    s_console.logLength = converted;
  } else {
    memcpy(s_console.log + s_console.logLength, s_staging, converted + 1);
    s_console.logLength += converted;
  }
  // The log is shown on standard error, with the terminal's own line ends.
  static char s_shown[SYS_CONSOLE_STAGING_SIZE];
  int shown = 0;
  for (int i = 0; i < converted; i++) {
    if (s_staging[i] != '\r') s_shown[shown++] = s_staging[i];
  }
  Plat_TerminalWriteError(s_shown, shown);
}

void Sys_ConsolePrint(const char* text) { Sys_ConsoleAppendText(text); }
void Sys_Print(const char* text) { Sys_ConsoleAppendText(text); }

const char* Sys_ConsoleLogText() { return s_console.log; }

void Sys_ConsoleSubmitInputLine(const char* text) {
  Sys_EnterCriticalSection(CRITSECT_EVENT_RING);
  if (!s_console.inputClosed) {
    int used = static_cast<int>(strlen(s_console.pending));
    // At most 507 characters are used, which leaves space for the newline and the terminator. A
    // longer text is cut, and once the buffer is full further lines are dropped.
    int room = SYS_CONSOLE_INPUT_ROOM - used;
    int added = 0;
    if (room > 0) {
      added = static_cast<int>(strnlen(text, room));
      memcpy(s_console.pending + used, text, added);
      s_console.pending[used + added] = 0;
    }
    if (added > 0) {
      strcat(s_console.pending, "\n");
      char echo[SYS_CONSOLE_INPUT_SIZE + 2];
      snprintf(echo, sizeof(echo), "]%.*s\n", added, text);
      // The append ignores other threads, so the echo appears just for lines submitted on the main
      // thread.
      Sys_ConsoleAppendText(echo);
    }
  }
  Sys_LeaveCriticalSection(CRITSECT_EVENT_RING);
}

const char* Sys_ConsoleInput() {
  Sys_EnterCriticalSection(CRITSECT_EVENT_RING);
  // One terminal line per call, so that each becomes its own console-line event.
  if (!s_console.pending[0] && !s_console.inputClosed) {
    char line[SYS_CONSOLE_INPUT_SIZE];
    // An empty terminal line adds nothing, so polling goes on until a line with text arrives or no
    // more input is waiting.
    while (!s_console.pending[0] && Plat_StdinConsolePoll(line, sizeof(line))) {
      Sys_ConsoleSubmitInputLine(line);
    }
  }
  const char* result = nullptr;
  if (s_console.pending[0]) {
    // The caller's copy stays valid until the next line is taken, while another thread may refill
    // the pending buffer at once.
    memcpy(s_console.taken, s_console.pending, sizeof(s_console.taken));
    s_console.pending[0] = 0;
    result = s_console.taken;
  }
  Sys_LeaveCriticalSection(CRITSECT_EVENT_RING);
  return result;
}

bool Sys_ConsoleHoldsLine(const char* text) {
  Sys_EnterCriticalSection(CRITSECT_EVENT_RING);
  bool held = false;
  if (!s_console.inputClosed) {
    const size_t wanted = strlen(text);
    for (const char* line = s_console.pending; *line && !held;) {
      const char* end = strchr(line, '\n');
      const size_t length = end ? static_cast<size_t>(end - line) : strlen(line);
      // Whole lines are compared: with "map a" and "quit" pending, "quit" is found and "qui" is
      // not.
      held = length == wanted && strncmp(line, text, wanted) == 0;
      line += length + (end ? 1 : 0);
    }
    if (!held) held = Plat_StdinConsoleHoldsLine(text);
  }
  Sys_LeaveCriticalSection(CRITSECT_EVENT_RING);
  return held;
}

void Sys_SetFatalErrorText(const char* text) {
  snprintf(s_console.fatalText, sizeof(s_console.fatalText), "%s", text);
  // Closed before the box appears, so later submissions are dropped; a line already pending can
  // still be taken.
  s_console.inputClosed = true;
  Sys_MessageBox(text, Sys_GetResourceString(SYS_STR_FATAL_ERROR), PLAT_MB_ICONERROR, 0);
}
