// Stored records of the per-map and physics assets: map entities and addon map entities with the
// collision geometry record that the collision map shares, the common, glass and effects maps,
// path data, and the physics collision maps, world maps, presets, water presets and
// constraints, with the pieces of them that the collision map's group also reads (shapes,
// entity lists, path nodes and trees). "Shared" pointers may be stream offsets; the others are
// inline whenever non-zero.

#include <cstring>

#include "collision/cm_load.h"
#include "database/db_glass.h"
#include "database/load/db_records.h"
#include "physics/phys_dobj.h"
#include "physics/phys_preset.h"

// Expands to two initialisers, the table and its element count, so a record's field count follows
// its table when a row is added or removed. The argument must be the array itself: for a pointer,
// sizeof would measure the pointer and the count would be wrong.
#define DB_FIELDS(array) array, static_cast<int>(sizeof(array) / sizeof(array[0]))

constexpr DBPointerForm INL = DB_PTR_NONZERO_INLINE;
constexpr DBPointerForm SHR = DB_PTR_SHARED;
// Carried by the eleven records that g_mapPhysicsAssetDefs names. The records reached from them
// through rows have DB_NO_BLOCK instead.
constexpr int8_t DB_HEADER_BLOCK = DB_RECORD_BLOCK_DATA;
// Given as the last argument of a data row to name the block for that array. In these tables only
// rows of the effects map data use it.
constexpr int8_t RUNTIME = DB_RECORD_BLOCK_RUNTIME;

// ---- physics shapes ----

// A convex shape: the physics library's polytope record, whose arrays follow it.
constexpr DBCount DB_POLYTOPE_VERTICES = DB_I32At(offsetof(wqPolytopeData, vertexCount));
// The two counts size five arrays between them. For a box of 8 vertices and 6 faces the rows below
// take 8 vectors and 8 two-byte vertex materials, then 6 planes, 6 one-byte first edges and 6
// two-byte face materials. The half edges have a count of their own.
constexpr DBCount DB_POLYTOPE_FACES = DB_I32At(offsetof(wqPolytopeData, faceCount));
// The order of the rows is the order of loading. Inline arrays follow one another in the stream,
// so swapping two rows would read the bytes of one array as those of another, even though each
// offset stayed right.
static const DBFieldDef s_physShapeAFields[] = {
    DB_Data(offsetof(wqPolytopeData, vertices), DB_POLYTOPE_VERTICES, sizeof(wqVector), 16, INL),
    DB_Data(offsetof(wqPolytopeData, planes), DB_POLYTOPE_FACES, sizeof(wqVector), 16, INL),
    DB_Data(offsetof(wqPolytopeData, halfEdges), DB_I32At(offsetof(wqPolytopeData, halfEdgeCount)), sizeof(wqHalfEdge),
            4, INL),
    DB_Data(offsetof(wqPolytopeData, faceFirstEdges), DB_POLYTOPE_FACES, 1, 1, INL),
    DB_Data(offsetof(wqPolytopeData, faceMaterials), DB_POLYTOPE_FACES, 2, 2, INL),
    DB_Data(offsetof(wqPolytopeData, vertexMaterials), DB_POLYTOPE_VERTICES, 2, 2, INL),
};
// A const object at namespace scope is private to its file by default. This extern declaration
// gives the definition below external linkage, so record tables elsewhere can point at it.
extern const DBRecordDef g_physShapeARecord;
const DBRecordDef g_physShapeARecord = {"PhysShapeA", sizeof(wqPolytopeData), DB_NO_BLOCK,
                                        DB_FIELDS(s_physShapeAFields), nullptr};

// A triangle mesh: the physics library's tree-mesh description and its arrays.
static const DBFieldDef s_physShapeBFields[] = {
    DB_Data(offsetof(wqTreeMeshDesc, nodes), DB_I32At(offsetof(wqTreeMeshDesc, firstCount)), sizeof(wqTreeMeshNode), 16,
            INL),
    DB_Data(offsetof(wqTreeMeshDesc, vertices), DB_I32At(offsetof(wqTreeMeshDesc, secondCount)), sizeof(wqVector), 16,
            INL),
    DB_Data(offsetof(wqTreeMeshDesc, triangles), DB_I32At(offsetof(wqTreeMeshDesc, triangleCount)),
            sizeof(wqTreeMeshTriangle), 4, INL),
};
// In this description firstCount is the length of the node array and secondCount that of the
// vertices, which their names do not tell. Only the triangle count is named after its array.
extern const DBRecordDef g_physShapeBRecord;
const DBRecordDef g_physShapeBRecord = {"PhysShapeB", sizeof(wqTreeMeshDesc), DB_NO_BLOCK,
                                        DB_FIELDS(s_physShapeBFields), nullptr};

// A record that is nothing but one pointer. PhysCollmap holds an array of pointers to polytopes,
// so each element has to be followed separately, and a zero element brings no shape. The world map
// and the addon entities hold polytope records side by side instead and use g_physShapeARecord
// directly.
static const DBFieldDef s_physShapePointerFields[] = {DB_Records(0, DB_Fixed(1), &g_physShapeARecord, 4, INL)};
static const DBRecordDef s_physShapePointer = {"PhysShapeAPointer", sizeof(wqPolytopeData*), DB_NO_BLOCK,
                                               DB_FIELDS(s_physShapePointerFields), nullptr};

// ---- map entities ----

