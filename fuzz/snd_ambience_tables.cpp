// The dynamic ambience's sound-table sections: any table text either adds components and
// ambiences within their limits or nothing; every ambience names components that exist.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/platform/sys_thread.h"
#include "database/db_link.h"
#include "database/db_local.h"
#include "database/db_registry.h"
#include "database/db_stringtable.h"
#include "script/scr_stringlist.h"
#include "sound/env/snd_ambience.h"
#include "sound/snd_types.h"
#include "csv_fuzz_support.h"

namespace {

SndAlias s_alias;
SndAliasList s_list;

}  // namespace

// One alias list, "amb", for the components to name.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Sys_InitMainThread();
  SL_Init();
  DB_InitThread();
  ZoneRecord* zone = DB_GetZoneRecord(1);
  std::strcpy(zone->name, "fuzz_mp");
  zone->flags = 0x4;
  g_dbLoad.currentZone = 1;
  s_alias.name = "amb";
  s_list = SndAliasList{"amb", &s_alias, nullptr, 1, 0, {}};
  XAssetHeader slot = &s_list;
  DB_AddXAsset(ASSET_TYPE_SOUND, &slot);
  g_dbLoad.currentZone = 0;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  StringTable* table = fuzzcsv::Parse(data, size, "soundtables/fuzz.csv");
  SND_InitAmbience();
  // From a row the text itself names, as the map table's reader would hand it.
  const int row = size > 0 ? data[0] % 16 : 0;
  SND_LoadMapAmbience(table, row);
  SND_LoadMapAmbience(table, 0);
  if (SND_GetAmbientComponentCount() > SND_MAX_AMBIENT_COMPONENTS || SND_GetAmbienceCount() > SND_MAX_AMBIENCES) abort();
  for (int i = 0; i < SND_GetAmbienceCount(); i++) {
    const SndAmbience* a = SND_GetAmbience(i);
    if (a->componentCount == 0 || a->componentCount > SND_MAX_AMBIENCE_PARTS) abort();
    for (uint32_t c = 0; c < a->componentCount; c++)
      if (a->components[c] >= static_cast<uint32_t>(SND_GetAmbientComponentCount())) abort();
  }
  SND_ShutdownAmbience(0);
  fuzzcsv::FreeBlocks();
  return 0;
}
