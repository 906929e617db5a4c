#include <cstring>

#include "playerdata/unlocks.h"

namespace {
struct UnlockStandIn {
  bool ready;
  const char* const* locked;
  int lockedCount;
};
UnlockStandIn s_unlocks;
}  // namespace

// Not built yet: the player data's unlock state is what a test set; unknown until then.
int Unlock_GetItemLockState(int, const char* itemName) {
  for (int i = 0; itemName && i < s_unlocks.lockedCount; i++) {
    if (!strcmp(s_unlocks.locked[i], itemName)) return 1;
  }
  return 0;
}
bool Unlock_IsStateReady(int) { return s_unlocks.ready; }

void Unlock_SetStateForTest(bool ready, const char* const* lockedItems, int lockedCount) {
  s_unlocks = {ready, lockedItems, lockedItems ? lockedCount : 0};
}
