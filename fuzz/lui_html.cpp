// A rich text from outside (a script's string, an online message) parsed and measured the way
// the UI lays it out: the plain text stays in its buffer and every piece is read inside it. Style
// and bold-font tables are loaded, so that tags and classes change fonts, sizes and colours.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/platform/sys_thread.h"
#include "core/text/parse.h"
#include "database/db_assettypes.h"
#include "database/db_link.h"
#include "database/db_local.h"
#include "database/db_pools.h"
#include "database/db_stringtable.h"
#include "database/db_zonelist.h"
#include "render/resources/r_font.h"
#include "ui/lui/lui_html.h"
#include "ui/lui/lui_text.h"

namespace {

constexpr char kStyles[] =
    "b,font-weight,bold\n"
    "i,font-style,italic\n"
    "h1,font-size,36,font-weight,bold,padding-bottom,6\n"
    "h1,color,#102030\n"
    "span,font-family,fonts/other.otf\n"
    ".warm,color,#FF8000\n"
    ".big,font-size,30,,ignored,color,\n"
    ".plain,font-weight,normal,font-style,normal\n"
    ",color,#010203\n";
constexpr char kBoldFonts[] = "fonts/default.otf,fonts/default_bold.otf\nfonts/other.otf,fonts/other_bold.otf\n";

// The tables live for the whole run: their bytes come from a static block, not the heap.
alignas(16) uint8_t s_tableBytes[1 << 16];
size_t s_tableUsed;

void* TableAlloc(size_t size) {
  const size_t rounded = (size + 15) & ~size_t{15};
  if (rounded > sizeof(s_tableBytes) - s_tableUsed) __builtin_trap();
  void* block = s_tableBytes + s_tableUsed;
  s_tableUsed += rounded;
  return block;
}

void AddTable(const char* name, const char* csv) {
  StringTable* table = nullptr;
  StringTable_ParseCsv(csv, &table, name, TableAlloc);
  XAssetHeader slot = table;
  DB_AddXAsset(ASSET_TYPE_STRINGTABLE, &slot);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = false;
  if (!ready) {
    Sys_InitMainThread();
    Com_InitParse();
    DB_InitPools();
    ZoneRecord* zone = DB_GetZoneRecord(1);
    std::snprintf(zone->name, sizeof(zone->name), "%s", "fuzz_mp");
    zone->flags = 0x4;
    g_dbLoad.loadedList[g_dbLoad.loadedCount++] = 1;
    g_dbLoad.currentZone = 1;
    AddTable(LUI_HTML_STYLE_TABLE, kStyles);
    AddTable(LUI_HTML_BOLD_FONT_TABLE, kBoldFonts);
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
