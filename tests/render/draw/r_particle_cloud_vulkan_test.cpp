// Particle clouds drawn by the Vulkan device (lavapipe without a GPU, validation layers on) the
// way a frame's list draws them: clouds claimed in the scene, copied into the frame with its
// cloud stream, and drawn through the executor from the static particle buffers (vertex format
// 249) by the engine's particle-cloud program and the effect technique's round puff. The
// picture is compared with a stored reference and with where the clouds' particles can lie.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "render/backend/r_backend_data.h"
#include "render/backend/r_dynamic_buffers.h"
#include "render/draw/r_particle_cloud_draw.h"
#include "render/frontend/r_scene_ents.h"
#include "support/reference_picture.h"
#include "vulkan_list_fixture.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kSize = 64;
constexpr float kEye[3] = {0, 0, 100};

struct TestCloud {
  float x, y;        // the centre from the eye; a world unit is a pixel
  float scale;       // the cloud's reach around its centre
  float radius;      // each particle's (both radii)
  uint32_t level;    // 1024 >> level particles (0 to 3), the nearest the centre
  float colour[4];
};

const TestCloud kClouds[] = {
    {-14, 10, 14, 0.8f, 3, {1, 0.5f, 0, 1}},  // upper left: 128 orange particles spread over the cloud
    {14, -12, 0, 5, 2, {0, 1, 0, 1}},     // lower right: every particle at the centre, one disc
};

class ParticleCloudVulkanTest : public q7test::VulkanListDrawTest {
 protected:
  void SetUp() override {
    StartDevice(kSize);
    if (IsSkipped() || HasFatalFailure()) return;
    MakeCloudMaterial();
    if (HasFatalFailure()) return;
    SetView(kEye, kSize / 2);
    // The particles' places come from the C generator: one seed, one picture.
    srand(1);
    R_InitParticleCloudBuffers();
    ASSERT_NE(R_GetParticleCloudBuffers()->cloudVerts, nullptr);
    frame_ = std::make_unique<GfxBackEndData>();
  }
  void TearDown() override {
    if (Gpu_GetBackend() == GPU_BACKEND_VULKAN) R_ShutdownParticleCloudBuffers();
    R_ClearScene();
    StopDevice();
  }

  // The clouds as the effects claim and fill them, then the frame's copy of the scene.
  void AddClouds() {
    R_ClearScene();
    for (const TestCloud& t : kClouds) {
      GfxParticleCloud* cloud = R_AllocParticleCloud(&material_);
      ASSERT_NE(cloud, nullptr);
      GfxParticleCloudData& d = cloud->data;
      d.orientation[3] = 1;
      d.position[0] = kEye[0] + t.x;
      d.position[1] = kEye[1] + t.y;
      d.position[2] = kEye[2];
      std::memcpy(d.secondPosition, d.position, sizeof(d.position));
      d.scale = t.scale;
      std::memcpy(d.colour, t.colour, sizeof(d.colour));
      d.size[0] = d.size[1] = t.radius;
      d.flags = t.level;
    }
    const GfxSceneLists* lists = R_GetSceneLists();
    R_CopyFrameClouds(frame_.get(), lists->clouds, lists->cloudCount);
  }

  q7test::RgbPicture Draw() {
    GfxDrawSurfList list = {};
    list.clouds = {frame_->cloudEntries, frame_->cloudEntryCount};
    DrawList(&list, frame_.get());
    return q7test::RgbFromRgba(target_.Read(), kSize, kSize);
  }

  std::unique_ptr<GfxBackEndData> frame_;
};

// The spread-out cloud's particles stay within its reach plus a particle's radius of its centre
// and cover many pixels there; the gathered one is a single disc of the particles' radius; the
// rest is the clear colour.
TEST_F(ParticleCloudVulkanTest, TheFramesCloudsDrawTheirParticlesAroundTheirCentresInTheirColours) {
  AddClouds();
  ASSERT_EQ(frame_->cloudEntryCount, 2u);
  const q7test::RgbPicture picture = Draw();
  ASSERT_EQ(picture.rgb.size(), size_t{kSize} * kSize * 3);
  uint32_t wrong = 0, covered[2] = {};
  for (uint32_t row = 0; row < kSize; row++) {
    for (uint32_t col = 0; col < kSize; col++) {
      // Pixel centre in world units from the eye, row 0 at the top.
      const float x = (col + 0.5f) - kSize / 2.0f, y = kSize / 2.0f - (row + 0.5f);
      const uint8_t* p = picture.At(col, row);
      const bool orange = p[0] > 250 && std::abs(p[1] - 128) < 3 && p[2] < 5, green = p[0] < 5 && p[1] > 250 && p[2] < 5;
      const bool clear = p[0] < 5 && p[1] < 5 && p[2] > 250;
      const TestCloud& a = kClouds[0];
      const TestCloud& b = kClouds[1];
      const float reachA = a.scale * std::sqrt(3.0f) + a.radius + 1;
      const bool nearA = std::hypot(x - a.x, y - a.y) <= reachA;
      const float rb = std::hypot(x - b.x, y - b.y);
      bool ok;
      if (rb < b.radius - 0.75f) {
        ok = green;
      } else if (rb < b.radius + 0.75f) {
        ok = green || clear;  // the disc's rim
      } else {
        ok = nearA ? orange || clear : clear;
      }
      covered[0] += orange;
      covered[1] += green;
      if (!ok && wrong++ < 8)
        ADD_FAILURE() << "pixel " << col << "," << row << " is " << int(p[0]) << " " << int(p[1]) << " " << int(p[2]);
    }
  }
  EXPECT_EQ(wrong, 0u);
  EXPECT_GT(covered[0], 40u) << "the spread cloud's particles";
  EXPECT_GT(covered[1], 60u) << "the gathered cloud's disc";
  q7test::ExpectLikeReference(fs::path(Q7_SOURCE_DIR) / "tests/render/reference/particle_clouds.ppm",
                              "particle_clouds", picture);
  EXPECT_EQ(Gpu_GetValidationMessageCount(), 0) << Gpu_GetLastValidationMessage();
}

}  // namespace
