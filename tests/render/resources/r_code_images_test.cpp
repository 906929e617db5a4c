// The renderer's code images and built-in set, the texture-quality shifts by image class, the
// level an image loads at, the image list, and what a reset does with each kind of image.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/config/dvar.h"
#include "database/db_test_support.h"
#include "render/backend/r_device_lock.h"
#include "render/resources/r_builtin_images.h"
#include "render/resources/r_code_images.h"
#include "render/resources/r_image.h"
#include "render/resources/r_material_types.h"
#include "support/expect_error.h"
#include "support/render_recording_fixture.h"

namespace {

// The tests reach these three settings by hash alone, both to set them and to read them back.
constexpr uint32_t kQualityWorld = 0xE6B7FE18, kQualityModels = 0x74AC4725, kQualityCategory8 = 0x5AC2DFA2;

// Runs the renderer's image code over an empty test database with the recording device's
// preparation. The memory setting starts at 16384 MB, well above the 2048 MB limit, so quality
// settings of 0 stay 0 unless a test lowers it.
class CodeImagesTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    q7test::PrepareRendererForDevice();
    Dvar_RegisterInt(Dvar_HashName("sys_sysMB"), "sys_sysMB", 16384, 0, 0x7FFFFFFF, 0);
  }
  // Undoes SetUp from the top down: the built-in images go while the device mutex and the database
  // still stand, and the settings go last.
  void TearDown() override {
    R_ShutdownBuiltinImages();
    R_DestroyDeviceMutex();
    DatabaseTest::TearDown();
    Dvar_Shutdown();
  }
  // Changes the settings only. The tests call R_UpdatePicmipSettings or R_InitBuiltinImages
  // afterwards, before they check any shift. The settings must already be registered, since the
  // lookups are not checked for null.
  static void SetQuality(int world, int models, int category8) {
    Dvar_SetInt(Dvar_FindByHash(kQualityWorld), world);
    Dvar_SetInt(Dvar_FindByHash(kQualityModels), models);
    Dvar_SetInt(Dvar_FindByHash(kQualityCategory8), category8);
  }
  // The size goes into part 0, the one the image list is expected to sort by.
  static GfxImage* RegisterImage(const char* name, uint32_t memorySize) {
    auto* image = static_cast<GfxImage*>(TestRegister(ASSET_TYPE_IMAGE, name));
    R_SetImageMemorySize(image, 0, memorySize);
    return image;
  }
};

TEST_F(CodeImagesTest, SlotsAreNamedByTheirTable) {
  // Many rows are the last name of a numbered run, so a run that is one too long or too short
  // moves the rows after it. For example, the 16 spot shadows end at 153, the 80 sun shadows of
  // each kind end at 233 and 313, and the font cache follows at 314.
  const struct {
    int slot;
    const char* name;
  } cases[] = {{0, "$shadowmap_large"},   {8, "$post_effect_1"},          {23, "$model_lighting2"},
               {35, "$ssao_mip5"},        {46, "$ssao_floatz_mip5"},      {57, "$smaa_temporal_3"},
               {71, "$blurdst_mip5"},     {76, "$scene_velocity_tile1"},  {86, "$dof_tile1"},
               {99, "$scene_mip8"},       {100, "$scene_mip1_pingpong"},  {115, "$veil_mip8"},
               {119, "$tonemap_curve_3"}, {137, "$cached_spot_shadow_bsp_only_15"},
               {153, "$cached_spot_shadow_15"}, {233, "$cached_sun_shadow_bsp_only_79"},
               {313, "$cached_sun_shadow_79"},  {314, "$font_cache"}};
  for (const auto& c : cases) EXPECT_STREQ(R_GetCodeImageName(c.slot), c.name) << c.slot;
  GfxImage* image = R_GetCodeImage(R_CODE_IMAGE_RAW, 4, 7);
  // The size is made dirty so that the second request for the same slot must clear it. That
  // request's other arguments come back as the image's category (4) and kind (7).
  R_SetImageMemorySize(image, 0, 99);
  image = R_GetCodeImage(R_CODE_IMAGE_RAW, 4, 7);
  EXPECT_STREQ(image->name, "$raw");
  EXPECT_EQ(R_ImageCategory(image), 4);
  EXPECT_EQ(image->kind, 7);
  EXPECT_EQ(R_ImageMemorySize(image, 0), 0u);
  EXPECT_EQ(R_ImageMemorySize(image, 1), 0u);
}

