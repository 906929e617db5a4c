// Stored records of the graphics world map: the 2864-byte header with its cells, draw data,
// light grid, lighting and run-time lists, and the renderer objects made while it loads. Here
// "shared" pointers may be stream offsets; the others are inline whenever non-zero. Counts name
// a field of the record that holds the pointer unless they are the header's; memory that exists
// only at run time lies in the zero-filled block.

#include <cstring>

#include "database/load/db_shared_records.h"
#include "database/zone/db_zone.h"
#include "render/draw/r_subdiv.h"
#include "render/frontend/r_occlusion.h"
#include "render/resources/r_buffers.h"

// Describes the graphics world map to a table-driven loader and supplies the small functions the
// tables call. Each record definition pairs a size with a field table. A field takes its element
// count from a number in its own record or from a count function, which can climb the record path
// to the header, draw data or lighting record. Action entries build vertex and index buffers,
// views and occlusion data from arrays loaded by earlier entries, so table order is part of the
// format. A count function that returns false has refused the input, and its count must not be
// used.
#define DB_FIELDS(array) array, static_cast<int>(sizeof(array) / sizeof(array[0]))

constexpr DBPointerForm INL = DB_PTR_NONZERO_INLINE;
constexpr DBPointerForm SHR = DB_PTR_SHARED;
// The header is the one record defined here that names a block of its own. Its sub-records pass
// DB_NO_BLOCK, and a run-time array names RUNTIME on its own field.
constexpr int8_t DB_HEADER_BLOCK = DB_RECORD_BLOCK_DATA;
constexpr int8_t RUNTIME = DB_RECORD_BLOCK_RUNTIME;

// Declared ahead of its definition because the count functions use its address to find the header
// on the path, while its field table at the end needs the sub-records that use those functions.
extern const DBRecordDef g_gfxMapRecord;

namespace {

// A count taken as a 64-bit value: refused when negative or past 32 bits.
bool Fits(int64_t value, uint32_t* count) {
  *count = static_cast<uint32_t>(value);
  // The count has already been stored, cut to 32 bits, when this test runs: -1 leaves 4294967295
  // behind and returns false. Callers must go by the result, not by the stored number.
  return value >= 0 && value <= UINT32_MAX;
}

// At is a byte offset into the header. Making it a template argument gives each offset its own
// function with the plain signature that DB_CountOf takes. The nearest record is ignored, since
// the count lives further up the path.
template <uint16_t At>
bool HeaderU32(const uint8_t*, const DBRecordPath* path, uint32_t* count) {
  const uint8_t* map = DB_FindPathRecord(path, &g_gfxMapRecord);
  return map && Fits(DB_RecordU32(map + At), count);
}

// Differs from HeaderU32 in the sign: a stored 0xFFFFFFFF is read as -1 and refused here, where
// HeaderU32 would pass it on as 4294967295.
template <uint16_t At>
bool HeaderI32(const uint8_t*, const DBRecordPath* path, uint32_t* count) {
  const uint8_t* map = DB_FindPathRecord(path, &g_gfxMapRecord);
  return map && Fits(static_cast<int32_t>(DB_RecordU32(map + At)), count);
}

// Visibility words: one bit per cell in whole 32-bit words.
int64_t CellWords(const uint8_t* map) { return (int64_t{DB_RecordU32(map + 96)} + 31) >> 5; }
// The record passed in is the header itself, because the fields that use this count belong to the
// header's own table, so no path lookup is needed. With 33 cells CellWords gives (33 + 31) >> 5 =
// 2 words; with none it gives 0.
bool CellBitWords(const uint8_t* map, const DBRecordPath*, uint32_t* count) { return Fits(CellWords(map), count); }
// One row of visibility words for each cell: 33 cells need 2 words a row, so 66 words in total.
// The product is formed in 64 bits, so a count past 32 bits is refused rather than wrapped.
bool CellBitRows(const uint8_t* map, const DBRecordPath*, uint32_t* count) {
  return Fits(CellWords(map) * DB_RecordU32(map + 96), count);
}

// Surfaces past the first of the world (u32 at 56 less the u32 at 52).
int64_t SurfaceSpan(const uint8_t* map) { return int64_t{DB_RecordU32(map + 56)} - DB_RecordU32(map + 52); }
// Gives 8192 elements for each surface past the first. With 10 at 56 and 7 at 52 the span is 3 and
// the count 16384. A span of 1 gives 0, while an empty or reversed span goes negative and is
// refused.
bool SurfaceBlocks(const uint8_t* map, const DBRecordPath*, uint32_t* count) {
  return Fits(SurfaceSpan(map) * 8192 - 8192, count);
}
template <uint16_t At>
bool SurfaceRows(const uint8_t* map, const DBRecordPath*, uint32_t* count) {
  // The sign is tested before multiplying because a zero at At would hide it: an empty span gives
  // -1 row, and -1 * 0 is 0, which Fits would accept. A span of 3 with 5 at At gives 2 * 5 = 10.
  const int64_t rows = SurfaceSpan(map) - 1;
  return rows >= 0 && Fits(rows * DB_RecordU32(map + At), count);
}

}  // namespace