static const DBFieldDef s_volumeSetFields[] = {
    DB_Data(offsetof(VolumeSet, models), DB_U32At(offsetof(VolumeSet, modelCount)), sizeof(VolumeModel), 4, SHR),
    DB_Data(offsetof(VolumeSet, hulls), DB_U32At(offsetof(VolumeSet, hullCount)), sizeof(VolumeHull), 4, SHR),
    DB_Data(offsetof(VolumeSet, slabs), DB_U32At(offsetof(VolumeSet, slabCount)), sizeof(VolumeSlab), 4, SHR),
};
// The set is embedded in three places: the map entities, the addon map entities and the start of
// the volume table. Its row offsets count from the set's own start, which is why the same
// definition serves at any position.
extern const DBRecordDef g_mapEntsVolumeSetRecord;
const DBRecordDef g_mapEntsVolumeSetRecord = {"MapEntsVolumeSet", sizeof(VolumeSet), DB_NO_BLOCK,
                                              DB_FIELDS(s_volumeSetFields), nullptr};

// The u32 at 0 lies inside the embedded volume set, yet it is also the length of the twelve
// parallel arrays at 80 to 168. With a value of 10 most of them take 10 × 2 = 20 bytes, the one at
// 112 takes 120 and the one at 120 takes 40. The arrays at 56 and 72 have their own counts, a u16
// at 48 and a u32 at 64.
static const DBFieldDef s_volumeTableFields[] = {
    DB_Embedded(0, &g_mapEntsVolumeSetRecord),
    DB_Data(56, DB_U16At(48), 28, 4, INL),
    DB_Data(72, DB_U32At(64), 1, 1, INL),
    DB_Data(80, DB_U32At(0), 2, 2, INL),
    DB_Data(88, DB_U32At(0), 2, 2, INL),
    DB_Data(96, DB_U32At(0), 2, 2, INL),
    DB_Data(104, DB_U32At(0), 2, 2, INL),
    DB_Data(112, DB_U32At(0), 12, 4, INL),
    DB_Data(120, DB_U32At(0), 4, 4, INL),
    DB_Data(128, DB_U32At(0), 2, 2, INL),
    DB_Data(136, DB_U32At(0), 2, 2, INL),
    DB_Data(144, DB_U32At(0), 2, 2, INL),
    DB_Data(152, DB_U32At(0), 2, 2, INL),
    DB_Data(160, DB_U32At(0), 2, 2, INL),
    DB_Data(168, DB_U32At(0), 2, 2, INL),
};
static const DBRecordDef s_volumeTable = {"MapEntsVolumeTable", 176, DB_NO_BLOCK, DB_FIELDS(s_volumeTableFields), nullptr};

// A u16 count at 0 and a pointer at 8 form a 16-byte list head, a layout that the trigger list,
// the node group and the node list repeat. The 28-byte elements here have no pointers or strings
// to resolve, so a plain data row is enough.
static const DBFieldDef s_mapEntsList28Fields[] = {DB_Data(8, DB_U16At(0), 28, 4, INL)};
static const DBRecordDef s_mapEntsList28 = {"MapEntsList", 16, DB_NO_BLOCK, DB_FIELDS(s_mapEntsList28Fields), nullptr};

// Four script strings start at offset 4 of a trigger and need resolving for each trigger. That is
// why the list below reads its elements as records and not as plain 44-byte blocks.
static const DBFieldDef s_triggerFields[] = {DB_ScriptString(4, 4)};
static const DBRecordDef s_trigger = {"MapEntsTrigger", 44, DB_NO_BLOCK, DB_FIELDS(s_triggerFields), nullptr};
static const DBFieldDef s_triggerListFields[] = {DB_Records(8, DB_U16At(0), &s_trigger, 4, INL)};
static const DBRecordDef s_triggerList = {"MapEntsTriggerList", 16, DB_NO_BLOCK, DB_FIELDS(s_triggerListFields), nullptr};

// A fixed count of 1 makes each pointer lead to one block, not to a counted array. The blocks are
// independent of each other: a zero pointer means that block is absent and takes nothing from the
// stream.
static const DBFieldDef s_nodeFields[] = {
    DB_Data(8, DB_Fixed(1), 64, 1, INL),
    DB_Data(56, DB_Fixed(1), 48, 4, INL),
    DB_Data(64, DB_Fixed(1), 36, 4, INL),
};
static const DBRecordDef s_node = {"MapEntsNode", 72, DB_NO_BLOCK, DB_FIELDS(s_nodeFields), nullptr};
// Nodes are held in two levels, a list of groups and in each group a list of nodes. Two groups
// with 3 and 5 nodes come to 2 × 16 bytes of groups and 8 × 72 bytes of nodes, besides the blocks
// that the nodes point to.
static const DBFieldDef s_nodeGroupFields[] = {DB_Records(8, DB_U16At(0), &s_node, 4, INL)};
static const DBRecordDef s_nodeGroup = {"MapEntsNodeGroup", 16, DB_NO_BLOCK, DB_FIELDS(s_nodeGroupFields), nullptr};
static const DBFieldDef s_nodeListFields[] = {DB_Records(8, DB_U16At(0), &s_nodeGroup, 4, INL)};
static const DBRecordDef s_nodeList = {"MapEntsNodeList", 16, DB_NO_BLOCK, DB_FIELDS(s_nodeListFields), nullptr};

