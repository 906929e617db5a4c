// Stored records of the data assets: string tables, structured data definitions, virtual
// leaderboards, vector fields, TrueType fonts and surface effects, and the zone's
// renderer-state record that the asset list leads to. Here "shared" pointers may be stream
// offsets; the others are inline whenever non-zero.

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "core/platform/com_error.h"
#include "database/db_stringtable.h"
#include "database/load/db_shared_records.h"
#include "fx/fx_vector_field.h"
#include "render/resources/r_zone_state.h"

// Describes in constant tables how the stored form of each data asset is laid out, so that one
// shared reader can follow pointers, counts and nested records without code of its own per type.
// Element records come first and the headers leading to them after, down to g_dataAssetDefs, which
// pairs an asset type with its header record and, for two types, a function that gets the header:
// structured data is sorted there and vector fields are checked. The renderer-state record is no
// asset and is reached through g_zoneRendererStateRefRecord; its table mixes data with actions
// that make renderer objects, so its order matters.
#define DB_FIELDS(array) array, static_cast<int>(sizeof(array) / sizeof(array[0]))

constexpr DBPointerForm INL = DB_PTR_NONZERO_INLINE;
constexpr DBPointerForm SHR = DB_PTR_SHARED;
// Asset headers name this block. Records that lie inside a header, an array or another record use
// DB_NO_BLOCK instead.
constexpr int8_t DB_HEADER_BLOCK = DB_RECORD_BLOCK_DATA;
constexpr int8_t RUNTIME = DB_RECORD_BLOCK_RUNTIME;

// ---- string tables ----

// A cell's hash after its text pointer is plain data.
static const DBFieldDef s_stringTableCellFields[] = {DB_String(offsetof(StringTableCell, string))};
static const DBRecordDef s_stringTableCell = {"StringTableCell", sizeof(StringTableCell), DB_NO_BLOCK,
                                              DB_FIELDS(s_stringTableCellFields), nullptr};

// rows x columns cells, row-major.
static const DBFieldDef s_stringTableFields[] = {
    DB_String(offsetof(StringTable, name)),
    DB_Records(offsetof(StringTable, values),
               DB_U32Product(offsetof(StringTable, rowCount), offsetof(StringTable, columnCount)), &s_stringTableCell,
               4, INL),
};
// The product of both counts sizes the cell array: 3 rows of 4 columns are 12 cells, and row 2,
// column 1 is cell 2 x 4 + 1 = 9. A zero in either count gives no cells.
static const DBRecordDef s_stringTable = {"StringTable", sizeof(StringTable), DB_HEADER_BLOCK,
                                          DB_FIELDS(s_stringTableFields), nullptr};

// ---- structured data definitions ----

static const DBFieldDef s_structuredEntryFields[] = {DB_ScriptString(0)};
// Enum entries and struct members both start with a script-string id, so one field list serves
// both. Only the record size differs, and it is the stride of the array: 8 bytes here, 20 for a
// member.
static const DBRecordDef s_structuredEnumEntry = {"StructuredDataEnumEntry", 8, DB_NO_BLOCK,
                                                  DB_FIELDS(s_structuredEntryFields), nullptr};
static const DBRecordDef s_structuredMember = {"StructuredDataStructProperty", 20, DB_NO_BLOCK,
                                               DB_FIELDS(s_structuredEntryFields), nullptr};

static const DBFieldDef s_structuredEnumFields[] = {DB_Records(8, DB_I32At(0), &s_structuredEnumEntry, 4, INL)};
static const DBRecordDef s_structuredEnum = {"StructuredDataEnum", 16, DB_NO_BLOCK, DB_FIELDS(s_structuredEnumFields), nullptr};
static const DBFieldDef s_structuredStructFields[] = {DB_Records(8, DB_I32At(0), &s_structuredMember, 4, INL)};
static const DBRecordDef s_structuredStruct = {"StructuredDataStruct", 24, DB_NO_BLOCK,
                                               DB_FIELDS(s_structuredStructFields), nullptr};

