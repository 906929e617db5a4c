// Stored records of models, model surfaces with their GPU buffers, animations and skeleton
// scripts. Unlike most records, the model and animation headers are resolved in stream order,
// which is the order of the tables, not of the offsets. "Shared" pointers may be stream
// offsets; the others are inline whenever non-zero.

#include <cstring>

#include "anim/xanim_types.h"
#include "anim/xmodel_types.h"
#include "core/platform/com_error.h"
#include "database/load/db_records.h"
#include "render/draw/r_subdiv.h"
#include "render/resources/r_buffers.h"

// Describes, as tables of fields, how stored models, surfaces, animations and skeleton scripts are
// loaded, and turns surface data into GPU buffers on the way. g_modelAssetDefs names the root
// record of each asset type, and nested records hang from field entries. Count callbacks size an
// array from its own record or from an enclosing one found through the path, select callbacks
// choose between layouts, and action callbacks work on fields that earlier entries resolved.
// Moving an entry can therefore break a later one that reads its result. Models get a last pass
// that refuses values past the limits.
#define DB_FIELDS(array) array, static_cast<int>(sizeof(array) / sizeof(array[0]))

constexpr DBPointerForm INL = DB_PTR_NONZERO_INLINE;
constexpr DBPointerForm SHR = DB_PTR_SHARED;
// Block of the four root records listed in g_modelAssetDefs. The records nested below them use
// DB_NO_BLOCK instead.
constexpr int8_t DB_HEADER_BLOCK = DB_RECORD_BLOCK_DATA;

// Copies the value out byte by byte, so the address needs no alignment and no object of type T has
// to live there. T must be trivially copyable.
template <typename T>
static T DB_ReadAt(const uint8_t* at) {
  T value;
  memcpy(&value, at, sizeof(T));
  return value;
}

// The offset counts bytes from the start of the record. A null field comes back as null, which
// callers such as DB_LodCopySurfs and DB_CurveKeyTotal test for.
static const void* DB_PointerAt(const uint8_t* record, size_t offset) { return DB_ReadAt<const void*>(record + offset); }

// ---- model surfaces: the renderer's objects, made in the order of the table ----

static uint32_t DB_SurfaceVertexBytes(const uint8_t* surface, uint32_t perVertex) {
  // The u16 count is widened before the multiplication, so the product is a full 32-bit byte size:
  // 1000 vertices at 32 bytes give 32000.
  return uint32_t{DB_ReadAt<uint16_t>(surface + offsetof(XModelSurface, vertCount))} * perVertex;
}
static uint32_t DB_SurfaceTriangles(const uint8_t* surface) {
  return DB_ReadAt<uint16_t>(surface + offsetof(XModelSurface, triCount));
}

// Byte address of a field in whatever variable is called surface at the point of use. The create
// calls get this address to fill, while their source data is passed as a pointer read out of the
// record.
#define DB_SURFACE_FIELD(member) (surface + offsetof(XModelSurface, member))
// Needs verts to be resolved already, because the pointer is read from the record at this moment.
// The size uses the same per-vertex constant as the verts entry in s_surfaceFields, and the two
// must stay equal.
static void DB_SurfaceVertexBuffer(uint8_t* surface, const DBRecordPath*) {
  R_CreateVertexBuffer(DB_SURFACE_FIELD(vertexBuffer), DB_PointerAt(surface, offsetof(XModelSurface, verts)),
                       DB_SurfaceVertexBytes(surface, XSURFACE_VERTEX_SIZE));
}
// Reads back the buffer pointer that DB_SurfaceVertexBuffer put into the record, so its entry has
// to come after that one.
static void DB_SurfaceVertexView(uint8_t* surface, const DBRecordPath*) {
  R_CreateBufferView(DB_SURFACE_FIELD(vertexBufferView), DB_PointerAt(surface, offsetof(XModelSurface, vertexBuffer)),
                     DB_SurfaceVertexBytes(surface, XSURFACE_VERTEX_SIZE), "vb0View");
}
// Passes a number of indices, not bytes: 100 triangles give 300. DB_SurfaceIndexView passes bytes
// for the same data.
static void DB_SurfaceIndexBuffer(uint8_t* surface, const DBRecordPath*) {
  R_CreateIndexBuffer(DB_SURFACE_FIELD(indexBuffer), DB_PointerAt(surface, offsetof(XModelSurface, tris)),
                      DB_SurfaceTriangles(surface) * 3);
}
// The 32 bytes per vertex repeat the element size of the blendVertData entry in s_surfaceFields.
// Changing one without the other would make the buffer size disagree with the loaded array.
static void DB_SurfaceBlendVerts(uint8_t* surface, const DBRecordPath*) {
  R_CreateDataBuffer(DB_SURFACE_FIELD(blendVertsBuffer), DB_PointerAt(surface, offsetof(XModelSurface, blendVertData)),
                     DB_SurfaceVertexBytes(surface, 32), "blendVerts");
}
// Takes both the buffer made by DB_SurfaceBlendVerts and the source data, so it depends on two
// earlier entries of the table.
static void DB_SurfaceBlendVertsView(uint8_t* surface, const DBRecordPath*) {
  R_CreateDataBufferView(DB_SURFACE_FIELD(blendVertsView), DB_PointerAt(surface, offsetof(XModelSurface, blendVertsBuffer)),
                         DB_PointerAt(surface, offsetof(XModelSurface, blendVertData)), DB_SurfaceVertexBytes(surface, 32),
                         "blendVertsView");
}
// Four bytes per vertex, matching the lmapData entry that must be resolved before this runs.
static void DB_SurfaceLmapBuffer(uint8_t* surface, const DBRecordPath*) {
  R_CreateVertexBuffer(DB_SURFACE_FIELD(lmapVertexBuffer), DB_PointerAt(surface, offsetof(XModelSurface, lmapData)),
                       DB_SurfaceVertexBytes(surface, 4));
}
static void DB_SurfaceLmapView(uint8_t* surface, const DBRecordPath*) {
  R_CreateBufferView(DB_SURFACE_FIELD(lmapView), DB_PointerAt(surface, offsetof(XModelSurface, lmapVertexBuffer)),
                     DB_SurfaceVertexBytes(surface, 4), "vblmapView");
}
// Hands over the whole surface rather than one field, so its entry stands after the subdiv records
// have been loaded. A surface without subdivision data has a null pointer here and gets no such
// buffers.
static void DB_SurfaceSubdivSetup(uint8_t* surface, const DBRecordPath*) {
  if (DB_PointerAt(surface, offsetof(XModelSurface, subdiv))) R_CreateSubdivSurfaceBuffers(reinterpret_cast<XModelSurface*>(surface));
}
// Sized by the surface's vertex count at 32 bytes each, like the tensionAccum entry that loads the
// source array.
static void DB_SurfaceTensionAccum(uint8_t* surface, const DBRecordPath*) {
  R_CreateDataBuffer(DB_SURFACE_FIELD(tensionAccumBuffer), DB_PointerAt(surface, offsetof(XModelSurface, tensionAccum)),
                     DB_SurfaceVertexBytes(surface, 32), "tensionAccumTable");
}
static void DB_SurfaceTensionAccumView(uint8_t* surface, const DBRecordPath*) {
  R_CreateDataBufferView(DB_SURFACE_FIELD(tensionAccumView),
                         DB_PointerAt(surface, offsetof(XModelSurface, tensionAccumBuffer)),
                         DB_PointerAt(surface, offsetof(XModelSurface, tensionAccum)), DB_SurfaceVertexBytes(surface, 32),
                         "tensionAccumTableView");
}
static void DB_SurfaceTensionData(uint8_t* surface, const DBRecordPath*) {
  R_CreateDataBuffer(DB_SURFACE_FIELD(tensionDataBuffer), DB_PointerAt(surface, offsetof(XModelSurface, tensionData)),
                     DB_SurfaceVertexBytes(surface, 4), "tensionData");
}
static void DB_SurfaceTensionDataView(uint8_t* surface, const DBRecordPath*) {
  R_CreateDataBufferView(DB_SURFACE_FIELD(tensionDataView), DB_PointerAt(surface, offsetof(XModelSurface, tensionDataBuffer)),
                         DB_PointerAt(surface, offsetof(XModelSurface, tensionData)), DB_SurfaceVertexBytes(surface, 4),
                         "tensionDataView");
}
// The last of the surface's own buffer actions. Its size is in bytes, three indices of two bytes
// per triangle: 100 triangles give 600.
static void DB_SurfaceIndexView(uint8_t* surface, const DBRecordPath*) {
  R_CreateBufferView(DB_SURFACE_FIELD(indexBufferView), DB_PointerAt(surface, offsetof(XModelSurface, indexBuffer)),
                     DB_SurfaceTriangles(surface) * 6, "indexBufferView");
  // The stored surface has no collision parts: the bytes where built surfaces keep their part
  // list are plain data and never a pointer.
  memset(DB_SURFACE_FIELD(partTriangles), 0, sizeof(XSurfaceCollisionPart*));
}
#undef DB_SURFACE_FIELD

