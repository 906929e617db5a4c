#include "cgame/cg_snapshot_blocks.h"

#include "game/g_snapshot_parts.h"

// Not built yet: the side block is read in the form the server's stand-in writes it (the
// whole state after a 1 bit when it changed).
void CG_ReadSnapshotSideBlock(int, NetMsg* msg, const uint16_t* from, uint16_t* to, int words) {
  static_assert(G_SCRIPTABLE_STATE_SIZE == 500, "the side block is 250 words");
  if (words * 2 != G_SCRIPTABLE_STATE_SIZE) return;
  G_ReadScriptableDelta(msg, reinterpret_cast<const uint8_t*>(from), reinterpret_cast<uint8_t*>(to));
}
