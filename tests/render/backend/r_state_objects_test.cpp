/*
 * Checks how packed state words and indices decode into device descriptions, and how the objects
 * made from them are shared, counted and released. The decoding tests compare the fields of
 * returned descriptions, while the others create objects on a recording device and read its
 * records and reference counts to follow lifetimes. Limits are tested by filling a table with
 * distinct keys and then expecting a fatal error for one more.
 */
#include "render/backend/r_state_objects.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/platform/com_error.h"
#include "render/backend/r_dynamic_buffers.h"
#include "render/backend/r_state_cache.h"
#include "support/expect_error.h"
#include "support/render_recording_fixture.h"

namespace {

class StateObjectsTest : public RecordingDeviceTest {
 protected:
  // The base fixture goes first because the state and buffer setup runs on its recording device.
  // TearDown goes in the opposite order, with the base last.
  void SetUp() override {
    RecordingDeviceTest::SetUp();
    R_InitRasterizerStates();
    R_InitConstantBuffers();
  }
  void TearDown() override {
    R_ShutdownConstantBuffers();
    R_ShutdownStateObjects();
    RecordingDeviceTest::TearDown();
  }
};

// Device numbering.
constexpr uint8_t ZERO = 1, ONE = 2, SRC_ALPHA = 5, INV_SRC_ALPHA = 6, ADD = 1;

// Only the colour half of a target; the alpha factors are left to the next test.
struct TargetExpect {
  uint8_t enable, src, dest, op;
};

// A word holds the source factor in its lowest four bits, the destination in the next four and the
// operation from bit 8, so 0x165 reads as 5, 6 and 1. When the three words are equal, target 0
// stands for all and the others keep the default ONE, ZERO, ADD. In the forced case target 2
// decodes its own zero word, which is why it expects ZERO, ZERO instead of that default.
TEST_F(StateObjectsTest, BlendWordsBecomeTargets) {
  const struct {
    const char* what;
    uint32_t words[3];
    bool independent;
    TargetExpect targets[3];
  } cases[] = {
      {"all off", {0, 0, 0}, false, {{0, ZERO, ZERO, ADD}, {0, ONE, ZERO, ADD}, {0, ONE, ZERO, ADD}}},
      // Target 1 blends, so target 0 is forced to blend as a copy.
      {"forced", {0, 0x165, 0}, true, {{1, ONE, ZERO, ADD}, {1, SRC_ALPHA, INV_SRC_ALPHA, ADD}, {0, ZERO, ZERO, ADD}}},
      {"same blend everywhere", {0x165, 0x165, 0x165}, false,
       {{1, SRC_ALPHA, INV_SRC_ALPHA, ADD}, {0, ONE, ZERO, ADD}, {0, ONE, ZERO, ADD}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    GfxBlendDesc d = R_DecodeBlendWords(c.words, 3);
    EXPECT_EQ(d.independent, c.independent);
    EXPECT_EQ(d.alphaToCoverage, 0);
    for (int i = 0; i < 3; i++) {
      SCOPED_TRACE(i);
      EXPECT_EQ(d.targets[i].enable, c.targets[i].enable);
      EXPECT_EQ(d.targets[i].srcBlend, c.targets[i].src);
      EXPECT_EQ(d.targets[i].destBlend, c.targets[i].dest);
      EXPECT_EQ(d.targets[i].blendOp, c.targets[i].op);
    }
    // Targets past the three given words still get valid factors, but a zero write mask.
    for (int i = 3; i < R_BLEND_TARGETS; i++) {
      EXPECT_EQ(d.targets[i].enable, 0);
      EXPECT_EQ(d.targets[i].srcBlend, ONE);
      EXPECT_EQ(d.targets[i].destBlend, ZERO);
      EXPECT_EQ(d.targets[i].writeMask, 0);
    }
  }
}

// Alpha takes its own codes when its operation is set, else the colour codes in alpha form.
TEST_F(StateObjectsTest, BlendAlphaUsesAlphaFormsOfTheFactors) {
  const uint32_t colourOnly[3] = {0x0F000243, 0, 0};  // SRC_COLOR, INV_SRC_COLOR, SUBTRACT, mask 15
  GfxBlendDesc d = R_DecodeBlendWords(colourOnly, 1);
  EXPECT_EQ(d.targets[0].srcBlend, 3);
  EXPECT_EQ(d.targets[0].destBlend, 4);
  EXPECT_EQ(d.targets[0].srcBlendAlpha, SRC_ALPHA);
  EXPECT_EQ(d.targets[0].destBlendAlpha, INV_SRC_ALPHA);
  EXPECT_EQ(d.targets[0].blendOp, 2);
  EXPECT_EQ(d.targets[0].blendOpAlpha, 2);
  EXPECT_EQ(d.targets[0].writeMask, 15);
  // The alpha codes sit above the colour ones: 0xB at bit 12, 9 at bit 16 and operation 5 at bit
  // 20. A packed code need not equal the device number, as 0xB comes out as 18 and 9 as 7.
  const uint32_t ownAlpha[1] = {0x0059B165};  // alpha: SRC1_COLOR -> SRC1_ALPHA, DEST_COLOR -> DEST_ALPHA, MAX
  d = R_DecodeBlendWords(ownAlpha, 1);
  EXPECT_EQ(d.targets[0].srcBlendAlpha, 18);
  EXPECT_EQ(d.targets[0].destBlendAlpha, 7);
  EXPECT_EQ(d.targets[0].blendOpAlpha, 5);
}

// The index is five bits wide: bits 0 and 1 select culling, bits 2 and 3 the bias pair, bit 4
// wireframe. Index 5 is 4 + 1, so bias step 1 with cull code 1; index 31 sets everything, giving
// wireframe, cull 2, bias -128 and slope -4. Cull codes 0 and 1 both decode to 1.
TEST_F(StateObjectsTest, RasterizerIndexGivesCullWireframeAndBias) {
  const struct {
    uint8_t index;
    uint8_t wireframe, cull;
    int bias;
    float slope;
  } cases[] = {
      {0, 0, 1, 0, 0}, {2, 0, 3, 0, 0}, {3, 0, 2, 0, 0}, {4 + 1, 0, 1, 1, 1}, {8, 0, 1, 2, 2}, {31, 1, 2, -128, -4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.index));
    GfxRasterizerDesc d = R_DecodeRasterizerIndex(c.index);
    EXPECT_EQ(d.wireframe, c.wireframe);
    EXPECT_EQ(d.cullMode, c.cull);
    EXPECT_EQ(d.depthBias, c.bias);
    EXPECT_EQ(d.slopeScaledDepthBias, c.slope);
    EXPECT_EQ(d.depthBiasClamp, 0.0f);
    EXPECT_EQ(d.depthClip, 1);
    EXPECT_EQ(d.scissor, 1);
  }
  EXPECT_NE(R_GetRasterizerStateObject(31), nullptr);
  // Index 32 needs a sixth bit; it must give null and not wrap round to state 0.
  EXPECT_EQ(R_GetRasterizerStateObject(32), nullptr);
}

// The cache ignores bits 4 and 5 of the key word, keys the stencil bytes, and stops at 256.
TEST_F(StateObjectsTest, DepthStencilCacheSharesKeysAndStopsAtItsLimit) {
  uint32_t words[2] = {0, 0x0001};
  int first = R_GetDepthStencilStateIndex(words, 1, 2);
  words[1] |= 0x30;
  EXPECT_EQ(R_GetDepthStencilStateIndex(words, 1, 2), first);
  EXPECT_NE(R_GetDepthStencilStateIndex(words, 2, 1), first) << "the two bytes are ordered";
  // Set 0 reads straight from the shared cache, so the second key, stored right after the first,
  // is found at first + 1.
  EXPECT_EQ(R_GetDepthStencilState(words, 2, 1), R_GetDepthStencilSetObject(0, uint8_t(first + 1)));
  // Stepping by 0x100 leaves the low byte zero, so the ignored bits never make two keys collide
  // and each pass adds one entry. The loop ends on the cache's own count.
  for (uint32_t w = 0x100; R_GetCachedDepthStencilCount() < R_MAX_CACHED_DEPTH_STENCIL; w += 0x100) {
    words[1] = w;
    R_GetDepthStencilStateIndex(words, 0, 0);
  }
  // 0x31 without bits 4 and 5 is 0x01, which with bytes 2 and 1 is the second key stored above,
  // hence index 1.
  words[1] = 0x31;
  EXPECT_EQ(R_GetDepthStencilStateIndex(words, 2, 1), 1) << "a known key still resolves when full";
  // The fill loop never reached this value, so it needs a new entry and must fail.
  words[1] = 0xFFFF0000;
  Q7_EXPECT_COM_ERROR(R_GetDepthStencilStateIndex(words, 0, 0), ERR_FATAL, "Too many depth stencil states\n");
}

// Two materials wanting a 64-byte per-object buffer share it; unloading one leaves it alive.
TEST_F(StateObjectsTest, MaterialSetsShareConstantBuffersBySize) {
  const uint32_t sizesA[2] = {64, 256}, sizesB[1] = {64};
  GpuBuffer* a[2];
  GpuBuffer* b[1];
  R_CreateConstantBufferSet(R_CB_PER_OBJECT, 1, a, sizesA, 2);
  R_CreateConstantBufferSet(R_CB_PER_OBJECT, 2, b, sizesB, 1);
  EXPECT_EQ(a[0], b[0]);
  EXPECT_EQ(R_GetBufferReferences(a[0]), 2u);
  GpuBuffer* stable[1];
  R_CreateConstantBufferSet(R_CB_STABLE, 3, stable, sizesB, 1);
  EXPECT_NE(stable[0], a[0]) << "kinds do not share";
  // Released buffers are counted on the device: a freed handle's address may be taken again.
  const int released = Gpu_CountRecords("ReleaseBuffer");
  // Set 1 gives up one reference on each of its buffers: the 64-byte one drops from 2 to 1 and
  // stays, the 256-byte one reaches 0 and goes. From here only b[0] may be used to reach the
  // shared buffer.
  R_ReleaseMaterialStateSet(1);
  EXPECT_EQ(R_GetBufferReferences(b[0]), 1u);
  EXPECT_EQ(R_GetBufferSize(b[0]), 64u);
  EXPECT_EQ(Gpu_CountRecords("ReleaseBuffer"), released + 1) << "only the unshared 256-byte buffer";
  // Starting at -1 shows that the call really writes 0 for a released set.
  int count = -1;
  R_GetConstantBufferSet(R_CB_PER_OBJECT, 1, &count);
  EXPECT_EQ(count, 0);
  R_ReleaseMaterialStateSet(2);
  EXPECT_EQ(Gpu_CountRecords("ReleaseBuffer"), released + 2) << "released with its last reference";
  R_ReleaseMaterialStateSet(3);
}

TEST_F(StateObjectsTest, CodeBuffersReuseSizesAndStopAtTheirLimit) {
  // Size 0 maps to index 0, which stands for no buffer, so callers get null for it.
  EXPECT_EQ(R_GetConstantBufferForSize(R_CB_PER_PRIMITIVE, 0), 0);
  EXPECT_EQ(R_GetPerPrimitiveConstantBuffer(0), nullptr);
  const uint32_t sizes[1] = {96};
  GpuBuffer* material[1];
  // The material's buffer must exist before the lookup by size; the lookup then takes a second
  // reference on it instead of creating another.
  R_CreateConstantBufferSet(R_CB_PER_PRIMITIVE, 5, material, sizes, 1);
  int index = R_GetConstantBufferForSize(R_CB_PER_PRIMITIVE, 96);
  EXPECT_EQ(R_GetPerPrimitiveConstantBuffer(96), material[0]) << "taken from the material's set";
  EXPECT_EQ(R_GetBufferReferences(material[0]), 2u);
  EXPECT_EQ(R_GetConstantBufferForSize(R_CB_PER_PRIMITIVE, 96), index);
  // The condition does the work, so the body is empty. Size 96 comes up again on the way and
  // returns its old index without using a slot; the loop stops once the last slot is handed out.
  for (uint32_t size = 16; R_GetConstantBufferForSize(R_CB_PER_PRIMITIVE, size) < R_MAX_CODE_CONSTANT_BUFFERS - 1;
       size += 16) {
  }
  Q7_EXPECT_COM_ERROR(R_GetConstantBufferForSize(R_CB_PER_PRIMITIVE, 1u << 20), ERR_FATAL,
                      "Out of per primitive constant buffer size configurations");
  R_ReleaseMaterialStateSet(5);
}

TEST_F(StateObjectsTest, BlendAndDepthStencilSetsBindThroughTheStateCache) {
  // Each blend state takes three words, one per target, so six words make two states.
  const uint32_t blendWords[6] = {0, 0, 0, 0x165, 0x165, 0x165};
  GpuState* blends[2];
  R_CreateBlendStateSet(4, blends, blendWords, 2);
  const uint32_t pairs[1][2] = {{0x1, 0}};
  GpuState* depth[1];
  R_CreateDepthStencilStateSet(4, depth, pairs, 1);
  EXPECT_EQ(R_GetBlendSetObject(4, 1), blends[1]);
  // The set holds two states, so index 2 is just past its end and gives null.
  EXPECT_EQ(R_GetBlendSetObject(4, 2), nullptr);
  EXPECT_EQ(R_GetDepthStencilSetObject(4, 0), depth[0]);
  R_ReleaseMaterialStateSet(4);
  EXPECT_EQ(R_GetBlendSetObject(4, 0), nullptr);
  // Two blend states and one depth stencil state. The rasterizer states from SetUp are not
  // released until TearDown, so they do not add to the count.
  EXPECT_EQ(Gpu_CountRecords("ReleaseState"), 3);
  // Set numbers run from 0 to R_MAX_STATE_SETS - 1, so the limit itself is refused.
  Q7_EXPECT_COM_ERROR(R_CreateBlendStateSet(R_MAX_STATE_SETS, blends, blendWords, 1), ERR_FATAL, "outside");
}

}  // namespace
