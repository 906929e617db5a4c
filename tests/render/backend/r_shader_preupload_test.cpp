/*
 * Drives the shader upload one frame at a time on the recording device and checks what it drew,
 * kept queued or dropped. The fixture builds one technique, and MakeMaterial hangs it on chosen
 * slots of a material; a test queues that material, runs a frame, then reads the draw records and
 * the upload's counters. Time comes from two globals behind TestClock, so budget and map-load
 * limits can be hit to the millisecond. Clock, settings and back-end state outlive a test, so
 * SetUp sets them anew. The last test checks vertex packing alone.
 */
#include "render/backend/r_shader_preupload.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <initializer_list>
#include <vector>

#include "core/config/dvar.h"
#include "platform/gpu_device.h"
#include "render/backend/r_backend_data.h"
#include "render/backend/r_code_state.h"
#include "render/backend/r_dynamic_buffers.h"
#include "render/backend/r_exec.h"
#include "render/backend/r_init.h"
#include "render/backend/r_shader_binding.h"
#include "render/backend/r_state_cache.h"
#include "render/backend/r_state_objects.h"
#include "render/resources/r_material_types.h"
#include "render/resources/r_resource_dvars.h"
#include "render/resources/r_shaders.h"
#include "support/render_recording_fixture.h"

namespace {

constexpr uint32_t kPreupload = 0x4E163A23;
constexpr uint32_t kQueueMaterials = 0x2950CB6D;
constexpr uint32_t kTimeLimit = 0x83E792E0;
constexpr uint32_t kAfterStart = 0x039A2571;
constexpr uint32_t kAfterEnd = 0x77904502;
// The buffers are created under this index, the pass names it as its zoneIndex, and TearDown
// releases the state set of the same index, so the uses have to agree.
constexpr uint16_t kSet = 1;

// The clock the budget and limits read: each reading advances it by the step.
int g_now;
// Zero freezes the clock, leaving a test to move g_now by hand.
int g_step;
// Returns the time before the step is added: from 1000 with a step of 30 the readings are 1000,
// 1030, 1060.
int TestClock() {
  int now = g_now;
  g_now += g_step;
  return now;
}

// A failed ASSERT leaves only this helper, so the calling test runs on with the setting unchanged.
// The dvars must be registered before the first call.
void SetSetting(uint32_t hash, const char* value) {
  Dvar* dvar = Dvar_FindByHash(hash);
  ASSERT_NE(dvar, nullptr) << std::hex << hash;
  Dvar_SetFromString(dvar, value);
}

// Materials of one-pass techniques on the recording device, drawn where the frame shows no
// 3-D view (a loading screen); the queue and the map-load record start empty.
class ShaderPreuploadTest : public RecordingDeviceTest {
 protected:
  void SetUp() override {
    RecordingDeviceTest::SetUp();
    R_RegisterResourceDvars();
    R_SetDeviceStateForTest(true, false);
    R_InitRasterizerStates();
    R_InitConstantBuffers();
    uint32_t bytes = 80 * 16;
    // buffers_ has three entries, so R_CB_KIND_COUNT must not grow past that without it. Each
    // buffer is 1280 bytes.
    for (int kind = 0; kind < R_CB_KIND_COUNT; kind++) R_CreateConstantBufferSet(kind, kSet, &buffers_[kind], &bytes, 1);
    code_[0] = 0x11;
    vs_.shader = Gpu_CreateShader(GPU_STAGE_VERTEX, code_, sizeof(code_));
    ps_.shader = Gpu_CreateShader(GPU_STAGE_PIXEL, code_, sizeof(code_));
    const uint8_t routing[] = {0, 0, 0, 1, 2, 0, 2, 6, 0};
    memcpy(decl_.layouts, routing, sizeof(routing));
    R_CreateVertexDeclLayouts(decl_.layouts, 3, &vs_);
    // One block holds the technique with room for its pass behind it, zeroed so that fields not
    // set below are null. Technique sets point into this storage, so it must not be resized once
    // materials exist.
    technique_.assign(sizeof(MaterialTechnique) + sizeof(MaterialPass), 0);
    auto* technique = Technique();
    technique->name = "tech";
    technique->passCount = 1;
    MaterialPass& pass = technique->passes[0];
    pass.vertexShader = &vs_;
    pass.vertexDecl = &decl_;
    pass.pixelShader = &ps_;
    pass.zoneIndex = kSet;
    states_[0] = {};
    SetSetting(kPreupload, "1");
    SetSetting(kQueueMaterials, "1");
    SetSetting(kTimeLimit, "0");
    SetSetting(kAfterStart, "-1");
    SetSetting(kAfterEnd, "-1");
    g_now = 1000;
    g_step = 0;
    R_ShaderUpload_SetClockForTest(TestClock);
    R_ShaderUpload_Init();
    frame_ = {};
    R_GetBackEndState()->frame = &frame_;
    R_GetBackEndState()->codeState.viewMode = GFX_VIEW_MODE_2D;
    R_ResetGpuStateCache(R_GetImmediateStateCache());
    // Drops what the setup itself recorded, so a test counts from zero.
    Gpu_ClearRecords();
  }
  void TearDown() override {
    // Stops the upload while the device, the frame and the test clock are still in place; the base
    // class takes the device down last.
    R_ShaderUpload_Stop();
    R_ShaderUpload_SetClockForTest(nullptr);
    // The back-end state is global while frame_ dies with the fixture, so the pointer must not
    // stay behind.
    R_GetBackEndState()->frame = nullptr;
    R_GetBackEndState()->codeState.viewMode = GFX_VIEW_MODE_NONE;
    SetSetting(kQueueMaterials, "0");
    R_ReleaseMaterialStateSet(kSet);
    R_ShutdownConstantBuffers();
    R_ShutdownStateObjects();
    R_SetDeviceStateForTest(false, false);
    RecordingDeviceTest::TearDown();
  }

