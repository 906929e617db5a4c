#pragma once
// The stored records of models and model surfaces, as zones load them in place. Fields that the
// model and renderer code alone interpret are plain bytes named by their offset. Records may lie
// at any 4-byte boundary of zone memory, so they are packed to 4.

#include <cstddef>
#include <cstdint>

struct Material;
struct GfxImage;
struct PhysPreset;
struct PhysCollmap;
struct PhysConstraint;
struct SkeletonScript;
struct XModelSurface;

constexpr int XMODEL_LOD_COUNT = 6;
constexpr int XSURFACE_BLEND_COUNTS = 8;  // vertices blended with 1 to 8 bones
constexpr uint8_t XSURFACE_FLAG_VERTS_A = 0x08;
constexpr uint32_t XSURFACE_VERTEX_SIZE = 32;

#pragma pack(push, 4)

struct XModelSurfs {
  const char* name;
  XModelSurface* surfaces;
  uint16_t surfaceCount;
  uint8_t bytes18[2];
  uint8_t lodData[32];  // copied into every LOD that uses the record
  uint8_t bytes52[4];
};

struct XModelLod {
  float dist;  // the level is used up to this distance
  uint16_t numsurfs;
  uint16_t surfIndex;  // the level's first material
  XModelSurfs* surfs;
  uint8_t surfsData[32];  // the surfaces record's lodData: the level's 256-bit bone set
  XModelSurface* surfaces;
  uint8_t bytes56[8];
};

struct XModelPhysicsPart {
  PhysPreset* preset;
  PhysConstraint* constraint;
  PhysCollmap* collmap;
  float kinematic;      // above 0.999: the part follows the animation
  uint8_t bone;         // of the model
  uint8_t parentPart;   // of the model, 255 none
  uint8_t bytes30[2];
};

// 4-aligned in the zone, its pointer too.
struct __attribute__((packed, aligned(4))) XModelImageRecord {
  uint8_t bytes0[32];
  GfxImage* image;
};

// Bind pose of a bone in model space.
struct XModelBaseMat {
  float quat[4];
  float trans[3];
  float scale;
};

struct XModelCollPart {
  float centre[3];
  float halfSize[3];
  uint32_t bone;  // of the model
  uint32_t contents;
  uint32_t surfaceFlags;
};

// In the bone's frame; a squared radius of 0 means the bone has no box.
struct XModelHitBox {
  float centre[3];
  float halfSize[3];
  float radiusSq;
};

struct XModelBounds {
  float centre[3];
  float halfSize[3];
};

// Grouped by weight index, thresholds increasing within a group.
struct XModelBlendShapeInBetween {
  int16_t weightIndex;
  int16_t targetIndex;
  float threshold;
};

constexpr uint16_t XMODEL_FLAG_DEFAULT_SURFACES = 0x2;  // a LOD draws the default surfaces
constexpr uint16_t XMODEL_FLAG_REBUILD = 0x100;  // read when instances are rebuilt
constexpr uint16_t XMODEL_FLAG_COMPOSITE = 0x400;

struct XModel {
  const char* name;
  uint8_t numBones;
  uint8_t numRootBones;  // the first bones, parented outside the model
  uint8_t materialCount;
  uint8_t count104;
  uint8_t lodClass;
  uint8_t physicsPartCount;
  uint8_t bytes14[2];
  float translationScale;
  uint32_t unscaledBones[8];
  uint8_t bytes52[4];
  uint32_t* boneNames;          // script strings, one per bone
  uint8_t* parentList;          // per non-root bone: how many bones back its parent lies
  int16_t* baseQuats;           // per non-root bone x 4
  float* baseTrans;             // per non-root bone x 3
  uint8_t* partClassification;  // numBones bytes
  XModelBaseMat* baseMats;      // numBones
  uint8_t* data104;             // count104 x 16 bytes
  uint8_t* data112;             // 16 bytes
  Material** materials;
  XModelLod lods[XMODEL_LOD_COUNT];
  int8_t numLods;
  int8_t collisionLod;  // negative: none
  uint8_t numParts;     // of a composite
  uint8_t bytes515;
  uint16_t flags;
  uint16_t numCollParts;
  XModelCollPart* collParts;
  uint32_t contents;
  uint8_t bytes532[4];
  XModelHitBox* hitBoxes;  // numBones
  float radius;
  XModelBounds bounds;
  uint8_t bytes572[4];
  uint16_t* materialData576;  // materialCount values
  uint8_t bytes584[6];
  uint16_t numBlendShapeTargets;
  uint16_t numBlendShapeWeights;
  uint16_t numBlendShapeInBetweens;
  uint8_t bytes596[4];
  uint32_t* scriptStrings;  // the blend-shape weight names
  XModelBlendShapeInBetween* blendShapeInBetweens;
  PhysPreset* physPreset;
  PhysCollmap* physCollmap;
  uint16_t imageRecordCount;
  uint8_t bytes634[6];
  XModelImageRecord* imageRecords;
  uint8_t bytes648[8];
  SkeletonScript* skeletonScript;
  struct XModel** parts;  // of a composite
  XModelPhysicsPart* physicsParts;
};

