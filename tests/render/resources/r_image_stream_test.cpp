// Streamed image levels: the queue of pending texture operations and its rules, eviction, the
// staging buffers, and on lavapipe (validation layers on) the textures themselves: a level's
// larger mip shows once the render thread's update exchanged it, and under a small budget the
// bytes streaming counts are always those of the resident levels.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "core/config/dvar.h"
#include "database/db_pools.h"
#include "database/db_stream.h"
#include "database/db_stream_local.h"
#include "platform/gpu_device.h"
#include "render/backend/r_device_lock.h"
#include "render/backend/r_dynamic_buffers.h"
#include "render/backend/r_exec.h"
#include "render/backend/r_tess2d.h"
#include "render/resources/r_image.h"
#include "render/resources/r_image_stream.h"
#include "render/resources/r_material_types.h"
#include "render/resources/r_tess.h"
#include "support/draw2d_commands.h"
#include "support/expect_error.h"
#include "support/render_recording_fixture.h"

namespace {

constexpr uint32_t kImages = 4;
constexpr uint32_t kFirstSlot = 11000;  // pool slots no other test of this program uses
constexpr uint8_t kColours[4][4] = {{200, 0, 0, 255}, {0, 200, 0, 255}, {0, 0, 200, 255}, {200, 200, 0, 255}};

uint32_t Part(uint32_t image, uint32_t level) { return level * R_STREAM_IMAGE_COUNT + kFirstSlot + image; }

void SetInt(const char* name, int value) { Dvar_SetInt(Dvar_FindByHash(Dvar_HashName(name)), value); }
void SetBool(const char* name, bool value) { Dvar_SetBool(Dvar_FindByHash(Dvar_HashName(name)), value); }

// Four 2-D RGBA images whose levels have tops of 4 x 2, 8 x 4, 16 x 8 and 32 x 16; every texel
// of a level is that level's colour. The images live in the database's pool, as streamed
// images do.
class ImageStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    q7test::PrepareRendererForDevice();
    R_StreamInit();
    SetInt("r_streamUploadCredit", 0);
    g_stream.settingsChanged = 0;
    g_stream.requestCount = 0;
    for (uint32_t i = 0; i < kImages; i++) {
      GfxImage* image = images_[i] = static_cast<GfxImage*>(DB_GetImageAtIndex(kFirstSlot + i));
      *image = {};
      image->name = "streamed";
      image->format = GPU_FORMAT_R8G8B8A8_UNORM;
      image->mapType = MAPTYPE_2D;
      image->depth = 1;
      image->streamingKind = 2;
      uint32_t total = 0;
      for (uint32_t level = 0; level < R_STREAM_LEVELS; level++) {
        const uint32_t w = 4u << level, h = 2u << level;
        const uint32_t own = level ? w * h * 4 : (4 * 2 + 2 * 1 + 1 * 1) * 4;
        total += own;
        image->streamParts[level] = {static_cast<uint16_t>(w), static_cast<uint16_t>(h), total | (3 + level) << 26};
        texels_[level].assign(own / 4 * 4, 0);
        for (uint32_t t = 0; t < own / 4; t++) memcpy(&texels_[level][t * 4], kColours[level], 4);
      }
      for (uint32_t level = 0; level < R_STREAM_LEVELS; level++) DB_StreamSetPartLoaded(Part(i, level), false);
    }
  }
  void TearDown() override {
    R_StreamFlushAll();
    for (GfxImage* image : images_) {
      R_ReleaseTexture(image);
      *image = {};
    }
    for (uint32_t i = 0; i < kImages; i++) {
      for (uint32_t level = 0; level < R_STREAM_LEVELS; level++) DB_StreamSetPartLoaded(Part(i, level), false);
    }
    g_stream.requestCount = 0;
    R_StreamSetBudgetForTest(0);
    R_DestroyDeviceMutex();
    Dvar_Shutdown();
  }

  // What the database does with a level it read: its bytes where the image points, then the
  // level made resident.
  bool MakeResident(uint32_t image, uint32_t level, bool throttled = false) {
    images_[image]->pixels = texels_[level].data();
    return R_StreamMakeResident(images_[image], Part(image, level), throttled);
  }

  static uint32_t Pending() {
    uint32_t count = 0;
    for (uint32_t i = R_StreamGetQueueStart(); i != R_StreamGetQueueEnd(); i++) {
      count += R_StreamGetQueueEntry(i)->kind != STREAM_ENTRY_EMPTY;
    }
    return count;
  }

  static void Drain() {
    for (int frame = 0; frame < 16 && R_StreamGetQueueStart() != R_StreamGetQueueEnd(); frame++) R_StreamProcessQueue();
    ASSERT_EQ(R_StreamGetQueueStart(), R_StreamGetQueueEnd());
  }

  static int HighestResident(uint32_t image) {
    for (int level = R_STREAM_LEVELS - 1; level >= 0; level--) {
      if (DB_StreamIsPartLoaded(Part(image, static_cast<uint32_t>(level)))) return level;
    }
    return -1;
  }

  GfxImage* images_[kImages] = {};
  std::vector<uint8_t> texels_[R_STREAM_LEVELS];
};

