#include "cgame/cg_glass_states.h"

#include <cstring>

#include "net/msg.h"

namespace {

CgGlassPending s_cgGlassPending[CG_GLASS_MAX_PANES];

// One pane's record; a record read past the message's end leaves the pane as it was.
void CG_ReadGlassRecord(NetMsg* msg, int pane) {
  CgGlassPending record{};
  record.state = static_cast<uint8_t>(MSG_ReadBits(msg, 2));
  record.direction = CG_GLASS_NO_IMPACT;
  if (record.state == 2 && MSG_ReadBit(msg)) {
    record.direction = static_cast<uint8_t>(MSG_ReadBits(msg, 8));
    record.x = static_cast<uint8_t>(MSG_ReadBits(msg, 6));
    record.y = static_cast<uint8_t>(MSG_ReadBits(msg, 6));
  }
  if (msg->overflowed) return;
  s_cgGlassPending[pane] = record;
}

}  // namespace

void CG_ParseGlassStates(int, NetMsg* msg) {
  if (msg->overflowed || !MSG_ReadBit(msg)) return;
  if (MSG_ReadBit(msg)) {
    for (;;) {
      const int pane = static_cast<int>(MSG_ReadBits(msg, 11));
      if (msg->overflowed || pane >= CG_GLASS_LIST_END) return;
      CG_ReadGlassRecord(msg, pane);
    }
  }
  int count = static_cast<int>(MSG_ReadBits(msg, 11));
  // A count past the pane table cannot come from a server: the message is refused as read past its end.
  if (count > CG_GLASS_MAX_PANES) {
    msg->overflowed = 1;
    return;
  }
  for (int pane = 0; pane < count && !msg->overflowed; pane++) CG_ReadGlassRecord(msg, pane);
}

const CgGlassPending* CG_GetPendingGlassState(int, int pane) {
  return pane >= 0 && pane < CG_GLASS_MAX_PANES ? &s_cgGlassPending[pane] : nullptr;
}

void CG_ClearPendingGlassStates(int) { memset(s_cgGlassPending, 0, sizeof(s_cgGlassPending)); }
