#include "cgame/cg_snapshot_blocks.h"

#include <cstring>

// Not built yet: the side block keeps its base.
void CG_ReadSnapshotSideBlock(int, NetMsg*, const uint16_t* from, uint16_t* to, int words) {
  memmove(to, from, sizeof(uint16_t) * static_cast<size_t>(words));
}