// A request for a level that has an entry pending queues nothing and cancels what that image
// queued after it; a level without one is queued behind the image's other entries.
TEST_F(ImageStreamTest, PendingEntriesOfOneImageFollowTheDuplicateRule) {
  struct Request {
    bool grow;
    uint32_t image, level;
  };
  struct Case {
    const char* what;
    std::vector<Request> requests;
    std::vector<uint32_t> kinds;  // the ring afterwards, from its start
  };
  const Case cases[] = {
      {"the same grow twice",
       {{true, 0, 2}, {true, 0, 3}, {true, 1, 1}, {true, 0, 2}},
       {STREAM_ENTRY_GROW, STREAM_ENTRY_EMPTY, STREAM_ENTRY_GROW}},
      {"a new level", {{true, 0, 2}, {false, 0, 1}}, {STREAM_ENTRY_GROW, STREAM_ENTRY_SHRINK}},
      {"another image's level", {{true, 0, 2}, {true, 1, 2}}, {STREAM_ENTRY_GROW, STREAM_ENTRY_GROW}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    R_StreamFlushAll();
    const uint32_t start = R_StreamGetQueueStart();
    for (const Request& r : c.requests) {
      GfxImage* image = images_[r.image];
      ASSERT_TRUE(r.grow ? R_StreamQueueGrow(image, Part(r.image, r.level), false)
                         : R_StreamQueueShrink(image, Part(r.image, r.level)));
    }
    ASSERT_EQ(R_StreamGetQueueEnd() - start, c.kinds.size());
    for (size_t i = 0; i < c.kinds.size(); i++) EXPECT_EQ(R_StreamGetQueueEntry(start + i)->kind, c.kinds[i]) << i;
  }
}

// The ring's indices only grow; once both passed its size they are rebased, and the full test
// holds across the wrap.
TEST_F(ImageStreamTest, RingIndicesPastItsSizeAreRebasedAndFullStaysRight) {
  R_StreamSetQueueIndicesForTest(R_STREAM_RING_SIZE - 10);
  for (uint32_t i = 0; i < R_STREAM_RING_SIZE; i++) ASSERT_TRUE(R_StreamQueueRelease(images_[i % kImages])) << i;
  EXPECT_TRUE(R_StreamQueueFull());
  EXPECT_FALSE(R_StreamQueueRelease(images_[0])) << "a full ring refuses";
  EXPECT_FALSE(MakeResident(0, 1, true)) << "a throttled request on a full ring is refused";
  EXPECT_FALSE(DB_StreamIsPartLoaded(Part(0, 1))) << "a refusal changes nothing";
  R_StreamProcessQueue();
  EXPECT_EQ(R_StreamGetQueueStart(), R_StreamGetQueueEnd());
  EXPECT_LT(R_StreamGetQueueEnd(), R_STREAM_RING_SIZE);
  EXPECT_FALSE(R_StreamQueueFull());
  EXPECT_TRUE(R_StreamQueueRelease(images_[0]));
}

TEST_F(ImageStreamTest, EvictionDropsTheHighestResidentLevel) {
  for (uint32_t level = 0; level < R_STREAM_LEVELS; level++) ASSERT_TRUE(MakeResident(0, level));
  // A level-1 part of an image with level 3 resident drops level 3.
  ASSERT_TRUE(R_StreamEvictLevel(images_[0], Part(0, 1)));
  EXPECT_EQ(HighestResident(0), 2);
  EXPECT_EQ(images_[0]->width, 16);
  EXPECT_EQ(images_[0]->mipCount, 5);
  EXPECT_EQ(R_ImageMemorySize(images_[0], 0), images_[0]->streamParts[2].sizeAndMips & 0x3FFFFFF);
  // Level 0 alone: the image goes back to nothing.
  ASSERT_TRUE(MakeResident(1, 0));
  ASSERT_TRUE(R_StreamEvictLevel(images_[1], Part(1, 0)));
  EXPECT_EQ(HighestResident(1), -1);
  EXPECT_EQ(images_[1]->width, 1);
  EXPECT_EQ(images_[1]->mipCount, 1);
  EXPECT_EQ(images_[1]->pixels, nullptr);
  // Nothing resident: nothing to drop.
  images_[2]->width = 77;
  EXPECT_TRUE(R_StreamEvictLevel(images_[2], Part(2, 0)));
  EXPECT_EQ(images_[2]->width, 77);
}

TEST_F(ImageStreamTest, StagingIsTheSharedRegionUnlessTexelsAreKept) {
  alignas(16) static uint8_t region[256];
  R_StreamSetStagingRegion(region, region + sizeof(region));
  EXPECT_EQ(R_StreamGetStagingBuffer(Part(0, 1), 256), region);
  Q7_EXPECT_COM_ERROR(R_StreamGetStagingBuffer(Part(0, 1), 257), ERR_FATAL,
                      "Streamed texture of size 257 is too large for the staging buffer, which has size 256.");
  SetBool("r_streamKeepTexels", true);
  R_StreamProcessQueue();  // the render thread publishes the setting
  uint8_t* a = R_StreamGetStagingBuffer(Part(0, 1), 4096);
  uint8_t* b = R_StreamGetStagingBuffer(Part(0, 2), 4096);
  EXPECT_NE(a, region);
  EXPECT_NE(a, b);
  memset(a, 0x5A, 4096);
  EXPECT_EQ(R_StreamGetStagingBuffer(Part(0, 1), 4096), a) << "kept for the part";
  // Kept buffers of every level: making a level resident rebuilds the texture from them.
  for (uint32_t level = 0; level < 2; level++) R_StreamGetStagingBuffer(Part(1, level), 4096);
  ASSERT_TRUE(MakeResident(1, 1));
  EXPECT_EQ(R_StreamGetQueueEntry(R_StreamGetQueueEnd() - 1)->kind, STREAM_ENTRY_READY);
  SetBool("r_streamKeepTexels", false);
  R_StreamProcessQueue();
}

TEST_F(ImageStreamTest, LevelCountStopsAtTheFirstEmptyLevel) {
  struct Case {
    uint16_t widths[4];
    int count;
  };
  const Case cases[] = {{{4, 8, 16, 32}, 4}, {{4, 8, 0, 32}, 2}, {{0, 8, 16, 32}, 0}, {{4, 0, 0, 0}, 1}};
  for (const Case& c : cases) {
    GfxImage image = {};
    for (int level = 0; level < 4; level++) image.streamParts[level].width = c.widths[level];
    EXPECT_EQ(R_StreamLevelCount(&image), c.count) << c.widths[0] << " " << c.widths[1] << " " << c.widths[2];
  }
}

// ---- On lavapipe ----

constexpr uint32_t kTargetWidth = 32, kTargetHeight = 16;

class ImageStreamVulkanTest : public ImageStreamTest {
 protected:
  void SetUp() override {
    ImageStreamTest::SetUp();
    if (!Gpu_CreateDevice(GPU_BACKEND_VULKAN)) GTEST_SKIP() << "no Vulkan 1.3 device: " << Gpu_GetLastError();
    if (!Gpu_IsValidationEnabled()) GTEST_SKIP() << "the Vulkan validation layers are not installed";
    device_ = true;
    R_InitDynamicBuffers();  // the 2-D batches go through the transient streams
    const float black[4] = {0, 0, 0, 1};
    ASSERT_TRUE(target_.Make(kTargetWidth, kTargetHeight, black));
    q7test::Prepare2DBackEnd(kTargetWidth, kTargetHeight);
  }
  void TearDown() override {
    if (device_) {
      R_StreamFlushAll();
      for (GfxImage* image : images_) R_StreamDropImage(DB_GetImageIndex(image), true);
      R_ReleaseTess2DResources();
      R_ShutdownDynamicBuffers();
      target_.Release();
      Gpu_DestroyDevice();
    }
    ImageStreamTest::TearDown();
  }

  // The image drawn at w x h from the corner; the colour at the middle of what was drawn.
  q7test::Rgba DrawnColour(uint32_t image, float w, float h) {
    MaterialTextureDef texture = {};
    texture.image = images_[image];
    Material material = {};
    material.textureCount = 1;
    material.textureTable = &texture;
    const uint8_t white[4] = {255, 255, 255, 255};
    q7test::Commands commands;
    commands.Pic(&material, 0, 0, w, h, white);
    R_ExecuteCommandsForCategory(commands.Finish(), nullptr, false);
    const std::vector<uint8_t> pixels = target_.Read();
    const size_t at = (static_cast<size_t>(h / 2) * kTargetWidth + static_cast<size_t>(w / 2)) * 4;
    return {pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3]};
  }

  static void ExpectColour(const q7test::Rgba& got, uint32_t level) {
    EXPECT_NEAR(got.r, kColours[level][0], 2);
    EXPECT_NEAR(got.g, kColours[level][1], 2);
    EXPECT_NEAR(got.b, kColours[level][2], 2);
  }

  bool device_ = false;
  q7test::OffscreenTarget target_;
};

