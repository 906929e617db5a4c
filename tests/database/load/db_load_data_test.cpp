// Data assets from JSON sources and the zone's renderer-state record: structured data sorted by
// script-string id once registered, a vector field header at a multiple of 16, a font's bytes
// and one more, surface effect tables, virtual leaderboards, and a zone that stores a
// renderer-state record, which the renderer's tables are made from.

#include <gtest/gtest.h>

#include <string>

#include <algorithm>

#include "database/load/db_shared_records.h"
#include "db_load_support.h"
#include "script/scr_stringlist.h"

using namespace loadtest;

namespace {

// The ids at the start of count elements of size bytes, each with the u32 tag after it.
std::vector<std::pair<uint32_t, uint32_t>> IdsAndTags(const uint8_t* list, int count, size_t size) {
  std::vector<std::pair<uint32_t, uint32_t>> out;
  for (int i = 0; i < count; i++) out.push_back({At<uint32_t>(list, i * size), At<uint32_t>(list, i * size + 4)});
  return out;
}

// The same, in ascending order of the id as a signed value.
std::vector<std::pair<uint32_t, uint32_t>> Sorted(std::vector<std::pair<uint32_t, uint32_t>> v) {
  std::sort(v.begin(), v.end(), [](auto a, auto b) { return static_cast<int32_t>(a.first) < static_cast<int32_t>(b.first); });
  return v;
}

}  // namespace

// Members and entries stored in the order c, a, b (the zone's list holds a, b, c first, so their
// ids ascend a, b, c) come out in the order of their ids, each with its own bytes.
TEST_F(RecordLoadTest, StructuredDataSortsMembersAndEntriesById) {
  ASSERT_TRUE(Load({{"structureddatadef", "mp/sd.def", R"({"16": [{
      "16": [{"8": [{"0": "sd_a", "4": {"u32": 1}}, {"0": "sd_b", "4": {"u32": 2}}, {"0": "sd_c", "4": {"u32": 3}}]},
             {"8": [{"0": "sd_c", "4": {"u32": 30}}, {"0": "sd_a", "4": {"u32": 10}}]}],
      "32": [{"8": [{"0": "sd_c", "4": {"u32": 300}}, {"0": "sd_a", "4": {"u32": 100}}, {"0": "sd_b", "4": {"u32": 200}}]}],
      "48": {"zero": 16}}]})"}}));
  const uint8_t* def = Find(ASSET_TYPE_STRUCTUREDDATADEF, "mp/sd.def");
  ASSERT_NE(def, nullptr);
  const uint8_t* version = PtrAt(def, 16);
  const uint32_t a = SL_FindString("sd_a"), b = SL_FindString("sd_b"), c = SL_FindString("sd_c");
  ASSERT_TRUE(a && b && c);
  const std::vector<std::pair<uint32_t, uint32_t>> members = {{c, 300}, {a, 100}, {b, 200}};
  ASSERT_NE(members, Sorted(members));  // the stored order is not the sorted one
  EXPECT_EQ(IdsAndTags(PtrAt(PtrAt(version, 32), 8), 3, 20), Sorted(members));
  const std::vector<std::pair<uint32_t, uint32_t>> entries = {{c, 30}, {a, 10}};
  EXPECT_EQ(IdsAndTags(PtrAt(PtrAt(version, 16) + 16, 8), 2, 8), Sorted(entries));
  EXPECT_STREQ(SL_ConvertToString(At<uint32_t>(PtrAt(PtrAt(version, 32), 8), 0)), "sd_a");
}

// A vector field header is placed at the next multiple of 16 of the temporary block: behind a
// 200-byte header that refers to it, at 208. The holder is a test table, so the zone is written
// from records in memory.
TEST_F(RecordLoadTest, VectorFieldHeadersAlignTo16) {
  static const DBFieldDef holderFields[] = {DB_String(8), DB_AssetRef(16, ASSET_TYPE_VECTORFIELD)};
  static const DBRecordDef holder = {"VectorFieldHolder", 200, DB_RECORD_BLOCK_DATA, holderFields, 2, nullptr};
  static const DBAssetDef holderAsset = {ASSET_TYPE_MENU, &holder, 4, nullptr};
  static uint64_t placedAt = 0;
  static const DBAssetDef* real = DB_GetAssetDef(ASSET_TYPE_VECTORFIELD);
  static const DBAssetDef capture = {ASSET_TYPE_VECTORFIELD, real->header, real->headerAlignment, [](void* header) {
                                       placedAt = static_cast<uint8_t*>(header) - DB_GetStreamBlockBase(ZONE_BLOCK_TEMP);
                                     }};
  alignas(16) uint8_t cells[96] = {};
  alignas(8) uint8_t volume[80] = {};
  const uint32_t dims[3] = {2, 3, 1};
  memcpy(volume + 44, dims, sizeof(dims));
  const void* at = cells;
  memcpy(volume, &at, 8);
  alignas(16) uint8_t field[48] = {};
  const char* fieldName = "field_a";
  memcpy(field, &fieldName, 8);
  at = volume;
  memcpy(field + 8, &at, 8);
  const uint32_t one = 1;
  memcpy(field + 40, &one, 4);
  alignas(16) uint8_t menu[200] = {};
  const char* menuName = "holder";
  memcpy(menu + 8, &menuName, 8);
  at = field;
  memcpy(menu + 16, &at, 8);
  DB_SetAssetDef(ASSET_TYPE_MENU, &holderAsset);
  DB_SetAssetDef(ASSET_TYPE_VECTORFIELD, &capture);
  const bool loaded = ReadOk(Wrap(Write({{ASSET_TYPE_MENU, menu}})));
  DB_SetAssetDef(ASSET_TYPE_MENU, nullptr);
  DB_SetAssetDef(ASSET_TYPE_VECTORFIELD, nullptr);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(placedAt, 208u);
  const uint8_t* loadedField = Find(ASSET_TYPE_VECTORFIELD, "field_a");
  ASSERT_NE(loadedField, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(PtrAt(loadedField, 8)) % 16, 0u);
  EXPECT_EQ(At<uint32_t>(PtrAt(loadedField, 8), 48), 3u);
}

