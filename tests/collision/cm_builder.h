#pragma once
// Builds collision maps in code for the collision tests and benchmarks: axial brushes with
// extra side planes, triangle meshes in partitions under AABB trees, a partition tree of axial
// planes over them, inline models, static models and volumes.

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "anim/xmodel_types.h"
#include "collision/cm_load.h"

struct CmBrushDesc {
  float mins[3];
  float maxs[3];
  uint32_t contents = 1;
  uint16_t glassNumber = 0;
  // Material of each axial face: entries 0..2 the faces at mins, 3..5 those at maxs.
  uint16_t axialMaterial[6] = {0, 0, 0, 0, 0, 0};
  struct Side {
    float normal[3];
    float dist;
    uint16_t material;
  };
  std::vector<Side> sides;
};

struct CmTriangleDesc {
  float v[3][3];
  uint8_t walkableEdges = 0;  // bit k: the walkable bit 3t + k
};

struct CmMeshDesc {
  std::vector<CmTriangleDesc> triangles;
  std::vector<TerrainBorder> borders;  // all given to the mesh's first partition
  uint16_t material = 0;
  uint32_t trianglesPerPartition = 4;
};

// One collision tree with its arrays (the world's, or an inline model's).
struct CmTreeStore {
  std::vector<CollisionPlane> planes;
  std::vector<CollisionMaterial> materials;
  std::vector<LeafBrushNode> leafBrushNodes;
  std::deque<std::vector<uint16_t>> brushLists;
  std::vector<CollisionAabb> aabbs;
  std::vector<CollisionBrush> brushes;
  std::vector<Bounds> brushBounds;
  std::vector<uint32_t> brushContents;
  std::deque<std::vector<CollisionBrushSide>> sides;
  std::vector<CollisionBrushSide> sideArray;  // every brush's sides, as a zone stores them
  std::vector<float> vertices;  // 3 per vertex
  std::vector<uint16_t> triangles;
  std::vector<uint8_t> edgeBits;
  std::vector<TerrainBorder> borders;
  std::vector<TrianglePartition> partitions;
  std::vector<StaticModel> staticModels;
  std::vector<StaticModelNode> staticModelNodes;
  CollisionTree tree{};
};

class CmMapBuilder {
 public:
  CmMapBuilder();
  // A map this builder installed must not stay current once its arrays are gone.
  ~CmMapBuilder();
  uint16_t AddMaterial(uint32_t surfaceFlags, uint32_t contents);
  uint32_t AddBrush(const CmBrushDesc& brush);
  uint32_t AddMesh(const CmMeshDesc& mesh);
  // A box brush shorthand.
  uint32_t AddBox(float x0, float y0, float z0, float x1, float y1, float z1,
                  uint32_t contents = 1);
  // An inline model of its own brushes; answers its model index.
  uint32_t AddInlineModel(const std::vector<CmBrushDesc>& brushes);
  // A model without collision surfaces, placed unrotated over the box.
  void AddStaticModel(const float* mins, const float* maxs, uint32_t layer);
  // A model at origin with axis (rows); mins and maxs are its bounds in the world.
  void AddStaticModel(const XModel* model, const float* origin, const float (*axis)[3],
                      const float* mins, const float* maxs, uint32_t layer);
  uint32_t AddVolume(uint32_t contents, const std::vector<VolumeHull>& hulls,
                     const std::vector<VolumeSlab>& slabs);
  // An art volume naming these (null: no name), its names added to the string pool.
  uint32_t AddArtVolume(const char* fog, const char* lightSet, const char* soundZone, const char* water);
  // A box of the last art volume (centre, half-extents), then slabs cutting it.
  void AddArtBox(float cx, float cy, float cz, float hx, float hy, float hz);
  void AddArtSlab(float nx, float ny, float nz, float distance, float halfWidth);
  // The last art volume's shape record (origin, time, segment); its boxes are kept apart.
  ArtVolumeShape& ArtShape();
  int16_t AddMapString(const char* text);
  // A dynamic entity of the list (0 models, 1 brushes); its run-time records come zeroed.
  uint16_t AddDynEnt(int list, const DynEntityDef& def);
  void AddSpawn(uint32_t name, const float* origin, float yaw);
  // Most brushes and meshes a partition leaf holds before it is split (and the depth limit).
  void SetLeafLimits(uint32_t maxItems, uint32_t maxDepth) {
    maxLeafItems_ = maxItems;
    maxDepth_ = maxDepth;
  }
  // Every other level of the partition tree splits on a slanted plane instead of an axial one.
  void SetDiagonalSplits(bool on) { diagonalSplits_ = on; }
  // Builds the map record once; the builder owns its storage and must outlive its use.
  CollisionMap* Build();

