// Code-mesh and glass runs on the recording device: entries whose index ranges follow each other
// make one indexed draw; arguments come from the code-mesh number's part of the argument array.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/gpu_device.h"
#include "render/backend/r_backend_data.h"
#include "render/backend/r_code_state.h"
#include "render/draw/r_code_mesh.h"
#include "render/draw/r_drawsurf_list.h"
#include "render/resources/r_material_sort.h"
#include "render/resources/r_material_types.h"

namespace {

// Lists of code-mesh and glass entries run on a recording device, and the tests compare the
// indexed draws it notes down. The fixture creates the device, sorts a single one-pass material
// into position 0 and links the code state to a frame whose mesh buffers point at the test's index
// array. Entries name their indices by address inside that array, so a test sets the buffer
// pointer before it executes the list. Draws then picks the indexed draws out of everything the
// device recorded.
struct Entry {
  uint64_t key;
  uint32_t triCount;
  uint32_t baseVertex;
  // The address of the first index, not its number; At builds it.
  uint64_t firstIndex;
  uint16_t argOffset;
  uint16_t argCount;
  int32_t lighting;
};
// The stream is read in 32-byte steps, so the layout has to match exactly.
static_assert(sizeof(Entry) == 32);

Material g_material;
// One material at the first index after the overrides, which makes it sorted position 0.
Material* MaterialAt(uint32_t i) { return i == R_MATERIAL_OVERRIDE_COUNT ? &g_material : nullptr; }

std::vector<std::string> Draws() {
  std::vector<std::string> out;
  for (int i = 0; i < Gpu_GetRecordCount(); i++) {
    const std::string r = Gpu_GetRecord(i);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    if (r.rfind("DrawIndexed", 0) == 0) out.push_back(r);
  }
  return out;
}

class DrawSurfMeshesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Gpu_CreateDevice(GPU_BACKEND_RECORDING));
    auto* t = reinterpret_cast<MaterialTechnique*>(technique_);
    t->passCount = 1;
    set_.techniques[13] = t;
    g_material = {};
    g_material.info.name = "fx";
    g_material.techniqueSet = &set_;
    g_material.stateTable = &stateEntry_;
    g_material.stateCount = 1;
    const GfxMaterialSortSource source = {MaterialAt, nullptr, nullptr, 0, false, 0};
    R_SetMaterialSortSource(&source);
    R_SortMaterials();
    frame_ = std::make_unique<GfxBackEndData>();
    // Must be set before a draw, since mesh buffers and arguments are found through the frame.
    state_.constants.frameData = frame_.get();
    R_ResetGpuStateCache(&cache_);
    context_ = {{&state_, &cache_}, nullptr, 0, nullptr, 0, nullptr};
    list_.pass.techniqueType = 13;
  }
  void TearDown() override {
    R_SetMaterialSortSource(nullptr);
    Gpu_DestroyDevice();
  }
  // Indices are 16 bits wide: At(6) lies 12 bytes into the array, and the recorded draw shows it
  // as first index 6.
  uint64_t At(uint32_t index) const { return reinterpret_cast<uintptr_t>(indices_) + 2ull * index; }

  alignas(8) uint8_t technique_[sizeof(MaterialTechnique) + sizeof(MaterialPass)] = {};
  TechSet set_ = {};
  MaterialStateEntry stateEntry_ = {};
  std::unique_ptr<GfxBackEndData> frame_;
  GfxCodeState state_ = {};
  GfxGpuStateCache cache_ = {};
  GfxDrawSurfContext context_ = {};
  GfxDrawSurfList list_ = {};
  uint16_t indices_[256] = {};
};

TEST_F(DrawSurfMeshesTest, ConsecutiveCodeMeshRangesMakeOneDrawAndArgumentsStartANewOne) {
  const uint32_t number = 3;  // arguments from 512 + 2048 = 2560 on
  frame_->meshBuffers[number].indices = indices_;
  float* args = const_cast<float*>(R_GetCodeMeshArgArray(frame_.get()));
  const float value[4] = {7, 8, 9, 10};
  // Offsets count vectors of four floats, hence the factor 4. The 2 matches the argOffset of the
  // fourth entry.
  std::memcpy(args + 4 * (2560 + 2), value, sizeof(value));
  const uint64_t key = uint64_t{15} << 6;  // sorted material 0
  // Three indices per triangle: the first three entries cover 0-5, 6-14 and 15-17 and join into
  // one draw of 18. The fourth follows on at 18 but has arguments. The fifth starts right at 30
  // with another base vertex, and after it 33 would be next, so 40 starts a new draw.
  const Entry entries[] = {
      {key, 2, 10, At(0), 0, 0, 0},
      {key, 3, 10, At(6), 0, 0, 0},
      {key, 1, 10, At(15), 0, 0, 0},
      {key, 4, 10, At(18), 2, 1, 0},   // arguments: a draw of its own
      {key, 1, 11, At(30), 0, 0, 0},   // another base vertex
      {key, 1, 11, At(40), 0, 0, 0},   // a gap in the indices
  };
  list_.codeMeshes = {entries, 6};
  list_.pass.codeMeshNumber = number;
  // Drops what was recorded before, since Draws looks at the device's whole log.
  Gpu_ClearRecords();
  R_DrawSurfList(&context_, &list_);
  const std::vector<std::string> expected = {
      "DrawIndexed count=18 first=0 base=10", "DrawIndexed count=12 first=18 base=10",
      "DrawIndexed count=3 first=30 base=11", "DrawIndexed count=3 first=40 base=11"};
  EXPECT_EQ(Draws(), expected);
  // The entry's first argument vector arrives in this constant and is still there after the two
  // later draws without arguments.
  const float* c = R_GetCodeConstant(&state_, 345);
  EXPECT_EQ(std::vector<float>(c, c + 4), std::vector<float>(value, value + 4));
}

TEST_F(DrawSurfMeshesTest, GlassRunsMergeConsecutiveIndexRanges) {
  // The glass list carries no mesh number; its index addresses are resolved against buffer 5.
  frame_->meshBuffers[5].indices = indices_;
  struct Glass {
    uint64_t key;
    uint8_t byte8, stencil;
    uint16_t triCount;
    uint8_t bytes12[4];
    uint64_t firstIndex;
    uint16_t probe;
    uint8_t bytes26[6];
  };
  static_assert(sizeof(Glass) == 32);
  const uint64_t key = uint64_t{16} << 6;
  // Two triangles at 0 end at index 6, where the second entry starts, so both make one draw of 12.
  // The third starts at 30 instead of 12 and is drawn separately, though key and probe are the
  // same.
  const Glass glass[] = {{key, 0, 0, 2, {}, At(0), 1, {}}, {key, 0, 0, 2, {}, At(6), 1, {}}, {key, 0, 0, 1, {}, At(30), 1, {}}};
  list_.glass = {glass, 3};
  list_.pass.techniqueType = 13;
  Gpu_ClearRecords();
  R_DrawSurfList(&context_, &list_);
  const std::vector<std::string> expected = {"DrawIndexed count=12 first=0 base=0", "DrawIndexed count=3 first=30 base=0"};
  EXPECT_EQ(Draws(), expected);
}

}  // namespace