// The collision code reads the first 72 bytes (MapEntities); the rest is the game's.
static const DBFieldDef s_mapEntsFields[] = {
    DB_String(offsetof(MapEntities, name)),
    DB_Data(offsetof(MapEntities, entityString), DB_I32At(offsetof(MapEntities, length)), 1, 1, INL),
    DB_Embedded(offsetof(MapEntities, volumes), &g_mapEntsVolumeSetRecord),
    DB_Embedded(72, &s_volumeTable),
    DB_Embedded(248, &s_mapEntsList28),
    DB_Embedded(264, &s_triggerList),
    DB_Embedded(280, &s_nodeList),
};
// The embedded parts tile the record after its first 72 bytes: 72 + 176 = 248, then 264, 280 and
// 296, each list head taking 16. If the size of one part changes, the offsets of those after it
// and this total must change too.
static const DBRecordDef s_mapEnts = {"MapEnts", 296, DB_HEADER_BLOCK, DB_FIELDS(s_mapEntsFields), nullptr};

// ---- collision geometry ----

// The collision tree (CollisionTree). Its embedded blocks are runs of the tree's fields: a field's
// offset in a block is its offset in the tree less that of the block's first field.
#define DB_IN_TREE(first, field) (offsetof(CollisionTree, field) - offsetof(CollisionTree, first))

static const DBFieldDef s_namedString16Fields[] = {DB_String(offsetof(CollisionMaterial, name))};
static const DBRecordDef s_namedString16 = {"ColGeometryNamedEntry", sizeof(CollisionMaterial), DB_NO_BLOCK,
                                            DB_FIELDS(s_namedString16Fields), nullptr};

// Only a node that lists brushes (a count above 0) holds a pointer: a split keeps its distance
// and range in the same bytes.
static const DBFieldDef s_indexedPartListFields[] = {DB_Data(offsetof(LeafBrushNode, data.brushes),
                                                             DB_I16At(offsetof(LeafBrushNode, leafBrushCount)),
                                                             sizeof(uint16_t), 2, SHR)};
// The variant describes the whole node and not just its data member, because the count that sizes
// the list lies outside that member. Its offsets therefore start at the node, like those of the
// record that selects it.
static const DBRecordDef s_indexedPartList = {"ColGeometryIndexedPartList", sizeof(LeafBrushNode), DB_NO_BLOCK,
                                              DB_FIELDS(s_indexedPartListFields), nullptr};
static const DBRecordDef* const s_indexedPartKinds[] = {&s_indexedPartList};
// Returns an index into s_indexedPartKinds, or -1 for no variant. The count is signed: 5 selects
// the list and makes it 5 × 2 = 10 bytes, while 0 and -1 both give -1, so the split's numbers are
// not taken for a pointer.
static int DB_SelectIndexedPart(const uint8_t* part, const DBRecordPath*) {
  int16_t count;
  // The record arrives as raw bytes, and memcpy reads the field without assuming that the address
  // is aligned or that an object of the node's type lives there.
  memcpy(&count, part + offsetof(LeafBrushNode, leafBrushCount), 2);
  return count > 0 ? 0 : -1;
}
static const DBSelectDef s_indexedPartKind = {DB_SelectIndexedPart, s_indexedPartKinds, 1};
static const DBFieldDef s_indexedPartFields[] = {DB_Select(offsetof(LeafBrushNode, data), &s_indexedPartKind)};
static const DBRecordDef s_indexedPart = {"ColGeometryIndexedPart", sizeof(LeafBrushNode), DB_NO_BLOCK,
                                          DB_FIELDS(s_indexedPartFields), nullptr};
// A callback or count inside a block sees only the block, so each offset is taken relative to
// leafBrushNodeCount. A field 8 bytes after it in the tree is at 8 here, wherever the block
// starts.
static const DBFieldDef s_geometryBlock32Fields[] = {
    DB_Records(DB_IN_TREE(leafBrushNodeCount, leafBrushNodes),
               DB_U32At(DB_IN_TREE(leafBrushNodeCount, leafBrushNodeCount)), &s_indexedPart, 4, SHR),
    DB_Data(DB_IN_TREE(leafBrushNodeCount, leafBrushes), DB_U32At(DB_IN_TREE(leafBrushNodeCount, leafBrushCount)),
            sizeof(uint16_t), 2, SHR),
};
// The size is the distance to aabbCount, the first field of the next block. A field added to the
// tree between the two therefore enlarges this block and moves the next one without any number
// being edited.
static const DBRecordDef s_geometryBlock32 = {"ColGeometryIndexedParts", DB_IN_TREE(leafBrushNodeCount, aabbCount),
                                              DB_NO_BLOCK, DB_FIELDS(s_geometryBlock32Fields), nullptr};

static const DBFieldDef s_geometryBlock64Fields[] = {
    DB_Data(DB_IN_TREE(aabbCount, aabbs), DB_I32At(DB_IN_TREE(aabbCount, aabbCount)), sizeof(CollisionAabb), 16, SHR)};
static const DBRecordDef s_geometryBlock64 = {"ColGeometryList32", DB_IN_TREE(aabbCount, staticModelTree), DB_NO_BLOCK,
                                              DB_FIELDS(s_geometryBlock64Fields), nullptr};
// This block is a complete StaticModelTree inside the collision tree, so plain offsets in that
// type are already relative to the block and DB_IN_TREE is not needed.
static const DBFieldDef s_geometryBlock80Fields[] = {DB_Data(
    offsetof(StaticModelTree, nodes), DB_U16At(offsetof(StaticModelTree, nodeCount)), sizeof(StaticModelNode), 4, SHR)};
static const DBRecordDef s_geometryBlock80 = {"ColGeometryList28", sizeof(StaticModelTree), DB_NO_BLOCK,
                                              DB_FIELDS(s_geometryBlock80Fields), nullptr};