struct XModelVertexListData {
  uint8_t bytes0[24];
  uint32_t count32;
  uint8_t bytes28[4];
  uint8_t* data32;  // count32 x 16 bytes
  uint32_t count48;
  uint8_t bytes44[4];
  uint16_t* data48;
};

struct XModelVertexList {
  uint8_t bytes0[8];
  XModelVertexListData* data;
};

struct XModelSubdivCache {
  uint32_t size;
  uint8_t bytes4[4];
  void* buffer;  // "subdivCache"
  void* view;    // "subdivCacheView"
};

struct XModelSubdivRecord {
  uint8_t* vertexListData;  // the surface's vertex-list count x 16 bytes
  uint32_t count80;
  uint32_t count88;  // also sizes 96 and 144
  uint8_t bytes16[12];
  uint32_t bytes104Size;
  uint32_t count112;
  uint8_t bytes36[16];
  uint32_t bytes120Size;
  uint8_t bytes56[4];
  uint32_t bytes128Size;
  uint32_t count136;
  uint8_t bytes68[12];
  uint8_t* data[9];  // at 80, 88, ..., 144
  uint8_t bytes152[80];
};

struct XModelSubdivData {
  XModelSubdivRecord* records;  // the surface's subdivision count
  uint8_t bytes8[24];
  XModelSubdivCache cache;
};

struct XSurfaceBlendShape {
  int32_t vertexCount;
  uint8_t bytes4[4];
  uint8_t* verts;   // vertexCount x 32 bytes
  void* buffer;     // "blendShapeVerts"
  void* view;       // "blendShapeVertsView"
};

// A collision part's quantised bounding-box tree. A position p maps to tree units as
// (p + offset) x scale per axis.
struct CollTreeNode {
  uint16_t mins[3];
  uint16_t maxs[3];
  uint16_t first;
  uint16_t count;  // below COLL_TREE_LEAF: children first..; otherwise count - COLL_TREE_LEAF references
};
constexpr uint16_t COLL_TREE_LEAF = 32768;

struct CollTree {
  float offset[3];
  float scale[3];
  CollTreeNode* nodes;
  uint16_t* triangleRefs;  // below COLL_TREE_LEAF one triangle, else the two from r - COLL_TREE_LEAF
  uint16_t numNodes;
  uint16_t numTriangleRefs;
  uint8_t bytes44[4];
};

struct XSurfaceCollisionPart {
  uint16_t firstTriangle;
  uint16_t triangleCount;
  uint8_t bytes4[4];
  CollTree* tree;  // none: every triangle in order
};

// Position, then the normal packed 10 bits per axis from bit 0.
struct XModelCollVert {
  float xyz[3];
  uint32_t normal;
};

