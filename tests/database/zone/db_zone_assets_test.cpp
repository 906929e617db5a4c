// The asset list of a zone read through the container: every asset registered, and a refused
// zone leaving the registry as it was.

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/platform/com_error.h"
#include "database/db_rawfile.h"
#include "database/db_registry.h"
#include "database/db_test_support.h"
#include "database/zone/db_stream.h"
#include "database/zone/zone_container_writer.h"
#include "support/expect_error.h"

namespace {

using zonetest::PTR_INLINE;
using zonetest::Put32;
using zonetest::Put64;

struct RawSource {
  std::string name;
  std::string text;
  uint64_t nameField = PTR_INLINE;  // as stored
};

// Raw files stored as the format gives them: the script strings (inline texts) and the asset
// records in block 3, each header in block 0, its name and compressed text in block 3 behind it.
std::vector<uint8_t> RawFilePayload(const std::vector<RawSource>& files,
                                    const std::vector<std::string>& scriptStrings = {}) {
  std::vector<std::vector<uint8_t>> compressed;
  uint64_t strings = 8 * scriptStrings.size();
  for (const std::string& text : scriptStrings) strings += text.size() + 1;
  // The asset list starts at the next multiple of 4 after the strings.
  uint64_t block3 = ((strings + 3) & ~uint64_t{3}) + 16 * files.size();
  for (const RawSource& f : files) {
    uLongf size = compressBound(f.text.size());
    std::vector<uint8_t> z(size);
    compress2(z.data(), &size, reinterpret_cast<const Bytef*>(f.text.data()), f.text.size(), 9);
    z.resize(size);
    compressed.push_back(z);
    block3 += (f.nameField == PTR_INLINE ? f.name.size() + 1 : 0) + z.size();
  }
  std::vector<uint8_t> p;
  Put64(&p, 0);
  Put64(&p, 0);
  for (int i = 0; i < 7; i++) Put64(&p, i == 0 ? 24 : i == 3 ? block3 : 0);
  Put32(&p, static_cast<uint32_t>(scriptStrings.size()));
  Put32(&p, 0);
  Put64(&p, scriptStrings.empty() ? 0 : PTR_INLINE);
  Put32(&p, static_cast<uint32_t>(files.size()));
  Put32(&p, 0);
  Put64(&p, PTR_INLINE);
  Put64(&p, 0);
  for (size_t i = 0; i < scriptStrings.size(); i++) Put64(&p, PTR_INLINE);
  for (const std::string& text : scriptStrings) p.insert(p.end(), text.c_str(), text.c_str() + text.size() + 1);
  for (size_t i = 0; i < files.size(); i++) {
    Put32(&p, ASSET_TYPE_RAWFILE);
    Put32(&p, 0);
    Put64(&p, PTR_INLINE);
  }
  for (size_t i = 0; i < files.size(); i++) {
    Put64(&p, files[i].nameField);
    Put32(&p, static_cast<uint32_t>(compressed[i].size()));
    Put32(&p, static_cast<uint32_t>(files[i].text.size()));
    Put64(&p, PTR_INLINE);
    if (files[i].nameField == PTR_INLINE) p.insert(p.end(), files[i].name.c_str(), files[i].name.c_str() + files[i].name.size() + 1);
    p.insert(p.end(), compressed[i].begin(), compressed[i].end());
  }
  return p;
}

class ZoneAssetsTest : public DatabaseTest {
 protected:
  ComErrorJumpPoint jumpPoint;
  std::vector<uint8_t> file;

  void SetUp() override {
    DatabaseTest::SetUp();
    VMem_BeginScope("zone_assets_test", 0);
    DB_ResetZoneCompression();
  }

  void ReadZone(const std::vector<uint8_t>& payload) {
    // The engine's first zone brings the default a refused zone's assets fall back on.
    BeginZone(2, "code_pre_gfx_mp", 0x1);
    TestRegister(ASSET_TYPE_RAWFILE, "codescripts/$default");
    zonetest::ContainerOptions options;
    options.codec = zonetest::BLOCKS_LZ4;
    file = zonetest::BuildContainer(payload, options);
    ZoneRecord* zone = &g_dbLoad.zones[BeginZone(1, "zone_assets_test", 0)];
    zone->data = file.data();
    zone->dataSize = file.size();
    DB_ReadZoneFile(&zone->memory, zone, zone->signature, false);
  }
};

TEST_F(ZoneAssetsTest, EveryAssetOfTheListIsRegistered) {
  ReadZone(RawFilePayload({{"first.cfg", "set a 1"}, {"second.cfg", "set b 2\nset c 3"}}));
  for (const char* name : {"first.cfg", "second.cfg"}) {
    EXPECT_TRUE(DB_XAssetExists(ASSET_TYPE_RAWFILE, name)) << name;
  }
  const RawFile* raw = static_cast<const RawFile*>(DB_FindXAssetHeader(ASSET_TYPE_RAWFILE, "second.cfg", 0));
  ASSERT_NE(raw, nullptr);
  EXPECT_STREQ(raw->name, "second.cfg");
  char text[64] = {};
  uLongf size = sizeof(text);
  ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(text), &size, reinterpret_cast<const Bytef*>(raw->buffer),
                       raw->compressedLen), Z_OK);
  EXPECT_EQ(size, raw->len);
  EXPECT_STREQ(text, "set b 2\nset c 3");
}

// One script string of two letters leaves the asset records at 12 bytes into block 3: 4- but
// not 8-aligned, as the format allows. They are read where they lie.
TEST_F(ZoneAssetsTest, AssetRecordsAtAMultipleOfFourAreRead) {
  ReadZone(RawFilePayload({{"first.cfg", "set a 1"}, {"second.cfg", "set b 2"}}, {"ab"}));
  EXPECT_TRUE(DB_XAssetExists(ASSET_TYPE_RAWFILE, "first.cfg"));
  EXPECT_TRUE(DB_XAssetExists(ASSET_TYPE_RAWFILE, "second.cfg"));
  ASSERT_EQ(DB_GetZoneScriptStringCount(), 1);
  EXPECT_STREQ(SL_ConvertToString(DB_GetZoneScriptString(0)), "ab");
}

TEST_F(ZoneAssetsTest, RefusedZoneLeavesTheRegistryAsItWas) {
  // The second name is a stream offset past the end of block 3.
  const std::vector<RawSource> files = {{"kept_out.cfg", "set a 1"},
                                        {"bad.cfg", "x", DB_EncodeBlockOffset(ZONE_BLOCK_DATA, 4000)}};
  Q7_EXPECT_COM_ERROR(ReadZone(RawFilePayload(files)), ERR_DROP, "Disc read error 'zone_assets_test'");
  EXPECT_FALSE(DB_XAssetExists(ASSET_TYPE_RAWFILE, "kept_out.cfg"));
  EXPECT_EQ(g_dbLoad.zones[1].memory.blocks[ZONE_BLOCK_DATA].data, nullptr);
}

}  // namespace