// The count is passed in vertices, not bytes. It is the same field that sizes the verts entry in
// s_blendShapeFields.
static void DB_BlendShapeBuffer(uint8_t* shape, const DBRecordPath*) {
  R_CreateStructuredBufferField(shape + offsetof(XSurfaceBlendShape, buffer), DB_PointerAt(shape, offsetof(XSurfaceBlendShape, verts)),
                           DB_ReadAt<uint32_t>(shape + offsetof(XSurfaceBlendShape, vertexCount)), "blendShapeVerts");
}
// Unlike the surface views, this passes the address of the buffer field rather than the pointer
// stored in it. The field must still have been filled by DB_BlendShapeBuffer first.
static void DB_BlendShapeView(uint8_t* shape, const DBRecordPath*) {
  R_CreateStructuredBufferView(shape + offsetof(XSurfaceBlendShape, view), shape + offsetof(XSurfaceBlendShape, buffer),
                               "blendShapeVertsView");
}
static void DB_SubdivCache(uint8_t* subdiv, const DBRecordPath*) { R_CreateSubdivCache(subdiv + offsetof(XModelSubdivData, cache)); }

// ---- model surfaces: records ----

extern const DBRecordDef g_xmodelSurfaceRecord;

// Counts of the surface the subdivision records belong to.
template <size_t At>
static bool DB_SurfaceCount(const uint8_t*, const DBRecordPath* path, uint32_t* count) {
  // The count is not in the record being loaded, so the path of enclosing records is searched for
  // the surface. The record definition's address is the search key, which is why
  // g_xmodelSurfaceRecord is declared ahead of its definition.
  const uint8_t* surface = DB_FindPathRecord(path, &g_xmodelSurfaceRecord);
  // Without an enclosing surface there is no count to give, and failure is reported instead of a
  // length of zero.
  if (!surface) return false;
  *count = surface[At];
  // Only one byte is read at the offset, so the template fits u8 counts such as vertListCount and
  // subdivCount and would cut a wider field short.
  return true;
}

// A u32 rounded down to a multiple of 4.
template <size_t At>
static bool DB_WordBytes(const uint8_t* record, const DBRecordPath*, uint32_t* count) {
  *count = DB_ReadAt<uint32_t>(record + At) & ~3u;
  // The result is used with an element size of 1, so it is a length in bytes: a stored 14 loads 12
  // bytes, and anything below 4 loads none.
  return true;
}

// The first array is sized by the enclosing surface, the others by counts in the record itself.
// Three arrays run in parallel on count88: a value of 10 gives 320 bytes for data[1], 40 for
// data[2] and 320 for data[8]. Entries using DB_WordBytes take their length in bytes, so their
// element size is 1.
static const DBFieldDef s_subdivRecordFields[] = {
    DB_Data(offsetof(XModelSubdivRecord, vertexListData),
            DB_CountOf(DB_SurfaceCount<offsetof(XModelSurface, vertListCount)>), 16, 4, SHR),
    DB_Data(offsetof(XModelSubdivRecord, data[0]), DB_U32At(offsetof(XModelSubdivRecord, count80)), 12, 4, INL),
    DB_Data(offsetof(XModelSubdivRecord, data[1]), DB_U32At(offsetof(XModelSubdivRecord, count88)), 32, 4, INL),
    DB_Data(offsetof(XModelSubdivRecord, data[2]), DB_U32At(offsetof(XModelSubdivRecord, count88)), 4, 4, INL),
    DB_Data(offsetof(XModelSubdivRecord, data[3]), DB_CountOf(DB_WordBytes<28>), 1, 4, INL),
    DB_Data(offsetof(XModelSubdivRecord, data[4]), DB_U32At(offsetof(XModelSubdivRecord, count112)), 8, 4, INL),
    DB_Data(offsetof(XModelSubdivRecord, data[5]), DB_CountOf(DB_WordBytes<52>), 1, 4, INL),
    DB_Data(offsetof(XModelSubdivRecord, data[6]), DB_CountOf(DB_WordBytes<60>), 1, 4, INL),
    DB_Data(offsetof(XModelSubdivRecord, data[7]), DB_U32At(offsetof(XModelSubdivRecord, count136)), 4, 4, INL),
    DB_Data(offsetof(XModelSubdivRecord, data[8]), DB_U32At(offsetof(XModelSubdivRecord, count88)), 32, 4, INL),
};
static const DBRecordDef s_subdivRecord = {"XModelSubdivRecord", sizeof(XModelSubdivRecord), DB_NO_BLOCK,
                                           DB_FIELDS(s_subdivRecordFields), nullptr};

// One record per subdivCount of the enclosing surface, so these fields can be loaded only below a
// surface. The cache is made after the records are in place.
static const DBFieldDef s_subdivDataFields[] = {
    DB_Records(offsetof(XModelSubdivData, records), DB_CountOf(DB_SurfaceCount<offsetof(XModelSurface, subdivCount)>),
               &s_subdivRecord, 16, INL),
    DB_Action(offsetof(XModelSubdivData, cache), DB_SubdivCache),
};
static const DBRecordDef s_subdivData = {"XModelSubdivData", sizeof(XModelSubdivData), DB_NO_BLOCK,
                                         DB_FIELDS(s_subdivDataFields), nullptr};