// Four counted arrays, each with its signed count 8 bytes before its pointer.
// StructuredData_SortLists walks the first two with literal offsets and strides, so a change of
// layout here or in the enum and struct records has to be made there too.
static const DBFieldDef s_structuredVersionFields[] = {
    DB_Records(16, DB_I32At(8), &s_structuredEnum, 4, INL),
    DB_Records(32, DB_I32At(24), &s_structuredStruct, 4, INL),
    DB_Data(48, DB_I32At(40), 16, 4, INL),
    DB_Data(64, DB_I32At(56), 16, 4, INL),
};
static const DBRecordDef s_structuredVersion = {"StructuredDataDefVersion", 88, DB_NO_BLOCK,
                                                DB_FIELDS(s_structuredVersionFields), nullptr};

static const DBFieldDef s_structuredDefFields[] = {
    DB_String(0),
    DB_Records(16, DB_U32At(8), &s_structuredVersion, 4, INL),
};
static const DBRecordDef s_structuredDef = {"StructuredDataDef", 24, DB_HEADER_BLOCK, DB_FIELDS(s_structuredDefFields), nullptr};

// count elements of Size bytes at list, in ascending order of the signed script-string id at
// the start of each; equal ids keep their order.
template <size_t Size>
static void DB_SortByScriptString(uint8_t* list, int32_t count) {
  // The count is signed, so a negative one returns here as well, before it could become a huge
  // size_t below.
  if (!list || count < 2) return;
  // The elements are copied out as whole byte arrays, so that the sort moves the data behind an id
  // together with it and needs no alignment from list.
  std::vector<std::array<uint8_t, Size>> elements(static_cast<size_t>(count));
  memcpy(elements.data(), list, Size * static_cast<size_t>(count));
  std::stable_sort(elements.begin(), elements.end(), [](const auto& a, const auto& b) {
    // The casts make the order signed: an id stored as 0xFFFFFFFF counts as -1 and comes before 0.
    // A lookup that halves the range has to compare the same way.
    return static_cast<int32_t>(DB_RecordU32(a.data())) < static_cast<int32_t>(DB_RecordU32(b.data()));
  });
  memcpy(list, elements.data(), Size * static_cast<size_t>(count));
}

// Lookups search the member and entry arrays by id.
void StructuredData_SortLists(void* header) {
  // Follows the header's pointers down to the lists, so they must lead to memory already and the
  // ids must have their final values: ids changed after the sort would break the order.
  const uint8_t* def = static_cast<const uint8_t*>(header);
  const uint8_t* versions = DB_RecordPointer(def, 16);
  for (uint32_t v = 0; versions && v < DB_RecordU32(def + 8); v++) {
    // The index is widened before the multiplication, as 32 bits would wrap from version
    // 48,806,447 on. Version 2 starts at byte 176, with its enum count at 184 and its enum pointer
    // at 192.
    const uint8_t* version = versions + uint64_t{v} * 88;
    const uint8_t* enums = DB_RecordPointer(version, 16);
    // A null array or a count of zero or less skips the loop.
    for (int32_t e = 0; enums && e < static_cast<int32_t>(DB_RecordU32(version + 8)); e++) {
      const uint8_t* en = enums + uint64_t(e) * 16;
      // The template argument is the stride of the list and has to equal the size in
      // s_structuredEnumEntry. With another value the sort would cut elements apart.
      DB_SortByScriptString<8>(DB_RecordPointer(en, 8), static_cast<int32_t>(DB_RecordU32(en)));
    }
    const uint8_t* structs = DB_RecordPointer(version, 32);
    for (int32_t s = 0; structs && s < static_cast<int32_t>(DB_RecordU32(version + 24)); s++) {
      const uint8_t* st = structs + uint64_t(s) * 24;
      // Struct members are 20 bytes, as in s_structuredMember.
      DB_SortByScriptString<20>(DB_RecordPointer(st, 8), static_cast<int32_t>(DB_RecordU32(st)));
    }
  }
}

// ---- virtual leaderboards, vector fields, fonts, surface effects ----

static const DBFieldDef s_virtualLeaderboardFields[] = {
    DB_String(0),
    DB_String(8),
    DB_Records(24, DB_I32At(32), &g_virtualLeaderboardColumnRecord, 4, INL),
};
static const DBRecordDef s_virtualLeaderboard = {"VirtualLeaderboardDef", 40, DB_HEADER_BLOCK,
                                                 DB_FIELDS(s_virtualLeaderboardFields), nullptr};