// A font whose size field is 100 reads 101 bytes: the next font's name follows them at once.
// The manifest's font line carries the font file's own bytes.
TEST_F(RecordLoadTest, FontsReadTheirSizePlusOne) {
  ASSERT_TRUE(Load({{"ttf", "fonts/a.ttf", std::string(100, 'f')}, {"ttf", "fonts/b.ttf", "{}"}}));
  const uint8_t* first = Find(ASSET_TYPE_TTF, "fonts/a.ttf");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(At<uint32_t>(first, 8), 100u);
  EXPECT_EQ(TextAt(Find(ASSET_TYPE_TTF, "fonts/b.ttf"), 0), reinterpret_cast<const char*>(PtrAt(first, 16) + 101));
}

TEST_F(RecordLoadTest, SurfaceEffectsAndVirtualLeaderboards) {
  std::string tables = R"("fx_first")";
  for (int i = 1; i < 6 * 53 - 1; i++) tables += ", null";
  tables += R"(, "fx_last")";
  ASSERT_TRUE(Load({{"fx", "fx_first", "{}"},
                    {"fx", "fx_last", "{}"},
                    {"surfacefx", "surface_impacts", R"({"8": {"0": [)" + tables + "]}}"},
                    {"virtualleaderboarddef", "lb_virtual", R"({"8": "LB_TITLE", "24": [{"0": "kills"}, {"0": "deaths"}]})"}}));
  const uint8_t* table = PtrAt(Find(ASSET_TYPE_SURFACEFX, "surface_impacts"), 8);
  EXPECT_EQ(PtrAt(table, 0), Find(ASSET_TYPE_FX, "fx_first"));
  EXPECT_EQ(PtrAt(table, 2536), Find(ASSET_TYPE_FX, "fx_last"));
  const uint8_t* board = Find(ASSET_TYPE_VIRTUALLEADERBOARDDEF, "lb_virtual");
  EXPECT_EQ(At<int32_t>(board, 32), 2);
  EXPECT_STREQ(TextAt(PtrAt(board, 24) + 24, 0), "deaths");
}

// A zone that stores a renderer-state record loads: its descriptor arrays are read, its slot
// arrays take zero-filled memory, and the renderer is asked for the tables and state objects
// that have slots. A count past the zone's blocks is refused.
TEST_F(RecordLoadTest, TheZoneRendererStateRecordLoads) {
  uint32_t table1[4] = {1, 2, 3, 4};
  uint32_t kind0[1] = {9};
  uint64_t slots1[2] = {};
  uint64_t slots0[1] = {};
  alignas(8) uint8_t state[104] = {};
  auto put = [&](size_t at, const void* p) { memcpy(state + at, &p, 8); };
  const uint32_t two = 2, one = 1;
  memcpy(state + 0, &two, 4);
  memcpy(state + 40, &one, 4);
  put(8, table1);
  put(24, slots1);
  put(56, kind0);
  put(80, slots0);
  alignas(8) uint8_t raw[24] = {};
  const char* name = "state.cfg";
  memcpy(raw, &name, 8);
  std::vector<ZoneWriteAsset> assets = {{ASSET_TYPE_RAWFILE, raw}};
  std::vector<uint8_t> payload;
  std::string error;
  ASSERT_TRUE(DB_WriteZonePayload(assets.data(), 1, &payload, &error, nullptr, 0, state)) << error;
  ASSERT_TRUE(ReadOk(Wrap(payload)));
  EXPECT_NE(Find(ASSET_TYPE_RAWFILE, "state.cfg"), nullptr);
  EXPECT_EQ(CreationNames(), (std::vector<std::string>{"zoneStateTable1", "zoneStateObjects0"}));
  EXPECT_EQ(CreationBytes("zoneStateTable1"), 2u);
  EXPECT_EQ(Block(ZONE_BLOCK_RUNTIME).size, 24u);

  // The record's count A sits at payload 72 + 40 + 8: after the 8-byte pointer to it, the first
  // thing of block 3.
  ResetDatabase();
  const uint32_t many = 0x10000000;
  memcpy(&payload[72 + 40 + 8], &many, 4);
  ExpectRefused(Wrap(payload));
  EXPECT_FALSE(DB_XAssetExists(ASSET_TYPE_RAWFILE, "state.cfg"));
}
