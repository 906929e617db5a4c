#pragma once
// The collision map: the read-only records of a level's solid geometry that every trace walks,
// its loading (with the checks that keep a trace inside the map's arrays), the addon inline
// models and volumes of patched levels, and the small accessors of the game and renderer.

#include <cstddef>
#include <cstdint>

#include "collision/cm_dynent.h"
#include "collision/cm_spawns.h"
#include "collision/cm_trace.h"

struct XModel;

// Triangles of a partition number their vertices from this block size.
constexpr uint32_t CM_VERTEX_BLOCK_SIZE = 1024;
// Deepest partition, brush and AABB tree a map may hold (the walks' stacks are this deep).
constexpr uint32_t CM_MAX_TREE_DEPTH = 256;

struct CollisionPlane {
  float normal[3];
  float dist;
  uint8_t type;  // 0..2 the axis of an axial normal, 3 otherwise
  uint8_t pad[3];
};
static_assert(sizeof(CollisionPlane) == 20);

// Records that zones store in arrays at 4-byte boundaries, pointers and all, are laid out with
// 4-byte alignment: the code reads them where they lie.
#pragma pack(push, 4)
struct CollisionNode {
  const CollisionPlane* plane;
  int16_t children[2];  // >= 0 a node, c < 0 the leaf ~c; child 0 in front
  uint8_t pad[4];
};
#pragma pack(pop)
static_assert(sizeof(CollisionNode) == 16 && alignof(CollisionNode) == 4 && offsetof(CollisionNode, plane) == 0);

struct CollisionLeaf {
  uint32_t firstAabb;
  uint32_t aabbCount;
  uint32_t brushContents;
  uint32_t triangleContents;
  Bounds bounds;
  int32_t leafBrushNode;  // 0 = no brushes
};
static_assert(sizeof(CollisionLeaf) == 44);

#pragma pack(push, 4)
struct CollisionMaterial {
  const char* name;
  uint32_t surfaceFlags;
  uint32_t contents;
};

struct LeafBrushNode {
  uint8_t axis;
  uint8_t pad;
  int16_t leafBrushCount;  // > 0 a list; < 0 a split whose next record lists the straddlers
  uint32_t contents;
  union {
    struct {
      float dist;
      float range;
    } split;
    const uint16_t* brushes;
  } data;
  uint16_t childOffset[2];  // records forward from this one
  uint8_t pad20[4];
};
#pragma pack(pop)
static_assert(sizeof(CollisionMaterial) == 16 && alignof(CollisionMaterial) == 4 &&
              offsetof(CollisionMaterial, name) == 0);
static_assert(sizeof(LeafBrushNode) == 24 && alignof(LeafBrushNode) == 4);
static_assert(offsetof(LeafBrushNode, leafBrushCount) == 2 && offsetof(LeafBrushNode, data) == 8);
static_assert(offsetof(LeafBrushNode, childOffset) == 16);

struct CollisionBrushSide {
  uint32_t planeIndex;
  uint16_t materialIndex;
  uint8_t pad[2];
};
static_assert(sizeof(CollisionBrushSide) == 8);

struct CollisionBrush {
  uint16_t sideCount;
  uint16_t glassNumber;  // 0 not glass, else glass index + 1
  uint8_t pad0[4];
  const CollisionBrushSide* sides;
  uint8_t pad1[8];
  // 0..2 the faces crossed moving in +x, +y, +z; 3..5 those crossed moving in -x, -y, -z.
  uint16_t axialMaterial[6];
  uint8_t pad2[12];
};
static_assert(sizeof(CollisionBrush) == 48);
static_assert(offsetof(CollisionBrush, sides) == 8);
static_assert(offsetof(CollisionBrush, axialMaterial) == 24);

struct alignas(16) CollisionAabb {
  float centre[3];
  uint16_t materialIndex;
  uint16_t childCount;
  float half[3];
  uint32_t firstChild;  // first child node, or with no children the partition index
};
static_assert(sizeof(CollisionAabb) == 32);

struct TerrainBorder {
  float normal[2];
  float dist;
  float zBase;
  float zSlope;
  float start;
  float length;
};
static_assert(sizeof(TerrainBorder) == 28);