// The new texture of a grow holds the new top mip and, once the render thread copied them, the
// mips the image had; it shows after the exchange. A shrink copies them back out of it.
TEST_F(ImageStreamVulkanTest, AStreamedLevelsLargerMipShowsAfterTheUpdate) {
  for (uint32_t level = 0; level < 3; level++) {
    ASSERT_TRUE(MakeResident(0, level));
    Drain();
  }
  ASSERT_NE(R_ImageView(images_[0]), nullptr);
  {
    SCOPED_TRACE("level 2 at its size");
    ExpectColour(DrawnColour(0, 16, 8), 2);
  }
  ASSERT_TRUE(MakeResident(0, 3));
  {
    SCOPED_TRACE("before the update the image still has level 2's texture");
    ExpectColour(DrawnColour(0, 32, 16), 2);
  }
  Drain();
  {
    SCOPED_TRACE("level 3 after the update");
    ExpectColour(DrawnColour(0, 32, 16), 3);
  }
  ASSERT_TRUE(R_StreamEvictLevel(images_[0], Part(0, 3)));
  Drain();
  {
    SCOPED_TRACE("level 2 again, its mips copied through both textures");
    ExpectColour(DrawnColour(0, 16, 8), 2);
  }
  EXPECT_EQ(Gpu_GetValidationMessageCount(), 0) << Gpu_GetLastValidationMessage();
}

