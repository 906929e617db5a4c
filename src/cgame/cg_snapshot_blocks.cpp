/*
 * Seeds the new side block with the base's states, or with zeros when there is no base, before the
 * message is read into it.
 */
#include "cgame/cg_snapshot_blocks.h"

#include <cstring>

#include "game/g_snapshot_parts.h"

void CG_ReadSnapshotSideBlock(int, NetMsg* msg, const uint16_t* from, uint16_t* to, int words) {
  static_assert(G_SCRIPTABLE_STATE_SIZE == 500, "the side block is 250 words");
  // Any other length leaves both the output and the message untouched.
  if (words * 2 != G_SCRIPTABLE_STATE_SIZE) return;
  // A snapshot without the block keeps its base's states.
  if (from) {
    std::memmove(to, from, G_SCRIPTABLE_STATE_SIZE);
  } else {
    std::memset(to, 0, G_SCRIPTABLE_STATE_SIZE);
  }
  MSG_ReadScriptablePartNetState(msg, from, to);
}
