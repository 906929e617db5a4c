#pragma once
// The client's breakable glass: the map's glass record carried by its "fx_map" asset, the pool
// of live shapes (intact panes and pieces), the pane operations the client game calls, and the
// renderer's worker commands that move and draw the pieces.

#include <cstddef>
#include <cstdint>

#include "cgame/glass/cg_glass_marks.h"
#include "physics/kestrel/wq_handle.h"

struct EffectDef;
struct Material;
struct PhysPreset;

constexpr uint32_t GLASS_MAX_SHAPES = 2048;
constexpr uint16_t GLASS_NO_SLOT = 0xffff;
constexpr int32_t GLASS_NO_TIME = 0x7FFFFFFF;
constexpr float GLASS_PARKED = 262144.0f;
constexpr uint8_t GLASS_NO_VERTEX = 255;

enum GlassShapeFlags : uint16_t {
  GLASS_SHAPE_CRACKED = 1,
  GLASS_SHAPE_PIECE = 2,
  GLASS_SHAPE_NO_PHYSICS = 4,
  GLASS_SHAPE_PHYSICS = 8,
  GLASS_SHAPE_FALLING = 0x40,
};

struct GlassDef {
  float thickness;
  float texMatrix[4];  // u = m0 x + m1 y, v = m2 x + m3 y in raw units
  float vertexParam;
  const Material* intactMaterial;
  const Material* crackedMaterial;
  const PhysPreset* physPreset;
  const EffectDef* landingEffect;
  const EffectDef* areaShatterEffect;
  const EffectDef* smallShatterEffect;
  const EffectDef* hitEffect;
  // The zone loader resolves these three by sound name: the client game plays them as sounds.
  const void* damageEffect;
  const void* impactShatterEffect;
  const void* shatterEffect;
  uint8_t unused104[8];
  int32_t secondaryRingCount;
  uint8_t drawByte;
  uint8_t pad117[3];
};
static_assert(sizeof(GlassDef) == 120);
static_assert(offsetof(GlassDef, intactMaterial) == 24 && offsetof(GlassDef, physPreset) == 40);
static_assert(offsetof(GlassDef, landingEffect) == 48 && offsetof(GlassDef, hitEffect) == 72);
static_assert(offsetof(GlassDef, shatterEffect) == 96 && offsetof(GlassDef, secondaryRingCount) == 112);
static_assert(offsetof(GlassDef, drawByte) == 116);

struct GlassPaneDef {
  float quat[4];
  float origin[3];
  float radius;
  float texOrigin[2];
  uint32_t frameMask;
  float area;
  uint16_t lightPane;
  uint8_t defIndex;
  uint8_t outlineCount;
  uint8_t fanWords;
  uint8_t unused53[3];
};
static_assert(sizeof(GlassPaneDef) == 56);
static_assert(offsetof(GlassPaneDef, texOrigin) == 32 && offsetof(GlassPaneDef, frameMask) == 40);
static_assert(offsetof(GlassPaneDef, lightPane) == 48 && offsetof(GlassPaneDef, fanWords) == 52);

struct GlassPose {
  float quat[4];  // a free slot's first word is its free-list link
  float origin[3];
  float radius;
};
static_assert(sizeof(GlassPose) == 32);

struct GlassShape {
  float texOrigin[2];
  uint32_t frameMask;
  uint16_t pane;
  uint16_t vertexOffset;
  uint16_t lightPane;
  uint8_t defIndex;
  uint8_t unused19[3];
  uint8_t outlineCount;  // section A
  uint8_t loopWords;     // section B
  uint8_t crackWords;    // section C
  uint8_t fanWords;      // section D
  uint16_t flags;
  float area;
};
static_assert(sizeof(GlassShape) == 32);
static_assert(offsetof(GlassShape, pane) == 12 && offsetof(GlassShape, lightPane) == 16);
static_assert(offsetof(GlassShape, outlineCount) == 22 && offsetof(GlassShape, flags) == 26);

