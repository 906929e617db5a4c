/*
 * Reads pane states from server messages into a pending table and later brings the panes forward
 * to them by cracking, shattering or removing. A second table holds the state each pane was last
 * brought to, so a repeated or lower state changes nothing until a reset. Several messages may be
 * read before one apply; the last record for a pane wins. The tables serve one client: parsing
 * ignores the client number, and applying does nothing unless it is 0.
 */
#include "cgame/cg_glass_states.h"

#include <cstring>

#include "cgame/cg_active_frame.h"
#include "cgame/cg_glass.h"
#include "cgame/cg_sound.h"
#include "core/math/math_normal.h"
#include "net/msg.h"
#include "physics/ragdoll.h"

namespace {

CgGlassPending s_cgGlassPending[CG_GLASS_MAX_PANES];

// One pane's record; a record read past the message's end leaves the pane as it was.
void CG_ReadGlassRecord(NetMsg* msg, int pane) {
  CgGlassPending record{};
  record.state = static_cast<uint8_t>(MSG_ReadBits(msg, 2));
  record.direction = CG_GLASS_NO_IMPACT;
  // Only a shattered pane can carry an impact. A direction sent as 255 reads the same as none.
  if (record.state == 2 && MSG_ReadBit(msg)) {
    record.direction = static_cast<uint8_t>(MSG_ReadBits(msg, 8));
    record.x = static_cast<uint8_t>(MSG_ReadBits(msg, 6));
    record.y = static_cast<uint8_t>(MSG_ReadBits(msg, 6));
  }
  if (msg->overflowed) return;
  s_cgGlassPending[pane] = record;
}

}  // namespace

// The first bit tells whether glass data follows, the second chooses its form: a list of numbered
// panes, or a count and then records from pane 0 on. The 11-bit pane number reaches 2047, so any
// value from 1536 up ends the list, and with it the block.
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

// Points into the shared table, so a later parse, apply or clear changes what it shows.
const CgGlassPending* CG_GetPendingGlassState(int, int pane) {
  return pane >= 0 && pane < CG_GLASS_MAX_PANES ? &s_cgGlassPending[pane] : nullptr;
}

void CG_ClearPendingGlassStates(int) { memset(s_cgGlassPending, 0, sizeof(s_cgGlassPending)); }

namespace {

uint8_t s_cgGlassApplied[CG_GLASS_MAX_PANES];
// False until one apply has finished, so panes already broken when the client joins make no sound.
bool s_cgGlassSoundsAllowed;
constexpr int kGlassSoundsPerApply = 4;
constexpr float kShatterStep = 8.126985f;

}  // namespace

void CG_ResetGlassStates(int localClient) {
  memset(s_cgGlassApplied, 0, sizeof(s_cgGlassApplied));
  CG_ClearPendingGlassStates(localClient);
  s_cgGlassSoundsAllowed = false;
}

void CG_ApplyGlassStates(int localClient, const float* viewOrigin) {
  if (localClient != 0) return;
  const uint32_t panes = Glass_GetPaneCount() < static_cast<uint32_t>(CG_GLASS_MAX_PANES)
                             ? Glass_GetPaneCount()
                             : static_cast<uint32_t>(CG_GLASS_MAX_PANES);
  // Panes the map does not have are ignored, whatever the server sent.
  GlassFrameRequest request = {0, 0.0f, viewOrigin};
  for (uint32_t p = 0; p < panes; p++) {
    // The totals must be complete before the first pane shatters, because each Glass_ShatterPane
    // call below receives the same request.
    if (s_cgGlassPending[p].state == 2 && s_cgGlassPending[p].state > s_cgGlassApplied[p]) {
      request.paneCount++;
      request.area += Glass_GetPaneArea(p);
    }
  }
  int sounds = 0;
  const CgActiveFrameState* cg = CG_GetActiveFrameState(localClient);
  const int32_t time = cg ? cg->time : 0;
  auto play = [&](const void* alias, const float* at) {
    // Sounds past the fourth in one apply are dropped, not kept for later; a missing alias uses
    // none of the four.
    if (!alias || !s_cgGlassSoundsAllowed || sounds >= kGlassSoundsPerApply) return;
    sounds++;
    CG_PlaySoundAtPoint(localClient, 2046, at, static_cast<const SndAliasList*>(alias), time);
  };
  for (uint32_t p = 0; p < panes; p++) {
    const CgGlassPending pending = s_cgGlassPending[p];
    if (pending.state <= s_cgGlassApplied[p]) continue;
    float origin[3] = {};
    Glass_GetPaneOrigin(p, origin);
    if (pending.state == 3) {
      Glass_RemovePane(p);
    } else {
      // A pane going straight from intact to shattered is marked cracked first, but plays only its
      // shatter or impact sound.
      if (s_cgGlassApplied[p] == 0) {
        Glass_MarkPaneCracked(p);
        if (pending.state == 1) play(Glass_GetPaneDamageEffect(p), origin);
      }
      if (pending.state >= 2) {
        float point[3] = {origin[0], origin[1], origin[2]};
        float direction[3] = {0, 0, 0};
        const void* sound = Glass_GetPaneShatterEffect(p);
        if (pending.direction < CG_GLASS_NO_IMPACT) {
          float axis[3][3];
          Glass_GetPaneAxis(p, axis);
          for (int i = 0; i < 3; i++) {
            // The 6-bit coordinates are centred on 31.5, so 0 lands about 256 units to one side of
            // the pane's origin and 63 about 256 to the other, along the pane's own axes.
            point[i] += (pending.x - 31.5f) * kShatterStep * axis[0][i] + (pending.y - 31.5f) * kShatterStep * axis[1][i];
          }
          Math_ByteToDir(pending.direction, direction);
          sound = Glass_GetPaneImpactEffect(p);
        }
        Ragdoll_WakeNear(origin, Glass_GetPaneRadius(p) + 70.0f);
        play(sound, origin);
        Glass_ShatterPane(p, point, direction, &request);
      }
    }
    s_cgGlassApplied[p] = pending.state;
  }
  // Clears the whole table, including entries beyond the map's pane count, which were not applied.
  memset(s_cgGlassPending, 0, sizeof(s_cgGlassPending));
  s_cgGlassSoundsAllowed = true;
}