#pragma pack(push, 4)
struct TrianglePartition {
  uint8_t triangleCount;
  uint8_t borderCount;
  uint8_t vertexBlock;
  uint8_t pad;
  uint32_t firstTriangle;
  const TerrainBorder* borders;
};

struct StaticModel {
  const XModel* model;
  float origin[3];
  float axis[3][3];
  Bounds bounds;
  uint32_t layer;  // 0 = always present
  uint8_t pad[4];
};
#pragma pack(pop)
static_assert(sizeof(TrianglePartition) == 16 && alignof(TrianglePartition) == 4 &&
              offsetof(TrianglePartition, borders) == 8);
static_assert(sizeof(StaticModel) == 88 && alignof(StaticModel) == 4 && offsetof(StaticModel, model) == 0);

struct StaticModelNode {
  Bounds bounds;
  uint16_t firstRef;
  uint8_t refCount;
  uint8_t pad;
};
static_assert(sizeof(StaticModelNode) == 28);

struct StaticModelTree {
  uint16_t refLimit;
  uint16_t nodeCount;
  uint8_t pad[4];
  const StaticModelNode* nodes;
};
static_assert(sizeof(StaticModelTree) == 16 && offsetof(StaticModelTree, nodeCount) == 2 &&
              offsetof(StaticModelTree, nodes) == 8);

// The collision geometry record of the zone format ("ColGeometry"): the world's tree lies in
// the collision map, an inline model's elsewhere.
struct CollisionTree {
  uint32_t planeCount;
  const CollisionPlane* planes;
  uint32_t materialCount;
  const CollisionMaterial* materials;
  uint32_t leafBrushNodeCount;
  const LeafBrushNode* leafBrushNodes;
  uint32_t leafBrushCount;  // the brush lists the nodes point into
  const uint16_t* leafBrushes;
  int32_t aabbCount;
  const CollisionAabb* aabbs;
  StaticModelTree staticModelTree;
  uint32_t brushSideCount;  // the sides the brushes point into
  const CollisionBrushSide* brushSides;
  uint32_t brushEdgeCount;
  const uint8_t* brushEdges;
  uint16_t brushCount;
  const CollisionBrush* brushes;
  const Bounds* brushBounds;
  const uint32_t* brushContents;
  uint32_t vertexCount;
  const float (*vertices)[3];
  uint32_t triangleCount;
  const uint16_t* triangles;
  const uint8_t* edgeWalkableBits;
  uint32_t borderCount;
  const TerrainBorder* borders;
  uint32_t partitionCount;
  const TrianglePartition* partitions;
  uint32_t staticModelCount;
  const StaticModel* staticModels;
};
static_assert(sizeof(CollisionTree) == 248);
static_assert(offsetof(CollisionTree, planeCount) == 0 && offsetof(CollisionTree, planes) == 8);
static_assert(offsetof(CollisionTree, materialCount) == 16 && offsetof(CollisionTree, materials) == 24);
static_assert(offsetof(CollisionTree, leafBrushNodeCount) == 32 && offsetof(CollisionTree, leafBrushNodes) == 40);
static_assert(offsetof(CollisionTree, leafBrushCount) == 48 && offsetof(CollisionTree, leafBrushes) == 56);
static_assert(offsetof(CollisionTree, aabbCount) == 64 && offsetof(CollisionTree, aabbs) == 72);
static_assert(offsetof(CollisionTree, staticModelTree) == 80);
static_assert(offsetof(CollisionTree, brushSideCount) == 96 && offsetof(CollisionTree, brushSides) == 104);
static_assert(offsetof(CollisionTree, brushEdgeCount) == 112 && offsetof(CollisionTree, brushEdges) == 120);
static_assert(offsetof(CollisionTree, brushCount) == 128 && offsetof(CollisionTree, brushes) == 136);
static_assert(offsetof(CollisionTree, brushBounds) == 144 && offsetof(CollisionTree, brushContents) == 152);
static_assert(offsetof(CollisionTree, vertexCount) == 160 && offsetof(CollisionTree, vertices) == 168);
static_assert(offsetof(CollisionTree, triangleCount) == 176 && offsetof(CollisionTree, triangles) == 184);
static_assert(offsetof(CollisionTree, edgeWalkableBits) == 192);
static_assert(offsetof(CollisionTree, borderCount) == 200 && offsetof(CollisionTree, borders) == 208);
static_assert(offsetof(CollisionTree, partitionCount) == 216 && offsetof(CollisionTree, partitions) == 224);
static_assert(offsetof(CollisionTree, staticModelCount) == 232 && offsetof(CollisionTree, staticModels) == 240);