// The byte pointer at 16 is not the collision code's.
static const DBFieldDef s_brushFields[] = {
    DB_Data(offsetof(CollisionBrush, sides), DB_Fixed(1), sizeof(CollisionBrushSide), 4, SHR),
    DB_Data(16, DB_Fixed(1), 1, 1, SHR),
};
static const DBRecordDef s_brush = {"ColGeometryBrush", sizeof(CollisionBrush), DB_NO_BLOCK, DB_FIELDS(s_brushFields),
                                    nullptr};
// One u16 counts the brushes, their bounds and their contents, so the three arrays run in parallel
// and hold at most 65535 entries. For 300 brushes there are 300 brush records, 300 bounds and 300
// × 4 = 1200 bytes of contents. The records and the bounds each start on a 128-byte boundary.
constexpr DBCount DB_BRUSH_COUNT = DB_U16At(DB_IN_TREE(brushSideCount, brushCount));
// Sides and edges come before the brushes on purpose of loading order: a brush points to its side
// and its byte through shared pointers, and data that a stream offset names should be in place by
// the time the brush is read.
static const DBFieldDef s_geometryBlock96Fields[] = {
    DB_Data(DB_IN_TREE(brushSideCount, brushSides), DB_U32At(DB_IN_TREE(brushSideCount, brushSideCount)),
            sizeof(CollisionBrushSide), 4, SHR),
    DB_Data(DB_IN_TREE(brushSideCount, brushEdges), DB_U32At(DB_IN_TREE(brushSideCount, brushEdgeCount)), 1, 1, SHR),
    DB_Records(DB_IN_TREE(brushSideCount, brushes), DB_BRUSH_COUNT, &s_brush, 128, SHR),
    DB_Data(DB_IN_TREE(brushSideCount, brushBounds), DB_BRUSH_COUNT, sizeof(Bounds), 128, SHR),
    DB_Data(DB_IN_TREE(brushSideCount, brushContents), DB_BRUSH_COUNT, sizeof(uint32_t), 4, SHR),
};
static const DBRecordDef s_geometryBlock96 = {"ColGeometryBrushes", DB_IN_TREE(brushSideCount, vertexCount),
                                              DB_NO_BLOCK, DB_FIELDS(s_geometryBlock96Fields), nullptr};

// The argument is the start of the triangle block, as the row that asks for the count belongs to
// that block. An offset in the whole tree would read some other field.
static uint32_t DB_TriangleCount(const uint8_t* block) {
  uint32_t t;
  memcpy(&t, block + DB_IN_TREE(vertexCount, triangleCount), 4);
  return t;
}
// 3T bits in whole 32-bit words.
static bool DB_TriangleBitBytes(const uint8_t* block, const DBRecordPath*, uint32_t* count) {
  *count = static_cast<uint32_t>(((uint64_t{DB_TriangleCount(block)} * 3 + 31) >> 3) & 0x1FFFFFFC);
  // Ten triangles need 30 bits: 30 + 31 = 61, shifted right by 3 is 7, and the mask clears the two
  // low bits to leave 4 bytes, one word. Eleven need 33 bits: 64 shifted is 8 bytes, two words.
  // Zero triangles give 31 >> 3 = 3, which the mask turns into 0.
  return true;
}
// Gives the number of 16-bit indices, three for each triangle: 10 triangles make 30 indices, 60
// bytes. The value in count is meaningful only when the function returns true, since it is written
// before the range is judged.
static bool DB_TriangleIndexCount(const uint8_t* block, const DBRecordPath*, uint32_t* count) {
  // The product is formed in 64 bits because it can pass 32. 1431655765 triangles give exactly
  // UINT32_MAX and are accepted; with one more, a 32-bit product would wrap round to 2 and the
  // array would be loaded far too short.
  const uint64_t indices = uint64_t{DB_TriangleCount(block)} * 3;
  *count = static_cast<uint32_t>(indices);
  return indices <= UINT32_MAX;
}
static const DBFieldDef s_edgeFields[] = {
    DB_Data(offsetof(TrianglePartition, borders), DB_Fixed(1), sizeof(TerrainBorder), 4, SHR)};
static const DBRecordDef s_edge = {"ColGeometryEdge", sizeof(TrianglePartition), DB_NO_BLOCK, DB_FIELDS(s_edgeFields),
                                   nullptr};
// The borders have their row ahead of the partitions, whose records point to a border through a
// shared pointer, the same order as for sides and brushes. Vertices are three packed floats, 12
// bytes each.
static const DBFieldDef s_geometryBlock160Fields[] = {
    DB_Data(DB_IN_TREE(vertexCount, vertices), DB_U32At(DB_IN_TREE(vertexCount, vertexCount)), 3 * sizeof(float), 4,
            SHR),
    DB_Data(DB_IN_TREE(vertexCount, triangles), DB_CountOf(DB_TriangleIndexCount), sizeof(uint16_t), 2, SHR),
    DB_Data(DB_IN_TREE(vertexCount, edgeWalkableBits), DB_CountOf(DB_TriangleBitBytes), 1, 1, SHR),
    DB_Data(DB_IN_TREE(vertexCount, borders), DB_U32At(DB_IN_TREE(vertexCount, borderCount)), sizeof(TerrainBorder), 4,
            SHR),
    DB_Records(DB_IN_TREE(vertexCount, partitions), DB_U32At(DB_IN_TREE(vertexCount, partitionCount)), &s_edge, 4, SHR),
};
static const DBRecordDef s_geometryBlock160 = {"ColGeometryTriangles", DB_IN_TREE(vertexCount, staticModelCount),
                                               DB_NO_BLOCK, DB_FIELDS(s_geometryBlock160Fields), nullptr};

