#pragma once
// Cells and portals: the cell that holds the eye, and the flood through the portals a view sees
// through, which marks the cells reached and queues the jobs that cull their contents against
// the planes of the opening each cell is seen through.

#include <cstddef>
#include <cstdint>

#include "render/frontend/r_portal_clip.h"

struct GfxSceneViewParms;

constexpr int GFX_MAX_CELLS = 1024;
constexpr int GFX_CELL_SET_WORDS = GFX_MAX_CELLS / 32;
constexpr int GFX_MAX_FLOOD_VIEWS = 4;
constexpr int GFX_PORTAL_QUEUE_MAX = 256;
constexpr int GFX_PORTAL_HULL_BUFFERS = 256;
constexpr int GFX_PORTAL_PLANE_POOL = 3072;
constexpr int GFX_FRUSTUM_SLOTS = 4;
constexpr int GFX_FRUSTUM_MAX_PLANES = 14;
constexpr uint16_t GFX_PORTAL_QUEUED = 0x1;
constexpr uint16_t GFX_PORTAL_ON_PATH = 0x2;
constexpr uint16_t GFX_PORTAL_DISABLED = 0x4;

// Cells and portals are read in place from the map's zone, which stores them at 4-byte
// boundaries: their pointers are laid out as in the zone, at 8-byte offsets, but the records
// only ask 4-byte alignment.
#pragma pack(push, 4)
struct GfxPortal {
  uint16_t flags;  // GFX_PORTAL_*
  uint8_t depth;
  uint8_t hullPointCount;
  uint32_t pad;
  float (*hullPoints)[2];  // while queued
  GfxPortal* parent;
  float plane[4];
  const float (*vertices)[3];
  uint16_t targetCell;
  uint16_t viewDistance;  // 0: no limit
  uint8_t vertexCount;
  uint8_t unused;
  uint16_t sphereRef;  // bit 15: the low bits index the portal sphere table
  float axisU[3];
  float axisV[3];
};
static_assert(sizeof(GfxPortal) == 80);
static_assert(offsetof(GfxPortal, hullPoints) == 8 && offsetof(GfxPortal, vertices) == 40 &&
              offsetof(GfxPortal, axisU) == 56);

struct GfxCell {
  float centre[3];
  float halfSize[3];
  uint16_t portalCount;
  uint8_t probeCount;
  uint8_t probePointCount;
  uint32_t pad;
  GfxPortal* portals;
  const uint8_t* probes;
  const uint8_t* probePoints;
};
#pragma pack(pop)
static_assert(sizeof(GfxCell) == 56 && alignof(GfxCell) == 4);
static_assert(offsetof(GfxCell, portals) == 32 && offsetof(GfxCell, probePoints) == 48);

struct GfxCellLookupPlane {
  float normal[3];
  float dist;
  uint8_t type;  // 0, 1, 2: along x, y, z
  uint8_t pad[3];
};
static_assert(sizeof(GfxCellLookupPlane) == 20);

struct GfxPortalSphere {
  float centre[3];
  float radiusSq;
};

// The loaded map's cells as the flood reads them; set by the world loader.
struct GfxCellWorld {
  const char* name;  // the map's, for its errors
  uint32_t cellCount;
  const GfxCellLookupPlane* lookupPlanes;
  uint32_t lookupPlaneCount;
  const uint16_t* lookupTree;
  uint32_t lookupTreeSize;  // u16 entries
  GfxCell* cells;
  const void* const* cellStatic;  // per cell: the "cell static" job's input
  const GfxPortalSphere* portalSpheres;
  uint32_t portalSphereCount;
  // Directional lights 1..S: their directions (three floats each, light 1 first).
  uint32_t sunLightCount;
  const float (*sunLightDirs)[3];
  uint32_t prebuilt;  // allows the unclipped flood for the shadow table
  uint32_t* cellShadowTable;       // cellCount rows of (cellCount + 31) / 32 words
  uint32_t* shadowReceivingCells;  // (cellCount + 31) / 32 words
};

// A view's frustum slot: 0 the camera, 1 to 3 the sun-shadow partitions.
struct ViewFrustum {
  uint32_t kind;  // 0 camera, 0x1040 partition
  float planes[GFX_FRUSTUM_MAX_PLANES][4];
  uint32_t planeCount;
  float values[2][4];
  uint32_t sourceWord;
};

// Worker job records of a visible cell.
struct GfxCellStaticCmd {
  const float (*planes)[4];
  const void* cellStatic;
  uint8_t planeCount;
  uint8_t frustumPlaneCount;
  uint16_t viewType;
};
struct GfxCellEntCmd {
  const float (*planes)[4];
  uint32_t cell;
  uint8_t planeCount;
  uint8_t frustumPlaneCount;
  uint16_t viewType;
};
static_assert(sizeof(GfxCellEntCmd) == 16);
struct GfxCellGlassCmd {
  const float (*planes)[4];
  uint16_t planeCount;
  uint16_t cell;
  float eye[3];
  const void* glassSystem;
};
static_assert(sizeof(GfxCellGlassCmd) == 32);

// What a sun-shadow partition hands its frustum slot besides the planes.
struct GfxFrustumSource {
  float values[2][4];
  uint32_t word;
};

struct GfxSceneView;

// Null: no world; every view sees nothing. A map whose cells the flood cannot walk safely is
// refused with a drop error naming the map and the record.
void R_SetCellWorld(GfxCellWorld* world);
constexpr int GFX_CELL_TREE_MAX_DEPTH = 1024;
// The view's near plane, far plane and eye; its camera frustum from its matrices.
void R_SetPortalViewParms(const GfxSceneViewParms* view, float farDistance);
void R_SetupViewFrustum(const GfxSceneViewParms* view, int viewIndex, float farDistance);
void R_CopyViewSidePlanes(int viewIndex, float (*out)[4]);
ViewFrustum* R_GetViewFrustum(int viewIndex, int slot);

void R_SetPartitionFrustum(const GfxFrustumSource* source, const float (*planes)[4], int planesToCopy, int planeCount,
                           int partition, int viewIndex);
void R_SavePreviousCellVisibility();
void R_SavePreviousViewFrustums();
const ViewFrustum* R_GetPreviousViewFrustum(int viewIndex, int slot);

int R_CellForPoint(const float* point);
// The per-view hook of the scene set-up: the view's cells.
void R_ViewCellVisibility(const GfxSceneView* view, int viewIndex, const void* wrapperArg);
bool R_ViewSeesShadowCells(const GfxSceneView* view);
// Sun-shadow partition p (view type p, frustum slot p) of a view.
void R_QueueSunShadowCells(int partition, int viewIndex);
void R_QueueCellStaticInPlanes(const float (*planes)[4], int viewType);
void R_FloodCellsUnclipped(int cell);
// Rows: the cells reached from each cell along the directional lights.
void R_BuildCellShadowTable(int force);
void R_RebuildCellShadowTable();
// The cells whose static tree's root lists a static model lit by one of the directional lights.
void R_BuildShadowReceivingCells();
void R_SetupCellVisibility(const float* origin, int viewIndex);
void R_QueueCellJobs(int viewType, int cell, const float (*planes)[4], int count, int frustumCount);
// The view's 1024-bit set, most significant bit first.
// The map's cells; null without a map.
const GfxCellWorld* R_GetCellWorld();
const uint32_t* R_GetViewCellSet(int viewIndex);
bool R_CellVisibleInView(int cell, int viewIndex);
bool R_CellVisiblePreviousFrame(int cell, int viewIndex);
void R_SetCellGlassSystem(const void* glassSystem);