#pragma pack(push, 4)
struct InlineModel {
  Bounds bounds;
  uint8_t pad0[8];
  const CollisionTree* tree;
  CollisionLeaf leaf;
  uint8_t pad1[4];
};
#pragma pack(pop)
static_assert(sizeof(InlineModel) == 88 && alignof(InlineModel) == 4);
static_assert(offsetof(InlineModel, tree) == 32);
static_assert(offsetof(InlineModel, leaf) == 40);

struct VolumeModel {
  uint32_t contents;
  uint16_t hullCount;
  uint16_t firstHull;
};
static_assert(sizeof(VolumeModel) == 8);

struct VolumeHull {
  float centre[3];
  float half[3];
  uint32_t contents;
  uint16_t slabCount;
  uint16_t firstSlab;
};
static_assert(sizeof(VolumeHull) == 32);

// Keeps the points p with |normal . p - dist| < halfWidth.
struct VolumeSlab {
  float normal[3];
  float dist;
  float halfWidth;
};
static_assert(sizeof(VolumeSlab) == 20);

struct VolumeSet {
  uint32_t modelCount;
  const VolumeModel* models;
  uint32_t hullCount;
  const VolumeHull* hulls;
  uint32_t slabCount;
  const VolumeSlab* slabs;
};

static_assert(sizeof(VolumeSet) == 48 && offsetof(VolumeSet, modelCount) == 0 && offsetof(VolumeSet, models) == 8 &&
              offsetof(VolumeSet, hullCount) == 16 && offsetof(VolumeSet, hulls) == 24 &&
              offsetof(VolumeSet, slabCount) == 32 && offsetof(VolumeSet, slabs) == 40);

// The first 72 bytes of the 296-byte "map_ents" record.
struct MapEntities {
  const char* name;
  const char* entityString;
  uint32_t length;
  VolumeSet volumes;
};
static_assert(offsetof(MapEntities, name) == 0 && offsetof(MapEntities, entityString) == 8 &&
              offsetof(MapEntities, length) == 16 && offsetof(MapEntities, volumes) == 24);

// The first 96 bytes of the 136-byte "addon_map_ents" record.
struct AddonMapEntities {
  const char* name;
  const char* entityString;
  uint32_t length;
  VolumeSet volumes;
  const void* geometry;  // collision geometry the physics reads
  uint32_t inlineModelCount;
  InlineModel* inlineModels;  // writable: the level's own models are copied over its start
};
static_assert(offsetof(AddonMapEntities, name) == 0 && offsetof(AddonMapEntities, entityString) == 8 &&
              offsetof(AddonMapEntities, length) == 16 && offsetof(AddonMapEntities, volumes) == 24 &&
              offsetof(AddonMapEntities, geometry) == 72);
static_assert(offsetof(AddonMapEntities, inlineModelCount) == 80);
static_assert(offsetof(AddonMapEntities, inlineModels) == 88);

#pragma pack(push, 4)
struct CollisionRegion {
  const char* name;
  float origin[3];
  uint16_t volume;
  uint8_t pad0[2];
  float intensityScale;
  uint8_t pad1[4];
};
#pragma pack(pop)
static_assert(sizeof(CollisionRegion) == 32 && alignof(CollisionRegion) == 4 && offsetof(CollisionRegion, name) == 0);

