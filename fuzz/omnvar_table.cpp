// A table of omnvar definitions, and the same table as spawn changes: any text either loads
// definitions whose widths and ranges hold together or raises the engine's error.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "bgame/bg_match.h"
#include "core/platform/com_error.h"
#include "core/platform/sys_thread.h"
#include "core/text/parse.h"
#include "database/db_stringtable.h"
#include "net/omnvar.h"

namespace {

// Parses the input as a CSV table, loads omnvar definitions from it, checks their invariants and
// then passes up to 16 rows to the spawn-modification reader. Table memory comes from a capped
// allocator that records its blocks, so they can be released at the end of the run even when an
// engine error cut the parse short.
constexpr size_t kFuzzAllocLimit = 64u << 20;
size_t s_allocated;
std::vector<void*> s_blocks;

void* FuzzAlloc(size_t size) {
  // Subtracting from the limit, rather than adding to the total, keeps a huge size from wrapping
  // around and passing the test.
  if (size > kFuzzAllocLimit - s_allocated) Com_Error(ERR_DROP, "fuzz allocator exhausted");
  s_allocated += size;
  void* p = calloc(1, size ? size : 1);
  s_blocks.push_back(p);
  return p;
}

void CheckDefinitions() {
  const int total = Omnvar_GetPlayerStateStartIndex() + Omnvar_GetPlayerStateCount();
  if (total > OMNVAR_MAX_COUNT || Omnvar_GetPlayerStateCount() > OMNVAR_MAX_PLAYERSTATE_COUNT) abort();
  for (int i = 0; i < total; i++) {
    const OmnvarDef* def = Omnvar_GetDef(i);
    if (!def || !def->name || def->bits > 32 || def->bits < -31) abort();
    if (def->type == OMNVAR_TYPE_INT && def->bits > 0 && def->minValue >= def->maxValue) abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (Sys_InitMainThread(), Com_InitParse(), true);
  (void)ready;
  const std::string text(reinterpret_cast<const char*>(data), size);
  ComErrorJumpPoint point;
  try {
    StringTable* table = nullptr;
    StringTable_ParseCsv(text.c_str(), &table, "mp/omnvars.csv", FuzzAlloc);
    // The parity of the input length picks the zone argument, so one extra byte of text switches
    // it.
    Omnvar_LoadDefinitionsFromTable(table, size & 1 ? OMNVAR_Z_GAME_MODE : 0);
    CheckDefinitions();
    float origin[3] = {}, angles[3] = {};
    for (int row = 0; row < table->rowCount && row < 16; row++) {
      (void)BG_GetSpawnModification(table, StringTable_GetColumnValueForRow(table, row, 0), row, 0, origin, angles,
                                    nullptr, nullptr, nullptr, false);
    }
  } catch (const ComErrorJump&) {
    Com_ResetErrorState();
  }
  // Must precede the frees, since loaded definitions may still refer to memory in these blocks.
  Omnvar_LoadDefinitionsFromTable(nullptr, 0);
  for (void* p : s_blocks) free(p);
  s_blocks.clear();
  s_allocated = 0;
  return 0;
}
