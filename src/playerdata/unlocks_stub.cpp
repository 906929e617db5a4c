#include <cstring>

#include "playerdata/stats_table.h"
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

// Not built yet: a reference's state is the by-name stand-in's, 16 until the state is known; a
// GUID is its statstable reference; no reasons are kept.
int Unlock_GetItemLockStateByRef(int controller, const char* reference) {
  if (!s_unlocks.ready) return UNLOCK_STATE_NO_DATA;
  return Unlock_GetItemLockState(controller, reference);
}
int Unlock_GetItemLockState(int controller, uint32_t guid) {
  return Unlock_GetItemLockStateByRef(controller, LiveStorage_GetItemNameForId(guid));
}
const char* Unlock_GetLockDescription(int, uint32_t) { return ""; }
const char* Unlock_GetLockDescriptionByRef(int, const char*) { return ""; }