// With a credit setting, each made texture's bytes are taken from the frame's credit; once it is
// spent a throttled request is refused until the next frame gives it back. Without one it never
// runs out.
TEST_F(ImageStreamVulkanTest, TheUploadCreditThrottlesRequests) {
  SetInt("r_streamUploadCredit", 100);
  R_StreamProcessQueue();
  EXPECT_EQ(R_StreamGetUploadCredit(), 100);
  ASSERT_TRUE(MakeResident(0, 0, true));
  EXPECT_EQ(R_StreamGetUploadCredit(), 100 - 44);
  ASSERT_TRUE(MakeResident(0, 1, true));
  EXPECT_TRUE(R_StreamUploadCreditExhausted());
  EXPECT_FALSE(MakeResident(1, 0, true));
  EXPECT_FALSE(R_StreamEvictLevel(images_[0], Part(0, 1)));
  EXPECT_EQ(HighestResident(1), -1);
  EXPECT_TRUE(MakeResident(1, 0, false)) << "an unthrottled request is not refused";
  Drain();
  EXPECT_LE(R_StreamGetUploadCredit(), 100);
  SetInt("r_streamUploadCredit", 0);
  R_StreamProcessQueue();
  EXPECT_FALSE(R_StreamUploadCreditExhausted());
  EXPECT_TRUE(MakeResident(2, 0, true));
}