// The two arrays have separate counts: a count32 of 3 takes 48 bytes, a count48 of 3 takes 6.
static const DBFieldDef s_vertexListDataFields[] = {
    DB_Data(offsetof(XModelVertexListData, data32), DB_U32At(offsetof(XModelVertexListData, count32)), 16, 16, INL),
    DB_Data(offsetof(XModelVertexListData, data48), DB_U32At(offsetof(XModelVertexListData, count48)), 2, 2, INL),
};
static const DBRecordDef s_vertexListData = {"XModelVertexListData", sizeof(XModelVertexListData), DB_NO_BLOCK,
                                             DB_FIELDS(s_vertexListDataFields), nullptr};
// The pointer leads to a single record, not an array, hence the fixed count of one. How many
// vertex lists there are is decided by the surface that holds them.
static const DBFieldDef s_vertexListFields[] = {
    DB_Records(offsetof(XModelVertexList, data), DB_Fixed(1), &s_vertexListData, 4, SHR)};
static const DBRecordDef s_vertexList = {"XModelVertexList", sizeof(XModelVertexList), DB_NO_BLOCK,
                                         DB_FIELDS(s_vertexListFields), nullptr};

// The order is a chain: the vertices are the source of the buffer, and the buffer is the source of
// the view.
static const DBFieldDef s_blendShapeFields[] = {
    DB_Data(offsetof(XSurfaceBlendShape, verts), DB_I32At(offsetof(XSurfaceBlendShape, vertexCount)), 32, 16, SHR),
    DB_Action(offsetof(XSurfaceBlendShape, buffer), DB_BlendShapeBuffer),
    DB_Action(offsetof(XSurfaceBlendShape, view), DB_BlendShapeView),
};
static const DBRecordDef s_blendShape = {"XSurfaceBlendShape", sizeof(XSurfaceBlendShape), DB_NO_BLOCK,
                                         DB_FIELDS(s_blendShapeFields), nullptr};

// c1 + 3 c2 + 5 c3 + ... + 15 c8 values, ck the vertices blended with k bones.
static bool DB_BlendVertCount(const uint8_t* surface, const DBRecordPath*, uint32_t* count) {
  // A vertex with k bones takes 2k - 1 values. Counts of 10, 4 and 1 for one, two and three bones
  // give 10 + 12 + 5 = 27 values, or 54 bytes at the two bytes per value of the blendVerts entry.
  // DB_SurfaceBonesFit walks the array by the same rule, so both must change together.
  int64_t total = 0;
  for (int k = 0; k < XSURFACE_BLEND_COUNTS; k++) {
    const int16_t c = DB_ReadAt<int16_t>(surface + offsetof(XModelSurface, blendVertCounts) + 2 * k);
    // The counts are signed. A negative one would shrink the total, or wrap it to a huge length in
    // the cast below, so the record is refused.
    if (c < 0) return false;
    // k starts at 0 here, so 2k + 1 is the value count for k + 1 bones: 1 for the first group, 15
    // for the eighth.
    total += int64_t{c} * (2 * k + 1);
  }
  *count = static_cast<uint32_t>(total);
  return true;
}
// Counts vertices rather than values: the groups 10, 4 and 1 give 15. It sizes tensionData, at 4
// bytes per vertex, or 60 bytes here.
static bool DB_BlendVertTotal(const uint8_t* surface, const DBRecordPath*, uint32_t* count) {
  int64_t total = 0;
  for (int k = 0; k < XSURFACE_BLEND_COUNTS; k++) {
    const int16_t c = DB_ReadAt<int16_t>(surface + offsetof(XModelSurface, blendVertCounts) + 2 * k);
    if (c < 0) return false;
    total += c;
  }
  *count = static_cast<uint32_t>(total);
  return true;
}

// Both vertex layouts are read alike: 32 bytes per vertex.
static const DBFieldDef s_surfaceFields[] = {
    DB_Data(offsetof(XModelSurface, verts), DB_U16At(offsetof(XModelSurface, vertCount)), XSURFACE_VERTEX_SIZE, 16,
            SHR),
    DB_Data(offsetof(XModelSurface, tris), DB_U16At(offsetof(XModelSurface, triCount)), 6, 16, SHR),
    DB_Data(offsetof(XModelSurface, triangles), DB_U16At(offsetof(XModelSurface, triCount)), 6, 16, SHR),
    DB_Action(offsetof(XModelSurface, vertexBuffer), DB_SurfaceVertexBuffer),
    DB_Action(offsetof(XModelSurface, vertexBufferView), DB_SurfaceVertexView),
    DB_Action(offsetof(XModelSurface, indexBuffer), DB_SurfaceIndexBuffer),
    DB_Records(offsetof(XModelSurface, vertLists), DB_U8At(offsetof(XModelSurface, vertListCount)), &s_vertexList, 4,
               SHR),
    DB_Data(offsetof(XModelSurface, collVerts), DB_U16At(offsetof(XModelSurface, vertCount)), 16, 16, SHR),
    DB_Data(offsetof(XModelSurface, blendVerts), DB_CountOf(DB_BlendVertCount), 2, 2, SHR),
    DB_Data(offsetof(XModelSurface, blendVertData), DB_U16At(offsetof(XModelSurface, vertCount)), 32, 1, SHR),
    DB_Action(offsetof(XModelSurface, blendVertsBuffer), DB_SurfaceBlendVerts),
    DB_Action(offsetof(XModelSurface, blendVertsView), DB_SurfaceBlendVertsView),
    DB_Data(offsetof(XModelSurface, lmapData), DB_U16At(offsetof(XModelSurface, vertCount)), 4, 4, SHR),
    DB_Action(offsetof(XModelSurface, lmapVertexBuffer), DB_SurfaceLmapBuffer),
    DB_Action(offsetof(XModelSurface, lmapView), DB_SurfaceLmapView),
    DB_Records(offsetof(XModelSurface, subdiv), DB_Fixed(1), &s_subdivData, 4, INL),
    DB_Action(offsetof(XModelSurface, subdiv), DB_SurfaceSubdivSetup),
    DB_Data(offsetof(XModelSurface, tensionData), DB_CountOf(DB_BlendVertTotal), 4, 4, SHR),
    DB_Data(offsetof(XModelSurface, tensionAccum), DB_U16At(offsetof(XModelSurface, vertCount)), 32, 2, SHR),
    DB_Action(offsetof(XModelSurface, tensionAccumBuffer), DB_SurfaceTensionAccum),
    DB_Action(offsetof(XModelSurface, tensionAccumView), DB_SurfaceTensionAccumView),
    DB_Action(offsetof(XModelSurface, tensionDataBuffer), DB_SurfaceTensionData),
    DB_Action(offsetof(XModelSurface, tensionDataView), DB_SurfaceTensionDataView),
    DB_Action(offsetof(XModelSurface, indexBufferView), DB_SurfaceIndexView),
    DB_Records(offsetof(XModelSurface, blendShapes), DB_U16At(offsetof(XModelSurface, blendShapeCount)), &s_blendShape,
               16, SHR),
};
// Each buffer action stands below the data it uploads, and each view below its buffer, since the
// callbacks read those pointers from the record when they run. The subdiv field appears twice on
// purpose: first its records are loaded, then the action builds buffers from them. New entries
// must keep these dependencies as well as the stream's order.
const DBRecordDef g_xmodelSurfaceRecord = {"XModelSurface", sizeof(XModelSurface), DB_NO_BLOCK,
                                           DB_FIELDS(s_surfaceFields), nullptr};