// ---- sub-records of the header ----

static const DBFieldDef s_imageSetFields[] = {
    DB_Data(8, DB_I32At(0), 4, 4, INL),
    DB_AssetRef(16, ASSET_TYPE_IMAGE),
};
// DB_FIELDS expands to two initialisers, the table and its length. It needs a real array, as
// sizeof on a pointer would give a wrong length.
static const DBRecordDef s_imageSet = {"GfxMapImageSet", 56, DB_NO_BLOCK, DB_FIELDS(s_imageSetFields), nullptr};

// Embedded at 96 of the header, so its own offset 0 is the header's cell count at 96. The run-time
// array therefore gets 2048 bytes per cell. The other two arrays take their counts from the
// header's 20 and 24, which lie outside this block and need the path.
static const DBFieldDef s_indexBlockFields[] = {
    DB_Data(8, DB_CountOf(HeaderI32<20>), 20, 4, SHR),
    DB_Data(16, DB_CountOf(HeaderI32<24>), 2, 2, INL),
    DB_Data(24, DB_U32At(0), 2048, 4, INL, RUNTIME),
};
static const DBRecordDef s_indexBlock = {"GfxMapIndexBlock", 32, DB_NO_BLOCK, DB_FIELDS(s_indexBlockFields), nullptr};

static const DBFieldDef s_cellEntryFields[] = {DB_Data(32, DB_U16At(30), 2, 2, SHR)};
static const DBRecordDef s_cellEntry = {"GfxMapCellEntry", 48, DB_NO_BLOCK, DB_FIELDS(s_cellEntryFields), nullptr};

// Element i of the pointer array at 136 leads to as many entries as the i-th count at 128.
static bool DB_CellEntryCount(const uint8_t*, const DBRecordPath* path, uint32_t* count) {
  // The counts at 128 must already be loaded, which holds because the header's table lists 128
  // before 136. Swapping those two entries would make this read through a pointer not yet
  // resolved.
  const uint8_t* map = DB_FindPathRecord(path, &g_gfxMapRecord);
  const uint8_t* counts = map ? DB_RecordPointer(map, 128) : nullptr;
  if (!counts) return false;
  // The path index is that of the current pointer in the array at 136: for index 3 the count is
  // read 12 bytes into the table. It is widened before the multiplication by 4, and a negative
  // count is refused.
  return Fits(static_cast<int32_t>(DB_RecordU32(counts + uint64_t{DB_GetPathIndex(path)} * 4)), count);
}
static const DBFieldDef s_cellEntryListFields[] = {DB_Records(0, DB_CountOf(DB_CellEntryCount), &s_cellEntry, 4, INL)};
// A record of 8 bytes that is nothing but a pointer. Treating the array of pointers at 136 as an
// array of such records lets each element have its own count.
static const DBRecordDef s_cellEntryList = {"GfxMapCellEntryList", 8, DB_NO_BLOCK, DB_FIELDS(s_cellEntryListFields), nullptr};

static const DBFieldDef s_cellPortalFields[] = {DB_Data(40, DB_U8At(52), 12, 4, INL)};
static const DBRecordDef s_cellPortal = {"GfxMapCellPortal", 80, DB_NO_BLOCK, DB_FIELDS(s_cellPortalFields), nullptr};
static const DBFieldDef s_cellFields[] = {
    DB_Records(32, DB_U16At(24), &s_cellPortal, 4, INL),
    DB_Data(40, DB_U8At(26), 1, 1, INL),
    DB_Data(48, DB_U8At(27), 1, 1, INL),
};
static const DBRecordDef s_cell = {"GfxMapCell", 56, DB_NO_BLOCK, DB_FIELDS(s_cellFields), nullptr};