struct GlassMotion {
  int32_t time;
  uint32_t unused4;
  wqBodyHandle body;
  wqJointHandle hinge;
  float linearVelocity[3];
  float angularVelocity[3];
};
static_assert(sizeof(GlassMotion) == 48);
static_assert(offsetof(GlassMotion, body) == 8 && offsetof(GlassMotion, hinge) == 16);
static_assert(offsetof(GlassMotion, linearVelocity) == 24 && offsetof(GlassMotion, angularVelocity) == 36);

struct GlassSystem {
  int32_t time;
  int32_t previousTime;
  uint32_t defCount;
  uint32_t capacity;
  uint32_t maskWords;
  uint32_t cellCount;
  uint32_t liveCount;
  uint32_t freeHead;
  uint32_t vertexCapacity;
  uint32_t vertexUsed;
  uint32_t initialVertexCount;
  uint32_t unused44;
  GlassDef* defs;
  GlassPose* poses;
  GlassShape* shapes;
  GlassMotion* motions;
  uint32_t* vertexWords;
  uint32_t* liveMask;
  uint32_t* cellMasks;
  uint8_t* visibility;
  float* linkedPositions;
  float* slotThickness;
  uint16_t* lightCache;
  uint32_t* initialVertexWords;
  uint8_t compactionNeeded;
  uint8_t loaded;
  uint8_t pad146[2];
  float landingAccumulator;
  int32_t lastRoomTime;
  uint32_t paneCount;
  GlassPaneDef* panes;
};
static_assert(sizeof(GlassSystem) == 168);
static_assert(offsetof(GlassSystem, defs) == 48 && offsetof(GlassSystem, vertexWords) == 80);
static_assert(offsetof(GlassSystem, visibility) == 104 && offsetof(GlassSystem, initialVertexWords) == 136);
static_assert(offsetof(GlassSystem, compactionNeeded) == 144 && offsetof(GlassSystem, loaded) == 145);
static_assert(offsetof(GlassSystem, landingAccumulator) == 148 && offsetof(GlassSystem, paneCount) == 156);
static_assert(offsetof(GlassSystem, panes) == 160);

// The "fx_map" asset's header: the map's name, then its glass.
struct GlassMapAsset {
  const char* name;
  GlassSystem system;
};
static_assert(sizeof(GlassMapAsset) == 176);

struct GlassFrameRequest {
  uint32_t paneCount;    // panes shattering this frame
  float area;            // their summed pane areas
  const float* viewOrigin;
};

// The asset's glass checked against what the run-time code indexes by: a record it cannot run
// on is refused with a drop error naming the map and the field.
void Glass_ValidateSystem(const GlassSystem* system, const char* mapName, uint32_t rendererCellCount);
// The process's one glass system (null: no map glass). Lifecycle on the main thread.
void Glass_SetSystem(GlassSystem* system);
// The map's "fx_map" glass, checked and made the process's system (null without one); the
// client game checks its cells against the renderer's world, the server game cannot.
GlassSystem* Glass_LoadMap(const char* mapPath, bool checkCells);
// The client game's start: the map's glass loaded, handed to the renderer's cells, its panes made
// shapes.
void CG_InitGlass(const char* mapPath);
GlassSystem* Glass_GetSystem();
void Glass_Init();
// Frees every shape and lets go of the record (the map zone's).
void Glass_Shutdown();
void Glass_ClearShapes();
void Glass_ResetShapes(GlassSystem* system);

// The pool across a renderer restart: saved when the memory file is writing, else restored.
struct MemFile;
void Glass_ArchiveState(MemFile* file);
void Glass_SaveState(MemFile* file);
void Glass_RestoreState(MemFile* file);

// The pool.
uint16_t Glass_AllocShape(GlassSystem* system, uint8_t a, uint8_t b, uint8_t c, uint8_t d);
void Glass_FreeShape(GlassSystem* system, uint32_t slot);
void Glass_CompactVertices(GlassSystem* system);
using GlassShapeFn = void (*)(GlassSystem* system, void* context, uint32_t slot);
void Glass_ForEachShape(GlassSystem* system, void* context, GlassShapeFn function);
bool Glass_IsLive(const GlassSystem* system, uint32_t slot);
inline uint32_t Glass_ShapeWords(const GlassShape* shape) {
  return uint32_t{shape->outlineCount} + shape->loopWords + shape->crackWords + shape->fanWords;
}