// Gives the number of cells as the product of three dimensions and returns false when it does not
// fit 32 bits. A volume of 32 x 32 x 32 has 32,768 cells, which at 16 bytes each take 524,288
// bytes.
static bool DB_VectorFieldCells(const uint8_t* volume, const DBRecordPath*, uint32_t* count) {
  // This product may itself wrap, so the tests below divide instead of trusting it: 65,536 x
  // 65,536 fails the first, since 4,294,967,295 / 65,536 is 65,535. Taking at least 1 as divisor
  // lets a zero dimension through as zero cells.
  const uint64_t cells = uint64_t{DB_RecordU32(volume + 52)} * DB_RecordU32(volume + 48) * DB_RecordU32(volume + 44);
  *count = static_cast<uint32_t>(cells);
  // Three u32 can pass 64 bits: each factor is checked first.
  return DB_RecordU32(volume + 52) <= UINT32_MAX / std::max(1u, DB_RecordU32(volume + 48)) &&
         uint64_t{DB_RecordU32(volume + 52)} * DB_RecordU32(volume + 48) <= UINT32_MAX / std::max(1u, DB_RecordU32(volume + 44)) &&
         cells <= UINT32_MAX;
}
static const DBFieldDef s_vectorFieldVolumeFields[] = {DB_Data(0, DB_CountOf(DB_VectorFieldCells), 16, 4, SHR)};
static const DBRecordDef s_vectorFieldVolume = {"VectorFieldVolume", 80, DB_NO_BLOCK, DB_FIELDS(s_vectorFieldVolumeFields),
                                                nullptr};
static const DBFieldDef s_vectorFieldFields[] = {
    DB_String(0),
    DB_Records(8, DB_U32At(40), &s_vectorFieldVolume, 16, SHR),
};
static const DBRecordDef s_vectorField = {"VectorField", 48, DB_HEADER_BLOCK, DB_FIELDS(s_vectorFieldFields), nullptr};

// The boxes' sample counts sized their data; what is left to check is what sampling divides by.
static void DB_CheckVectorField(void* header) {
  const auto* field = static_cast<const VectorField*>(header);
  uint32_t bad = 0;
  if (!FX_ValidateVectorField(field, &bad))
    Com_Error(ERR_DROP, "vector field %s: box %u has no samples or a cell size that is not positive", field->name, bad);
}

// The font file's bytes and one more.
static const DBFieldDef s_ttfFields[] = {
    DB_String(0),
    DB_Data(16, DB_U32At(8, 1), 1, 1, INL),
};
// The size at 8 has one added to it, so a font of 1,000 bytes takes 1,001 and even a size of zero
// takes one.
static const DBRecordDef s_ttf = {"TtfFont", 32, DB_HEADER_BLOCK, DB_FIELDS(s_ttfFields), nullptr};

// Six tables of 53 effects, one per surface type.
constexpr uint32_t DB_SURFACE_FX_TABLES = 6;
constexpr uint32_t DB_SURFACE_FX_PER_TABLE = 53;
static const DBFieldDef s_surfaceFxTablesFields[] = {
    DB_AssetRef(0, ASSET_TYPE_FX, DB_SURFACE_FX_TABLES * DB_SURFACE_FX_PER_TABLE)};
// One flat run of 6 x 53 = 318 effect references, 2,544 bytes. Table t, surface s is at index t x
// 53 + s.
static const DBRecordDef s_surfaceFxTables = {"SurfaceFxTables", DB_SURFACE_FX_TABLES * DB_SURFACE_FX_PER_TABLE * 8,
                                              DB_NO_BLOCK, DB_FIELDS(s_surfaceFxTablesFields), nullptr};
static const DBFieldDef s_surfaceFxFields[] = {
    DB_String(0),
    DB_Records(8, DB_Fixed(1), &s_surfaceFxTables, 4, INL),
};
static const DBRecordDef s_surfaceFx = {"SurfaceFx", 16, DB_HEADER_BLOCK, DB_FIELDS(s_surfaceFxFields), nullptr};

// ---- the zone's renderer-state record ----

