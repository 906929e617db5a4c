#pragma once
// The client game's side of the breakable glass: pane states read from a server message into
// a pending array per local client, applied to the glass when the client game advances to the
// snapshot (cracks, shatters, removals, with a few sounds), and the panes' solidity for traces
// and physics.

#include <cstdint>

struct ClientEntity;
struct NetMsg;

constexpr int CG_GLASS_MAX_PANES = 1536;
constexpr int CG_GLASS_LIST_END = 1536;
constexpr uint8_t CG_GLASS_NO_IMPACT = 255;
constexpr int CG_GLASS_SOUNDS_PER_SNAPSHOT = 4;

struct CgGlassPending {
  uint8_t state;      // 0 intact, 1 cracked, 2 shattered, 3 gone
  uint8_t direction;  // an index into the fixed unit normals, 255: no impact
  uint8_t x;          // 6 bits
  uint8_t y;          // 6 bits
};
static_assert(sizeof(CgGlassPending) == 4);

// Reads the glass block of a server message into the local client's pending array.
void CG_ParseGlassStates(int localClient, NetMsg* msg);
const CgGlassPending* CG_GetPendingGlassState(int localClient, int pane);
// The pending pane states that moved forward, applied to the glass: cracks, shatters (with the
// frame's shatter budget seen from the view origin) and removals; the pending array is cleared.
void CG_ApplyGlassStates(int localClient, const float* viewOrigin);
// Active again with every pane applied as intact, no sounds for the first applied snapshot;
// clearPending also forgets what was read and not yet applied. Then the glass's client reset.
void CG_InitGlassStates(int localClient, bool clearPending);
void CG_ShutdownGlassStates(int localClient);
// A pane that is intact or cracked (and any pane the table does not have) stops traces.
bool CG_IsGlassSolid(uint32_t pane);
// The applied state of a pane; null past the table.
const uint8_t* CG_GetGlassStateRef(uint32_t pane);
// Breaks the glass along the entity's melee swing.
void CG_MeleeGlassBreak(int localClient, const ClientEntity* cent);
