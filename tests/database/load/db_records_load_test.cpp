// The loader against bad input: counts, sizes and offsets of the stored records that do not fit
// their blocks or name the wrong kind of target are refused as "Disc read error", and the
// registry is left as it was; shared targets and byte code that lived in the temporary block.

#include <gtest/gtest.h>

#include <algorithm>

#include "collision/cm_load.h"
#include "db_load_support.h"
#include "render/resources/r_material_types.h"

using namespace loadtest;

namespace {

// The payload position of the first occurrence of a byte pattern.
size_t FindBytes(const std::vector<uint8_t>& payload, const std::vector<uint8_t>& pattern) {
  auto at = std::search(payload.begin(), payload.end(), pattern.begin(), pattern.end());
  EXPECT_NE(at, payload.end());
  return static_cast<size_t>(at - payload.begin());
}

template <typename T>
void Patch(std::vector<uint8_t>* payload, size_t at, T value) {
  memcpy(&(*payload)[at], &value, sizeof(T));
}

const std::vector<uint8_t> kMarker = {0xAB, 0xCD, 0xEF, 0x12};

}  // namespace

// Each source loads as written; with one stored count or size changed the zone is refused and
// nothing of it stays registered, not even the preset loaded before the bad record.
TEST_F(RecordLoadTest, CountsAndSizesPastTheirBlocksAreRefused) {
  struct Case {
    const char* what;
    Source source;
    size_t at;  // in the bad record: from the marker, or from the header when it is listed first
    bool fromMarker;
    uint64_t value;
    int width;
  };
  const Case cases[] = {
      {"texture count", {"material", "bad_a", R"({"304": [{"8": null}]})"}, 288, false, 200, 1},
      {"more root bones than bones", {"xmodel", "bad_a", R"({"56": ["b0"], "64": {"u8": 0}})"}, 9, false, 2, 1},
      {"surface count", {"xmodelsurfs", "bad_a", R"({"8": [{}]})"}, 16, false, 60000, 2},
      {"pixel size", {"image", "bad_a", R"({"36": {"u32": 2}, "56": {"hex": "0102"}})"}, 36, false, 0x7FFFFFFF, 4},
      {"element counts past 32 bits", {"fx", "bad_a", R"({"20": {"u32": [1, 0, 0]}, "56": [{}]})"}, 24, false, 0xFFFFFFFF, 4},
      {"pass count",
       {"techset", "bad_a", R"({"16": [{"0": {"12": {"hex": "abcdef12"}, "tail": [{}]}}]})"}, static_cast<size_t>(-2), true,
       4000, 2},
      {"negative blend vertex count",
       {"xmodelsurfs", "bad_a", R"({"8": [{"8": {"i16": [1]}, "88": {"u16": [1]}, "218": {"hex": "abcdef12"}}]})"},
       static_cast<size_t>(-210), true, 0xFFFF, 2},
      {"track key count",
       {"xanim", "bad_a", R"({"128": {"0": {"0": {"u16": 1}, "4": {"hex": "abcdef12"}, "tail": {"24": {"zero": 12}, "tail": {"u8": [0, 1]}}}}})"},
       static_cast<size_t>(-4), true, 60000, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetDatabase();
    const std::vector<uint8_t> file = Build({{"physpreset", "first", "{}"}, c.source});
    ASSERT_FALSE(file.empty());
    ASSERT_TRUE(ReadOk(file));
    ResetDatabase();
    LoadDefaults({{"physpreset", "default", "{}"}});
    std::vector<uint8_t> payload = PayloadOf(file);
    // The preset comes first: its header and name, then the bad header.
    const size_t header = FindBytes(payload, {'f', 'i', 'r', 's', 't', 0}) + 6;
    const size_t at = c.fromMarker ? FindBytes(payload, kMarker) + c.at : header + c.at;
    memcpy(&payload[at], &c.value, static_cast<size_t>(c.width));
    ExpectRefused(Wrap(payload));
    EXPECT_FALSE(DB_XAssetExists(ASSET_TYPE_PHYSPRESET, "first"));
  }
}

// A shared pointer stored as an offset must name the start of an element of the same kind of
// target: a material's texture table may name another material's texture table, not its
// constants (plain bytes, no references), nor the middle of an entry, nor more entries than were
// loaded there.
TEST_F(RecordLoadTest, SharedOffsetsMustNameTargetsOfTheirKind) {
  alignas(8) uint8_t texture[16] = {};
  alignas(16) uint8_t constants[32] = {};
  alignas(8) uint8_t first[592] = {};
  alignas(8) uint8_t second[592] = {};
  auto put = [](uint8_t* record, size_t at, const void* p) { memcpy(record + at, &p, 8); };
  put(first, 0, "mtl_first");
  put(second, 0, "mtl_second");
  for (uint8_t* m : {first, second}) {
    m[288] = 1;
    put(m, 304, texture);
  }
  first[289] = 1;
  put(first, 312, constants);
  const std::vector<uint8_t> payload = Write({{ASSET_TYPE_MATERIAL, first}, {ASSET_TYPE_MATERIAL, second}});
  ASSERT_TRUE(ReadOk(Wrap(payload)));
  const Material* loaded = Find<Material>(ASSET_TYPE_MATERIAL, "mtl_first");
  const uint8_t* base = Block(ZONE_BLOCK_DATA).data;
  const uint32_t textureAt = static_cast<uint32_t>(reinterpret_cast<const uint8_t*>(Value(loaded->textureTable)) - base);
  const uint32_t constantsAt = static_cast<uint32_t>(Value(loaded->constantTable) - base);
  EXPECT_EQ(Value(Find<Material>(ASSET_TYPE_MATERIAL, "mtl_second")->textureTable), Value(loaded->textureTable));
  ResetDatabase();

  // The second header holds the writer's offset to the first texture table.
  const size_t at = FindBytes(payload, [&] {
    std::vector<uint8_t> v(8);
    const uint64_t stored = Offset(ZONE_BLOCK_DATA, textureAt);
    memcpy(v.data(), &stored, 8);
    return v;
  }());
  const struct {
    const char* what;
    uint64_t stored;
    uint8_t count;
  } cases[] = {{"plain bytes", Offset(ZONE_BLOCK_DATA, constantsAt), 1},
               {"inside an entry", Offset(ZONE_BLOCK_DATA, textureAt + 8), 1},
               {"more entries than loaded", Offset(ZONE_BLOCK_DATA, textureAt), 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ResetDatabase();
    LoadDefaults({{"material", "$default", "{}"}});
    std::vector<uint8_t> bad = payload;
    Patch(&bad, at, c.stored);
    Patch<uint8_t>(&bad, at - 304 + 288, c.count);
    ExpectRefused(Wrap(bad));
    EXPECT_FALSE(DB_XAssetExists(ASSET_TYPE_MATERIAL, "mtl_first"));
  }
}

// A pointer into plain bytes written before is stored as a stream offset only where the loader
// accepts one: a volume list lying at an odd byte of the entity text is written out again, at its
// own alignment, wherever the text fell.
TEST_F(RecordLoadTest, OffsetsIntoPlainBytesKeepTheTargetsAlignment) {
  char text[40] = "{\n\"classname\" \"worldspawn\"\n}\n";
  for (uint32_t into : {1u, 2u, 3u}) {
    SCOPED_TRACE(into);
    ResetDatabase();
    alignas(8) uint8_t record[296] = {};
    MapEntities* ents = reinterpret_cast<MapEntities*>(record);
    ents->name = "maps/mp/mp_y.d3dbsp";
    ents->entityString = text;
    ents->length = sizeof(text);
    ents->volumes.modelCount = 1;
    ents->volumes.models = reinterpret_cast<const VolumeModel*>(text + into);
    ASSERT_TRUE(ReadOk(Wrap(Write({{ASSET_TYPE_MAP_ENTS, record}}))));
    const MapEntities* loaded = Find<MapEntities>(ASSET_TYPE_MAP_ENTS, "maps/mp/mp_y.d3dbsp");
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(loaded->volumes.models) % alignof(VolumeModel), 0u);
    EXPECT_EQ(memcmp(loaded->volumes.models, text + into, sizeof(VolumeModel)), 0);
  }
}

// Two technique sets that share a technique: the second names it by offset, so its name is in
// the file once, and both resolve to the one technique.
TEST_F(RecordLoadTest, TechSetsShareATechnique) {
  alignas(8) uint8_t technique[16 + 72] = {};
  const char* name = "shared_technique";
  memcpy(technique, &name, 8);
  const uint16_t passes = 1;
  memcpy(technique + 10, &passes, 2);
  alignas(8) static uint8_t sets[2][1936] = {};
  const char* names[2] = {"ts_one", "ts_two"};
  for (int i = 0; i < 2; i++) {
    memcpy(sets[i], &names[i], 8);
    const void* t = technique;
    memcpy(sets[i] + 16 + 8 * (i + 3), &t, 8);
  }
  const std::vector<uint8_t> payload = Write({{ASSET_TYPE_TECHSET, sets[0]}, {ASSET_TYPE_TECHSET, sets[1]}});
  const std::string text(payload.begin(), payload.end());
  EXPECT_EQ(text.find(name), text.rfind(name));
  ASSERT_TRUE(ReadOk(Wrap(payload)));
  const TechSet* one = Find<TechSet>(ASSET_TYPE_TECHSET, "ts_one");
  const TechSet* two = Find<TechSet>(ASSET_TYPE_TECHSET, "ts_two");
  ASSERT_NE(Value(one->techniques[3]), nullptr);
  EXPECT_EQ(Value(two->techniques[4]), Value(one->techniques[3]));
  EXPECT_STREQ(Value(Value(two->techniques[4])->name), "shared_technique");
}

// Byte code that a second shader names through an alias slot lay in the temporary block, which
// was reused: the slot keeps null rather than that address, and no shader keeps a pointer to it.
TEST_F(RecordLoadTest, ByteCodeNamedThroughAnAliasSlotIsGone) {
  Bytes b;
  b.Prefix({36, 0, 0, 50, 0, 0, 0}, 0, 2);
  b.U32(ASSET_TYPE_PIXELSHADER).U32(0).U64(kInline).U32(ASSET_TYPE_PIXELSHADER).U32(0).U64(kInline);
  b.U64(kInline).U64(0).U64(kInlineAlias).U32(4).U32(0).Text("a").Raw("\x01\x02\x03\x04", 4);
  // The slot was taken at 40 of block 3, after the asset records and the first name.
  b.U64(kInline).U64(0).U64(Offset(ZONE_BLOCK_DATA, 40)).U32(4).U32(0).Text("b");
  ASSERT_TRUE(ReadOk(Wrap(b.v)));
  for (const char* name : {"a", "b"}) {
    const PixelShader* shader = Find<PixelShader>(ASSET_TYPE_PIXELSHADER, name);
    ASSERT_NE(shader, nullptr) << name;
    EXPECT_EQ(Value(shader->program.byteCode), nullptr) << name;
  }
  EXPECT_EQ(At<uint64_t>(Block(ZONE_BLOCK_DATA).data, 40), 0u);
  EXPECT_EQ(CreationNames(), (std::vector<std::string>{"a pixel shader", "b pixel shader"}));
}

// A header without a name cannot be registered: the zone is refused like any bad input (not a
// fatal error).
TEST_F(RecordLoadTest, HeaderWithoutANameIsRefused) {
  Bytes b;
  b.Prefix({96, 0, 0, 16, 0, 0, 0}, 0, 1);
  b.U32(ASSET_TYPE_PHYSPRESET).U32(0).U64(kInline).Zero(96);
  ExpectRefused(Wrap(b.v));
}

// A path tree nested 60 levels deep passes the writer but not the loader's nesting limit.
TEST_F(RecordLoadTest, RecordsNestedTooDeeplyAreRefused) {
  std::string node = R"({"0": {"i32": -1}})";
  for (int i = 0; i < 60; i++) node = R"({"0": {"i32": 0}, "8": )" + node + "}";
  const std::vector<uint8_t> file = Build({{"aipaths", "deep", R"({"48": [)" + node + "]}"}});
  ASSERT_FALSE(file.empty());
  ExpectRefused(file);
  EXPECT_FALSE(DB_XAssetExists(ASSET_TYPE_AIPATHS, "deep"));
}