// The surfaces form one inline array in this record. Each model LOD that refers to the record
// later shares that array through DB_LodCopySurfs.
static const DBFieldDef s_surfsFields[] = {
    DB_String(offsetof(XModelSurfs, name)),
    DB_Records(offsetof(XModelSurfs, surfaces), DB_U16At(offsetof(XModelSurfs, surfaceCount)), &g_xmodelSurfaceRecord,
               4, INL),
};
static const DBRecordDef s_surfs = {"XModelSurfs", sizeof(XModelSurfs), DB_HEADER_BLOCK, DB_FIELDS(s_surfsFields),
                                    nullptr};

// ---- models ----

// Right after the surfaces reference: the LOD takes the record's data and surface array. A LOD
// without surfaces keeps its stored data, but never a stored surface pointer, which no loader
// resolved.
static void DB_LodCopySurfs(uint8_t* lod, const DBRecordPath*) {
  // Reads the reference after the entry above this action in s_lodFields has resolved it. Run
  // earlier, it would follow a stored value rather than a loaded record.
  const uint8_t* surfs = static_cast<const uint8_t*>(DB_PointerAt(lod, offsetof(XModelLod, surfs)));
  if (!surfs) {
    // Clears just the 8-byte surfaces pointer and leaves surfsData as it was stored.
    memset(lod + offsetof(XModelLod, surfaces), 0, 8);
    return;
  }
  // The length comes from the source member, so surfsData must have room for at least
  // sizeof(XModelSurfs::lodData) bytes.
  memcpy(lod + offsetof(XModelLod, surfsData), surfs + offsetof(XModelSurfs, lodData), sizeof(XModelSurfs::lodData));
  // Copies the pointer, not the surfaces. The LOD and the XModelSurfs record then name the same
  // array, so the LOD does not own it.
  memcpy(lod + offsetof(XModelLod, surfaces), surfs + offsetof(XModelSurfs, surfaces), 8);
}

// The action must stay second, because it follows the surfs reference that the first entry
// resolves.
static const DBFieldDef s_lodFields[] = {
    DB_AssetRef(offsetof(XModelLod, surfs), ASSET_TYPE_XMODELSURFS),
    DB_Action(offsetof(XModelLod, surfsData), DB_LodCopySurfs),
};
static const DBRecordDef s_lod = {"XModelLod", sizeof(XModelLod), DB_NO_BLOCK, DB_FIELDS(s_lodFields), nullptr};

static const DBFieldDef s_physicsPartFields[] = {
    DB_AssetRef(offsetof(XModelPhysicsPart, preset), ASSET_TYPE_PHYSPRESET),
    DB_AssetRef(offsetof(XModelPhysicsPart, constraint), ASSET_TYPE_PHYSCONSTRAINT),
    DB_AssetRef(offsetof(XModelPhysicsPart, collmap), ASSET_TYPE_PHYS_COLLMAP),
};
static const DBRecordDef s_physicsPart = {"XModelPhysicsPart", sizeof(XModelPhysicsPart), DB_NO_BLOCK,
                                          DB_FIELDS(s_physicsPartFields), nullptr};

static const DBFieldDef s_imageRecordFields[] = {DB_AssetRef(offsetof(XModelImageRecord, image), ASSET_TYPE_IMAGE)};
static const DBRecordDef s_imageRecord = {"XModelImageRecord", sizeof(XModelImageRecord), DB_NO_BLOCK,
                                          DB_FIELDS(s_imageRecordFields), nullptr};

// Bones that are not roots; a model with more roots than bones is bad input.
static bool DB_ChildBoneCount(const uint8_t* model, const DBRecordPath*, uint32_t* count) {
  // The bytes are promoted to int, so the difference can go below zero instead of wrapping. With
  // 20 bones and 1 root the result is 19.
  const int bones = model[offsetof(XModel, numBones)] - model[offsetof(XModel, numRootBones)];
  *count = static_cast<uint32_t>(bones);
  // For 2 bones and 3 roots the difference is -1 and the count just written is a huge unsigned
  // number. Returning false is what keeps it from being used as a length.
  return bones >= 0;
}
// Shared by parentList, baseQuats and baseTrans, which hold no entry for root bones. With 19 child
// bones they take 19, 152 and 228 bytes.
constexpr DBCount DB_CHILD_BONES = DB_CountOf(DB_ChildBoneCount);

// Attached models before the skeleton script, as the stream holds them.
static const DBFieldDef s_xmodelFields[] = {
    DB_String(offsetof(XModel, name)),
    DB_ScriptStringArray(offsetof(XModel, boneNames), DB_U8At(offsetof(XModel, numBones)), 4, SHR),
    DB_Data(offsetof(XModel, parentList), DB_CHILD_BONES, 1, 1, SHR),
    DB_Data(offsetof(XModel, baseQuats), DB_CHILD_BONES, 8, 2, SHR),
    DB_Data(offsetof(XModel, baseTrans), DB_CHILD_BONES, 12, 4, SHR),
    DB_Data(offsetof(XModel, partClassification), DB_U8At(offsetof(XModel, numBones)), 1, 1, SHR),
    DB_Data(offsetof(XModel, baseMats), DB_U8At(offsetof(XModel, numBones)), 32, 4, SHR),
    DB_Data(offsetof(XModel, data104), DB_U8At(offsetof(XModel, count104)), 16, 16, SHR),
    DB_Data(offsetof(XModel, data112), DB_Fixed(1), 16, 16, SHR),
    DB_AssetRefArray(offsetof(XModel, materials), DB_U8At(offsetof(XModel, materialCount)), ASSET_TYPE_MATERIAL, 8),
    DB_Embedded(offsetof(XModel, lods), &s_lod, XMODEL_LOD_COUNT),
    DB_Data(offsetof(XModel, collParts), DB_U16At(offsetof(XModel, numCollParts)), 36, 4, INL),
    DB_Data(offsetof(XModel, hitBoxes), DB_U8At(offsetof(XModel, numBones)), 28, 4, INL),
    DB_Data(offsetof(XModel, materialData576), DB_U8At(offsetof(XModel, materialCount)), 2, 2, INL),
    DB_ScriptStringArray(offsetof(XModel, scriptStrings), DB_U16At(offsetof(XModel, numBlendShapeWeights)), 4, INL),
    DB_Data(offsetof(XModel, blendShapeInBetweens), DB_U16At(offsetof(XModel, numBlendShapeInBetweens)), 8, 4, INL),
    DB_AssetRef(offsetof(XModel, physPreset), ASSET_TYPE_PHYSPRESET),
    DB_AssetRef(offsetof(XModel, physCollmap), ASSET_TYPE_PHYS_COLLMAP),
    DB_Records(offsetof(XModel, imageRecords), DB_U16At(offsetof(XModel, imageRecordCount)), &s_imageRecord, 4, INL),
    DB_AssetRefArray(offsetof(XModel, parts), DB_U8At(offsetof(XModel, numParts)), ASSET_TYPE_XMODEL, 8),
    DB_AssetRef(offsetof(XModel, skeletonScript), ASSET_TYPE_SKELETONSCRIPT),
    DB_Records(offsetof(XModel, physicsParts), DB_U8At(offsetof(XModel, physicsPartCount)), &s_physicsPart, 4, INL),
};
// The renderer walks a level's surfaces by 4-bit positions and a model's bones by byte: what
// does not fit is refused once its name is known.
constexpr int DB_XMODEL_MAX_LEVEL_SURFACES = 16;
// Valid bone indices therefore run from 0 to 253. The largest bone offset limit, 254 x 64 = 16256,
// also stays well inside the u16 offsets that DB_SurfaceBonesFit compares.
constexpr int DB_XMODEL_MAX_BONES = 254;

