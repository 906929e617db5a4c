#pragma once
// The client game's side of the breakable glass: pane states read from a server message into
// a pending array, kept until the client game applies them.

#include <cstdint>

struct NetMsg;

constexpr int CG_GLASS_MAX_PANES = 1536;
constexpr int CG_GLASS_LIST_END = 1536;
constexpr uint8_t CG_GLASS_NO_IMPACT = 255;

struct CgGlassPending {
  uint8_t state;      // 0 intact, 1 cracked, 2 shattered, 3 gone
  uint8_t direction;  // an index into the fixed unit normals, 255: no impact
  uint8_t x;          // 6 bits
  uint8_t y;          // 6 bits
};

// Reads the glass block of a server message into the pending array.
void CG_ParseGlassStates(int localClient, NetMsg* msg);
const CgGlassPending* CG_GetPendingGlassState(int localClient, int pane);
void CG_ClearPendingGlassStates(int localClient);
// The pending pane states that moved forward, applied to the glass: cracks, shatters (with the
// frame's shatter budget seen from the view origin) and removals; the pending array is cleared.
void CG_ApplyGlassStates(int localClient, const float* viewOrigin);
// Every pane applied as intact again, nothing pending, no sounds for the first applied states.
void CG_ResetGlassStates(int localClient);