// With 2048 MB of memory or less the largest levels are never loaded: all three quality
// settings read at least 1 after the built-in images are made.
TEST_F(CodeImagesTest, SmallMachinesReadEveryQualitySettingAsAtLeastOne) {
  // The third setting is already 2 and stays 2: small memory raises a setting to 1 but never
  // lowers one. 2049 is the first size past the limit.
  const struct {
    int megabytes;
    int expected[3];
  } cases[] = {{2048, {1, 1, 2}}, {1024, {1, 1, 2}}, {2049, {0, 0, 2}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.megabytes);
    Dvar_SetInt(Dvar_FindByHash(Dvar_HashName("sys_sysMB")), c.megabytes);
    // Set again in each round, because the start before it may have raised the settings; the 2049
    // row would otherwise read the 1s left by the 1024 row.
    SetQuality(0, 0, 2);
    R_InitBuiltinImages();
    EXPECT_EQ(Dvar_GetIntByHash(kQualityWorld), c.expected[0]);
    EXPECT_EQ(Dvar_GetIntByHash(kQualityModels), c.expected[1]);
    EXPECT_EQ(Dvar_GetIntByHash(kQualityCategory8), c.expected[2]);
    for (int i = 0; i < 3; i++) EXPECT_EQ(R_GetEffectivePicmip(i), c.expected[i]);
  }
}

TEST_F(CodeImagesTest, PicmipFollowsTheSemanticsQualitySetting) {
  SetQuality(1, 2, 3);
  R_UpdatePicmipSettings();
  // The three settings differ, so the first byte tells which one a semantic follows: 1 for world,
  // 2 for models, 3 for category 8, and 0 for none. The second byte is 2 for every semantic here
  // that follows a setting, whichever it is.
  const struct {
    uint8_t semantic;
    uint8_t picmip, second;
  } cases[] = {{2, 1, 2}, {3, 1, 2}, {10, 1, 2}, {11, 1, 2}, {12, 1, 2}, {14, 1, 2}, {16, 1, 2}, {17, 1, 2},
               {5, 2, 2}, {13, 2, 2}, {8, 3, 2},  {0, 0, 0},  {1, 0, 0},  {4, 0, 0},  {15, 0, 0}, {18, 0, 0}};
  for (const auto& c : cases) {
    // Starts at 9 so that the zeros expected for the last rows have to be written by the call.
    uint8_t out[2] = {9, 9};
    R_GetPicmipForImage(c.semantic, out);
    EXPECT_EQ(out[0], c.picmip) << int{c.semantic};
    EXPECT_EQ(out[1], c.second) << int{c.semantic};
  }
}