// A zone's level record that its format and map type do not fill is refused before a texture is
// made from the texels the database read.
TEST_F(ImageStreamVulkanTest, ALevelRecordItsTexelsDoNotFillIsADropError) {
  struct Case {
    const char* what;
    uint32_t level;
    void (*spoil)(GfxImage*);
  };
  const Case cases[] = {
      {"a top mip larger than the level's bytes", 1, [](GfxImage* i) { i->streamParts[1].width = 64; }},
      {"more mips than the size has", 0, [](GfxImage* i) { i->streamParts[0].sizeAndMips += 3u << 26; }},
      {"a cumulative size short of the chain", 2, [](GfxImage* i) { i->streamParts[2].sizeAndMips -= 4; }},
      {"no map type", 0, [](GfxImage* i) { i->mapType = 0; }},
      {"an unknown format", 0, [](GfxImage* i) { i->format = 1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const GfxImage saved = *images_[0];
    c.spoil(images_[0]);
    Q7_EXPECT_COM_ERROR(MakeResident(0, c.level), ERR_DROP, "Image 'streamed' has a streamed level");
    EXPECT_FALSE(DB_StreamIsPartLoaded(Part(0, c.level)));
    EXPECT_EQ(R_ImageTexture(images_[0]), nullptr);
    *images_[0] = saved;
  }
}

// Random grow and shrink requests on four images, the database's way (a grow only where the
// budget fits it, else the least important parts make room): whenever the queue has drained,
// the bytes streaming counts, and the video-memory tally's share of them, are exactly those of
// the resident levels' textures, and within the budget.
TEST_F(ImageStreamVulkanTest, UnderASmallBudgetTheTallyIsTheResidentLevels) {
  constexpr uint64_t kBudget = 6000;
  R_StreamSetBudgetForTest(kBudget);
  // The order: lower levels first, and within a level the images in turn.
  for (uint32_t level = 0; level < R_STREAM_LEVELS; level++) {
    for (uint32_t i = 0; i < kImages; i++) {
      g_stream.requests[g_stream.requestCount++] = static_cast<uint16_t>(Part(i, level));
      g_stream.fixed[Part(i, level)] = static_cast<int32_t>(level * 16 + i);
    }
  }
  const uint64_t tallyBefore = R_GetImageTextureTally();
  std::mt19937 random(7);
  uint64_t fullest = 0;
  auto check = [&](int step) {
    Drain();
    uint64_t resident = 0;
    for (uint32_t i = 0; i < kImages; i++) {
      const int level = HighestResident(i);
      for (int below = 0; below < level; below++) {
        ASSERT_TRUE(DB_StreamIsPartLoaded(Part(i, static_cast<uint32_t>(below)))) << "step " << step;
      }
      if (level < 0) {
        EXPECT_EQ(R_ImageTexture(images_[i]), nullptr) << "step " << step;
        continue;
      }
      ASSERT_NE(R_ImageTexture(images_[i]), nullptr) << "step " << step;
      resident += images_[i]->streamParts[level].sizeAndMips & 0x3FFFFFF;
    }
    ASSERT_EQ(static_cast<uint64_t>(R_StreamGetStreamedBytes()), resident) << "step " << step;
    ASSERT_EQ(R_GetImageTextureTally() - tallyBefore, resident) << "step " << step;
    ASSERT_LE(resident, kBudget) << "step " << step;
    fullest = std::max(fullest, resident);
  };
  for (int step = 0; step < 10000; step++) {
    const uint32_t i = random() % kImages;
    const int highest = HighestResident(i);
    if (random() % 3 != 0 && highest < static_cast<int>(R_STREAM_LEVELS) - 1) {
      const uint32_t level = static_cast<uint32_t>(highest + 1);
      const uint32_t size = images_[i]->streamParts[level].sizeAndMips & 0x3FFFFFF;
      // Room for the new texture beside the old one until the exchange.
      if (R_StreamCanFit(size, g_stream.fixed[Part(i, level)])) {
        ASSERT_TRUE(MakeResident(i, level)) << step;
      }
    } else if (highest >= 0) {
      ASSERT_TRUE(R_StreamEvictLevel(images_[i], Part(i, 0))) << step;
    }
    if (step % 97 == 0) check(step);
    if (HasFatalFailure()) return;
    if (random() % 4 == 0) R_StreamProcessQueue();
  }
  check(10000);
  EXPECT_GT(fullest, kBudget / 2) << "the requests filled the budget";
  EXPECT_EQ(Gpu_GetValidationMessageCount(), 0) << Gpu_GetLastValidationMessage();
}

}  // namespace
