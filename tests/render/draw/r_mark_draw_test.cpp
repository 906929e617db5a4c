// Mark runs on the recording device: which marks share a run and a draw, the lit technique's
// skipped probes, and the role textures a mode-1 mark binds.

#include "render/draw/r_mark_draw.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/gpu_device.h"
#include "render/backend/r_backend_data.h"
#include "render/backend/r_code_state.h"
#include "render/draw/r_draw_consts.h"
#include "render/draw/r_drawsurf_list.h"
#include "render/draw/r_smodel_draw.h"
#include "render/draw/r_surface_draws.h"
#include "render/resources/r_material_sort.h"
#include "render/resources/r_material_types.h"
#include "support/gpu_record_lines.h"
#include "render/draw/draw_list_fixtures.h"

namespace {

using q7test::RecordsStartingWith;

// Runs hand-made mark entries through the surface-list executor on a recording device and checks
// what comes out: the recorded indexed draws, the byte size of each run, and the code constants,
// stencil value and domain images left in the shared state. The fixture wires one material, one
// list and one frame to the same state and cache, so a test builds entries, passes them to the
// draw helper and then reads that state back. A test that switches technique has to reinstall the
// materials and update both the list and the context before drawing.
class MarkDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Gpu_CreateDevice(GPU_BACKEND_RECORDING));
    materials_.Install(kTechnique);
    frame_ = std::make_unique<GfxBackEndData>();
    // The base that the entries' index addresses count from: the marks point into this array, and
    // the recorded draws report their first index relative to its start.
    frame_->meshBuffers[6].indices = indices_;
    state_.constants.frameData = frame_.get();
    R_ResetGpuStateCache(&cache_);
    context_ = {{&state_, &cache_}, nullptr, 0, nullptr, 0, nullptr};
    list_.pass.techniqueType = kTechnique;
    records_ = R_GetFrameMarkRecords(frame_.get());
    // Records 0 to 3 start out equal, so a test makes a difference between marks by changing just
    // the field it is about.
    for (int i = 0; i < 4; i++) records_[i] = {};
    R_ClearSurfaceDrawLog();
  }
  void TearDown() override {
    materials_.Remove();
    Gpu_DestroyDevice();
  }
  // An entry holds the address of its first index, not its number. Indices are two bytes wide, so
  // index 30 lies 60 bytes past the base and is recorded as first=30.
  uint64_t At(uint32_t index) const { return reinterpret_cast<uintptr_t>(indices_) + 2ull * index; }
  // Every entry gets the same state key, so where a run breaks depends on the mode and the record,
  // not on the material.
  GfxMarkEntry Mark(uint64_t record, uint32_t firstIndex, uint16_t tris, uint8_t mode, uint16_t probe = 0) {
    GfxMarkEntry e = {};
    e.record = record;
    e.stateKey = uint64_t{9} << 6;  // sorted material 0
    e.firstIndex = At(firstIndex);
    e.triCount = tris;
    e.mode = mode;
    e.lightProbe = probe;
    return e;
  }
  // The draws, and the bytes of each run the executor drew.
  std::vector<std::string> Draw(const std::vector<GfxMarkEntry>& marks, std::vector<uint32_t>* runs) {
    // The list only points at the caller's entries, so it is set again for each draw and must not
    // be drawn from after the vector is gone.
    list_.marks = {marks.data(), static_cast<uint32_t>(marks.size())};
    R_ClearSurfaceDrawLog();
    R_SetSurfaceDrawLogBase(&list_);
    // Cleared just before drawing, so that records of device and material setup, or of an earlier
    // draw, are not returned.
    Gpu_ClearRecords();
    R_DrawSurfList(&context_, &list_);
    const GfxSurfaceDrawRecord* r;
    const int n = R_GetSurfaceDrawLog(&r);
    // Appends without clearing: a caller that wants the runs of one draw passes an empty vector.
    for (int i = 0; i < n; i++) runs->push_back(r[i].bytes);
    return RecordsStartingWith("DrawIndexed");
  }

  // Not a constant: the lit tests set it to 13 between removing and reinstalling the materials.
  uint32_t kTechnique = 4;
  SortedTestMaterials materials_;
  std::unique_ptr<GfxBackEndData> frame_;
  GfxCodeState state_ = {};
  GfxGpuStateCache cache_ = {};
  GfxDrawSurfContext context_ = {};
  GfxDrawSurfList list_ = {};
  GfxMarkRecord* records_ = nullptr;
  // The contents stay zero; the tests use only the addresses.
  uint16_t indices_[256] = {};
};