// Each entry refers to a model asset, and that reference must be resolved entry by entry, so the
// array is read as records although nothing else in an entry needs work.
static const DBFieldDef s_modelEntryFields[] = {DB_AssetRef(offsetof(StaticModel, model), ASSET_TYPE_XMODEL)};
static const DBRecordDef s_modelEntry = {"ColGeometryModelEntry", sizeof(StaticModel), DB_NO_BLOCK,
                                         DB_FIELDS(s_modelEntryFields), nullptr};
static const DBFieldDef s_geometryBlock232Fields[] = {
    DB_Records(DB_IN_TREE(staticModelCount, staticModels), DB_U32At(DB_IN_TREE(staticModelCount, staticModelCount)),
               &s_modelEntry, 4, SHR)};
// No block follows this one, so its size is measured to the end of the tree, including whatever
// padding the struct ends with.
static const DBRecordDef s_geometryBlock232 = {"ColGeometryModels",
                                               sizeof(CollisionTree) - offsetof(CollisionTree, staticModelCount),
                                               DB_NO_BLOCK, DB_FIELDS(s_geometryBlock232Fields), nullptr};

// Planes and materials belong to the tree itself; the six embedded rows then cover the rest in the
// order of its fields. A new field that holds a pointer needs a row in the block whose range it
// falls in, with an offset relative to that block.
static const DBFieldDef s_colGeometryFields[] = {
    DB_Data(offsetof(CollisionTree, planes), DB_I32At(offsetof(CollisionTree, planeCount)), sizeof(CollisionPlane), 4,
            SHR),
    DB_Records(offsetof(CollisionTree, materials), DB_U32At(offsetof(CollisionTree, materialCount)), &s_namedString16,
               4, SHR),
    DB_Embedded(offsetof(CollisionTree, leafBrushNodeCount), &s_geometryBlock32),
    DB_Embedded(offsetof(CollisionTree, aabbCount), &s_geometryBlock64),
    DB_Embedded(offsetof(CollisionTree, staticModelTree), &s_geometryBlock80),
    DB_Embedded(offsetof(CollisionTree, brushSideCount), &s_geometryBlock96),
    DB_Embedded(offsetof(CollisionTree, vertexCount), &s_geometryBlock160),
    DB_Embedded(offsetof(CollisionTree, staticModelCount), &s_geometryBlock232),
};
#undef DB_IN_TREE
extern const DBRecordDef g_colGeometryRecord;
const DBRecordDef g_colGeometryRecord = {"ColGeometry", sizeof(CollisionTree), DB_NO_BLOCK,
                                         DB_FIELDS(s_colGeometryFields), nullptr};

// ---- addon map entities ----

static const DBFieldDef s_addonGeometryFields[] = {
    DB_Records(offsetof(InlineModel, tree), DB_Fixed(1), &g_colGeometryRecord, 4, SHR)};
// The tree pointer of an inline model is shared, so several models can refer to one stored tree,
// and so can the addon's own geometry, whose row comes before the models in the table below.
static const DBRecordDef s_addonGeometry = {"AddonColGeometryEntry", sizeof(InlineModel), DB_NO_BLOCK,
                                            DB_FIELDS(s_addonGeometryFields), nullptr};

// The collision code reads the first 96 bytes (AddonMapEntities); the rest is the physics'.
constexpr DBCount DB_ADDON_MODEL_COUNT = DB_U32At(offsetof(AddonMapEntities, inlineModelCount));
// The inline model count sizes three arrays: the models, the 96-byte entries at 96 and the 8-byte
// entries at 104. Four models bring 4 × 96 = 384 and 4 × 8 = 32 bytes for the last two. The
// polytopes and triangle meshes have separate counts at 128 and 132 and are stored as records side
// by side.
static const DBFieldDef s_addonMapEntsFields[] = {
    DB_String(offsetof(AddonMapEntities, name)),
    DB_Data(offsetof(AddonMapEntities, entityString), DB_I32At(offsetof(AddonMapEntities, length)), 1, 1, INL),
    DB_Embedded(offsetof(AddonMapEntities, volumes), &g_mapEntsVolumeSetRecord),
    DB_Records(offsetof(AddonMapEntities, geometry), DB_Fixed(1), &g_colGeometryRecord, 4, SHR),
    DB_Records(offsetof(AddonMapEntities, inlineModels), DB_ADDON_MODEL_COUNT, &s_addonGeometry, 4, INL),
    DB_Data(96, DB_ADDON_MODEL_COUNT, 96, 4, INL),
    DB_Data(104, DB_ADDON_MODEL_COUNT, 8, 4, INL),
    DB_Records(112, DB_U32At(128), &g_physShapeARecord, 4, INL),
    DB_Records(120, DB_U32At(132), &g_physShapeBRecord, 4, INL),
};
static const DBRecordDef s_addonMapEnts = {"AddonMapEnts", 136, DB_HEADER_BLOCK, DB_FIELDS(s_addonMapEntsFields), nullptr};

// ---- common, glass and effects maps ----

static const DBFieldDef s_comMapEntryFields[] = {DB_String(136)};
static const DBRecordDef s_comMapEntry = {"ComMapEntry", 144, DB_NO_BLOCK, DB_FIELDS(s_comMapEntryFields), nullptr};
// The alignment of 4 applies to where the array at 32 starts and not to each entry. Its 10-byte
// entries are packed, so three of them take 30 bytes.
static const DBFieldDef s_comMapFields[] = {
    DB_String(0),
    DB_Records(16, DB_U32At(12), &s_comMapEntry, 4, INL),
    DB_Data(32, DB_U32At(24), 10, 4, INL),
};
static const DBRecordDef s_comMap = {"ComMap", 40, DB_HEADER_BLOCK, DB_FIELDS(s_comMapFields), nullptr};

