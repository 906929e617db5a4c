// Not built yet: the cac section follows the online flag alone; the unlock rows' lock states are
// what tests set.
#include "playerdata/player_data_sections.h"

#include <vector>

#include "online/platform/live_main.h"
#include "playerdata/live_storage_stats.h"

namespace {
constexpr int PLAYERDATA_CONTROLLERS = 4;
std::vector<uint8_t> s_standInStates[PLAYERDATA_CONTROLLERS];
}  // namespace

int LiveStorage_GetCacSection() { return Live_IsOnlineGame() ? 0 : 1; }

void LiveStorage_SetUnlockBit(int, uint32_t, int, bool) {}
void LiveStorage_SetPrivateCommonBit(int, uint32_t, int, bool) {}
int LiveStorage_GetRankedInt(int, uint32_t) { return 0; }

int LiveStorage_GetItemLockStateForClient(int localClient, const StringTable* table, int row) {
  if (localClient >= 0 && localClient < PLAYERDATA_CONTROLLERS) {
    const std::vector<uint8_t>& states = s_standInStates[localClient];
    if (row >= 0 && static_cast<size_t>(row) < states.size()) return states[static_cast<size_t>(row)];
  }
  (void)table;
  return 0;
}

void LiveStorage_SetStandInLockStates(int controller, bool statsValid, const uint8_t* states, int count) {
  if (controller < 0 || controller >= PLAYERDATA_CONTROLLERS) return;
  for (int source = 0; source < LIVESTORAGE_SOURCE_COUNT; source++) {
    LiveStorage_SetSourceValidForTest(controller, source, statsValid);
  }
  s_standInStates[controller].assign(states, states + (count > 0 ? count : 0));
}
void LiveStorage_SetCommonInt(int, uint32_t, int) {}
