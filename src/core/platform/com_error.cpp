/*
 * Com_Error leaves its text and level in static state before throwing, so the catcher can still
 * read them after the unwind; Sys_Error prints and ends the process.
 */
#include "core/platform/com_error.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

// Interim error state until the full recovery path lands.
static struct {
  char text[COM_ERROR_TEXT_SIZE];
  int level;
  int nesting;
} s_comError;

void Com_Error(int level, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(s_comError.text, sizeof(s_comError.text), fmt, ap);
  va_end(ap);
  s_comError.level = level;
  s_comError.nesting++;
  throw ComErrorJump{-1};
}

void Sys_Error(const char* fmt, ...) {
  // Not the shared text: callers pass Com_GetErrorText() as an argument, and formatting a buffer
  // into itself is undefined.
  char text[COM_ERROR_TEXT_SIZE];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(text, sizeof(text), fmt, ap);
  va_end(ap);
  fprintf(stderr, "Fatal Error\n%s\n", text);
  _Exit(255);
}

const char* Com_GetErrorText() { return s_comError.text; }
int Com_GetErrorLevel() { return s_comError.level; }
void Com_ResetErrorState() { s_comError.nesting = 0; }