static const DBFieldDef s_namedRangeFields[] = {
    DB_String(0),
    DB_Data(8, DB_U16At(20), 4, 4, INL),
};
static const DBRecordDef s_namedRange = {"GfxMapNamedRange", 24, DB_NO_BLOCK, DB_FIELDS(s_namedRangeFields), nullptr};

static const DBFieldDef s_surfaceRangeFields[] = {
    DB_Data(8, DB_U16At(0), 4, 4, INL),
    DB_Data(16, DB_U16At(2), 2, 2, INL),
};
static const DBRecordDef s_surfaceRange = {"GfxMapSurfaceRange", 24, DB_NO_BLOCK, DB_FIELDS(s_surfaceRangeFields), nullptr};

static const DBFieldDef s_primaryLightFields[] = {DB_Data(80, DB_U32At(72), 20, 4, INL)};
static const DBRecordDef s_primaryLight = {"GfxMapPrimaryLight", 88, DB_NO_BLOCK, DB_FIELDS(s_primaryLightFields), nullptr};
// The outermost of three nested levels: a set holds lights, and each light holds its own array of
// 20-byte elements counted by the u32 at 72. The header keeps one set for each unit of its count
// at 56.
static const DBFieldDef s_primaryLightSetFields[] = {DB_Records(8, DB_U32At(0), &s_primaryLight, 4, INL)};
static const DBRecordDef s_primaryLightSet = {"GfxMapPrimaryLightSet", 16, DB_NO_BLOCK,
                                              DB_FIELDS(s_primaryLightSetFields), nullptr};

static const DBFieldDef s_materialEntryFields[] = {DB_AssetRef(0, ASSET_TYPE_MATERIAL)};
static const DBRecordDef s_materialEntry = {"GfxMapMaterialEntry", 16, DB_NO_BLOCK, DB_FIELDS(s_materialEntryFields), nullptr};

static const DBFieldDef s_imageEntryFields[] = {DB_AssetRef(32, ASSET_TYPE_IMAGE)};
static const DBRecordDef s_imageEntry = {"GfxMapImageEntry", 40, DB_NO_BLOCK, DB_FIELDS(s_imageEntryFields), nullptr};

// ---- draw data ----

extern const DBRecordDef g_gfxMapDrawDataRecord;

// The two vertex blocks are embedded in the draw data, but their counts at 128 and 160 sit just
// before them and outside their bytes. The count has to be fetched from the enclosing record
// through the path.
template <uint16_t At>
static bool DB_DrawDataU32(const uint8_t*, const DBRecordPath* path, uint32_t* count) {
  const uint8_t* data = DB_FindPathRecord(path, &g_gfxMapDrawDataRecord);
  return data && Fits(DB_RecordU32(data + At), count);
}

// The bytes a loaded pointer leads to; nothing for a null one, whatever its count says.
static uint32_t DB_LoadedBytes(const uint8_t* record, uint32_t pointerAt, uint32_t count, uint32_t elementSize) {
  return DB_RecordPointer(record, pointerAt) ? static_cast<uint32_t>(uint64_t{count} * elementSize) : 0;
}

// A GPU buffer from the bytes at 0 of the 24-byte block, at 8, and its view at 16.
template <uint16_t CountAt, uint32_t ElementSize>
static void DB_DrawBlockBuffer(uint8_t* block, const DBRecordPath* path, const char* viewName) {
  // Not tested for null: both blocks are embedded in the draw data and nowhere else, so that
  // record is on the path. Embedding a block in another record would break this.
  const uint8_t* data = DB_FindPathRecord(path, &g_gfxMapDrawDataRecord);
  const uint32_t bytes = DB_LoadedBytes(block, 0, DB_RecordU32(data + CountAt), ElementSize);
  R_CreateVertexBuffer(block + 8, DB_RecordPointer(block, 0), bytes);
  // Made after the buffer because it reads the slot at 8 that the buffer call is given to fill.
  // For 100 world vertices both calls get 100 * 44 = 4400 bytes; the layer data has an element
  // size of 1, so its count is already in bytes.
  R_CreateBufferView(block + 16, DB_RecordPointer(block, 8), bytes, viewName);
}
static void DB_WorldBuffer(uint8_t* block, const DBRecordPath* path) { DB_DrawBlockBuffer<128, 44>(block, path, "worldView"); }
static void DB_LayerBuffer(uint8_t* block, const DBRecordPath* path) { DB_DrawBlockBuffer<160, 1>(block, path, "layerView"); }

