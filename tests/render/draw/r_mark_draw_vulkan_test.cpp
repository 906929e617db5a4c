// Marks on models and glass drawn by the Vulkan device (lavapipe without a GPU) the way the decal
// list draws them with the lit technique: the mark stream from the frame's mark buffer, whose
// 144-byte vertices these modes read by the packed model layout, under the effect technique's
// programs (a round puff of the vertex colour). The validation layers watch; the picture is
// compared with the discs of the marks that must be drawn, the ones without a probe left out.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "core/math/math_half.h"
#include "render/backend/r_backend_data.h"
#include "render/draw/r_mark_draw.h"
#include "render/draw/r_smodel_draw.h"
#include "vulkan_list_fixture.h"

namespace {

constexpr uint32_t kSize = 32;
constexpr float kEye[3] = {0, 0, 100};
constexpr uint32_t kModelWithProbe = 1, kModelWithout = 2;

struct QuadMark {
  uint8_t mode;
  uint16_t number;  // the probe, or for mode 2 the static model
  float x, y;       // the quad's lower left corner, 8 units square, from the eye
  uint8_t colour[3];
  bool drawn;
};

// Four quads 8 units square in the corners of the picture (16 units from the eye to its edge),
// each a mark of one mode.
const QuadMark kMarks[] = {
    {4, 0x37, -12, 4, {255, 0, 0}, true},                      // upper left: an entity mark
    {5, 1, 4, 4, {0, 255, 0}, false},                          // upper right: glass without probe
    {2, kModelWithProbe, -12, -12, {255, 255, 0}, true},      // lower left: a lit static model
    {2, kModelWithout, 4, -12, {255, 0, 255}, false},         // lower right: one without probe
};

class MarkDrawVulkanTest : public q7test::VulkanListDrawTest {
 protected:
  void SetUp() override {
    StartDevice(kSize);
    if (IsSkipped() || HasFatalFailure()) return;
    // Position, normal, colour and texture coordinates of the packed model layout.
    MakeShaders("effect.vert.spv", "effect.frag.spv", {0, 0, 0, 3, 1, 0, 1, 2, 0, 2, 6, 0});
    ASSERT_NE(R_GetVertexDeclLayout(&decl_, R_VERTEX_FORMAT_STATIC_MODEL), nullptr);
    MakeMaterial("mark", {1, 0, 0},
                 {q7test::ShaderArg(R_ARG_CODE_CONST, 0, 0, CONST_SRC_CODE_WORLD_VIEW_PROJECTION_MATRIX0 | 4u << 24)});
    SetView(kEye, 16);
    infos_[kModelWithProbe].lightingHandle = 0x105;
    infos_[kModelWithout].lightingHandle = R_SMODEL_NO_LIGHTING_HANDLE;
    smodels_.info = infos_;
    smodels_.count = 3;
    R_SetStaticModelDrawWorld(&smodels_);
    frame_ = std::make_unique<GfxBackEndData>();
  }
  void TearDown() override {
    R_SetStaticModelDrawWorld(nullptr);
    if (Gpu_GetBackend() == GPU_BACKEND_VULKAN) {
      for (GpuBuffer* b : {vertices_, indices_}) {
        if (b) Gpu_ReleaseBuffer(b);
      }
    }
    StopDevice();
  }

