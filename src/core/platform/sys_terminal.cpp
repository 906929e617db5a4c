#include "core/platform/sys_terminal.h"

#include "core/config/dvar.h"
#include "core/platform/sys_main.h"
#include "core/platform/sys_window.h"
#include "core/text/q_string.h"
#include "platform/terminal.h"

// An icon escape: the caret, 1 or 2 (flipped), width, height and name length bytes, the name.
constexpr char SYS_TERMINAL_ICON = 1;
constexpr char SYS_TERMINAL_ICON_FLIPPED = 2;
constexpr int SYS_TERMINAL_ICON_HEAD = 5;

void Sys_RegisterTerminalDvars() { Dvar_RegisterBool(SYS_DVAR_TERMINAL, "con_terminal", false, 0); }

bool Sys_IsTerminalConsole() {
  return !Sys_GetMainWindow() || Sys_IsUnattended() || Dvar_GetBoolByHash(SYS_DVAR_TERMINAL);
}

int Sys_TerminalFormatLine(const char* text, int length, char* out, int size, int* consumed) {
  int n = 0;
  int i = 0;
  while (i < length) {
    const char c = text[i];
    if (c == COLOR_ESCAPE && i + 1 < length && I_IsColorChar(text[i + 1])) {
      i += 2;
      continue;
    }
    if (c == COLOR_ESCAPE && i + 1 < length &&
        (text[i + 1] == SYS_TERMINAL_ICON || text[i + 1] == SYS_TERMINAL_ICON_FLIPPED)) {
      // A cut escape (the line ends inside it) shows nothing.
      const int name = i + SYS_TERMINAL_ICON_HEAD;
      const int nameLength = name <= length ? static_cast<unsigned char>(text[name - 1]) : length;
      if (name + nameLength > length) {
        i = length;
        break;
      }
      if (n + nameLength + 2 > size - 1) break;
      out[n++] = '[';
      for (int k = 0; k < nameLength; k++) {
        if (static_cast<unsigned char>(text[name + k]) >= ' ') out[n++] = text[name + k];
      }
      out[n++] = ']';
      i = name + nameLength;
      continue;
    }
    // Button and icon glyphs and other control bytes have no form on a terminal.
    if (static_cast<unsigned char>(c) >= ' ' || c == '\t') {
      if (n == size - 1) break;
      out[n++] = c;
    }
    i++;
  }
  out[n] = 0;
  *consumed = i;
  return n;
}

// The end of the line at p: its line break or the terminator. An icon's size and length bytes
// may have the value of a line break, so escapes are stepped over whole.
static const char* Sys_TerminalLineEnd(const char* p) {
  while (*p && *p != '\n') {
    if (p[0] != COLOR_ESCAPE || (p[1] != SYS_TERMINAL_ICON && p[1] != SYS_TERMINAL_ICON_FLIPPED)) {
      p++;
      continue;
    }
    int k = 1;
    while (k < SYS_TERMINAL_ICON_HEAD && p[k]) k++;
    if (k < SYS_TERMINAL_ICON_HEAD) return p + k;
    const int nameLength = static_cast<unsigned char>(p[SYS_TERMINAL_ICON_HEAD - 1]);
    p += SYS_TERMINAL_ICON_HEAD;
    for (int j = 0; j < nameLength && *p; j++) p++;
  }
  return p;
}

void Sys_TerminalPrint(const char* text) {
  char line[SYS_TERMINAL_LINE_SIZE];
  for (const char* p = text; *p;) {
    const int length = static_cast<int>(Sys_TerminalLineEnd(p) - p);
    // A line longer than the buffer goes on in the next terminal line rather than being cut.
    int done = 0;
    do {
      int consumed = 0;
      const int shown = Sys_TerminalFormatLine(p + done, length - done, line, sizeof(line), &consumed);
      Plat_TerminalWriteLine(line, shown);
      done += consumed;
    } while (done < length);
    p += length;
    if (*p == '\n') p++;
  }
}
