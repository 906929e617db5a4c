#pragma once
// The ping markers of each local client: up to 32 entities the compass and minimap show pinged,
// each with its last position. The scene pass refreshes them; the markers' readers own the time
// and state fields.

#include <cstdint>

constexpr int CG_PING_MARKER_SLOTS = 32;
constexpr int16_t CG_PING_MARKER_FREE = 2047;  // the entity number of a free slot
constexpr int32_t CG_PING_MARKER_NEW_STATE = -1;

struct CgPingMarker {
  int16_t entityNum;
  int32_t time;
  int32_t state;
  float origin[3];
};

// Every slot free.
void CG_ResetPingMarkers(int localClient);
// The entity's slot, else the first free one (starting at time 0 and state -1), takes the
// position; nothing while the killcam runs or when no slot is free.
void CG_RefreshPingMarker(int localClient, int entityNum, const float* origin);
// Null out of range.
const CgPingMarker* CG_GetPingMarker(int localClient, int slot);