static const DBFieldDef s_glassPieceFields[] = {
    DB_String(offsetof(GlassMapPiece, name)),
    DB_ScriptString(offsetof(GlassMapPiece, groupName)),
    DB_Data(offsetof(GlassMapPiece, panes), DB_U16At(offsetof(GlassMapPiece, paneCount)), sizeof(uint16_t), 2, INL),
};
static const DBRecordDef s_glassPiece = {"GlassMapPiece", sizeof(GlassMapPiece), DB_NO_BLOCK,
                                         DB_FIELDS(s_glassPieceFields), nullptr};
// A pane record is 12 bytes.
static const DBFieldDef s_glassMapDataFields[] = {
    DB_Data(offsetof(GlassMapData, paneRecords), DB_U32At(offsetof(GlassMapData, paneCount)), 12, 4, INL),
    // Records holding pointers lie on 8 bytes: after an odd number of 12-byte panes 4 would not do.
    DB_Records(offsetof(GlassMapData, pieces), DB_U32At(offsetof(GlassMapData, pieceCount)), &s_glassPiece, 8, INL),
};
// As an example of the alignment, three panes take 36 bytes. With 8 the pieces then start at 40;
// with 4 they would start at 36, and the pointers in them would be off their 8-byte boundary.
static const DBRecordDef s_glassMapData = {"GlassMapData", sizeof(GlassMapData), DB_NO_BLOCK,
                                           DB_FIELDS(s_glassMapDataFields), nullptr};
static const DBFieldDef s_glassMapFields[] = {
    DB_String(offsetof(GlassMap, name)),
    DB_Records(offsetof(GlassMap, data), DB_Fixed(1), &s_glassMapData, 8, INL),
};
static const DBRecordDef s_glassMap = {"GlassMap", sizeof(GlassMap), DB_HEADER_BLOCK, DB_FIELDS(s_glassMapFields),
                                       nullptr};

// The physics preset before the materials.
static const DBFieldDef s_fxMapEntityFields[] = {
    DB_AssetRef(40, ASSET_TYPE_PHYSPRESET), DB_AssetRef(24, ASSET_TYPE_MATERIAL), DB_AssetRef(32, ASSET_TYPE_MATERIAL),
    DB_AssetRef(48, ASSET_TYPE_FX, 4),      DB_SoundByName(80),                    DB_SoundByName(88),
    DB_SoundByName(96),
};
// The load order is 40, 24, 32 and then upwards, so the rows must not be sorted by offset. The
// four effect references from 48 fill the bytes up to 80, where the first of three sounds given by
// name begins.
static const DBRecordDef s_fxMapEntity = {"FxMapEntityDef", 120, DB_NO_BLOCK, DB_FIELDS(s_fxMapEntityFields), nullptr};

static uint32_t DB_ReadU32(const uint8_t* at) {
  uint32_t v;
  memcpy(&v, at, 4);
  return v;
}
// Rounds the u32 at 12 up to a multiple of 16, as a number of bytes: 0 stays 0, 16 stays 16, and
// 20 becomes 35 with the low four bits cleared, which is 32.
static bool DB_FxMapBytes104(const uint8_t* data, const DBRecordPath*, uint32_t* count) {
  *count = static_cast<uint32_t>((uint64_t{DB_ReadU32(data + 12)} + 15) & ~uint64_t{15});
  // The sum is taken in 64 bits, as adding 15 to a value near the top of the range would wrap in
  // 32 and give a tiny count. 4294967280 is the largest value accepted; from 4294967281 on the
  // result is false.
  return (uint64_t{DB_ReadU32(data + 12)} + 15) <= UINT32_MAX;
}
// Counts 4-byte entries, rounded up to a multiple of four so that the array fills whole 16-byte
// groups: a u32 of 5 at 12 gives 8 entries, 32 bytes.
static bool DB_FxMapCount120(const uint8_t* data, const DBRecordPath*, uint32_t* count) {
  const uint64_t rounded = (uint64_t{DB_ReadU32(data + 12)} + 3) & ~uint64_t{3};
  *count = static_cast<uint32_t>(rounded);
  return rounded <= UINT32_MAX;
}