struct XModelSurface {
  uint8_t flags;  // XSURFACE_FLAG_VERTS_A selects the vertex layout
  uint8_t numCollParts;
  uint16_t vertCount;
  uint16_t triCount;
  uint8_t vertListCount;
  uint8_t subdivCount;
  int16_t blendVertCounts[XSURFACE_BLEND_COUNTS];
  uint8_t* verts;    // vertCount x XSURFACE_VERTEX_SIZE
  uint16_t* tris;    // triCount x 3
  uint16_t* triangles;  // triCount x 3, the collision triangles
  void* vertexBuffer;
  void* vertexBufferView;  // "vb0View"
  void* indexBuffer;
  XModelVertexList* vertLists;
  XModelCollVert* collVerts;  // vertCount
  uint16_t* blendVerts;      // sum of (2k - 1) x blendVertCounts[k - 1]
  uint8_t* blendVertData;    // vertCount x 32 bytes
  void* blendVertsBuffer;    // "blendVerts"
  void* blendVertsView;      // "blendVertsView"
  uint8_t* lmapData;         // vertCount x 4 bytes
  void* lmapVertexBuffer;
  void* lmapView;            // "vblmapView"
  XModelSubdivData* subdiv;
  uint8_t* tensionData;      // sum of blendVertCounts x 4 bytes
  uint8_t* tensionAccum;     // vertCount x 32 bytes
  void* tensionAccumBuffer;  // "tensionAccumTable"
  void* tensionAccumView;    // "tensionAccumTableView"
  void* tensionDataBuffer;   // "tensionData"
  void* tensionDataView;     // "tensionDataView"
  void* indexBufferView;     // "indexBufferView"
  XSurfaceBlendShape* blendShapes;
  uint16_t blendShapeCount;
  uint8_t bytes218[2];
  uint32_t partBits[8];  // the bones the surface uses, most significant bit first
  uint8_t bytes252[4];
  // numCollParts entries. Stored surfaces have no place for them: only surfaces built in memory
  // carry collision parts, a stored one must hold 0 here.
  XSurfaceCollisionPart* partTriangles;
};

#pragma pack(pop)

static_assert(sizeof(XModelSurfs) == 56 && offsetof(XModelSurfs, surfaceCount) == 16 && offsetof(XModelSurfs, lodData) == 20);
static_assert(sizeof(XModelLod) == 64 && offsetof(XModelLod, surfs) == 8 && offsetof(XModelLod, surfsData) == 16 &&
              offsetof(XModelLod, surfaces) == 48);
static_assert(sizeof(XModelPhysicsPart) == 32 && offsetof(XModelPhysicsPart, collmap) == 16);
static_assert(sizeof(XModelImageRecord) == 40 && offsetof(XModelImageRecord, image) == 32);
static_assert(sizeof(XModelBaseMat) == 32 && sizeof(XModelCollPart) == 36 && sizeof(XModelHitBox) == 28 &&
              sizeof(XModelBlendShapeInBetween) == 8);
static_assert(offsetof(XModelLod, dist) == 0 && offsetof(XModelLod, numsurfs) == 4 && offsetof(XModelLod, surfIndex) == 6);
static_assert(sizeof(XModel) == 680);
static_assert(offsetof(XModel, numBones) == 8 && offsetof(XModel, materialCount) == 10 &&
              offsetof(XModel, count104) == 11 && offsetof(XModel, lodClass) == 12 &&
              offsetof(XModel, physicsPartCount) == 13 && offsetof(XModel, translationScale) == 16 &&
              offsetof(XModel, unscaledBones) == 20);
static_assert(offsetof(XModel, numLods) == 512 && offsetof(XModel, collisionLod) == 513 &&
              offsetof(XModel, flags) == 516 && offsetof(XModel, contents) == 528 && offsetof(XModel, hitBoxes) == 536 &&
              offsetof(XModel, radius) == 544 && offsetof(XModel, bounds) == 548 &&
              offsetof(XModel, numBlendShapeTargets) == 590);
static_assert(offsetof(XModel, boneNames) == 56 && offsetof(XModel, baseMats) == 96 && offsetof(XModel, materials) == 120 &&
              offsetof(XModel, lods) == 128);
static_assert(offsetof(XModel, numParts) == 514 && offsetof(XModel, numCollParts) == 518 &&
              offsetof(XModel, collParts) == 520 && offsetof(XModel, materialData576) == 576);
static_assert(offsetof(XModel, numBlendShapeWeights) == 592 && offsetof(XModel, numBlendShapeInBetweens) == 594 &&
              offsetof(XModel, scriptStrings) == 600 && offsetof(XModel, blendShapeInBetweens) == 608);
static_assert(offsetof(XModel, physPreset) == 616 && offsetof(XModel, physCollmap) == 624 &&
              offsetof(XModel, imageRecordCount) == 632 && offsetof(XModel, imageRecords) == 640 &&
              offsetof(XModel, skeletonScript) == 656 && offsetof(XModel, parts) == 664 &&
              offsetof(XModel, physicsParts) == 672);
static_assert(sizeof(XModelVertexListData) == 56 && offsetof(XModelVertexListData, data32) == 32 &&
              offsetof(XModelVertexListData, data48) == 48);
