/*
 * Keeps a fixed table of pinged entities for each local client, keyed by entity number, with 2047
 * marking a free slot. A refresh finds or claims a slot and stores the position; readers get a
 * pointer into the table itself.
 */
#include "cgame/entities/cg_ping_markers.h"

#include <cstring>

#include "cgame/cg_active_frame.h"
#include "cgame/cg_globals.h"

namespace {

CgPingMarker s_cgPingMarkers[CG_MAX_LOCAL_CLIENTS][CG_PING_MARKER_SLOTS];

}  // namespace

void CG_ResetPingMarkers(int localClient) {
  if (localClient < 0 || localClient >= CG_MAX_LOCAL_CLIENTS) return;
  for (CgPingMarker& m : s_cgPingMarkers[localClient]) m = {CG_PING_MARKER_FREE, 0, CG_PING_MARKER_NEW_STATE, {}};
}

void CG_RefreshPingMarker(int localClient, int entityNum, const float* origin) {
  if (localClient < 0 || localClient >= CG_MAX_LOCAL_CLIENTS || entityNum < 0 || entityNum >= CG_PING_MARKER_FREE) return;
  const CgActiveFrameState* frame = CG_GetActiveFrameState(localClient);
  if (!frame || frame->killCamState) return;
  CgPingMarker* slots = s_cgPingMarkers[localClient];
  CgPingMarker* slot = nullptr;
  // The whole table is searched for the entity before a free slot is taken, so an entity never
  // holds two slots.
  for (int i = 0; i < CG_PING_MARKER_SLOTS && !slot; i++) {
    if (slots[i].entityNum == entityNum) slot = &slots[i];
  }
  for (int i = 0; i < CG_PING_MARKER_SLOTS && !slot; i++) {
    if (slots[i].entityNum == CG_PING_MARKER_FREE) {
      slot = &slots[i];
      *slot = {static_cast<int16_t>(entityNum), 0, CG_PING_MARKER_NEW_STATE, {}};
    }
  }
  // A slot found again keeps its time and state; only the position changes.
  if (slot) memcpy(slot->origin, origin, sizeof(slot->origin));
}

const CgPingMarker* CG_GetPingMarker(int localClient, int slot) {
  if (localClient < 0 || localClient >= CG_MAX_LOCAL_CLIENTS || slot < 0 || slot >= CG_PING_MARKER_SLOTS) return nullptr;
  return &s_cgPingMarkers[localClient][slot];
}