// The u32 at 12 sizes six of the nine runtime arrays. With 100 there, the arrays at 56 and 64 take
// 3200 bytes each, 72 takes 4800, 104 takes 112 after rounding, 112 takes 1200 and 120 takes 400.
// The count at 156 is shared by two rows, 128 and 160, which must keep the same length.
static const DBFieldDef s_fxMapDataFields[] = {
    DB_Records(48, DB_U32At(8), &s_fxMapEntity, 8, INL),
    DB_Data(56, DB_U32At(12), 32, 4, INL, RUNTIME),
    DB_Data(64, DB_U32At(12), 32, 4, INL, RUNTIME),
    DB_Data(72, DB_U32At(12), 48, 4, INL, RUNTIME),
    DB_Data(80, DB_U32At(32), 4, 4, INL, RUNTIME),
    DB_Data(88, DB_U32At(16), 4, 4, INL, RUNTIME),
    DB_Data(96, DB_U32Product(20, 16), 4, 4, INL, RUNTIME),
    DB_Data(104, DB_CountOf(DB_FxMapBytes104), 1, 16, INL, RUNTIME),
    DB_Data(112, DB_U32At(12), 12, 4, INL, RUNTIME),
    DB_Data(120, DB_CountOf(DB_FxMapCount120), 4, 16, INL, RUNTIME),
    DB_Data(128, DB_U32At(156), 2, 2, INL),
    DB_Data(136, DB_U32At(40), 4, 4, INL),
    DB_Data(160, DB_U32At(156), 56, 4, INL),
};
// Embedded at 8 in the map, so an offset in the rows above is 8 less than in the asset header, and
// 8 + 168 gives the header's 176 bytes.
static const DBRecordDef s_fxMapData = {"FxMapData", 168, DB_NO_BLOCK, DB_FIELDS(s_fxMapDataFields), nullptr};
static const DBFieldDef s_fxMapFields[] = {
    DB_String(0),
    DB_Embedded(8, &s_fxMapData),
};
static const DBRecordDef s_fxMap = {"FxMap", 176, DB_HEADER_BLOCK, DB_FIELDS(s_fxMapFields), nullptr};

// ---- path data ----

extern const DBRecordDef g_aiPathsRecord;
// The script string at 56 is one only when the path header's byte at 24 is 0.
static int DB_SelectPathNodeString(const uint8_t*, const DBRecordPath* path) {
  // Nothing in the node tells whether the string is there. The answer lies in the AiPaths header
  // that encloses it, found on the path of records by the address of its definition, which is why
  // that definition is declared ahead. Without such a header, or with a byte other than 0, the
  // result is -1 and the bytes at 56 are not treated as a script string.
  const uint8_t* paths = DB_FindPathRecord(path, &g_aiPathsRecord);
  return paths && paths[24] == 0 ? 0 : -1;
}
static const DBFieldDef s_pathNodeString56Fields[] = {DB_ScriptString(56)};
static const DBRecordDef s_pathNodeString56 = {"AiPathNodeString", 192, DB_NO_BLOCK, DB_FIELDS(s_pathNodeString56Fields),
                                               nullptr};
static const DBRecordDef* const s_pathNodeStrings[] = {&s_pathNodeString56};
static const DBSelectDef s_pathNodeString = {DB_SelectPathNodeString, s_pathNodeStrings, 1};
static const DBFieldDef s_pathNodeFields[] = {
    DB_ScriptString(8, 5),
    DB_Select(56, &s_pathNodeString),
    DB_Data(80, DB_U16At(72), 12, 4, INL),
    DB_ScriptString(88),
};
static const DBRecordDef s_pathNode = {"AiPathNode", 192, DB_NO_BLOCK, DB_FIELDS(s_pathNodeFields), nullptr};

// A negative i32 at 0 makes a leaf with a list; any other value, two children. A child may be
// shared with another branch, never the node itself or one above it.
extern const DBRecordDef g_pathTreeNodeRecord;
// Returns 0 for the leaf and 1 for the branch, so a node always has one of the two forms. The
// choice has to come first because the same bytes differ in meaning: the value at 8 is a leaf's
// count but a branch's first child pointer.
static int DB_SelectPathTreeNode(const uint8_t* node, const DBRecordPath*) {
  int32_t kind;
  memcpy(&kind, node, 4);
  return kind < 0 ? 0 : 1;
}
// A leaf's list has 2-byte entries, so a count of 6 at offset 8 means 12 bytes behind the pointer
// at 16.
static const DBFieldDef s_pathTreeLeafFields[] = {DB_Data(16, DB_I32At(8), 2, 2, INL)};
static const DBRecordDef s_pathTreeLeaf = {"AiPathTreeLeaf", 24, DB_NO_BLOCK, DB_FIELDS(s_pathTreeLeafFields), nullptr};
static const DBFieldDef s_pathTreeBranchFields[] = {
    DB_Records(8, DB_Fixed(1), &g_pathTreeNodeRecord, 8, DB_PTR_SHARED_CHILD),
    DB_Records(16, DB_Fixed(1), &g_pathTreeNodeRecord, 8, DB_PTR_SHARED_CHILD),
};
// The branch rows lead back to the node record, which makes the description recursive to any depth
// the data has. That circle is why g_pathTreeNodeRecord is declared before the leaf and branch and
// defined only after them.
static const DBRecordDef s_pathTreeBranch = {"AiPathTreeBranch", 24, DB_NO_BLOCK, DB_FIELDS(s_pathTreeBranchFields), nullptr};
static const DBRecordDef* const s_pathTreeKinds[] = {&s_pathTreeLeaf, &s_pathTreeBranch};
static const DBSelectDef s_pathTreeKind = {DB_SelectPathTreeNode, s_pathTreeKinds, 2};
static const DBFieldDef s_pathTreeNodeFields[] = {DB_Select(8, &s_pathTreeKind)};
const DBRecordDef g_pathTreeNodeRecord = {"AiPathTreeNode", 24, DB_NO_BLOCK, DB_FIELDS(s_pathTreeNodeFields), nullptr};

static const DBFieldDef s_pathTreeGroupFields[] = {DB_Records(8, DB_I32At(4), &g_pathTreeNodeRecord, 8, INL)};
static const DBRecordDef s_pathTreeGroup = {"AiPathTreeGroup", 16, DB_NO_BLOCK, DB_FIELDS(s_pathTreeGroupFields), nullptr};