static const DBFieldDef s_worldVertsFields[] = {
    DB_Data(0, DB_CountOf(DB_DrawDataU32<128>), 44, 4, INL),
    DB_Action(8, DB_WorldBuffer),
};
static const DBRecordDef s_worldVerts = {"GfxMapWorldVertices", 24, DB_NO_BLOCK, DB_FIELDS(s_worldVertsFields), nullptr};
static const DBFieldDef s_layerVertsFields[] = {
    DB_Data(0, DB_CountOf(DB_DrawDataU32<160>), 1, 4, INL),
    DB_Action(8, DB_LayerBuffer),
};
static const DBRecordDef s_layerVerts = {"GfxMapLayerVertices", 24, DB_NO_BLOCK, DB_FIELDS(s_layerVertsFields), nullptr};

static void DB_DrawIndexBuffer(uint8_t* data, const DBRecordPath*) {
  // An element size of 1 makes this a number of indices, not bytes, with zero for a null pointer.
  // The indices themselves are 2 bytes each in the field table.
  const uint32_t indices = DB_LoadedBytes(data, 200, DB_RecordU32(data + 192), 1);
  R_CreateIndexBuffer(data + 208, DB_RecordPointer(data, 200), indices);
  // The view size is rounded up to whole 4-byte words, two indices to a word: 5 indices give (5 +
  // 1) >> 1 = 3 words, or 12 bytes, and 6 give 12 as well. The sum is done in 64 bits so that
  // adding 1 cannot wrap.
  R_CreateBufferView(data + 216, DB_RecordPointer(data, 208), static_cast<uint32_t>((uint64_t{indices} + 1) >> 1) * 4,
                     "indexBufferView");
}
static void DB_DisplacementBuffer(uint8_t* data, const DBRecordPath*) {
  const uint32_t bytes = DB_LoadedBytes(data, 232, DB_RecordU32(data + 224), 16);
  R_CreateVertexBuffer(data + 240, DB_RecordPointer(data, 232), bytes);
  R_CreateBufferView(data + 248, DB_RecordPointer(data, 240), bytes, "displacementParmsView");
}

static const DBFieldDef s_drawRangeFields[] = {DB_Data(0, DB_U32At(8), 2, 2, INL)};
static const DBRecordDef s_drawRange = {"GfxMapDrawRange", 16, DB_NO_BLOCK, DB_FIELDS(s_drawRangeFields), nullptr};
static const DBFieldDef s_drawGroupFields[] = {DB_Records(16, DB_U32At(24), &s_drawRange, 4, INL)};
static const DBRecordDef s_drawGroup = {"GfxMapDrawGroup", 32, DB_NO_BLOCK, DB_FIELDS(s_drawGroupFields), nullptr};
static const DBFieldDef s_imagePairFields[] = {DB_AssetRef(0, ASSET_TYPE_IMAGE, 2)};
static const DBRecordDef s_imagePair = {"GfxMapImagePair", 16, DB_NO_BLOCK, DB_FIELDS(s_imagePairFields), nullptr};