TEST_F(MarkDrawTest, FollowingIndexRangesMergeAndTheModesDecideTheRun) {
  const struct {
    const char* name;
    std::vector<GfxMarkEntry> marks;
    std::vector<std::string> draws;
    // Bytes per run, at 32 for each mark entry. In the first case two triangles from index 0 end
    // at index 6, where the next mark starts, giving 6 + 3 = 9 indices in one draw; the mark at 30
    // needs a second draw but stays in the same run, so the run is 3 x 32 = 96.
    std::vector<uint32_t> runs;
  } cases[] = {
      {"ranges that follow merge, a gap draws anew",
       {Mark(0, 0, 2, 2), Mark(0, 6, 1, 2), Mark(0, 30, 1, 2)},
       {"DrawIndexed count=9 first=0 base=0", "DrawIndexed count=3 first=30 base=0"},
       {96}},
      {"mode 2 after a mode-1 first mark ends the run",
       {Mark(0, 0, 1, 1), Mark(0, 3, 1, 2)},
       {"DrawIndexed count=3 first=0 base=0", "DrawIndexed count=3 first=3 base=0"},
       {32, 32}},
      {"mode 2 after a mode-4 first mark continues it",
       {Mark(0, 0, 1, 4), Mark(0, 3, 1, 2)},
       {"DrawIndexed count=6 first=0 base=0"},
       {64}},
      {"mode-1 marks of equal overrides share a run",
       {Mark(0, 0, 1, 1), Mark(1, 3, 1, 1)},
       {"DrawIndexed count=6 first=0 base=0"},
       {64}},
      {"a mode-1 mark whose constants differ in one vector starts a new run",
       {Mark(0, 0, 1, 1), Mark(2, 3, 1, 1)},
       {"DrawIndexed count=3 first=0 base=0", "DrawIndexed count=3 first=3 base=0"},
       {32, 32}},
  };
  // One component of one role is enough to set record 2 apart from record 0; record 1 stays equal
  // to it.
  records_[2].roles[5].constants[3] = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint32_t> runs;
    EXPECT_EQ(Draw(c.marks, &runs), c.draws);
    EXPECT_EQ(runs, c.runs);
  }
}

TEST_F(MarkDrawTest, WithTheLitTechniqueAMarkOfProbeOneIsNotDrawn) {
  materials_.Remove();
  kTechnique = 13;
  materials_.Install(kTechnique);
  list_.pass.techniqueType = kTechnique;
  context_.techniqueType = kTechnique;
  std::vector<uint32_t> runs;
  // The skipped mark breaks the index range: the marks around it draw apart.
  const std::vector<std::string> draws = {"DrawIndexed count=3 first=0 base=0", "DrawIndexed count=3 first=6 base=0"};
  EXPECT_EQ(Draw({Mark(0, 0, 1, 4, 7), Mark(0, 3, 1, 4, 1), Mark(0, 6, 1, 4, 7)}, &runs), draws);
}

