// Texture streaming marks: images settled by their own properties, materials pinned by the world
// and by effects, and the order and runs of a material's images.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "database/db_pools.h"
#include "database/db_stream_marks.h"
#include "database/db_test_support.h"

namespace {

// Stores the pointer's own bytes, not what it points at; memcpy lets the target be any byte offset
// in a raw asset image.
void Put(uint8_t* at, const void* p) { memcpy(at, &p, sizeof(p)); }

// Builds the image in a local TestAsset and hands the registry the address of slot. Callers use
// the header read back from slot after the call, not the local asset's.
XAssetHeader RegisterImage(const char* name, uint8_t kind, uint16_t width = 256, uint16_t height = 256) {
  TestAsset image(ASSET_TYPE_IMAGE, name);
  image.bytes[53] = kind;
  memcpy(image.bytes + 64, &height, 2);
  memcpy(image.bytes + 66, &width, 2);
  XAssetHeader slot = image.header();
  DB_AddXAsset(ASSET_TYPE_IMAGE, &slot);
  return slot;
}

// A material whose texture entries are the images, in order.
XAssetHeader RegisterMaterial(const char* name, const std::vector<XAssetHeader>& images, bool streams = true) {
  // Materials keep raw pointers into these buffers, so they must outlive the call. When the outer
  // vector grows, the inner vectors are moved and keep their heap storage, so earlier pointers
  // stay valid.
  static std::vector<std::vector<uint8_t>> textures;
  std::vector<uint8_t>& defs = textures.emplace_back(16 * images.size());
  // Each entry is 16 zeroed bytes with the image pointer at offset 8, so image 1 is written at
  // byte 24.
  for (size_t i = 0; i < images.size(); i++) Put(&defs[16 * i + 8], images[i]);
  TestAsset material(ASSET_TYPE_MATERIAL, name);
  // The count is a single byte, so a test material can hold at most 255 images.
  material.bytes[288] = static_cast<uint8_t>(images.size());
  material.bytes[291] = streams ? 0x10 : 0;
  Put(material.bytes + 304, defs.data());
  XAssetHeader slot = material.header();
  DB_AddXAsset(ASSET_TYPE_MATERIAL, &slot);
  return slot;
}

// The image marks are one bitmap for all levels: level 2 of image 5 is bit 2 *
// DB_STREAM_IMAGE_COUNT + 5.
bool Settled(int level, XAssetHeader image) {
  return DB_TestStreamBit(DB_GetStreamMarks()->images, level * DB_STREAM_IMAGE_COUNT + DB_GetImageIndex(image));
}

// Unlike the image marks, material marks have a separate bitmap per level, so the material index
// alone is the bit number.
bool MaterialMarked(int level, XAssetHeader material) {
  return DB_TestStreamBit(DB_GetStreamMarks()->materials[level], DB_GetMaterialIndex(material));
}

class DbStreamMarks : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    BeginZone(1, "mp_x", 0x4);
  }
};

TEST_F(DbStreamMarks, AMaterialOfResidentImagesHasNothingToStream) {
  XAssetHeader a = RegisterImage("img_a", 0);
  XAssetHeader b = RegisterImage("img_b", 0);
  XAssetHeader material = RegisterMaterial("mtl_resident", {a, b});
  DB_UpdateStreamingMarks(false);
  const StreamMaterialInfo* info = DB_GetStreamMaterialInfo(DB_GetMaterialIndex(material));
  EXPECT_EQ(info->imageCount, 2);
  // The priority stays 0 although both images have a size of 256 x 256: nothing of them is left to
  // stream.
  EXPECT_EQ(info->priority, 0.0f);
  for (int level = 0; level < DB_STREAM_LEVELS; level++) {
    EXPECT_EQ(info->rangeCount[level], 0);
    // Images of kind 0 count as settled at every level, which is why no level has a run.
    EXPECT_TRUE(Settled(level, a) && Settled(level, b)) << level;
  }
  EXPECT_FALSE(DB_TestStreamBit(DB_GetStreamMarks()->work, DB_GetMaterialIndex(material)));
  // Nothing transient is loaded: the baseline is the marks themselves.
  EXPECT_EQ(memcmp(DB_GetStreamMarks(), DB_GetStreamBaseline(), sizeof(StreamMarks)), 0);
}

TEST_F(DbStreamMarks, EffectsPinTheirMaterialsAtEveryLevelTheWorldAtTheFirst) {
  XAssetHeader effectImage = RegisterImage("img_spark", 2);
  XAssetHeader effectMaterial = RegisterMaterial("mtl_spark", {effectImage});
  XAssetHeader worldMaterial = RegisterMaterial("mtl_wall", {RegisterImage("img_wall", 2)});

  // One effect element of type 0 whose single visual is the material.
  static uint8_t element[320];
  // The effect stores only this buffer's address, so it is static and still exists when TearDown
  // runs after the test body. The memset also leaves the element's type at 0.
  memset(element, 0, sizeof(element));
  element[182] = 1;
  Put(element + 208, effectMaterial);
  TestAsset fx(ASSET_TYPE_FX, "vfx/spark");
  const uint32_t one = 1;
  memcpy(fx.bytes + 20, &one, 4);
  Put(fx.bytes + 56, element);
  XAssetHeader slot = fx.header();
  DB_AddXAsset(ASSET_TYPE_FX, &slot);

  // A world map with one surface record.
  static uint8_t surfaces[16];
  // The record begins with its material pointer; the map gets the record count at 1580 and the
  // array's address at 1584.
  Put(surfaces, worldMaterial);
  TestAsset map(ASSET_TYPE_GFX_MAP, "maps/mp/mp_x.d3dbsp");
  const int32_t surfaceCount = 1;
  memcpy(map.bytes + 1580, &surfaceCount, 4);
  Put(map.bytes + 1584, surfaces);
  slot = map.header();
  DB_AddXAsset(ASSET_TYPE_GFX_MAP, &slot);

  DB_UpdateStreamingMarks(false);
  for (int level = 0; level < DB_STREAM_LEVELS; level++) {
    EXPECT_TRUE(MaterialMarked(level, effectMaterial)) << level;
    // The image is of kind 2, so it is the pinned material that settles it here, not its own
    // properties.
    EXPECT_TRUE(Settled(level, effectImage)) << level;
  }
  EXPECT_TRUE(MaterialMarked(0, worldMaterial));
  EXPECT_EQ(DB_GetStreamWorldDistances(0)[0], DB_STREAM_PINNED_DISTANCE);
  EXPECT_EQ(DB_GetStreamWorldDistances(1)[0], DB_STREAM_PINNED_DISTANCE);
  // The map has one surface record, so the entry after the pinned one stays at 0.
  EXPECT_EQ(DB_GetStreamWorldDistances(0)[1], 0.0f);
}