// Several arrays share one count: 8, 16 and 24 use the u32 at 0, 40 and 48 use 32, and 64, 72 and
// 80 use 56. They are parallel arrays, so an element size can change alone but a count cannot.
// Each action follows the data it uploads.
static const DBFieldDef s_drawDataFields[] = {
    DB_AssetRefArray(8, DB_U32At(0), ASSET_TYPE_IMAGE, 8),
    DB_Records(16, DB_U32At(0), &s_drawGroup, 4, INL),
    DB_Data(24, DB_U32At(0), 24, 4, INL, RUNTIME),
    DB_Data(40, DB_U32At(32), 12, 4, INL),
    DB_Data(48, DB_U32At(32), 1, 1, INL),
    DB_Records(64, DB_U32At(56), &s_imagePair, 4, INL),
    DB_Data(72, DB_U32At(56), 24, 4, INL, RUNTIME),
    DB_Data(80, DB_U32At(56), 24, 4, INL, RUNTIME),
    DB_AssetRef(88, ASSET_TYPE_IMAGE, 2),
    DB_Embedded(136, &s_worldVerts),
    DB_Embedded(168, &s_layerVerts),
    DB_Data(200, DB_U32At(192), 2, 4, INL),
    DB_Action(208, DB_DrawIndexBuffer),
    DB_Data(232, DB_U32At(224), 16, 64, INL),
    DB_Action(240, DB_DisplacementBuffer),
};
const DBRecordDef g_gfxMapDrawDataRecord = {"GfxMapDrawData", 256, DB_NO_BLOCK, DB_FIELDS(s_drawDataFields), nullptr};

// ---- light grid ----

// Rows between the grid's lowest and highest coordinate on its major axis (the u32 at 20).
static bool DB_LightGridRows(const uint8_t* grid, const DBRecordPath*, uint32_t* count) {
  const uint32_t axis = DB_RecordU32(grid + 20);
  // Tested before the reads below, because the offsets are built from it. The lowest coordinates
  // are three 16-bit values at 8 to 13 and the highest three at 14 to 19, so an axis of 3 would
  // take a highest value for a lowest one.
  if (axis > 2) return false;
  uint16_t lo, hi;
  memcpy(&lo, grid + 8 + 2 * axis, 2);
  memcpy(&hi, grid + 14 + 2 * axis, 2);
  // Both ends are included: on axis 1, with 100 at 10 and 163 at 16, there are 64 rows. A highest
  // value one below the lowest gives 0 rows, and anything lower is refused as negative.
  return Fits(int64_t{hi} - lo + 1, count);
}

static const DBFieldDef s_lightGridTreeFields[] = {
    DB_Data(56, DB_I32At(4), 4, 4, INL),
    DB_Data(72, DB_I32At(64), 1, 1, INL),
};
static const DBRecordDef s_lightGridTree = {"GfxMapLightGridTree", 80, DB_NO_BLOCK, DB_FIELDS(s_lightGridTreeFields), nullptr};

// The three trees embedded at 840 take 3 * 80 = 240 bytes and end exactly at the record's size of
// 1080, so a change to the tree's size must be carried into this record and the header.
static const DBFieldDef s_lightGridFields[] = {
    DB_Data(32, DB_CountOf(DB_LightGridRows), 2, 2, INL),
    DB_Data(48, DB_U32At(40), 1, 1, INL),
    DB_Data(64, DB_U32At(56), 8, 4, INL),
    DB_Data(80, DB_U32At(72), 336, 4, INL),
    DB_Data(128, DB_U8At(123), 4, 4, INL),
    DB_Data(144, DB_U32At(136), 4, 4, INL),
    DB_Data(160, DB_U32At(152), 1, 1, INL),
    DB_Embedded(840, &s_lightGridTree, 3),
};
static const DBRecordDef s_lightGrid = {"GfxMapLightGrid", 1080, DB_NO_BLOCK, DB_FIELDS(s_lightGridFields), nullptr};

// ---- lighting ----

extern const DBRecordDef g_gfxMapLightingRecord;

static void DB_LightingValuesBuffer(uint8_t* values, const DBRecordPath*) {
  // Runs once the 20-byte elements at 0 are loaded. The buffer left at 8 is what DB_LightingView
  // later reads from the chosen entry.
  R_CreateVertexBuffer(values + 8, DB_RecordPointer(values, 0), DB_LoadedBytes(values, 0, DB_RecordU32(values + 16), 20));
}
static const DBFieldDef s_lightingValuesFields[] = {
    DB_Data(0, DB_U32At(16), 20, 4, INL),
    DB_Action(8, DB_LightingValuesBuffer),
};
static const DBRecordDef s_lightingValues = {"GfxMapLightingValues", 24, DB_NO_BLOCK, DB_FIELDS(s_lightingValuesFields),
                                             nullptr};