// The GPU's copy of a vertex's influences (32 bytes: the count n, then the processor stream's
// 2n - 1 values): the first count outside 1 to 8, or -1 when every count fits.
static int DB_BadGpuInfluenceCount(const XModelSurface& surface) {
  // A surface without this copy has nothing to check and passes. The pointer is tested in the loop
  // condition, so it is never offset when null.
  for (uint32_t v = 0; surface.blendVertData && v < surface.vertCount; v++) {
    uint16_t n;
    // Each record is 32 bytes and starts with its count. The copy avoids relying on the alignment
    // of a byte array that is loaded with an alignment of 1.
    std::memcpy(&n, surface.blendVertData + 32 * size_t{v}, sizeof(n));
    // A count of 0 is itself bad and is returned as such, which is why the result for a good
    // surface is -1 and callers must test for >= 0.
    if (n < 1 || n > XSURFACE_BLEND_COUNTS) return n;
  }
  return -1;
}

// Checks each influence offset of the per-vertex copy against the limit, which is in bytes of bone
// data rather than in bones.
static bool DB_GpuInfluencesFit(const XModelSurface& surface, uint32_t limit) {
  for (uint32_t v = 0; surface.blendVertData && v < surface.vertCount; v++) {
    uint16_t record[16];
    std::memcpy(record, surface.blendVertData + 32 * size_t{v}, sizeof(record));
    // The cap on k keeps the reads inside the 16 values even if the stored count is too large: the
    // highest one, k = 7, reads entry 14.
    for (int k = 0; k < record[0] && k < XSURFACE_BLEND_COUNTS; k++) {
      // Entry 0 is the count, entry 1 the first bone offset, and further offsets sit at 2, 4, 6
      // and so on. A vertex with three influences is checked at entries 1, 2 and 4, and the values
      // between them are not bone offsets.
      if (record[1 + (k == 0 ? 0 : 2 * k - 1)] >= limit) return false;
    }
  }
  return true;
}

// A vertex or rigid list of a surface that names a bone past the model's: the skinning reads
// bone data by these offsets (bone x 64), on the processor from the u16 stream and on the GPU
// from its per-vertex copy.
static bool DB_SurfaceBonesFit(const XModelSurface& surface, int numBones) {
  // The first offset past the last bone. For 10 bones the limit is 640: bone 9 at 576 passes, 640
  // is refused. With no bones the limit is 0 and any offset at all fails.
  const uint32_t limit = static_cast<uint32_t>(numBones) * 64;
  // This flag chooses which data is checked: per-vertex influences when it is set, the rigid
  // vertex lists when it is clear. The other kind is not looked at.
  if (surface.flags & 0x04) {
    if (!DB_GpuInfluencesFit(surface, limit)) return false;
    // The GPU copy and the processor stream are separate arrays, so one may be present without the
    // other. A missing stream leaves nothing more to check.
    if (!surface.blendVerts) return true;
    const uint16_t* at = surface.blendVerts;
    for (int n = 1; n <= XSURFACE_BLEND_COUNTS; n++) {
      const int count = surface.blendVertCounts[n - 1];
      // The stream has no separators: vertices with one bone come first, then those with two, up
      // to eight. Stepping by 2n - 1 values is what keeps the position right, and a wrong step
      // would make every later group read weights as offsets. The total walked equals the count
      // from DB_BlendVertCount, so the loop ends where the loaded array ends.
      for (int v = 0; v < count; v++, at += 2 * n - 1) {
        for (int k = 0; k < n; k++) {
          // Within a vertex the offsets are at positions 0, 1, 3, 5 and so on. For n = 3 these are
          // 0, 1 and 3 out of five values.
          if (at[k == 0 ? 0 : 2 * k - 1] >= limit) return false;
        }
      }
    }
    return true;
  }
  // A rigid list has a single bone offset for all its vertices, so one comparison per list is
  // enough.
  for (int l = 0; l < surface.vertListCount && surface.vertLists; l++) {
    uint16_t offset;
    // The offset is the first two bytes of the list, copied out because bytes0 is addressed as raw
    // bytes.
    std::memcpy(&offset, surface.vertLists[l].bytes0, sizeof(offset));
    if (offset >= limit) return false;
  }
  return true;
}

static void DB_LoadXModel(const DBRecordDef* def, uint8_t* record) {
  // Must come first: the checks below follow the name, the LOD references and the surface arrays,
  // which are usable pointers only after the fields are resolved.
  DB_LoadRecordFields(def, record);
  const XModel* model = reinterpret_cast<const XModel*>(record);
  // An unnamed model is reported with an empty name, so the %s arguments below never receive null.
  const char* name = model->name ? model->name : "";
  if (model->numBones > DB_XMODEL_MAX_BONES) {
    Com_Error(ERR_DROP, "model %s has %i bones (at most %i)", name, model->numBones, DB_XMODEL_MAX_BONES);
  }
  // Stands before the loop that indexes lods by this count, as the array has XMODEL_LOD_COUNT
  // elements. The field can be negative, so both ends are tested.
  if (model->numLods < 0 || model->numLods > XMODEL_LOD_COUNT) {
    Com_Error(ERR_DROP, "model %s has %i levels of detail (0 to %i)", name, model->numLods, XMODEL_LOD_COUNT);
  }
  for (int l = 0; l < model->numLods; l++) {
    // Sixteen surfaces use positions 0 to 15, which is all that 4 bits can number.
    if (model->lods[l].numsurfs > DB_XMODEL_MAX_LEVEL_SURFACES) {
      Com_Error(ERR_DROP, "model %s has %i surfaces in level %i (at most %i)", name, model->lods[l].numsurfs, l,
                DB_XMODEL_MAX_LEVEL_SURFACES);
    }
    const XModelSurfs* surfs = model->lods[l].surfs;
    // A level may have no surface record or no array and is then skipped. The walk uses the
    // record's own surfaceCount, not the LOD's numsurfs.
    for (int k = 0; surfs && surfs->surfaces && k < surfs->surfaceCount; k++) {
      // Surfaces without the blend flag have no influence counts to judge, so they take the value
      // that means good.
      const int badCount = (surfs->surfaces[k].flags & 0x04) ? DB_BadGpuInfluenceCount(surfs->surfaces[k]) : -1;
      if (badCount >= 0) {
        Com_Error(ERR_DROP, "model %s: surface %i of level %i has a vertex of %i bone influences (1 to %i)", name, k, l,
                  badCount, XSURFACE_BLEND_COUNTS);
      }
      // Runs after the influence counts have been checked. The limit depends on this model's
      // bones, so the test belongs here and not in the surface loader, where no model is known.
      if (!DB_SurfaceBonesFit(surfs->surfaces[k], model->numBones)) {
        Com_Error(ERR_DROP, "model %s: surface %i of level %i names a bone past its %i bones", name, k, l,
                  model->numBones);
      }
      // A stored surface keeps no list of its parts' triangle ranges: its one part takes them all.
      if (l == model->collisionLod && surfs->surfaces[k].numCollParts > 1) {
        // Applies only to the level used for collision. DB_SurfaceIndexView clears the part list
        // pointer, so a count of 2 or more would promise ranges that do not exist, while 0 and 1
        // pass.
        Com_Error(ERR_DROP, "model %s: surface %i of level %i has %i collision parts (a stored surface holds 1)", name,
                  k, l, surfs->surfaces[k].numCollParts);
      }
      // The skinning reads a surface's shape weights from the model's first one on, in an
      // instance buffer that holds the model's count of them.
      const XModelSurface& surface = surfs->surfaces[k];
      // A surface with 6 blend shapes on a model with 4 targets is refused, as the fifth and sixth
      // weight would lie past the model's share. A surface whose blendShapes pointer is null
      // passes whatever its count.
      if (surface.blendShapes && surface.blendShapeCount > model->numBlendShapeTargets) {
        Com_Error(ERR_DROP, "model %s: surface %i of level %i has %i blend shapes, past its %i", name, k, l,
                  surface.blendShapeCount, model->numBlendShapeTargets);
      }
    }
  }
}

