// A map's sound table: any text ends (no row is read forever), and fills the tables within
// their room with zones whose record ranges lie inside the tables.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "cgame/art/cg_sound_tables.h"
#include "core/platform/sys_thread.h"
#include "csv_fuzz_support.h"
#include "database/db_link.h"
#include "database/db_local.h"
#include "database/db_stringtable.h"
#include "script/scr_stringlist.h"
#include "sound/env/snd_ambience.h"
#include "sound/snd_buses.h"

namespace {

std::vector<char> s_names(CG_SOUND_NAME_BUFFER_SIZE);

void CheckRange(uint16_t first, uint16_t end, uint32_t count) {
  if (first == CG_SOUND_RECORD_NONE) return;
  if (first >= count || end > count || end <= first) abort();
}

}  // namespace

// Two buses for the filter and occlusion rows to name.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Sys_InitMainThread();
  SL_Init();
  DB_InitThread();
  SND_ParseDspBuses("name,voices,policy\nfx,,\nmusic,2,\n", "buses.csv");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  StringTable* table = fuzzcsv::Parse(data, size, "soundtables/fuzz.csv");
  CG_ClearSoundTables();
  SND_InitAmbience();
  CG_ParseSoundTable(table, s_names.data());
  const CgSoundTables* t = CG_GetSoundTables();
  if (t->zoneCount > CG_MAX_SOUND_TABLE_RECORDS || t->filterCount > CG_MAX_SOUND_TABLE_RECORDS ||
      t->occlusionCount > CG_MAX_SOUND_TABLE_RECORDS || t->reverbCount > CG_MAX_SOUND_TABLE_RECORDS) {
    abort();
  }
  for (uint32_t i = 0; i < t->zoneCount; i++) {
    const SoundZone& z = t->zones[i];
    if (z.reverbIndex != CG_SOUND_RECORD_NONE && z.reverbIndex >= t->reverbCount) abort();
    CheckRange(z.filterFirst, z.filterEnd, t->filterCount);
    CheckRange(z.occlusionFirst, z.occlusionEnd, t->occlusionCount);
  }
  CG_ClearSoundTables();
  fuzzcsv::FreeBlocks();
  return 0;
}
