// A "metplayerdata" record read from the profile data, then a meeting and the list's rows.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "online/community/met_players.h"
#include "online/community/recent_players.h"
#include "online/platform/live_service.h"
#include "online/platform/live_user.h"

namespace {
// Feeds fuzz input into the met-players record without a real profile read. The hook keeps the
// destination buffer it is given, the input is copied straight into that buffer, and
// MetPlayers_OnReadDone then reports the read as finished.
uint8_t* s_readInto;
bool ReadFile(int, const char*, uint8_t* buffer, uint32_t size) {
  s_readInto = size == sizeof(MetPlayerData) ? buffer : nullptr;
  return s_readInto != nullptr;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Live_SetUserForTest(0, "fuzz", 7);
  Live_SetOnlineServiceConnectedForTest(true);
  RecentPlayers_SetHooks({ReadFile, nullptr, nullptr, nullptr});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RecentPlayers_Init();
  RecentPlayers_Frame(0);
  if (!s_readInto) return 0;
  memset(s_readInto, 0, sizeof(MetPlayerData));
  // Short input leaves the tail zeroed and long input is cut at the record size, so the copy stays
  // inside the buffer.
  memcpy(s_readInto, data, size < sizeof(MetPlayerData) ? size : sizeof(MetPlayerData));
  MetPlayers_OnReadDone(0);
  RecentPlayers_Add(0, 99, "new");
  for (int i = 0; i < RecentPlayers_GetCount(0); i++) {
    RecentPlayers_Select(0, i);
    (void)strlen(RecentPlayers_GetSelectedName(0));
    (void)strlen(RecentPlayers_GetLastMetText(0, i));
  }
  return 0;
}
