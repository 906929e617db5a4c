/*
 * Maps a lock state to one of three words, "Locked" by default.
 */
#include "playerdata/unlocks.h"

const char* LiveStorage_GetLockStateName(int state) {
  if (state == UNLOCK_STATE_UNLOCKED) return "Unlocked";
  if (state == UNLOCK_STATE_HIDDEN || state == UNLOCK_STATE_NO_DATA) return "Hidden";
  return "Locked";
}