// A view over the buffer of the values entry its u32 at 0 names; an entry past the values loaded
// is bad input.
static void DB_LightingView(uint8_t* view, const DBRecordPath* path) {
  const uint8_t* lighting = DB_FindPathRecord(path, &g_gfxMapLightingRecord);
  const uint32_t index = DB_RecordU32(view);
  const uint8_t* values = lighting ? DB_RecordPointer(lighting, 704) : nullptr;
  // The u32 at 0 of the lighting record is the number of values entries, so valid indices stop one
  // short of it. The code below dereferences values and relies on the failure call not returning.
  if (!values || index >= DB_RecordU32(lighting)) DB_ZoneReadFailure();
  // 24 is the size of the values record and must change with it: index 2 selects the entry 48
  // bytes in. That entry's buffer already exists because the lighting table lists the values at
  // 704 before the views at 712.
  const uint8_t* entry = values + uint64_t{index} * 24;
  R_CreateBufferView(view + 8, DB_RecordPointer(entry, 8), DB_LoadedBytes(entry, 0, DB_RecordU32(entry + 16), 20),
                     "lightingValuesView");
  R_CreateSubdivCache(view + 16);
}
static const DBFieldDef s_lightingViewFields[] = {DB_Action(8, DB_LightingView)};
static const DBRecordDef s_lightingView = {"GfxMapLightingView", 40, DB_NO_BLOCK, DB_FIELDS(s_lightingViewFields), nullptr};

static const DBFieldDef s_lightingMaterialFields[] = {DB_AssetRef(24, ASSET_TYPE_MATERIAL)};
static const DBRecordDef s_lightingMaterial = {"GfxMapLightingMaterial", 40, DB_NO_BLOCK,
                                               DB_FIELDS(s_lightingMaterialFields), nullptr};
static const DBFieldDef s_lightingModelFields[] = {DB_AssetRef(56, ASSET_TYPE_XMODEL)};
static const DBRecordDef s_lightingModel = {"GfxMapLightingModel", 80, DB_NO_BLOCK, DB_FIELDS(s_lightingModelFields), nullptr};

// Doubled in 64 bits: 3 gives 6, while a stored 2147483648 gives 4294967296, which is refused
// instead of wrapping to 0.
static bool DB_TwiceU32At60(const uint8_t* lighting, const DBRecordPath*, uint32_t* count) {
  return Fits(int64_t{DB_RecordU32(lighting + 60)} * 2, count);
}

// Zero-filled arrays, each with its own push of the run-time block.
constexpr DBFieldDef DB_Runtime(uint16_t at, DBCount count, uint32_t size, uint8_t align = 128) {
  return DB_Data(at, count, size, align, INL, RUNTIME);
}
// Array elements here are records with a definition of their own, not raw bytes. The block is set
// on the finished field because DB_Records is not given one.
constexpr DBFieldDef DB_RuntimeSlots(uint16_t at, DBCount count) {
  DBFieldDef field = DB_Records(at, count, &g_gfxRuntimeSlotRecord, 8, INL);
  field.block = RUNTIME;
  return field;
}
// Shorthands for the lighting table: 4-byte elements on 128-byte alignment, counted by the
// lighting record's u32 at 60 or at 64. They are undefined again right after the table.
#define DB_RT60(at) DB_Runtime(at, DB_U32At(60), 4)
#define DB_RT64(at) DB_Runtime(at, DB_U32At(64), 4)

