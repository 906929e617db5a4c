// A rich text from outside (a script's string, an online message) parsed and measured the way
// the UI lays it out: the plain text stays in its buffer and every piece is read inside it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/platform/sys_thread.h"
#include "database/db_pools.h"
#include "render/resources/r_font.h"
#include "ui/lui/lui_html.h"
#include "ui/lui/lui_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = false;
  if (!ready) {
    Sys_InitMainThread();
    DB_InitPools();
    ready = true;
  }
  static const FontHandle font = {"fonts/fuzz", 24, nullptr};
  const std::string text(reinterpret_cast<const char*>(data), size);
  const LUIHtmlRun base = {{255, 255, 255, 255}, &font, 0, 0, 0.0f};
  static char plain[LUI_HTML_PLAIN_SIZE + 1];
  static LUIHtmlRun runs[LUI_HTML_MAX_RUNS];
  plain[LUI_HTML_PLAIN_SIZE] = 'x';
  int count = -1;
  LUI_ParseHtml(text.c_str(), &base, plain, LUI_HTML_PLAIN_SIZE, runs, LUI_HTML_MAX_RUNS, &count);
  if (plain[LUI_HTML_PLAIN_SIZE] != 'x' || count < 0 || count > LUI_HTML_MAX_RUNS) __builtin_trap();
  if (!memchr(plain, 0, LUI_HTML_PLAIN_SIZE)) __builtin_trap();
  LUI_GetHtmlLineHeight(plain, 24.0f, runs, count);
  char piece[LUI_HTML_PIECE_SIZE];
  for (const char* p = plain; *p;) {
    int run = 0;
    const char* next = LUI_NextHtmlPiece(p, piece, sizeof(piece), &run);
    if (next <= p || next > plain + strlen(plain)) __builtin_trap();
    p = next;
  }
  float left, top, right, bottom;
  LUI_GetHtmlDimensions(text.c_str(), &font, 24.0f, size % 2 ? 200.0f : -1.0f, &left, &top, &right, &bottom, nullptr);
  char escaped[256];
  char* end = nullptr;
  LUI_EscapeHtml(text.c_str(), escaped, sizeof(escaped), &end);
  if (end < escaped || end >= escaped + sizeof(escaped)) __builtin_trap();
  return 0;
}
