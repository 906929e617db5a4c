// Comma-separated text made into a string table: any text either builds a table whose every
// cell can be read back or raises the engine's error.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/platform/com_error.h"
#include "core/platform/sys_thread.h"
#include "core/text/parse.h"
#include "database/db_stringtable.h"

namespace {

// Tables never outgrow their text by much; a runaway size is this allocator's error.
constexpr size_t kFuzzAllocLimit = 64u << 20;
size_t s_allocated;
std::vector<void*> s_blocks;

void* FuzzAlloc(size_t size) {
  if (size > kFuzzAllocLimit - s_allocated) Com_Error(ERR_DROP, "fuzz allocator exhausted");
  s_allocated += size;
  void* p = malloc(size ? size : 1);
  s_blocks.push_back(p);
  return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (Sys_InitMainThread(), Com_InitParse(), true);
  (void)ready;
  const std::string text(reinterpret_cast<const char*>(data), size);
  ComErrorJumpPoint point;
  try {
    StringTable* table = nullptr;
    StringTable_ParseCsv(text.c_str(), &table, "fuzz.csv", FuzzAlloc);
    for (int row = 0; row < table->rowCount; row++) {
      for (int column = 0; column < table->columnCount; column++) {
        (void)StringTable_GetColumnValueForRow(table, row, column);
      }
    }
    if (table->columnCount > 0) (void)StringTable_LookupRowNum(table, 0, "x");
  } catch (const ComErrorJump&) {
    Com_ResetErrorState();
  }
  for (void* p : s_blocks) free(p);
  s_blocks.clear();
  s_allocated = 0;
  return 0;
}