// Cell links.
void Glass_LinkShape(GlassSystem* system, uint32_t slot);
void Glass_RelinkShape(GlassSystem* system, uint32_t slot);
void Glass_UnlinkShape(GlassSystem* system, uint32_t slot);

// Pane operations for the client game; a pane number at or past the pane count is ignored.
void Glass_MarkPaneCracked(uint32_t pane);
void Glass_RemovePane(uint32_t pane);
void Glass_ShatterPane(uint32_t pane, const float* impactPoint, const float* direction,
                       const GlassFrameRequest* request);
uint16_t Glass_FindPaneShape(uint32_t pane);

// Pane queries by pane index: false (nothing written) for a pane the map does not have.
bool Glass_GetPaneOrigin(uint32_t pane, float* origin);
bool Glass_GetPaneAxis(uint32_t pane, float (*axis)[3]);
float Glass_GetPaneRadius(uint32_t pane);
float Glass_GetPaneArea(uint32_t pane);
const void* Glass_GetPaneDamageEffect(uint32_t pane);
const void* Glass_GetPaneImpactEffect(uint32_t pane);
const void* Glass_GetPaneShatterEffect(uint32_t pane);
uint32_t Glass_GetPaneCount();

// Shattering, room making and ray hits.
void Glass_MakeRoom(const GlassFrameRequest* request);
void Glass_ShatterShape(GlassSystem* system, uint32_t slot, const float* impactPoint, const float* direction,
                        const GlassFrameRequest* request);
void Glass_TraceShards(GlassSystem* system, const float* start, const float* end, const float* viewOrigin);
void Glass_BreakPiece(GlassSystem* system, uint32_t slot, const float* hitPoint, const float* direction,
                      const float* viewOrigin);

// Outline tests (points in raw units of the shape's own frame).
bool Glass_PointInShape(const GlassSystem* system, uint32_t slot, int32_t x, int32_t y);
uint32_t Glass_HullMask(const uint32_t* outline, uint32_t count);

// The "glass" worker command: one frame of the local client's glass pieces.
void Glass_RunFrameJob(uint32_t localClient);
void Glass_UpdateShape(GlassSystem* system, uint32_t slot);
void Glass_ReleasePiece(GlassSystem* system, uint32_t slot, const float* linear, const float* angular);
void Glass_AddHinge(GlassSystem* system, uint32_t slot);
void Glass_DropHeldPiece(GlassSystem* system, uint32_t slot);

// What the renderer asks of the glass.
struct GfxCellGlassCmd;
void Glass_ClearVisibility();
// "cell glass": the shapes linked into one visible cell get their draw mode.
void Glass_CellGlassJob(const GfxCellGlassCmd* job);
// Binds the glass's renderer worker commands; the client game's start does it.
void Glass_BindRendererJobs();
const Material* Glass_GetShapeMaterial(uint32_t slot);

// The draw list: the seen shapes far to near, with each light pane's lighting record.
struct GlassDrawEntry {
  uint16_t slot;
  uint8_t visibility;
  uint8_t zero;
  float distanceSq;
};
static_assert(sizeof(GlassDrawEntry) == 8);
struct GlassDrawList {
  GlassDrawEntry entries[GLASS_MAX_SHAPES];
  uint8_t lighting[GLASS_MAX_SHAPES][8];
  uint32_t count;
};
struct GlassLightJob {
  float viewOrigin[3];
  GlassDrawList* list;
};
static_assert(sizeof(GlassLightJob) <= 24);
struct GlassVertsJob {
  float viewOrigin[3];
  uint8_t forbidCracked;
  const GlassSystem* system;
  float* closestDistances;  // per definition
  float crackedTexScale;
  float distanceScale;
  GlassDrawList* list;
};
static_assert(sizeof(GlassVertsJob) <= 104);
// "glass light": the seen shapes sorted far to near, their light panes sampled.
void Glass_LightJob(const GlassLightJob* job);
// "glass verts": the nearest 768 seen shapes as the frame's glass mesh and draw surfaces.
void Glass_VertsJob(const GlassVertsJob* job);
// Queues "glass light" and "glass verts" after the frame's cell jobs.
void Glass_QueueDrawJobs(const float* viewOrigin);