TEST_F(DbStreamMarks, ImagesSortByWhichLevelsOfAPairAreSettled) {
  // Image i: settled at level 0 only, at level 1 only, at neither, at both.
  std::vector<XAssetHeader> images;
  for (const char* name : {"img_only0", "img_only1", "img_neither", "img_both"}) images.push_back(RegisterImage(name, 2, 64, 48));
  XAssetHeader material = RegisterMaterial("mtl_four", images);
  DB_UpdateStreamingMarks(false);
  // The full update has to come first: the test then overwrites the bits by hand and rebuilds only
  // this material's ranges from them.
  StreamMarks* marks = DB_GetStreamMarks();
  const bool settled[4][2] = {{true, false}, {false, true}, {false, false}, {true, true}};
  for (int i = 0; i < 4; i++) {
    const uint32_t index = DB_GetImageIndex(images[i]);
    for (int level = 0; level < DB_STREAM_LEVELS; level++) {
      const uint32_t bit = level * DB_STREAM_IMAGE_COUNT + index;
      // The level test comes first because settled has only two columns; levels 2 and 3 are
      // cleared without reading it.
      const bool set = level < 2 && settled[i][level];
      if (set) {
        // Bits run from the most significant end of each 32-bit word: bit 37 is in word 1 under
        // the mask 0x04000000.
        marks->images[bit >> 5] |= 0x80000000u >> (bit & 31);
      } else {
        marks->images[bit >> 5] &= ~(0x80000000u >> (bit & 31));
      }
    }
  }
  const uint32_t m = DB_GetMaterialIndex(material);
  // The material's own marks are cleared at every level, so the ranges have only the image bits to
  // go by.
  for (auto& level : marks->materials) level[m >> 5] &= ~(0x80000000u >> (m & 31));
  DB_BuildMaterialRanges(m, false);
  ASSERT_TRUE(DB_TestStreamBit(marks->work, m));
  const StreamMaterialInfo* info = DB_GetStreamMaterialInfo(m);
  // Level 0 lacks images 1 and 2, level 1 lacks 2 and 0. Putting the image that both lack in the
  // middle makes each level one unbroken run: places 0 to 1 and places 1 to 2. The image settled
  // at both goes last, outside both runs.
  const uint32_t expected[] = {1, 2, 0, 3};
  for (int i = 0; i < 4; i++) EXPECT_EQ(info->images[i], DB_GetImageIndex(images[expected[i]])) << i;
  EXPECT_EQ(info->rangeStart[0], 0);
  EXPECT_EQ(info->rangeCount[0], 2);
  EXPECT_EQ(info->rangeStart[1], 1);
  EXPECT_EQ(info->rangeCount[1], 2);
  // Levels 2 and 3 are clear everywhere: the whole second half, by image index.
  EXPECT_EQ(info->rangeStart[2], 4);
  EXPECT_EQ(info->rangeCount[2], 4);
  // The expected order is sorted from the real indexes, so the test does not depend on how the
  // pool hands them out.
  std::vector<uint16_t> byIndex;
  for (XAssetHeader image : images) byIndex.push_back(static_cast<uint16_t>(DB_GetImageIndex(image)));
  std::sort(byIndex.begin(), byIndex.end());
  EXPECT_EQ(std::vector<uint16_t>(info->images + 4, info->images + 8), byIndex);
  // The priority is one over the smallest diagonal: 64 x 48 gives 80.
  EXPECT_FLOAT_EQ(info->priority, 1.0f / 80.0f);

  // The requests: each run's images as part numbers, level by level.
  std::vector<uint32_t> parts(16);
  // The runs add up to 2 + 2 + 4 + 4 = 12 requests, which leaves four of the 16 places unused; the
  // resize drops them before the comparison.
  ASSERT_EQ(DB_CollectStreamRequests(parts.data(), 16), 12);
  parts.resize(12);
  std::vector<uint32_t> expectedParts;
  for (int i : {1, 2}) expectedParts.push_back(DB_GetImageIndex(images[i]));
  // A part number is the level times DB_STREAM_IMAGE_COUNT plus the image index, so level 0 parts
  // above are plain image indexes.
  for (int i : {2, 0}) expectedParts.push_back(DB_STREAM_IMAGE_COUNT + DB_GetImageIndex(images[i]));
  for (uint32_t level : {2u, 3u}) {
    for (uint16_t index : byIndex) expectedParts.push_back(level * DB_STREAM_IMAGE_COUNT + index);
  }
  EXPECT_EQ(parts, expectedParts);
}

}  // namespace