  MaterialTechnique* Technique() { return reinterpret_cast<MaterialTechnique*>(technique_.data()); }

  // A material whose technique set holds the one technique at the given slots.
  Material* MakeMaterial(const char* name, std::initializer_list<int> slots) {
    // A deque keeps its elements where they are when it grows at the end, so materials and sets
    // handed out earlier stay valid.
    sets_.emplace_back();
    materials_.emplace_back();
    TechSet* set = &sets_.back();
    *set = {};
    for (int slot : slots) set->techniques[slot] = Technique();
    Material* m = &materials_.back();
    memset(m, 0, sizeof(*m));
    m->info.name = name;
    m->techniqueSet = set;
    // The zeroed stateBitsEntry sends every slot to entry 0, the only one in this shared table; a
    // test that writes 1 there points past it.
    m->stateTable = states_;
    m->stateCount = 1;
    memset(m->constantBufferIndex, 0xFF, sizeof(m->constantBufferIndex));
    return m;
  }

  // Counts since the last Gpu_ClearRecords, one three-index draw per technique uploaded.
  int Draws() { return Gpu_CountRecords("DrawIndexed count=3 first=0 base=0"); }

  uint8_t code_[4] = {};
  GpuBuffer* buffers_[3] = {};
  VertexShader vs_ = {};
  PixelShader ps_ = {};
  VertexDecl decl_ = {};
  MaterialStateEntry states_[1];
  std::vector<uint8_t> technique_;
  std::deque<TechSet> sets_;
  std::deque<Material> materials_;
  GfxBackEndData frame_;
};

// The upload's triangle and patch go with it: a record left behind would answer for the next
// buffer made at the same address.
TEST_F(ShaderPreuploadTest, StoppingGivesTheGeometrysBuffersBack) {
  const uint64_t before = R_GetBufferMemory(R_BUFFER_USAGE_IMMUTABLE);
  ShaderUpload_InitializeGeometry();
  // Without this check the final comparison would also pass if no buffer had been made. Memory is
  // compared with its earlier value because other buffers may share the tally.
  EXPECT_GT(R_GetBufferMemory(R_BUFFER_USAGE_IMMUTABLE), before);
  R_ShaderUpload_Stop();
  EXPECT_EQ(R_GetBufferMemory(R_BUFFER_USAGE_IMMUTABLE), before);
}

TEST_F(ShaderPreuploadTest, QueuesLinkedMaterialsButNeverMsaaOnesAndRefusesWhenFull) {
  Material* plain = MakeMaterial("wall", {0});
  // The two materials differ only in name, so the name alone keeps this one out.
  Material* msaa = MakeMaterial("wall_msaa_resolve", {0});
  R_ShaderUpload_QueueTechset(msaa);
  EXPECT_EQ(R_ShaderUpload_GetCountsForTest().write, 0u);
  EXPECT_TRUE(R_ShaderUpload_IsDone());
  // An empty queue is done yet reports 0, not 1; the full value comes only after something was
  // queued and drawn.
  EXPECT_EQ(R_ShaderUpload_GetProgress(), 0.0f);
  SetSetting(kQueueMaterials, "0");
  R_ShaderUpload_QueueTechset(plain);
  EXPECT_EQ(R_ShaderUpload_GetCountsForTest().write, 0u) << "queueing is off";
  SetSetting(kQueueMaterials, "1");
  // A ring full of unconsumed materials keeps them and counts what it turned away.
  for (uint32_t i = 0; i < R_SHADER_UPLOAD_QUEUE_SIZE + 5; i++) R_ShaderUpload_QueueTechset(plain);
  // The same material was queued every time, so repeats are not merged: each takes its own place
  // in the ring.
  GfxShaderUploadCounts counts = R_ShaderUpload_GetCountsForTest();
  EXPECT_EQ(counts.write, R_SHADER_UPLOAD_QUEUE_SIZE);
  EXPECT_EQ(counts.refused, 5u);
  EXPECT_FALSE(R_ShaderUpload_IsDone());
  // Each material is drawn once, technique by technique, the GPU waited for after each (the
  // device's record of draws keeps fewer than the queue holds: the counts say it).
  R_ShaderUpload_Frame();
  // The clock stands still here, so the frame's budget is never used up and one frame drains the
  // whole ring.
  counts = R_ShaderUpload_GetCountsForTest();
  EXPECT_EQ(counts.read, R_SHADER_UPLOAD_QUEUE_SIZE);
  EXPECT_TRUE(R_ShaderUpload_IsDone());
  EXPECT_EQ(R_ShaderUpload_GetProgress(), 1.0f);
  EXPECT_TRUE(counts.geometry);
}

TEST_F(ShaderPreuploadTest, AFrameOutOfBudgetResumesWithTheNextTechniqueOfTheMaterial) {
  Material* m = MakeMaterial("three", {1, 4, 9});
  R_ShaderUpload_QueueTechset(m);
  // 30 ms per reading: the second technique ends 60 ms after the frame's start, past 50.
  g_step = 30;
  R_ShaderUpload_Frame();
  GfxShaderUploadCounts counts = R_ShaderUpload_GetCountsForTest();
  EXPECT_EQ(Draws(), 2);
  // A material counts as read only after its last technique, so a half-drawn one stays at the head
  // of the queue.
  EXPECT_EQ(counts.read, 0u);
  // The cursor is the slot to look at next, not a number of draws: slots 1 and 4 are done, so it
  // is 5.
  EXPECT_EQ(counts.cursor, 5u);
  Gpu_ClearRecords();
  // The budget starts afresh with this frame's first reading; the search goes on from slot 5 and
  // finds slot 9.
  R_ShaderUpload_Frame();
  counts = R_ShaderUpload_GetCountsForTest();
  EXPECT_EQ(Draws(), 1) << "only technique 9 was left";
  EXPECT_EQ(counts.read, 1u);
  EXPECT_EQ(counts.cursor, 0u);
}

TEST_F(ShaderPreuploadTest, TechniquesWithoutStateOrDeviceShadersAreSkipped) {
  Material* m = MakeMaterial("skips", {0, 1, 2});
  m->stateBitsEntry[1] = 1;  // past the one state entry
  Material* noShaders = MakeMaterial("stand_in", {0});
  R_ShaderUpload_QueueTechset(m);
  void* shader = ps_.shader;
  R_ShaderUpload_Frame();
  EXPECT_EQ(Draws(), 2) << "techniques 0 and 2 of the first material";
  // Every material shares ps_, so the shader is taken away only after the first material has been
  // drawn. The pointer is kept and put back at the end.
  ps_.shader = nullptr;
  R_ShaderUpload_QueueTechset(noShaders);
  Gpu_ClearRecords();
  R_ShaderUpload_Frame();
  EXPECT_EQ(Draws(), 0);
  // A material with nothing to draw is still consumed, so it cannot block those behind it.
  EXPECT_TRUE(R_ShaderUpload_IsDone());
  ps_.shader = shader;
}

TEST_F(ShaderPreuploadTest, AThreeDViewOrALocalServerStopsItAndEmptiesTheQueue) {
  Material* m = MakeMaterial("m", {0});
  R_ShaderUpload_QueueTechset(m);
  R_GetBackEndState()->codeState.viewMode = GFX_VIEW_MODE_NONE;
  R_ShaderUpload_Frame();
  EXPECT_EQ(R_ShaderUpload_GetCountsForTest().write, 1u) << "no frame drawing has begun: it waits";
  R_GetBackEndState()->codeState.viewMode = GFX_VIEW_MODE_3D;
  frame_.viewCount = 1;
  R_ShaderUpload_Frame();
  GfxShaderUploadCounts counts = R_ShaderUpload_GetCountsForTest();
  // Both counters return to zero, where a drained queue would leave them at 1: the material was
  // dropped undrawn.
  EXPECT_EQ(counts.write, 0u);
  EXPECT_EQ(counts.read, 0u);
  EXPECT_FALSE(counts.geometry);
  EXPECT_EQ(Draws(), 0);
}

TEST_F(ShaderPreuploadTest, TheMapLoadTimeLimitsHoldTheUploadBackAndEndIt) {
  // Limits are in seconds, -1 meaning none, and times in milliseconds. With "10" and "2" and a
  // load finished at 5000, the end limit falls at 5000 + 2000 = 7000, before the start limit's
  // 10000, so 6999 still uploads and 7000 does not.
  struct Case {
    const char* what;
    const char* afterStart;
    const char* afterEnd;
    int finishAt, frameAt;  // ms after the start
    bool uploads;
  } cases[] = {
      {"limits off", "-1", "-1", 5000, 60000, true},
      {"before the start limit", "10", "-1", 5000, 9999, true},
      {"at the start limit", "10", "-1", 5000, 10000, false},
      {"the end limit comes first", "10", "2", 5000, 7000, false},
      {"before the end limit", "10", "2", 5000, 6999, true},
  };
  SetSetting(kTimeLimit, "1");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetSetting(kAfterStart, c.afterStart);
    SetSetting(kAfterEnd, c.afterEnd);
    // Starts each case with an empty queue; the write count of an earlier case would otherwise
    // spoil the checks for 1.
    R_ShaderUpload_Init();
    Gpu_ClearRecords();
    g_now = 100000;
    R_ShaderUpload_StartMapLoad("mp_testmap");
    R_ShaderUpload_QueueTechset(MakeMaterial("m", {0}));
    g_now = 100000 + c.frameAt;
    R_ShaderUpload_Frame();
    EXPECT_EQ(Draws(), 0) << "nothing while the map still loads";
    // The material stays queued even in cases where frameAt is already at a limit: the limits act
    // only once the load has ended.
    EXPECT_EQ(R_ShaderUpload_GetCountsForTest().write, 1u);
    // Winds the clock back from frameAt, so that the load's end is taken at finishAt.
    g_now = 100000 + c.finishAt;
    R_ShaderUpload_FinishMapLoad("mp_other");
    R_ShaderUpload_Frame();
    EXPECT_EQ(Draws(), 0) << "another zone does not end the map's load";
    R_ShaderUpload_FinishMapLoad("mp_testmap");
    g_now = 100000 + c.frameAt;
    R_ShaderUpload_Frame();
    EXPECT_EQ(Draws(), c.uploads ? 1 : 0);
    EXPECT_EQ(R_ShaderUpload_GetCountsForTest().write, c.uploads ? 1u : 0u);
  }
}