// One art volume of the map: which of the map's named fog, light set, sound zone and water it
// stands for. Names are offsets into the map's string pool; -1 is no name.
constexpr uint16_t ART_VOLUME_NAMES_FOG = 0x1;
constexpr uint16_t ART_VOLUME_NAMES_LIGHT_SET = 0x2;
constexpr uint16_t ART_VOLUME_NAMES_SOUND_ZONE = 0x4;
constexpr uint16_t ART_VOLUME_NAMES_WATER = 0x100;
struct ArtVolume {
  uint16_t flags;
  int16_t fogName;
  int16_t lightSetName;
  int16_t soundZoneName;
  int16_t waterName;
};
static_assert(sizeof(ArtVolume) == 10 && offsetof(ArtVolume, lightSetName) == 4 && offsetof(ArtVolume, waterName) == 8);

// Where an art volume is: a run of boxes, each cut by slabs (|normal . (P - origin) - distance|
// below the half-width), the time its change takes, the colour table it names, and for a
// transition volume the segment along which it blends the volumes at its two ends.
constexpr uint16_t ART_VOLUME_FOG_TRANSITION = 0x8;
constexpr uint16_t ART_VOLUME_SOUND_ZONE_TRANSITION = 0x10;
constexpr uint16_t ART_VOLUME_COLOR_TABLE = 0x40;
constexpr uint16_t ART_VOLUME_SHAPE_NO_VOLUME = 1024;
struct ArtVolumeSlab {
  float normal[3];
  float distance;
  float halfWidth;
};
static_assert(sizeof(ArtVolumeSlab) == 20);
struct ArtVolumeBox {
  float centre[3];
  float halfExtents[3];
  uint32_t slabCount;
  uint8_t pad28[4];
  const ArtVolumeSlab* slabs;
};
static_assert(sizeof(ArtVolumeBox) == 40 && offsetof(ArtVolumeBox, slabCount) == 24 && offsetof(ArtVolumeBox, slabs) == 32);
struct ArtVolumeShape {
  float origin[3];
  float transitionTime;  // seconds
  int16_t colorTableName;
  uint16_t boxCount;
  uint8_t pad20[4];
  const ArtVolumeBox* boxes;
  float segmentStart[3];
  float segmentEnd[3];
  uint16_t segmentVolumes[2];  // ART_VOLUME_SHAPE_NO_VOLUME: none
};
static_assert(sizeof(ArtVolumeShape) == 64 && offsetof(ArtVolumeShape, colorTableName) == 16);
static_assert(offsetof(ArtVolumeShape, boxCount) == 18 && offsetof(ArtVolumeShape, boxes) == 24);
static_assert(offsetof(ArtVolumeShape, segmentStart) == 32 && offsetof(ArtVolumeShape, segmentVolumes) == 56);

