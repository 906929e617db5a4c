// The clan's team files as a download delivers them: the first byte picks the file.
#include <cstddef>
#include <cstdint>

#include "online/community/clan_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t* bytes = data + 1;
  const uint32_t length = static_cast<uint32_t>(size - 1);
  switch (data[0] % 3) {
    case 0: {
      ClanStats stats;
      if (Clan_ParseStats(bytes, length, &stats)) (void)Clan_StatsExperienceToNext(stats, true);
      break;
    }
    case 1: {
      ClanWarsState state;
      if (Clan_ParseClanWars(bytes, length, &state)) (void)Clan_WarsNodeBonus(state, state.activeTarget);
      break;
    }
    default: {
      ClanToken token;
      (void)Clan_ParseToken(bytes, length, &token);
      break;
    }
  }
  return 0;
}