  CmTreeStore world;
  std::vector<CollisionNode> nodes;
  std::vector<CollisionLeaf> leaves;
  std::vector<InlineModel> inlineModels;
  // The whole 296-byte "map_ents" record: the collision code reads its first 72 bytes, the
  // zone walkers also the game's lists after them, which stay empty here.
  struct MapEntsRecord : MapEntities {
    uint8_t gameLists[296 - sizeof(MapEntities)];
  };
  MapEntsRecord mapEnts{};
  std::vector<VolumeModel> volumeModels;
  std::vector<VolumeHull> volumeHulls;
  std::vector<VolumeSlab> volumeSlabs;
  std::vector<ArtVolume> artVolumes;
  std::vector<ArtVolumeShape> artShapes;
  std::deque<std::vector<ArtVolumeBox>> artBoxes;  // per volume
  std::deque<std::deque<std::vector<ArtVolumeSlab>>> artSlabs;  // per volume, per box
  std::vector<char> stringPool;
  std::vector<DynEntityDef> dynEntDefs[DYNENT_LIST_COUNT];
  std::vector<DynEntityPose> dynEntPoses[DYNENT_LIST_COUNT];
  std::vector<DynEntityClient> dynEntClients[DYNENT_LIST_COUNT];
  std::vector<DynEntitySectorLink> dynEntLinks[DYNENT_LIST_COUNT];
  std::vector<CollisionSpawnRecord> spawns;
  CollisionMap map{};
  std::vector<CmBrushDesc> brushDescs;
  std::vector<CmMeshDesc> meshDescs;

 private:
  struct MeshRoot {
    uint32_t aabb;
    float mins[3], maxs[3];
    uint16_t material;
  };
  void BuildMeshes();
  int BuildNode(const float* mins, const float* maxs, const std::vector<uint32_t>& brushes,
                const std::vector<uint32_t>& meshes, uint32_t depth);
  struct Sides {
    std::vector<uint32_t> frontBrushes, frontMeshes, backBrushes, backMeshes;
  };
  int AddSplitNode(const float* normal, float dist, const Sides& sides, const float* const* boxes,
                   uint32_t depth);
  int BuildDiagonalNode(const float* mins, const float* maxs, const std::vector<uint32_t>& brushes,
                        const std::vector<uint32_t>& meshes, uint32_t depth);
  int MakeLeaf(const std::vector<uint32_t>& brushes, const std::vector<uint32_t>& meshes);
  std::vector<MeshRoot> meshRoots_;
  std::vector<CollisionAabb> meshNodes_;                 // the root of each mesh
  std::vector<std::vector<CollisionAabb>> meshChildren_;  // its partition nodes
  std::deque<CmTreeStore> inlineTrees_;
  std::vector<std::vector<CmBrushDesc>> inlineDescs_;
  std::deque<XModel> staticModelDummy_;  // models without collision parts
  bool built_ = false;
  uint32_t maxLeafItems_ = 4;
  uint32_t maxDepth_ = 24;
  bool diagonalSplits_ = false;
};

// Brushes into a tree store, with the leaf-brush k-d tree; answers the first node (0 = none).
int32_t CmAddBrushesToTree(CmTreeStore* store, const std::vector<CmBrushDesc>& brushes);
// The k-d tree over some of a store's brushes.
int32_t CmBuildLeafBrushTree(CmTreeStore* store, const std::vector<uint32_t>& brushes);
// Points the tree record at the store's arrays.
void CmFinishTree(CmTreeStore* store);

// Hunk and main-thread set-up, once.
bool CmInitOnce();
// Builds and installs the map.
void CmInstall(CmMapBuilder* builder);

inline Bounds CmShape(float hx, float hy, float hz) {
  Bounds b{};
  b.half[0] = hx;
  b.half[1] = hy;
  b.half[2] = hz;
  return b;
}