static_assert(sizeof(XModelVertexList) == 16 && offsetof(XModelVertexList, data) == 8);
static_assert(sizeof(XModelSubdivRecord) == 232 && offsetof(XModelSubdivRecord, bytes104Size) == 28 &&
              offsetof(XModelSubdivRecord, count112) == 32 && offsetof(XModelSubdivRecord, bytes120Size) == 52 &&
              offsetof(XModelSubdivRecord, bytes128Size) == 60 && offsetof(XModelSubdivRecord, count136) == 64 &&
              offsetof(XModelSubdivRecord, data) == 80);
static_assert(sizeof(XModelSubdivData) == 56 && offsetof(XModelSubdivData, cache) == 32);
static_assert(sizeof(XSurfaceBlendShape) == 32 && offsetof(XSurfaceBlendShape, buffer) == 16);
static_assert(sizeof(XModelSurface) == 264 && offsetof(XModelSurface, partTriangles) == 256);
static_assert(sizeof(CollTreeNode) == 16 && sizeof(CollTree) == 48 && sizeof(XSurfaceCollisionPart) == 16 &&
              sizeof(XModelCollVert) == 16);
static_assert(offsetof(XModelSurface, vertCount) == 2 && offsetof(XModelSurface, triCount) == 4 &&
              offsetof(XModelSurface, vertListCount) == 6 && offsetof(XModelSurface, subdivCount) == 7 &&
              offsetof(XModelSurface, blendVertCounts) == 8);
static_assert(offsetof(XModelSurface, verts) == 24 && offsetof(XModelSurface, vertexBuffer) == 48 &&
              offsetof(XModelSurface, indexBuffer) == 64 && offsetof(XModelSurface, blendVerts) == 88 &&
              offsetof(XModelSurface, blendVertsBuffer) == 104 && offsetof(XModelSurface, lmapView) == 136 &&
              offsetof(XModelSurface, subdiv) == 144 && offsetof(XModelSurface, indexBufferView) == 200 &&
              offsetof(XModelSurface, blendShapes) == 208 && offsetof(XModelSurface, blendShapeCount) == 216 &&
              offsetof(XModelSurface, partBits) == 220);

// More of the stored layout: offsets the zone loader's record tables take from these records.
static_assert(offsetof(XModelSurface, tris) == 32 && offsetof(XModelSurface, triangles) == 40 &&
              offsetof(XModelSurface, vertexBufferView) == 56 && offsetof(XModelSurface, vertLists) == 72 &&
              offsetof(XModelSurface, collVerts) == 80 && offsetof(XModelSurface, blendVertData) == 96 &&
              offsetof(XModelSurface, blendVertsView) == 112 && offsetof(XModelSurface, lmapData) == 120 &&
              offsetof(XModelSurface, lmapVertexBuffer) == 128 && offsetof(XModelSurface, tensionData) == 152 &&
              offsetof(XModelSurface, tensionAccum) == 160 && offsetof(XModelSurface, tensionAccumBuffer) == 168 &&
              offsetof(XModelSurface, tensionAccumView) == 176 && offsetof(XModelSurface, tensionDataBuffer) == 184 &&
              offsetof(XModelSurface, tensionDataView) == 192);
static_assert(offsetof(XSurfaceBlendShape, vertexCount) == 0 && offsetof(XSurfaceBlendShape, verts) == 8 &&
              offsetof(XSurfaceBlendShape, view) == 24);
static_assert(offsetof(XModelSubdivData, records) == 0);
static_assert(offsetof(XModelSubdivRecord, vertexListData) == 0 && offsetof(XModelSubdivRecord, count80) == 8 &&
              offsetof(XModelSubdivRecord, count88) == 12);
static_assert(offsetof(XModelVertexListData, count32) == 24 && offsetof(XModelVertexListData, count48) == 40);
static_assert(offsetof(XModelSurfs, name) == 0 && offsetof(XModelSurfs, surfaces) == 8);
static_assert(offsetof(XModelPhysicsPart, preset) == 0 && offsetof(XModelPhysicsPart, constraint) == 8);
static_assert(offsetof(XModel, name) == 0 && offsetof(XModel, numRootBones) == 9 &&
              offsetof(XModel, parentList) == 64 && offsetof(XModel, baseQuats) == 72 &&
              offsetof(XModel, baseTrans) == 80 && offsetof(XModel, partClassification) == 88 &&
              offsetof(XModel, data104) == 104 && offsetof(XModel, data112) == 112);