TEST_F(CodeImagesTest, LoadLevelReducesOnlyLevelsAboveTheClassLimit) {
  struct Case {
    const char* what;
    int quality;  // of semantic 2's setting
    // Widths from the smallest level up, with 0 where there is no level; the loop below makes each
    // level square.
    uint16_t sizes[4];
    bool noMips;
    int result;
    uint8_t picmip;
  };
  // Where the full class shift applies, the expected result is the number of levels: 3 for the
  // first row. Where an examined level fits the limit, the shift stops early and the result is
  // that level's size: at quality 2, {64, 128, 256, 512} gives up 512, keeps 256 and reports a
  // shift of 1.
  const Case cases[] = {
      // The limit is 512: only the largest level is examined, and it exceeds it both ways.
      {"512, 1024 and 2048 at quality 1", 1, {512, 1024, 2048, 0}, false, 3, 1},
      {"the largest level within the limit", 1, {128, 256, 512, 0}, false, 512, 0},
      {"two levels examined at quality 2", 2, {256, 512, 1024, 0}, false, 3, 2},
      {"a level within a quality-2 limit", 2, {64, 128, 256, 512}, false, 256, 1},
      {"one level keeps the class shift", 2, {256, 0, 0, 0}, false, 1, 2},
      {"quality 0 reduces nothing", 0, {512, 1024, 2048, 0}, false, 3, 0},
      {"no mip chain", 2, {512, 1024, 2048, 0}, true, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetQuality(c.quality, 0, 0);
    R_UpdatePicmipSettings();
    GfxImage image = {};
    // Semantic 2 follows the world setting, the only one SetQuality was given a value for above.
    image.kind = 2;
    if (c.noMips) image.bytes30[1] = GFX_IMAGE_FLAG_NO_MIPS;
    for (int level = 0; level < 4; level++) image.streamParts[level] = {c.sizes[level], c.sizes[level], 0};
    uint8_t out[2] = {};
    EXPECT_EQ(R_ChooseImageLoadLevel(&image, out), c.result);
    EXPECT_EQ(out[0], c.picmip);
  }
}

// Image assets, smallest first; code images only with "all" and only once made.
TEST_F(CodeImagesTest, TheImageListOrdersBySizeAndStopsAtItsCapacity) {
  // Registered in neither rising nor falling order of size, so the sorted result cannot come from
  // the order of registration.
  GfxImage* large = RegisterImage("list_large", 300);
  GfxImage* small = RegisterImage("list_small", 100);
  GfxImage* middle = RegisterImage("list_middle", 200);
  const GfxImage* listed[8];
  uint32_t formats[8];
  ASSERT_EQ(R_ImageList(true, listed, formats, 8), 3) << "no code image made yet";
  EXPECT_EQ(listed[0], small);
  EXPECT_EQ(listed[1], middle);
  EXPECT_EQ(listed[2], large);
  EXPECT_EQ(formats[0], 100u) << "without a texture its size stands for the format";
  GfxImage* code = R_GetCodeImage(5, 6, 0);
  // The map type makes the code image count as made. Its size of 150 belongs between 100 and 200,
  // so it is expected second.
  code->mapType = MAPTYPE_2D;
  R_SetImageMemorySize(code, 0, 150);
  EXPECT_EQ(R_ImageList(false, listed, formats, 8), 3);
  ASSERT_EQ(R_ImageList(true, listed, formats, 8), 4);
  EXPECT_EQ(listed[1], code);
  // With room for two, the count returned is what was written, not the four images that exist.
  EXPECT_EQ(R_ImageList(true, listed, formats, 2), 2);
  // Back to the unmade state, so that this code image is not left counted as made.
  code->mapType = 0;
}

// The set never holds null: a name the zones carry is their image, else the renderer's own.
TEST_F(CodeImagesTest, BuiltInImagesComeFromTheZonesWhereTheyCarryThem) {
  R_InitBuiltinImages();
  // The pointer is kept through the later fetch and second start, which update the same set in
  // place; the generation is copied out because it changes there.
  const GfxBuiltinImages* set = R_GetBuiltinImages();
  const float generation = set->imageGeneration;
  const GfxImage* own = set->black;
  ASSERT_NE(own, nullptr);
  GfxImage* zoneBlack = static_cast<GfxImage*>(TestRegister(ASSET_TYPE_IMAGE, "$black"));
  // The fetch looks the names up again, so the zone's image registered since the start replaces
  // the renderer's own black.
  R_FetchBuiltinImages();
  EXPECT_EQ(set->black, zoneBlack);
  for (const GfxImage* image : {set->white, set->grey, set->flatNormal, set->whiteLightmap, set->blackLightmap,
                                set->black3d, set->blackCube, set->mdaoOccluderLut, set->daltonize,
                                set->randomRotations, set->glyphCache, set->defaultDepth}) {
    EXPECT_NE(image, nullptr);
  }
  EXPECT_EQ(set->glyphCache, R_GetCodeImage(R_CODE_IMAGE_FONT_CACHE, 4, 0));
  R_InitBuiltinImages();
  // Each start of the built-in images raises the generation, so a number kept from before tells
  // that they were made anew.
  EXPECT_GT(set->imageGeneration, generation);
}

// After a reset: an image with a texture, a code image, and a run-time image's owner's kinds are
// left alone; a run-time zone image is made again; a loaded image without one is an error.
TEST_F(CodeImagesTest, RecoveryAfterAResetByCategory) {
  // It has pixels and an ordinary category but no texture, and nothing says how to make it again,
  // so recovery drops with the image's name.
  GfxImage loaded = {};
  loaded.name = "lost_texels";
  loaded.pixelSize = 64;
  R_SetImageCategory(&loaded, 3);
  Q7_EXPECT_COM_ERROR(R_RecoverImage(&loaded), ERR_DROP, "No way to recover image 'lost_texels' from a lost device");

  // Only the size, pixel size and category are given; recovery has to fill in the name, format and
  // mip count.
  GfxImage water = {};
  water.width = 64;
  water.height = 32;
  water.pixelSize = 1;
  R_SetImageCategory(&water, GFX_IMAGE_CATEGORY_RUNTIME);
  R_RecoverImage(&water);
  EXPECT_STREQ(water.name, "<water>");
  EXPECT_EQ(water.format, uint32_t{GPU_FORMAT_R8_UNORM});
  EXPECT_EQ(water.width, 64);
  // The longer side sets the count: 64, 32, 16, 8, 4, 2, 1.
  EXPECT_EQ(water.mipCount, 7) << "the whole chain of 64 x 32";

  // Category 6 belongs to an owner, so recovery returns without an error and leaves the name and
  // format unset, unlike the run-time image above.
  GfxImage owned = {};
  owned.pixelSize = 1;
  owned.width = 5;
  R_SetImageCategory(&owned, 6);
  R_RecoverImage(&owned);
  EXPECT_EQ(owned.name, nullptr);
  EXPECT_EQ(owned.format, 0u);

  GfxImage* code = R_GetCodeImage(7, 4, 0);
  code->pixelSize = 1;
  R_RecoverImage(code);  // its owner makes it
  // The same image that dropped above, apart from its streaming kind. These last two calls pass
  // simply by raising no error.
  GfxImage streamed = loaded;
  streamed.streamingKind = 2;
  R_RecoverImage(&streamed);  // streaming brings its levels again
}

}  // namespace
