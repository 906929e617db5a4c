// A light-set table: any text, in either layout, fills at most the room it is given.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "cgame/art/cg_light_sets.h"
#include "core/config/dvar.h"
#include "core/platform/sys_thread.h"
#include "csv_fuzz_support.h"
#include "database/db_stringtable.h"

namespace {

LightSet s_sets[CG_MAX_LIGHT_SETS + 1];

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Sys_InitMainThread();
  Dvar_Init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  StringTable* table = fuzzcsv::Parse(data, size, "maps/createart/fuzz_lightsets_hdr.csv");
  const int room = size > 0 ? data[0] % (CG_MAX_LIGHT_SETS + 1) : CG_MAX_LIGHT_SETS;
  uint32_t count = 0;
  CG_ParseLightSetTable(table, room, s_sets, &count);
  if (count > static_cast<uint32_t>(room)) abort();
  fuzzcsv::FreeBlocks();
  return 0;
}