// Not in offset order: 688 and 696 come before 96, and 592 comes after 616. Sorting the entries
// would change the order in which the arrays are taken. Most are run-time memory, but 688 and 696
// are not, though they share the same count at 60. Fields counted by HeaderU32<28> depend on the
// header being on the path.
static const DBFieldDef s_lightingFields[] = {
    DB_RT60(72), DB_RT60(80), DB_RT60(88),
    DB_RT64(320), DB_RT64(328), DB_RT64(336),
    DB_Data(688, DB_U32At(60), 4, 128, INL),
    DB_Data(696, DB_CountOf(DB_TwiceU32At60), 4, 128, INL),
    DB_RT60(96), DB_RT64(344),
    DB_RT60(104), DB_RT60(112), DB_RT60(120), DB_RT60(128), DB_RT60(136), DB_RT60(144), DB_RT60(152), DB_RT60(160), DB_RT60(168),
    DB_RT64(352), DB_RT64(360), DB_RT64(368), DB_RT64(376), DB_RT64(384), DB_RT64(392), DB_RT64(400), DB_RT64(408), DB_RT64(416),
    DB_RT60(176), DB_RT60(184), DB_RT60(192), DB_RT60(200), DB_RT60(208), DB_RT60(216), DB_RT60(224), DB_RT60(232), DB_RT60(240),
    DB_RT64(424), DB_RT64(432), DB_RT64(440), DB_RT64(448), DB_RT64(456), DB_RT64(464), DB_RT64(472), DB_RT64(480), DB_RT64(488),
    DB_RT60(248), DB_RT60(256), DB_RT60(264), DB_RT60(272), DB_RT60(280), DB_RT60(288), DB_RT60(296), DB_RT60(304), DB_RT60(312),
    DB_RT64(496), DB_RT64(504), DB_RT64(512), DB_RT64(520), DB_RT64(528), DB_RT64(536), DB_RT64(544), DB_RT64(552), DB_RT64(560),
    DB_Runtime(568, DB_U32At(60, 1), 4), DB_Runtime(576, DB_U32At(60, 1), 4), DB_Runtime(584, DB_U32At(60, 1), 4),
    DB_RT64(600), DB_RT64(608), DB_RT64(616),
    DB_Runtime(592, DB_U32At(60, 1), 4),
    DB_RT64(624),
    DB_Data(632, DB_U32At(0, 1), 4, 4, INL),
    DB_RT64(640),
    DB_Data(648, DB_U32At(8), 4, 4, INL),
    DB_Data(656, DB_U32At(0), 36, 4, INL),
    DB_Records(664, DB_CountOf(HeaderU32<28>), &s_lightingMaterial, 4, INL),
    DB_Data(672, DB_CountOf(HeaderU32<28>), 36, 4, INL),
    DB_Records(680, DB_U32At(0), &s_lightingModel, 4, INL),
    DB_Records(704, DB_U32At(0), &s_lightingValues, 4, INL),
    DB_Records(712, DB_U32At(4), &s_lightingView, 4, INL),
    DB_Runtime(720, DB_CountOf(HeaderU32<28>), 16, 8),
    DB_RT64(728),
    DB_Runtime(744, DB_U32Product(740, 736), 4),
    DB_Runtime(752, DB_U32At(8), 8, 4),
    DB_RuntimeSlots(760, DB_U32At(0)),
    DB_RuntimeSlots(768, DB_U32At(0)),
};
#undef DB_RT60
#undef DB_RT64
const DBRecordDef g_gfxMapLightingRecord = {"GfxMapLighting", 784, DB_NO_BLOCK, DB_FIELDS(s_lightingFields), nullptr};

// ---- run-time lists ----

static bool DB_CellsTimesU32At0(const uint8_t* lists, const DBRecordPath* path, uint32_t* count) {
  uint32_t cells = 0;
  // The path lookup comes first, so the product is formed only once the cell count is known. With
  // 10 cells and 300 at 0, the list has 3000 elements of 4 bytes.
  return HeaderU32<96>(lists, path, &cells) && Fits(int64_t{cells} * DB_RecordU32(lists), count);
}
static bool DB_CellsTimesU32At4(const uint8_t* lists, const DBRecordPath* path, uint32_t* count) {
  uint32_t cells = 0;
  return HeaderU32<96>(lists, path, &cells) && Fits(int64_t{cells} * DB_RecordU32(lists + 4), count);
}

// Two families of lists: 32 to 56 are sized by the u32 at 0 and 64 to 88 by the u32 at 4. The
// header's counts at 2656 and 2660 also lie in this block, at its 8 and 12, so moving its leading
// numbers affects header fields too.
static const DBFieldDef s_runtimeListsFields[] = {
    DB_Runtime(16, DB_CountOf(DB_CellsTimesU32At0), 4, 4), DB_Runtime(24, DB_CountOf(DB_CellsTimesU32At4), 4, 4),
    DB_Runtime(32, DB_U32At(0), 32, 16),                    DB_Runtime(40, DB_U32At(0), 32, 16),
    DB_Runtime(48, DB_U32At(0), 32, 16),                    DB_Runtime(64, DB_U32At(4), 32, 16),
    DB_Runtime(72, DB_U32At(4), 32, 16),                    DB_Runtime(80, DB_U32At(4), 32, 16),
    DB_Runtime(56, DB_U32At(0), 32, 16),                    DB_Runtime(88, DB_U32At(4), 32, 16),
};
static const DBRecordDef s_runtimeLists = {"GfxMapRuntimeLists", 96, DB_NO_BLOCK, DB_FIELDS(s_runtimeListsFields), nullptr};