// Each table's objects are made into its slot array, when there is one.
static void DB_ZoneStateTable1(uint8_t* state, const DBRecordPath*) {
  // The count is at 0, the 8-byte source entries at 8 and the slots at 24. A null slot array means
  // that nothing is made.
  if (uint8_t* slots = DB_RecordPointer(state, 24)) R_CreateZoneStateTable1(slots, DB_RecordPointer(state, 8), DB_RecordU32(state));
}
static void DB_ZoneStateTable2(uint8_t* state, const DBRecordPath*) {
  if (uint8_t* slots = DB_RecordPointer(state, 32)) R_CreateZoneStateTable2(slots, DB_RecordPointer(state, 16), DB_RecordU32(state + 4));
}
// The three kinds lie side by side, so Kind gives all offsets: kind 2 has its count at 48, its
// source values at 72 and its slots at 96. The field table must keep this spacing.
template <uint32_t Kind>
static void DB_ZoneStateObjects(uint8_t* state, const DBRecordPath*) {
  if (uint8_t* slots = DB_RecordPointer(state, 80 + 8 * Kind)) {
    R_CreateZoneStateObjects(Kind, slots, DB_RecordPointer(state, 56 + 8 * Kind), DB_RecordU32(state + 40 + 4 * Kind));
  }
}

// Takes an ordinary record array and moves it to the run-time block, which is zero-filled: the
// slots start empty and the action that follows fills them.
constexpr DBFieldDef DB_ZoneStateSlots(uint16_t at, DBCount count) {
  DBFieldDef field = DB_Records(at, count, &g_gfxRuntimeSlotRecord, 4, INL);
  field.block = RUNTIME;
  return field;
}

// An action reads the source array and writes the slots, so both entries have to stand before it.
// Source and slots take the same count field, which gives each source entry its own slot.
static const DBFieldDef s_zoneStateFields[] = {
    DB_Data(8, DB_U32At(0), 8, 4, INL),
    DB_Data(16, DB_U32At(4), 12, 4, INL),
    DB_ZoneStateSlots(24, DB_U32At(0)),
    DB_Action(24, DB_ZoneStateTable1),
    DB_ZoneStateSlots(32, DB_U32At(4)),
    DB_Action(32, DB_ZoneStateTable2),
    DB_Data(56, DB_U32At(40), 4, 4, INL),
    DB_Data(64, DB_U32At(44), 4, 4, INL),
    DB_Data(72, DB_U32At(48), 4, 4, INL),
    DB_ZoneStateSlots(80, DB_U32At(40)),
    DB_Action(80, DB_ZoneStateObjects<0>),
    DB_ZoneStateSlots(88, DB_U32At(44)),
    DB_Action(88, DB_ZoneStateObjects<1>),
    DB_ZoneStateSlots(96, DB_U32At(48)),
    DB_Action(96, DB_ZoneStateObjects<2>),
};
static const DBRecordDef s_zoneState = {"ZoneRendererState", 104, DB_NO_BLOCK, DB_FIELDS(s_zoneStateFields), nullptr};

// The 8-byte pointer that the asset list's pointer leads to.
static const DBFieldDef s_zoneStateRefFields[] = {DB_Records(0, DB_Fixed(1), &s_zoneState, 4, INL)};
const DBRecordDef g_zoneRendererStateRefRecord = {"ZoneRendererStateRef", 8, DB_NO_BLOCK, DB_FIELDS(s_zoneStateRefFields),
                                                  nullptr};

// The last member, where set, is called with the asset's header. Structured data has its lists
// sorted by it, and a vector field that fails its check ends the load with an ERR_DROP error.
const DBAssetDef g_dataAssetDefs[] = {
    {ASSET_TYPE_STRINGTABLE, &s_stringTable, 4, nullptr},
    {ASSET_TYPE_STRUCTUREDDATADEF, &s_structuredDef, 4, StructuredData_SortLists},
    {ASSET_TYPE_VIRTUALLEADERBOARDDEF, &s_virtualLeaderboard, 4, nullptr},
    {ASSET_TYPE_VECTORFIELD, &s_vectorField, 16, DB_CheckVectorField},
    {ASSET_TYPE_TTF, &s_ttf, 4, nullptr},
    {ASSET_TYPE_SURFACEFX, &s_surfaceFx, 4, nullptr},
};
const int g_dataAssetDefCount = static_cast<int>(sizeof(g_dataAssetDefs) / sizeof(g_dataAssetDefs[0]));
