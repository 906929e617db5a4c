/*
 * Compares the per-type tables and functions of the asset system with a hand-written sample of
 * rows, then sweeps every type number for rules that hold for all types with records. A type
 * number indexes the name, default-name and capacity tables directly. Names are written and read
 * back through a zeroed dummy record, so no loaded asset is needed.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "database/db_assettypes.h"

namespace {

// One expected row. A type without records has size 0, capacity 0 and no place for a name, though
// its number and type name still exist.
struct TypeRow {
  uint32_t type;
  const char* name;
  uint32_t headerSize;
  int nameOffset;  // -1: no record
  const char* defaultName;
  int capacity;
};

// Rows from the asset-type table: the first and last, every name offset other than 0, the
// singletons and the types without records.
const TypeRow kRows[] = {
    {0, "physpreset", 96, 0, "default", 128},
    {2, "physwaterpreset", 128, 0, "water_default", 16},
    {3, "phys_worldmap", 56, 0, "", 1},
    {8, "material", 592, 0, "$default", 10624},
    {13, "pixelshader", 32, 0, "default.hlsl", 72864},
    {16, "image", 104, 96, "$white", 12000},
    {19, "sndcurve", 152, 8, "default", 64},
    {20, "lpfcurve", 152, 8, "$default", 64},
    {21, "reverbsendcurve", 152, 8, "$default", 64},
    {24, "col_map_mp", 640, 0, "", 1},
    {29, "map_ents", 296, 0, "", 2},
    {33, "ui_map", 0, -1, "", 0},
    {35, "menu", 200, 8, "default_menu", 910},
    {37, "localize", 16, 8, "CGAME_UNKNOWN", 12560},
    {39, "weapon", 3616, 0, "defaultweapon_mp", 200},
    {44, "aitype", 0, -1, "", 0},
    {45, "mptype", 0, -1, "", 0},
    {46, "character", 0, -1, "", 0},
    {47, "xmodelalias", 0, -1, "", 0},
    {48, "rawfile", 24, 0, "codescripts/$default", 1024},
    {58, "addon_map_ents", 136, 0, "", 2},
    {63, "equipsndtable", 88, 0, "default", 1},
    {69, "clut", 32, 24, "clut_identity", 32},
    {70, "ttf", 32, 0, "fonts/default.otf", 16},
};

TEST(DbAssetTypes, TableRows) {
  for (const TypeRow& row : kRows) {
    SCOPED_TRACE(row.name);
    EXPECT_STREQ(g_assetTypeNames[row.type], row.name);
    EXPECT_EQ(DB_GetXAssetTypeSize(row.type), row.headerSize);
    EXPECT_STREQ(g_defaultAssetNames[row.type], row.defaultName);
    EXPECT_EQ(g_assetPoolCapacity[row.type], row.capacity);
    EXPECT_EQ(DB_IsRecordXAssetType(row.type), row.nameOffset >= 0);
    if (row.nameOffset < 0) continue;
    // The name pointer lands at the type's offset and reads back unchanged.
    alignas(16) uint8_t record[4096] = {};
    // The dummy record is larger than the biggest header listed, the 3616 bytes of "weapon", so a
    // write at any listed offset stays inside it.
    XAsset asset = {row.type, record};
    const char* name = "some/asset";
    DB_SetXAssetName(&asset, name);
    const char* stored = nullptr;
    // Read straight from the bytes, without DB_GetXAssetName, so a getter and setter that share
    // the same wrong offset cannot pass.
    std::memcpy(&stored, record + row.nameOffset, sizeof(stored));
    // Compares addresses, not text: the record has to hold the caller's pointer itself, so a name
    // must live as long as its asset.
    EXPECT_EQ(stored, name);
    EXPECT_EQ(DB_GetXAssetName(&asset), name);
  }
}

TEST(DbAssetTypes, EveryTypeWithRecordsRoundTripsItsName) {
  int withRecords = 0;
  for (uint32_t type = 0; type < ASSET_TYPE_COUNT; ++type) {
    if (!DB_IsRecordXAssetType(type)) continue;
    ++withRecords;
    alignas(16) uint8_t record[4096] = {};
    XAsset asset = {type, record};
    const char* name = g_assetTypeNames[type];
    DB_SetXAssetName(&asset, name);
    EXPECT_EQ(DB_GetXAssetName(&asset), name) << name;
    EXPECT_GT(DB_GetXAssetTypeSize(type), 0u) << name;
    // Code that sizes a buffer by XASSET_MAX_HEADER_SIZE relies on this bound; a type with a
    // larger header has to raise it.
    EXPECT_LE(DB_GetXAssetTypeSize(type), XASSET_MAX_HEADER_SIZE) << name;
  }
  // 71 types less the five without records: ui_map, aitype, mptype, character and xmodelalias.
  EXPECT_EQ(withRecords, 66);
}

TEST(DbAssetTypes, NumbersOutOfRangeAreNoTypes) {
  EXPECT_EQ(ASSET_TYPE_COUNT, 71u);
  // 71 is the first number past the end. 0xFFFFFFFF would be -1 in a signed comparison and slip
  // below the limit.
  EXPECT_FALSE(DB_IsRecordXAssetType(71));
  EXPECT_FALSE(DB_IsRecordXAssetType(0xFFFFFFFFu));
  // An unknown type gets an empty name rather than null, so the result can be printed as it is.
  EXPECT_STREQ(DB_GetXAssetTypeName(71), "");
  EXPECT_STREQ(DB_GetXAssetTypeName(70), "ttf");
}

}  // namespace