// ---- header ----

static void DB_OcclusionData(uint8_t* map, const DBRecordPath*) {
  // Needs the bytes at 2768, so its action follows that entry. With a null pointer the size passed
  // is 0, whatever the count at 2764 says.
  R_BuildOcclusionData(map + 2776, DB_RecordPointer(map, 2768), DB_LoadedBytes(map, 2768, DB_RecordU32(map + 2764), 1));
}

// Embedded records must fit the gaps between their neighbours: draw data runs from 176 for 256
// bytes to 432, the light grid for 1080 to 1512, and lighting from 1864 for 784 to 2648, where the
// run-time lists begin. Resizing one shifts the offsets after it, including those written into
// count functions such as CellWords and SurfaceSpan.
static const DBFieldDef s_gfxMapFields[] = {
    DB_String(0),
    DB_String(8),
    DB_Records(40, DB_I32At(32), &s_imageSet, 4, INL),
    DB_Embedded(96, &s_indexBlock),
    DB_Data(128, DB_U32At(96), 4, 4, INL),
    DB_Records(136, DB_U32At(96), &s_cellEntryList, 128, INL),
    DB_Records(144, DB_U32At(96), &s_cell, 4, INL),
    DB_Records(152, DB_I32At(48), &s_namedRange, 4, INL),
    DB_Data(168, DB_U32At(160), 16, 4, INL),
    DB_Embedded(176, &g_gfxMapDrawDataRecord),
    DB_Embedded(432, &s_lightGrid),
    DB_Data(1520, DB_U32At(1512), 96, 4, INL),
    DB_Records(1584, DB_I32At(1580), &s_materialEntry, 4, INL),
    DB_AssetRef(1600, ASSET_TYPE_MATERIAL, 2),
    DB_AssetRef(1768, ASSET_TYPE_IMAGE),
    DB_Runtime(1776, DB_CountOf(CellBitRows), 4, 4),
    DB_Runtime(1784, DB_CountOf(CellBitWords), 4, 4),
    DB_Runtime(1792, DB_U32At(2656), 6, 4),
    DB_Runtime(1800, DB_U32At(2660), 4, 4),
    DB_Runtime(1808, DB_CountOf(SurfaceBlocks), 4, 4),
    DB_Runtime(1816, DB_CountOf(SurfaceRows<2656>), 4, 4),
    DB_Runtime(1824, DB_CountOf(SurfaceRows<2660>), 4, 4),
    DB_Runtime(1832, DB_U32At(2656), 2, 2),
    DB_Records(1840, DB_U32At(56), &s_surfaceRange, 4, INL),
    DB_Records(1848, DB_U32At(56), &s_surfaceRange, 4, INL),
    DB_Records(1856, DB_U32At(56), &s_primaryLightSet, 4, INL),
    DB_Embedded(1864, &g_gfxMapLightingRecord),
    DB_Embedded(2648, &s_runtimeLists),
    DB_Data(2752, DB_U32At(2748), 68, 4, INL),
    DB_Data(2768, DB_U32At(2764), 1, 16, INL),
    DB_Action(2776, DB_OcclusionData),
    DB_Records(2792, DB_U32At(2784), &s_imageEntry, 4, INL),
    DB_String(2832),
    DB_String(2840),
    DB_String(2848),
    DB_String(2856),
};
const DBRecordDef g_gfxMapRecord = {"GfxMap", 2864, DB_HEADER_BLOCK, DB_FIELDS(s_gfxMapFields), nullptr};

// The header is the one record registered as an asset; the sub-records are reached through its
// field table.
const DBAssetDef g_gfxWorldAssetDefs[] = {
    {ASSET_TYPE_GFX_MAP, &g_gfxMapRecord, 4, nullptr},
};
// Derived from the array, so a new row is counted without a second edit.
const int g_gfxWorldAssetDefCount = static_cast<int>(sizeof(g_gfxWorldAssetDefs) / sizeof(g_gfxWorldAssetDefs[0]));