  // The marks' vertices at the eye's height in the mark buffer, each quad's six indices after
  // the one before, and one entry per mark.
  std::vector<GfxMarkEntry> MakeMarks() {
    std::vector<uint8_t> bytes(sizeof(kMarks) / sizeof(kMarks[0]) * 4 * kMarkStride);
    std::vector<uint16_t> indices;
    std::vector<GfxMarkEntry> entries;
    const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    int q = 0;
    for (const QuadMark& m : kMarks) {
      for (int c = 0; c < 4; c++) {
        q7test::PackedModelVertex v = {};
        v.xyzw[0] = kEye[0] + m.x + 8 * corners[c][0];
        v.xyzw[1] = kEye[1] + m.y + 8 * corners[c][1];
        v.xyzw[2] = kEye[2];
        v.xyzw[3] = 1;
        std::memcpy(v.color, m.colour, 3);
        v.color[3] = 255;
        v.texCoord[0] = Math_FloatToHalf(corners[c][0]);
        v.texCoord[1] = Math_FloatToHalf(corners[c][1]);
        v.normal = q7test::PackUnit(0, 0, 1);
        std::memcpy(&bytes[(4 * q + c) * kMarkStride], &v, sizeof(v));
      }
      GfxMarkEntry e = {};
      e.stateKey = uint64_t{9} << 6;  // sorted material 0
      e.firstIndex = reinterpret_cast<uintptr_t>(indexBase_) + 2 * indices.size();
      e.triCount = 2;
      e.mode = m.mode;
      e.lightProbe = m.number;
      for (int i : {0, 1, 2, 0, 2, 3}) indices.push_back(static_cast<uint16_t>(4 * q + i));
      entries.push_back(e);
      q++;
    }
    vertices_ = Gpu_CreateBuffer(GPU_BUFFER_VERTEX | GPU_BUFFER_IMMUTABLE, static_cast<uint32_t>(bytes.size()),
                                 bytes.data());
    indices_ = Gpu_CreateBuffer(GPU_BUFFER_INDEX | GPU_BUFFER_IMMUTABLE,
                                static_cast<uint32_t>(indices.size() * sizeof(uint16_t)), indices.data());
    EXPECT_NE(vertices_, nullptr);
    EXPECT_NE(indices_, nullptr);
    SetMarkBuffer(frame_.get(), vertices_, indices_, indexBase_);
    return entries;
  }

  std::vector<uint8_t> Draw(const std::vector<GfxMarkEntry>& marks) {
    GfxDrawSurfList list = {};
    list.marks = {marks.data(), static_cast<uint32_t>(marks.size())};
    DrawList(&list, frame_.get());
    return target_.Read();
  }

  GfxStaticModelDrawInfo infos_[3] = {};
  GfxStaticModelDrawWorld smodels_ = {};
  std::unique_ptr<GfxBackEndData> frame_;
  GpuBuffer* vertices_ = nullptr;
  GpuBuffer* indices_ = nullptr;
  uint16_t indexBase_[64] = {};
};

// Each drawn mark is its colour's disc inside its quad (half a quad across); the marks without a
// probe leave the clear colour. Pixels whose centre lies within a quarter pixel of a disc's rim
// are not judged.
TEST_F(MarkDrawVulkanTest, EntityAndStaticModelMarksDrawFromTheMarkBufferAndTheOnesWithoutAProbeDoNot) {
  const std::vector<uint8_t> pixels = Draw(MakeMarks());
  ASSERT_EQ(pixels.size(), size_t{kSize} * kSize * 4);
  uint32_t wrong = 0, inside = 0;
  for (uint32_t row = 0; row < kSize; row++) {
    for (uint32_t col = 0; col < kSize; col++) {
      // Pixel centre in world units from the eye: half a pixel a unit, row 0 at the top.
      const float x = (col + 0.5f) - 16, y = 16 - (row + 0.5f);
      int want[3] = {0, 0, 255};
      bool unsure = false;
      for (const QuadMark& m : kMarks) {
        const float dx = (x - m.x) / 8 - 0.5f, dy = (y - m.y) / 8 - 0.5f;
        const float r = std::sqrt(dx * dx + dy * dy);
        if (std::fabs(r - 0.5f) < 0.25f / 8 * 1.5f) unsure = true;
        if (m.drawn && r < 0.5f) {
          for (int k = 0; k < 3; k++) want[k] = m.colour[k];
        }
      }
      if (unsure) continue;
      const uint8_t* p = &pixels[(size_t{row} * kSize + col) * 4];
      if (want[2] != 255) inside++;
      bool off = false;
      for (int k = 0; k < 3; k++) off |= std::abs(p[k] - want[k]) > 2;
      if (off && wrong++ < 8)
        ADD_FAILURE() << "pixel " << col << "," << row << " is " << int(p[0]) << " " << int(p[1]) << " " << int(p[2]);
    }
  }
  EXPECT_EQ(wrong, 0u);
  EXPECT_GT(inside, 60u) << "the drawn discs cover their pixels";
  EXPECT_EQ(Gpu_GetValidationMessageCount(), 0) << Gpu_GetLastValidationMessage();
}

}  // namespace