// Each component is clamped to -1..1 and scaled to 0..1023 with the fraction dropped: 0 gives 511,
// 0.5 gives 767, and 2 and -3 end at 1023 and 0. The first lies in the low ten bits, the next two
// from bits 10 and 20.
TEST(ShaderUploadVertexTest, NormalsPackIntoThreeTenBitFieldsWithTheTopBitsSet) {
  struct Case {
    float n[3];
    uint32_t packed;
  } cases[] = {
      {{0, 0, 0}, 0xC0000000u | 511u | 511u << 10 | 511u << 20},
      {{1, 1, 1}, 0xFFFFFFFFu},
      {{-1, -1, -1}, 0xC0000000u},
      {{2, -3, 0.5f}, 0xC0000000u | 1023u | 0u << 10 | 767u << 20},
  };
  for (const Case& c : cases) EXPECT_EQ(R_PackUploadNormal(c.n[0], c.n[1], c.n[2]), c.packed);
  GfxPackedVertex v;
  // The position and texture values all differ, so swapped arguments would show; the zero normal
  // packs as in the first case above.
  R_PackUploadVertex(&v, 1, 2, 3, 4, 0, 0, 0, 0.25f, 0.75f, 0xAABBCCDD);
  EXPECT_EQ(v.xyzw[2], 3.0f);
  EXPECT_EQ(v.color, 0xAABBCCDDu);
  EXPECT_EQ(v.texCoord[1], 0.75f);
  EXPECT_EQ(v.normal, 0xC0000000u | 511u | 511u << 10 | 511u << 20);
}

}  // namespace