// Nodes, tree records and groups hold pointers that the path code follows and writes: they lie
// on 8 bytes in the zone.
static const DBFieldDef s_aiPathsFields[] = {
    DB_String(0),
    DB_Records(16, DB_U32At(8), &s_pathNode, 8, INL),
    DB_Data(32, DB_I32At(28), 1, 1, INL),
    DB_Records(48, DB_I32At(40), &g_pathTreeNodeRecord, 8, INL),
    DB_Records(64, DB_I32At(56), &s_pathTreeGroup, 8, INL),
    DB_Data(80, DB_I32At(72), 1, 1, INL),
    DB_Data(96, DB_I32At(88), 1, 1, INL),
    DB_Data(112, DB_I32At(108), 1, 1, INL),
    DB_Data(128, DB_I32At(120), 1, 1, INL),
};
// The definition has no static because the extern declaration further up, needed by
// DB_SelectPathNodeString, has already given the name external linkage. Adding static here would
// not compile.
const DBRecordDef g_aiPathsRecord = {"AiPaths", 136, DB_HEADER_BLOCK, DB_FIELDS(s_aiPathsFields), nullptr};

// ---- physics assets ----

static const DBFieldDef s_physCollmapFields[] = {
    DB_String(offsetof(PhysCollmap, name)),
    DB_Records(offsetof(PhysCollmap, shapes), DB_U32At(offsetof(PhysCollmap, shapeCount)), &s_physShapePointer, 4, INL),
};
static const DBRecordDef s_physCollmap = {"PhysCollmap", sizeof(PhysCollmap), DB_HEADER_BLOCK,
                                          DB_FIELDS(s_physCollmapFields), nullptr};

static const DBFieldDef s_waterVolumeFields[] = {
    DB_AssetRef(0, ASSET_TYPE_PHYSWATERPRESET),
    DB_ScriptString(20),
};
static const DBRecordDef s_waterVolume = {"PhysWorldmapWater", 32, DB_NO_BLOCK, DB_FIELDS(s_waterVolumeFields), nullptr};
// The four counts at 40, 44, 48 and 52 stand in the same order as the four pointers at 8, 16, 24
// and 32. Both kinds of shapes are arrays of whole records here, unlike the pointer array of
// PhysCollmap.
static const DBFieldDef s_physWorldmapFields[] = {
    DB_String(0),
    DB_Data(8, DB_U32At(40), 8, 4, INL),
    DB_Records(16, DB_U32At(44), &g_physShapeARecord, 4, INL),
    DB_Records(24, DB_U32At(48), &g_physShapeBRecord, 4, INL),
    DB_Records(32, DB_U32At(52), &s_waterVolume, 4, INL),
};
static const DBRecordDef s_physWorldmap = {"PhysWorldmap", 56, DB_HEADER_BLOCK, DB_FIELDS(s_physWorldmapFields), nullptr};

static const DBFieldDef s_physPresetFields[] = {DB_String(offsetof(PhysPreset, name)),
                                                DB_String(offsetof(PhysPreset, secondName))};
static const DBRecordDef s_physPreset = {"PhysPreset", sizeof(PhysPreset), DB_HEADER_BLOCK,
                                         DB_FIELDS(s_physPresetFields), nullptr};

// The seven effect references start at 72 and take 56 bytes, which ends exactly at the record's
// size of 128.
static const DBFieldDef s_physWaterPresetFields[] = {DB_String(0), DB_AssetRef(72, ASSET_TYPE_FX, 7)};
static const DBRecordDef s_physWaterPreset = {"PhysWaterPreset", 128, DB_HEADER_BLOCK, DB_FIELDS(s_physWaterPresetFields),
                                              nullptr};

static const DBFieldDef s_physConstraintFields[] = {DB_String(offsetof(PhysConstraint, name))};
static const DBRecordDef s_physConstraint = {"PhysConstraint", sizeof(PhysConstraint), DB_HEADER_BLOCK,
                                             DB_FIELDS(s_physConstraintFields), nullptr};

// Joins each asset type to the record of its header; the tables above are reached from these by
// their rows. An asset type with a wrong record would have its bytes walked by the wrong rows. The
// last member is null throughout, so no check follows the loading of these assets, whereas the
// menus supply DB_CheckMenu there.
const DBAssetDef g_mapPhysicsAssetDefs[] = {
    {ASSET_TYPE_MAP_ENTS, &s_mapEnts, 4, nullptr},
    {ASSET_TYPE_ADDON_MAP_ENTS, &s_addonMapEnts, 4, nullptr},
    {ASSET_TYPE_COM_MAP, &s_comMap, 4, nullptr},
    {ASSET_TYPE_GLASS_MAP, &s_glassMap, 4, nullptr},
    {ASSET_TYPE_FX_MAP, &s_fxMap, 4, nullptr},
    {ASSET_TYPE_AIPATHS, &g_aiPathsRecord, 4, nullptr},
    {ASSET_TYPE_PHYS_COLLMAP, &s_physCollmap, 4, nullptr},
    {ASSET_TYPE_PHYS_WORLDMAP, &s_physWorldmap, 4, nullptr},
    {ASSET_TYPE_PHYSPRESET, &s_physPreset, 4, nullptr},
    {ASSET_TYPE_PHYSWATERPRESET, &s_physWaterPreset, 4, nullptr},
    {ASSET_TYPE_PHYSCONSTRAINT, &s_physConstraint, 4, nullptr},
};
// Stored beside the array because code that sees it only through a declaration without a bound
// cannot take its size.
const int g_mapPhysicsAssetDefCount = static_cast<int>(sizeof(g_mapPhysicsAssetDefs) / sizeof(g_mapPhysicsAssetDefs[0]));