// The one definition here with its own load function, since its checks need several resolved
// records at once. Several arrays share a count and so run in parallel: baseMats and hitBoxes
// follow numBones, while materials and materialData576 follow materialCount.
static const DBRecordDef s_xmodel = {"XModel", sizeof(XModel), DB_HEADER_BLOCK, DB_FIELDS(s_xmodelFields),
                                     DB_LoadXModel};

// ---- animations ----

extern const DBRecordDef g_xanimRecord;

// Used by records nested inside an animation, which have no frame count themselves. The animation
// is found by its definition in the path, and without one the result is 0.
static uint16_t DB_AnimFrameCount(const DBRecordPath* path) {
  const uint8_t* anim = DB_FindPathRecord(path, &g_xanimRecord);
  return anim ? DB_ReadAt<uint16_t>(anim + offsetof(XAnim, numFrames)) : 0;
}
// Chooses byte or u16 key indices. DB_SelectFrameTables applies the same limit directly to the
// animation record, and the two tests must agree.
static bool DB_IsSmallAnim(const DBRecordPath* path) { return DB_AnimFrameCount(path) < XANIM_SMALL_FRAME_LIMIT; }

// key count + 1 entries: of the track head that the frames record follows.
static bool DB_TrackKeyEntries(const uint8_t*, const DBRecordPath* path, uint32_t* count) {
  // With fewer than two records on the path there is no head to read, so the count fails instead
  // of indexing before the first entry.
  if (path->depth < 2) return false;
  // Takes the last but one record of the path as the track head. This relies on the nesting of the
  // tables: another record level between head and frames would make it read the wrong bytes.
  const uint8_t* head = path->entries[path->depth - 2].record;
  *count = uint32_t{DB_ReadAt<uint16_t>(head + offsetof(XAnimTrackHead, keyCount))} + 1;
  return true;
}
// Sizes the index table and the key array of a track alike, so the two stay in step. A stored
// keyCount of 5 gives 6 entries; the widening before the + 1 lets 65535 become 65536 instead of 0.
constexpr DBCount DB_KEY_ENTRIES = DB_CountOf(DB_TrackKeyEntries);

// The key index table that follows a frames record: bytes in a small animation, u16 otherwise.
static const DBFieldDef s_indexTable8Fields[] = {DB_Trailing(DB_KEY_ENTRIES, 1)};
// Has no fixed part, hence the size of 0: the whole record is the trailing array. With 6 entries
// that is 6 bytes here and 12 in the u16 form.
static const DBRecordDef s_indexTable8 = {"XAnimKeyIndices8", 0, DB_NO_BLOCK, DB_FIELDS(s_indexTable8Fields), nullptr};
static const DBFieldDef s_indexTable16Fields[] = {DB_Trailing(DB_KEY_ENTRIES, 2)};
static const DBRecordDef s_indexTable16 = {"XAnimKeyIndices16", 0, DB_NO_BLOCK, DB_FIELDS(s_indexTable16Fields), nullptr};
// The position in this array is the value returned by DB_SelectIndexTable, so the order of the two
// must not change alone.
static const DBRecordDef* const s_indexTables[] = {&s_indexTable8, &s_indexTable16};
static int DB_SelectIndexTable(const uint8_t*, const DBRecordPath* path) { return DB_IsSmallAnim(path) ? 0 : 1; }
static const DBSelectDef s_indexTable = {DB_SelectIndexTable, s_indexTables, 2};

// Translation keys: 6 bytes aligned 4, or 3 bytes unaligned when the head's byte 2 is set.
static const DBFieldDef s_transKeys6Fields[] = {DB_Data(offsetof(XAnimTransFrames, keys), DB_KEY_ENTRIES, 6, 4, INL)};
// Both key layouts describe the same XAnimTransFrames and differ only in how its keys pointer is
// loaded. For 6 entries this form reads 36 bytes, the small one 18.
static const DBRecordDef s_transKeys6 = {"XAnimTransKeys6", sizeof(XAnimTransFrames), DB_NO_BLOCK,
                                         DB_FIELDS(s_transKeys6Fields), nullptr};
static const DBFieldDef s_transKeys3Fields[] = {DB_Data(offsetof(XAnimTransFrames, keys), DB_KEY_ENTRIES, 3, 1, INL)};
static const DBRecordDef s_transKeys3 = {"XAnimTransKeys3", sizeof(XAnimTransFrames), DB_NO_BLOCK,
                                         DB_FIELDS(s_transKeys3Fields), nullptr};
static const DBRecordDef* const s_transKeys[] = {&s_transKeys6, &s_transKeys3};
static int DB_SelectTransKeys(const uint8_t*, const DBRecordPath* path) {
  // -1 names none of the layouts. It is returned when the path holds no track head to decide from.
  if (path->depth < 2) return -1;
  // Any non-zero byte selects the 3-byte layout, which stands second in s_transKeys.
  return path->entries[path->depth - 2].record[offsetof(XAnimTrackHead, smallTranslation)] ? 1 : 0;
}
static const DBSelectDef s_transKeyKind = {DB_SelectTransKeys, s_transKeys, 2};

// The index table comes before the keys, and both are sized by DB_KEY_ENTRIES. Two independent
// choices are made: the frame count sets the index width, the track head sets the key size.
static const DBFieldDef s_transFramesFields[] = {DB_Select(32, &s_indexTable),
                                                 DB_Select(offsetof(XAnimTransFrames, keys), &s_transKeyKind)};
