#include "game/g_snapshot_parts.h"

#include <cstring>

#include "net/msg.h"

static uint8_t s_scriptableState[G_SCRIPTABLE_STATE_SIZE];

// Not built yet: no scriptable object exists, so the state stays all zero.
const uint8_t* G_GetScriptableState() { return s_scriptableState; }

// Not built yet: a changed state travels whole after a 1 bit, an unchanged one as a 0 bit.
void G_WriteScriptableDelta(NetMsg* msg, const uint8_t* from, const uint8_t* to) {
  static const uint8_t zero[G_SCRIPTABLE_STATE_SIZE] = {};
  if (!from) from = zero;
  if (std::memcmp(from, to, G_SCRIPTABLE_STATE_SIZE) == 0) {
    MSG_WriteBit0(msg);
    return;
  }
  MSG_WriteBit1(msg);
  MSG_WriteData(msg, to, G_SCRIPTABLE_STATE_SIZE);
}

bool G_ReadScriptableDelta(NetMsg* msg, const uint8_t* from, uint8_t* to) {
  if (from) {
    std::memcpy(to, from, G_SCRIPTABLE_STATE_SIZE);
  } else {
    std::memset(to, 0, G_SCRIPTABLE_STATE_SIZE);
  }
  if (MSG_ReadBit(msg)) MSG_ReadData(msg, to, G_SCRIPTABLE_STATE_SIZE);
  return !msg->overflowed;
}
