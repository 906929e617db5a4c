/*
 * Formats a line into a stack buffer, cut at 1023 characters, that the sink may read only during
 * the call.
 */
#include "game/g_log.h"

#include <cstdarg>
#include <cstdio>

namespace {
GameLogSink s_sink;
}

void G_SetGameLogSink(GameLogSink sink) { s_sink = sink; }

void G_GameLogWrite(const char* format, ...) {
  if (!s_sink) return;
  char line[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof(line), format, args);
  va_end(args);
  s_sink(line);
}
