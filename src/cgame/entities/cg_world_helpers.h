#pragma once
// Per-entity work of the frame hub and the entity passes: the snapshot entities' animation step,
// entity poses, the nearest enemy and its proximity intensity, the aim marker of a piloted
// vehicle, and the cell-link boxes of brush entities.

#include <cstdint>

struct ClientEntity;
struct GfxEntityBox;

constexpr uint32_t CG_DVAR_ENEMY_NEAR_DISTANCE = 0x6F642C09;  // cg_enemyNearDistance
constexpr uint32_t CG_DVAR_ENEMY_FAR_DISTANCE = 0x75D5B927;   // cg_enemyFarDistance
constexpr uint32_t CG_DVAR_ENEMY_NEAR_SINE = 0xC6385172;      // cg_enemyNearSine
constexpr float CG_AIM_MARKER_NEAR = 30.0f, CG_AIM_MARKER_FAR = 8192.0f;
constexpr uint32_t CG_AIM_MARKER_CONTENTS = 0x280E831;
// A brush entity's cell-link box reaches this far past its brushes, so that it is relinked only
// once it moved out of that margin.
constexpr float CG_BRUSH_BOUNDS_MARGIN = 16.0f;

struct CgEnemyProximity {
  float nearestDistance;  // negative: no enemy noted
  float intensity;        // 0..1, kept between frames
  int32_t floorField;     // the player-state proximity field: below -2 1.0, -2 0.5, -1 0.3, else 0
  bool flagged;
};

CgEnemyProximity* CG_GetEnemyProximity(int localClient);
void CG_AnimateSnapshotEntities(int localClient, float seconds);
// An animation-class entity's notetrack: its class's sounds (a surface entry only on that
// ground, the first such match alone) and effects (on the tag's bone, or at the entity).
void CG_AnimClassNotetrack(int localClient, int entityNum, const char* notetrack);
void CG_SaveEntityPose(ClientEntity* cent);
// A brush entity's world box from its brush model's box at its pose: unless forced (or never
// linked), nothing while that box stays inside the linked one; otherwise the linked box becomes it
// grown by the margin, and the renderer's cells take it again.
void CG_UpdateBrushModelBounds(int localClient, int entityNum, bool force);
// The box a brush entity is linked into the renderer's cells with; none before its first link.
const GfxEntityBox* CG_GetBrushModelBounds(int localClient, int entityNum);
void CG_NoteEnemyDistance(int localClient, int clientNum, const float* position);
void CG_UpdateEnemyProximity(int localClient);
// The marker point of a trace from 30 to 8192 units ahead of the view; false when it started
// inside solid space (the point is then the trace start).
bool CG_TraceAimMarker(int localClient, const float* origin, const float* forward, float* point, float* normal,
                       uint32_t* surfaceType);
