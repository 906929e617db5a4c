/*
 * Resolves a preset name to its asset and shares the result as one pointer that can be swapped
 * without a lock.
 */
#include "sound/snd_doppler.h"

#include <atomic>

#include "core/text/q_string.h"
#include "database/db_assettypes.h"
#include "database/db_registry.h"

namespace {

struct DopplerGlobals {
  std::atomic<const DopplerPreset*> preset;
};
DopplerGlobals s_doppler;

}  // namespace

const DopplerPreset* SND_FindDopplerPreset(const char* name) {
  if (!name || !*name) return nullptr;
  return static_cast<const DopplerPreset*>(DB_FindXAssetHeader(ASSET_TYPE_DOPPLERPRESET, name, 0));
}

void SND_SetDopplerPreset(const char* name) {
  const bool none = !name || !*name || !I_stricmp(name, "none");
  // The release store pairs with the acquire load below, so a reader sees what was written before
  // it.
  s_doppler.preset.store(none ? nullptr : SND_FindDopplerPreset(name), std::memory_order_release);
}

const DopplerPreset* SND_GetDopplerPreset() { return s_doppler.preset.load(std::memory_order_acquire); }