// The single instance of the "col_map_mp" asset, as the zone loader fills it (640 bytes).
struct CollisionMap {
  const char* name;
  uint32_t isInUse;
  uint8_t pad12[4];
  CollisionTree worldTree;
  // The fixed empty-geometry record once loaded (CM_GetFixedGeometry); inline models whose tree
  // is that record are the world's.
  const CollisionTree* worldGeometry;
  uint32_t nodeCount;
  const CollisionNode* nodes;
  uint32_t leafCount;
  const CollisionLeaf* leaves;
  uint32_t inlineModelCount;
  const InlineModel* inlineModels;  // model 0 is the world
  const MapEntities* mapEnts;
  const CollisionRegion* regions;
  uint8_t regionCount;
  uint8_t pad337[7];
  VolumeSet regionVolumes;
  CollisionDynEntLists dynEnts;
  uint32_t fixedEntityNameCount;
  const uint32_t* fixedEntityNames;
  uint8_t scriptables[96];  // scriptable and auxiliary records, read by the game
  uint32_t checksum;
  // The spline paths: the layout of cm_spline.h, checked when the map is installed.
  uint32_t splineDataSize;
  const uint8_t* splineData;
  uint32_t artVolumeCount;
  uint32_t spawnCount;
  const ArtVolume* artVolumes;
  // Zero-terminated names; the last byte of a non-empty pool is zero.
  uint32_t stringPoolSize;
  uint8_t pad612[4];
  const char* stringPool;
  // One per art volume, or none: then no volume contains any point.
  const ArtVolumeShape* artVolumeShapes;
  const CollisionSpawnRecord* spawns;  // spawnCount of them
};
static_assert(sizeof(CollisionMap) == 640);
static_assert(offsetof(CollisionMap, name) == 0 && offsetof(CollisionMap, worldTree) == 16);
static_assert(offsetof(CollisionMap, worldGeometry) == 264);
static_assert(offsetof(CollisionMap, nodeCount) == 272 && offsetof(CollisionMap, nodes) == 280);
static_assert(offsetof(CollisionMap, leafCount) == 288 && offsetof(CollisionMap, leaves) == 296);
static_assert(offsetof(CollisionMap, inlineModelCount) == 304 && offsetof(CollisionMap, inlineModels) == 312);
static_assert(offsetof(CollisionMap, mapEnts) == 320);
static_assert(offsetof(CollisionMap, regions) == 328);
static_assert(offsetof(CollisionMap, regionCount) == 336);
static_assert(offsetof(CollisionMap, regionVolumes) == 344);
static_assert(offsetof(CollisionMap, fixedEntityNameCount) == 464);
static_assert(offsetof(CollisionMap, fixedEntityNames) == 472);
static_assert(offsetof(CollisionMap, checksum) == 576);
static_assert(offsetof(CollisionMap, splineDataSize) == 580 && offsetof(CollisionMap, splineData) == 584);
static_assert(offsetof(CollisionMap, artVolumeCount) == 592 && offsetof(CollisionMap, artVolumes) == 600);
static_assert(offsetof(CollisionMap, stringPoolSize) == 608 && offsetof(CollisionMap, stringPool) == 616);
static_assert(offsetof(CollisionMap, artVolumeShapes) == 624);
static_assert(offsetof(CollisionMap, dynEnts) == 392 && offsetof(CollisionMap, spawnCount) == 596 &&
              offsetof(CollisionMap, spawns) == 632);

// The record the zone loader points a collision map's own geometry field at; an inline model
// whose tree is this record uses the world's tree.
const CollisionTree* CM_GetFixedGeometry();
// Stores the value into the 8-byte geometry pointer field (at any alignment) and nothing else:
// the zone loader's call.
void CM_SetGeometryPointer(void* field, const CollisionTree* value);

// Finds the level's "col_map_mp" asset and installs it (CM_InstallMap).
void CM_LoadMap(const char* name, uint32_t* checksum);
// Checks every index, count, plane number and partition offset of the record and makes it the
// current map; a map that fails is refused with a drop error and no map stays current.
void CM_InstallMap(CollisionMap* map, uint32_t* checksum);
// No map stays current: its zone and the memory of its queries may go.
void CM_UninstallMap();
void CM_LoadAddonMapEnts(const char* name);
// The addon asset's name for a level, or false when the level takes no addon.
bool CM_GetAddonMapEntsName(const char* name, char* out, size_t outSize);
void CM_ClearCollisionMap(CollisionMap* map);
// The current map; with none installed, an empty world that nothing collides with.
const CollisionMap* CM_GetCollisionMap();
const AddonMapEntities* CM_GetAddonMapEnts();

bool CM_IsValidInlineModel(uint32_t model);
void CM_GetInlineModelBounds(uint32_t model, Bounds* out);
uint32_t CM_GetInlineModelContents(uint32_t model);
const char* CM_GetEntityString();
uint32_t CM_GetFixedEntityNameCount();
int CM_FindFixedEntityName(const char* text);
// The current map's art volumes and their count.
const ArtVolume* CM_GetArtVolumes(uint32_t* count);
// The current map's art-volume shapes, one per volume, or null.
const ArtVolumeShape* CM_GetArtVolumeShapes();
// The string-pool text at an art volume's name offset; null for -1 (no name).
const char* CM_GetMapString(int16_t offset);

const VolumeSet* CM_GetVolumeSet(uint32_t volume);
const VolumeModel* CM_GetVolume(uint32_t volume);
uint32_t CM_GetVolumeContents(uint32_t volume);
void CM_GetVolumeBounds(uint32_t volume, Bounds* out);
int CM_PointInRegionVolume(uint32_t volume, const float* point);
float CM_GetDefaultRegionInverseScale();