// With the lit technique a static-model mark draws with its model's probe, an entity or glass mark
// with the probe it names, every mark with its stencil value; a probe of 1 is not drawn.
TEST_F(MarkDrawTest, WithTheLitTechniqueEachModeTakesItsProbeAndStencil) {
  materials_.Remove();
  kTechnique = 13;
  materials_.Install(kTechnique);
  list_.pass.techniqueType = kTechnique;
  context_.techniqueType = kTechnique;
  GfxStaticModelDrawInfo infos[4] = {};
  infos[2].lightingHandle = 0x105;
  infos[3].lightingHandle = R_SMODEL_NO_LIGHTING_HANDLE;
  GfxStaticModelDrawWorld world = {};
  world.info = infos;
  // Model 9 in the cases below is out of range because of this count.
  world.count = 4;
  R_SetStaticModelDrawWorld(&world);
  const struct {
    const char* name;
    uint8_t mode;
    // Goes into the entry's probe field, which mode 2 reads as a static model index and modes 4
    // and 5 as the probe itself.
    uint16_t number;
    int probe;  // -1: not drawn
  } cases[] = {
      {"a static-model mark takes its model's probe", 2, 2, 0x105},
      {"a static model without a probe is not drawn", 2, 3, -1},
      {"a static model past the world's is not drawn", 2, 9, -1},
      {"an entity mark takes the probe it names", 4, 0x37, 0x37},
      {"a glass mark takes the probe it names", 5, 0x42, 0x42},
      {"an entity mark of probe 1 is not drawn", 4, 1, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A marker value: if it is still there after the draw, no probe was written. Resetting it and
    // the stencil value for each case keeps one case's result from passing for the next one's.
    R_SetCodeConstant(&state_, CONST_SRC_CODE_BASE_LIGHTING_COORDS, -1, -1, -1, -1);
    cache_.stencilRef = 0;
    GfxMarkEntry mark = Mark(0, 0, 1, c.mode, c.number);
    mark.stencil = 0x5A;
    std::vector<uint32_t> runs;
    const std::vector<std::string> draws = Draw({mark}, &runs);
    if (c.probe < 0) {
      EXPECT_TRUE(draws.empty());
      EXPECT_EQ(R_GetCodeConstant(&state_, CONST_SRC_CODE_BASE_LIGHTING_COORDS)[0], -1.0f);
      continue;
    }
    EXPECT_EQ(draws.size(), 1u);
    float expected[4];
    // The expected coordinates come from the renderer's own conversion, so this checks which probe
    // was chosen, not the arithmetic.
    R_LightingTexelCoord(static_cast<uint16_t>(c.probe), expected);
    const float* got = R_GetCodeConstant(&state_, CONST_SRC_CODE_BASE_LIGHTING_COORDS);
    for (int k = 0; k < 4; k++) EXPECT_EQ(got[k], expected[k]) << k;
    EXPECT_EQ(cache_.stencilRef, 0x5Au);
  }
  // A world mark keeps the probe as it was and still takes its stencil value.
  R_SetCodeConstant(&state_, CONST_SRC_CODE_BASE_LIGHTING_COORDS, -1, -1, -1, -1);
  // The entry names probe 0x105, yet mode 0 must leave the constant at -1.
  GfxMarkEntry world0 = Mark(0, 0, 1, 0, 0x105);
  world0.stencil = 3;
  std::vector<uint32_t> runs;
  EXPECT_EQ(Draw({world0}, &runs).size(), 1u);
  EXPECT_EQ(R_GetCodeConstant(&state_, CONST_SRC_CODE_BASE_LIGHTING_COORDS)[0], -1.0f);
  EXPECT_EQ(cache_.stencilRef, 3u);
  // The world and its infos are locals of this test, so the renderer is detached from them before
  // they go out of scope.
  R_SetStaticModelDrawWorld(nullptr);
}

TEST_F(MarkDrawTest, AMissingRoleTextureFallsBackToRoleZeroThenToNone) {
  // Roles 0, 1 and 2 in domain slots 3, 4 and 5.
  MaterialShaderArgument args[3] = {};
  const uint32_t argHashes[3] = {0x62F1F09A, 0x62F1F099, 0x62F1F098};
  for (int i = 0; i < 3; i++) {
    args[i].kind = 5;
    args[i].stageMask = MATERIAL_ARG_STAGE_DOMAIN;
    args[i].dest = static_cast<uint16_t>(3 + i);
    args[i].value = argHashes[i];
  }
  MaterialPass pass = {};
  pass.argumentCounts[2] = 3;
  pass.arguments = args;
  MaterialTextureDef textures[3] = {};
  textures[0].nameHash = 0xB6006D1B;
  textures[1].nameHash = 0xB6006D18;
  textures[2].nameHash = 0xB6006D19;
  Material material = {};
  material.textureCount = 3;
  material.textureTable = textures;
  std::memset(material.constantBufferIndex, 255, sizeof(material.constantBufferIndex));
  // No list is drawn here, so the pass and material that the override call works from are put into
  // the cache by hand.
  cache_.bind.pass = &pass;
  cache_.bind.material = &material;
  cache_.bind.techType = 4;

  // Stand for two images by address alone; the test compares pointers and never reads an image
  // from these bytes.
  alignas(8) static uint8_t images[2][64];
  const auto* zero = reinterpret_cast<const GfxImage*>(images[0]);
  const auto* two = reinterpret_cast<const GfxImage*>(images[1]);
  records_[3].roles[0].texture = zero;
  records_[3].roles[2].texture = two;
  GfxMarkEntry mark = Mark(3, 0, 1, 1);
  R_SetMarkTextureOverrides(&mark, &context_);
  EXPECT_EQ(cache_.domainImages[3], reinterpret_cast<const GfxImageResource*>(zero));
  EXPECT_EQ(cache_.domainImages[4], reinterpret_cast<const GfxImageResource*>(zero));  // role 1 missing
  EXPECT_EQ(cache_.domainImages[5], reinterpret_cast<const GfxImageResource*>(two));

  // Slots 3 and 4 still hold the first call's image, so finding null there shows that the second
  // call overwrites them instead of leaving them alone.
  records_[3].roles[0].texture = nullptr;
  R_SetMarkTextureOverrides(&mark, &context_);
  EXPECT_EQ(cache_.domainImages[3], nullptr);
  EXPECT_EQ(cache_.domainImages[4], nullptr);
  EXPECT_EQ(cache_.domainImages[5], reinterpret_cast<const GfxImageResource*>(two));

  // Other modes bind nothing.
  cache_.domainImages[5] = nullptr;
  // Record 3 still has its role 2 texture, so slot 5 staying null is down to the mode.
  mark.mode = 2;
  R_SetMarkTextureOverrides(&mark, &context_);
  EXPECT_EQ(cache_.domainImages[5], nullptr);
}

}  // namespace