static const DBRecordDef s_transFrames = {"XAnimTransFrames", sizeof(XAnimTransFrames), DB_NO_BLOCK,
                                          DB_FIELDS(s_transFramesFields), nullptr};
// Differs from the rot4 form only in the key size, 4 bytes against 8. Rotations have no small
// form, so the keys need no selection.
static const DBFieldDef s_rot2FramesFields[] = {DB_Select(8, &s_indexTable),
                                                DB_Data(offsetof(XAnimRotFrames, keys), DB_KEY_ENTRIES, 4, 4, INL)};
static const DBRecordDef s_rot2Frames = {"XAnimRot2Frames", sizeof(XAnimRotFrames), DB_NO_BLOCK,
                                         DB_FIELDS(s_rot2FramesFields), nullptr};
static const DBFieldDef s_rot4FramesFields[] = {DB_Select(8, &s_indexTable),
                                                DB_Data(offsetof(XAnimRotFrames, keys), DB_KEY_ENTRIES, 8, 4, INL)};
static const DBRecordDef s_rot4Frames = {"XAnimRot4Frames", sizeof(XAnimRotFrames), DB_NO_BLOCK,
                                         DB_FIELDS(s_rot4FramesFields), nullptr};

// A track's head is followed at once by its constant (no keys) or its frames record.
static int DB_SelectTrackKeys(const uint8_t* head, const DBRecordPath*) {
  // The result indexes the Kinds array made by DB_TRACK, where the constant comes first. A stored
  // count of 0 means no frames record follows, and reading one would consume the bytes of the next
  // item.
  return DB_ReadAt<uint16_t>(head + offsetof(XAnimTrackHead, keyCount)) == 0 ? 0 : 1;
}
// Builds the whole family for one track type: an 8-byte head whose selection leads to a constant
// or a keyed variant. Each variant also has size 8 because it describes the same head again, and
// adds only what trails it. The frames definition must exist before the macro is used, as its
// address is taken.
#define DB_TRACK(table, record, constantBytes, frames)                                                        \
  static const DBFieldDef table##ConstantFields[] = {DB_Trailing(DB_Fixed(1), constantBytes)};                \
  static const DBRecordDef table##Constant = {record "Constant", 8, DB_NO_BLOCK, DB_FIELDS(table##ConstantFields), \
                                              nullptr};                                                        \
  static const DBFieldDef table##KeyedFields[] = {DB_TrailingRecords(DB_Fixed(1), &frames)};                  \
  static const DBRecordDef table##Keyed = {record "Keyed", 8, DB_NO_BLOCK, DB_FIELDS(table##KeyedFields), nullptr}; \
  static const DBRecordDef* const table##Kinds[] = {&table##Constant, &table##Keyed};                          \
  static const DBSelectDef table##Kind = {DB_SelectTrackKeys, table##Kinds, 2};                               \
  static const DBFieldDef table##Fields[] = {DB_Select(8, &table##Kind)};                                     \
  static const DBRecordDef table = {record, 8, DB_NO_BLOCK, DB_FIELDS(table##Fields), nullptr};
// The constant of a rotation track has the size of one key, 4 or 8 bytes. A constant translation
// takes 12 bytes, which is larger than either key form.
DB_TRACK(s_transTrack, "XAnimTransTrack", 12, s_transFrames)
DB_TRACK(s_rot2Track, "XAnimRot2Track", 4, s_rot2Frames)
DB_TRACK(s_rot4Track, "XAnimRot4Track", 8, s_rot4Frames)
#undef DB_TRACK

static const DBFieldDef s_motionTracksFields[] = {
    DB_Records(offsetof(XAnimMotionTracks, translation), DB_Fixed(1), &s_transTrack, 4, INL),
    DB_Records(offsetof(XAnimMotionTracks, rotation2), DB_Fixed(1), &s_rot2Track, 4, INL),
    DB_Records(offsetof(XAnimMotionTracks, rotation4), DB_Fixed(1), &s_rot4Track, 4, INL),
};
// The three tracks are separate pointers to single records. Each track decides for itself between
// constant and keys, so one animation can mix both.
static const DBRecordDef s_motionTracks = {"XAnimMotionTracks", sizeof(XAnimMotionTracks), DB_NO_BLOCK,
                                           DB_FIELDS(s_motionTracksFields), nullptr};

static const DBFieldDef s_notetrackFields[] = {DB_ScriptString(offsetof(XAnimNotetrack, name))};
static const DBRecordDef s_notetrack = {"XAnimNotetrack", sizeof(XAnimNotetrack), DB_NO_BLOCK,
                                        DB_FIELDS(s_notetrackFields), nullptr};

static const DBFieldDef s_frameTables8Fields[] = {
    DB_Data(offsetof(XAnim, bigFrameTables), DB_U32At(offsetof(XAnim, frameTablesCount)), 1, 1, INL)};
// The size is that of XAnim because this describes the animation itself, with just one of its
// fields. It serves as a variant for the selection and shares bigFrameTables and frameTablesCount
// with the u16 form: a count of 10 is 10 bytes here and 20 there.
static const DBRecordDef s_frameTables8 = {"XAnimFrameTables8", sizeof(XAnim), DB_NO_BLOCK,
                                           DB_FIELDS(s_frameTables8Fields), nullptr};
static const DBFieldDef s_frameTables16Fields[] = {
    DB_Data(offsetof(XAnim, bigFrameTables), DB_U32At(offsetof(XAnim, frameTablesCount)), 2, 2, INL)};
static const DBRecordDef s_frameTables16 = {"XAnimFrameTables16", sizeof(XAnim), DB_NO_BLOCK,
                                            DB_FIELDS(s_frameTables16Fields), nullptr};
static const DBRecordDef* const s_frameTables[] = {&s_frameTables8, &s_frameTables16};
static int DB_SelectFrameTables(const uint8_t* anim, const DBRecordPath*) {
  // Reads the frame count straight from the record, which is the animation, with no search through
  // the path. The result follows the order of s_frameTables.
  return DB_ReadAt<uint16_t>(anim + offsetof(XAnim, numFrames)) < XANIM_SMALL_FRAME_LIMIT ? 0 : 1;
}
static const DBSelectDef s_frameTableKind = {DB_SelectFrameTables, s_frameTables, 2};

// S, the sum of the curve key counts at 168, which are loaded before the fields it sizes.
static bool DB_CurveKeyTotal(const uint8_t* anim, uint64_t* total) {
  // Follows a pointer in the record, so curveKeyCounts has to be resolved before any count that
  // uses this total.
  const uint16_t* counts = static_cast<const uint16_t*>(DB_PointerAt(anim, offsetof(XAnim, curveKeyCounts)));
  const uint16_t curves = DB_ReadAt<uint16_t>(anim + offsetof(XAnim, numBlendShapeCurves));
  *total = 0;
  // An animation without the array has a total of zero, whatever its number of curves.
  if (!counts) return true;
  // Summed in 64 bits. The largest sum, 65535 curves of 65535 keys, still fits the u32 that the
  // callers narrow it to.
  for (uint32_t i = 0; i < curves; i++) *total += DB_ReadAt<uint16_t>(reinterpret_cast<const uint8_t*>(counts + i));
  return true;
}
static bool DB_CurveFrameCount(const uint8_t* anim, const DBRecordPath*, uint32_t* count) {
  uint64_t total = 0;
  // The total is used unchanged: curves with 3 and 5 keys give 8 values of two bytes.
  DB_CurveKeyTotal(anim, &total);
  *count = static_cast<uint32_t>(total);
  return true;
}
static bool DB_CurveKeyCount(const uint8_t* anim, const DBRecordPath*, uint32_t* count) {
  uint64_t total = 0;
  DB_CurveKeyTotal(anim, &total);
  // Two more values per curve than DB_CurveFrameCount: the same curves of 3 and 5 keys give 8 + 4
  // = 12. Even the largest input, 65535 curves of 65535 keys, comes to exactly the highest u32 and
  // does not wrap.
  total += 2 * uint64_t{DB_ReadAt<uint16_t>(anim + offsetof(XAnim, numBlendShapeCurves))};
  *count = static_cast<uint32_t>(total);
  return true;
}
static bool DB_CurveFrameData(const uint8_t* anim, const DBRecordPath*, uint32_t* count) {
  *count = (uint32_t{DB_ReadAt<uint16_t>(anim + offsetof(XAnim, numFrames))} + 1) *
           DB_ReadAt<uint16_t>(anim + offsetof(XAnim, numBlendShapeCurves));
  // One value per curve for each of numFrames + 1 positions: 30 frames and 2 curves give 62
  // values, or 248 bytes at 4 bytes each. The highest product, 65536 x 65535, fits the u32.
  return true;
}

static const DBFieldDef s_xanimFields[] = {
    DB_String(offsetof(XAnim, name)),
    DB_ScriptStringArray(offsetof(XAnim, boneNames), DB_U8At(offsetof(XAnim, numBones)), 4, INL),
    DB_Records(offsetof(XAnim, notetracks), DB_U8At(offsetof(XAnim, notetrackCount)), &s_notetrack, 4, INL),
    DB_Records(offsetof(XAnim, motion), DB_Fixed(1), &s_motionTracks, 4, INL),
    DB_Data(offsetof(XAnim, indices8), DB_U16At(offsetof(XAnim, indices8Count)), 1, 1, INL),
    DB_Data(offsetof(XAnim, indices16), DB_U16At(offsetof(XAnim, indices16Count)), 2, 2, INL),
    DB_Data(offsetof(XAnim, ranges), DB_U16At(offsetof(XAnim, rangesCount)), 4, 4, INL),
    DB_Data(offsetof(XAnim, keys16), DB_U32At(offsetof(XAnim, keys16Count)), 2, 2, INL),
    DB_Data(offsetof(XAnim, keys8), DB_U32At(offsetof(XAnim, keys8Count)), 1, 1, INL),
    DB_Data(offsetof(XAnim, data104), DB_U32At(offsetof(XAnim, data104Count)), 4, 4, INL),
    DB_Select(offsetof(XAnim, bigFrameTables), &s_frameTableKind),
    DB_String(offsetof(XAnim, name136)),
    DB_ScriptStringArray(offsetof(XAnim, curveNames), DB_U16At(offsetof(XAnim, numBlendShapeCurves)), 4, INL),
    DB_Data(offsetof(XAnim, curveScales), DB_U16At(offsetof(XAnim, numBlendShapeCurves)), 3, 1, INL),
    DB_Data(offsetof(XAnim, curveKeyCounts), DB_U16At(offsetof(XAnim, numBlendShapeCurves)), 2, 2, INL),
    DB_Data(offsetof(XAnim, curveFrames), DB_CountOf(DB_CurveFrameCount), 2, 2, INL),
    DB_Data(offsetof(XAnim, curveKeys), DB_CountOf(DB_CurveKeyCount), 2, 2, INL),
    DB_Data(offsetof(XAnim, curveData192), DB_CountOf(DB_CurveFrameData), 4, 4, INL),
    DB_Data(offsetof(XAnim, data208), DB_Fixed(1), 8, 4, INL),
};
// curveKeyCounts must stay above curveFrames and curveKeys, whose lengths are added up from its
// loaded contents. The curve arrays before it need only numBlendShapeCurves from the header. The
// definition is visible outside this table because nested records use its address to find their
// animation in the path.
const DBRecordDef g_xanimRecord = {"XAnim", sizeof(XAnim), DB_HEADER_BLOCK, DB_FIELDS(s_xanimFields), nullptr};

// ---- skeleton scripts ----

static const DBFieldDef s_skeletonDataFields[] = {
    DB_Data(8, DB_U8At(offsetof(SkeletonScriptData, counts[0])), 1, 1, INL),
    DB_Data(offsetof(SkeletonScriptData, data16), DB_U8At(offsetof(SkeletonScriptData, counts[1])), 4, 4, INL),
    DB_Data(offsetof(SkeletonScriptData, data24), DB_U8At(offsetof(SkeletonScriptData, counts[2])), 4, 4, INL),
    DB_ScriptStringArray(offsetof(SkeletonScriptData, scriptStrings), DB_U8At(offsetof(SkeletonScriptData, counts[3])),
                         4, INL),
};
// The four arrays are sized in turn by counts[0] to counts[3], bytes in the same record. The first
// holds single bytes, the next two 4-byte items, the last script strings, so a count of 5 means 5
// or 20 bytes for the plain arrays.
static const DBRecordDef s_skeletonData = {"SkeletonScriptData", sizeof(SkeletonScriptData), DB_NO_BLOCK,
                                           DB_FIELDS(s_skeletonDataFields), nullptr};
// The data record lies inside the script rather than behind a pointer, so its arrays are loaded as
// part of the script, between the name and data56.
static const DBFieldDef s_skeletonScriptFields[] = {
    DB_String(offsetof(SkeletonScript, name)),
    DB_Embedded(offsetof(SkeletonScript, data), &s_skeletonData),
    DB_Data(offsetof(SkeletonScript, data56), DB_I32At(offsetof(SkeletonScript, count56)), 4, 4, INL),
};
static const DBRecordDef s_skeletonScript = {"SkeletonScript", sizeof(SkeletonScript), DB_HEADER_BLOCK,
                                             DB_FIELDS(s_skeletonScriptFields), nullptr};

// The entry points of all the tables above; nested records are reached only through one of these.
// The XMODELSURFS row is the type that the LODs of a model refer to, and model parts refer back to
// the XMODEL row.
const DBAssetDef g_modelAssetDefs[] = {
    {ASSET_TYPE_XMODEL, &s_xmodel, 4, nullptr},
    {ASSET_TYPE_XMODELSURFS, &s_surfs, 4, nullptr},
    {ASSET_TYPE_XANIM, &g_xanimRecord, 4, nullptr},
    {ASSET_TYPE_SKELETONSCRIPT, &s_skeletonScript, 4, nullptr},
};
// Computed from the array, so a row added above is counted without a change here.
const int g_modelAssetDefCount = static_cast<int>(sizeof(g_modelAssetDefs) / sizeof(g_modelAssetDefs[0]));
