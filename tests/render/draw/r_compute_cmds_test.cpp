/*
 * Tests the compute command list and the context its commands are replayed on, mostly by comparing
 * the text log of a recording device. Producers reserve payloads and nodes from one block and link
 * each node to the list of its type; execution passes each filled list to its type's handler, in
 * type order, with barriers where a list depends on earlier work. A reset must follow the
 * initialisation, because it is the reset that places the list heads in the block. The context
 * gathers requested views and constants and sends only the changed slots to the device at the next
 * dispatch.
 */
#include "render/draw/r_compute_cmds.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/config/dvar.h"
#include "render/backend/r_backend_data.h"
#include "render/frontend/r_warnings.h"
#include "support/gpu_record_lines.h"
#include "support/render_recording_fixture.h"

namespace {

using q7test::RecordsStartingWith;

constexpr int kWarnOverflow = 108;

// Owns the block and removes all command handlers for the length of a test, so that only handlers
// the test installs can run.
class ComputeCmdListTest : public RecordingDeviceTest {
 protected:
  void SetUp() override {
    RecordingDeviceTest::SetUp();
    // Storage in 64-bit elements gives the block the 8-byte alignment that nodes and payloads
    // count on.
    block_.assign(R_COMPUTE_CMD_BLOCK_BYTES / 8, 0);
    R_InitComputeCmdList(&list_, reinterpret_cast<uint8_t*>(block_.data()), R_COMPUTE_CMD_BLOCK_BYTES);
    // Setting a handler returns the one it replaces; TearDown puts these back, since the table is
    // global.
    for (int t = 0; t < COMPUTE_CMD_TYPE_COUNT; t++) saved_[t] = R_SetComputeCmdHandler(t, nullptr);
  }
  void TearDown() override {
    for (int t = 0; t < COMPUTE_CMD_TYPE_COUNT; t++) R_SetComputeCmdHandler(t, saved_[t]);
    RecordingDeviceTest::TearDown();
  }
  // The heads lie inside the block itself, one 32-bit value per type, and exist only once the list
  // has been reset.
  const uint32_t* Heads() { return reinterpret_cast<const uint32_t*>(list_.base + list_.headsOffset); }
  // A command whose payload is one u32.
  bool Add(int type, uint32_t value) {
    // The value is stored before the node is linked, so a command found in a list has its payload
    // filled in. If the payload does not fit, no node is requested.
    auto* payload = static_cast<uint32_t*>(R_AllocComputeCmdData(&list_, 4));
    if (!payload) return false;
    *payload = value;
    return R_AddComputeCmd(&list_, type, payload);
  }
  std::vector<uint32_t> Walk(int type) {
    std::vector<uint32_t> out;
    for (const ComputeCmdNode* n = R_FirstComputeCmd(&list_, type); n; n = R_NextComputeCmd(&list_, n)) {
      out.push_back(*static_cast<const uint32_t*>(R_GetComputeCmdData(&list_, n)));
    }
    return out;
  }
  void Execute() {
    ComputeContext ctx = {};
    // The lowest changed slot starts at the slot count, past the last slot, so nothing counts as
    // changed until a handler requests something.
    ctx.constantsLow = R_COMPUTE_CB_SLOTS;
    ctx.resourcesLow = R_COMPUTE_SRV_SLOTS;
    ctx.uavsLow = R_COMPUTE_UAV_SLOTS;
    R_ExecuteComputeCmdLists(&ctx, &list_, Heads());
  }

  std::vector<uint64_t> block_;
  ComputeCmdList list_;
  ComputeCmdHandler saved_[COMPUTE_CMD_TYPE_COUNT];
};

TEST_F(ComputeCmdListTest, ResetLeavesEmptyHeadsAfterTheirBytes) {
  // Before the first reset the list has no heads, and looking up a command must still give null
  // rather than read the block.
  EXPECT_EQ(list_.used, 0);
  EXPECT_EQ(list_.headsOffset, R_COMPUTE_CMD_NONE);
  EXPECT_EQ(R_FirstComputeCmd(&list_, 0), nullptr);
  R_ResetComputeCmdList(&list_);
  // 28 heads of four bytes each take the first 112 bytes.
  EXPECT_EQ(list_.used, 112);
  EXPECT_EQ(list_.headsOffset, 0u);
  for (int t = 0; t < COMPUTE_CMD_TYPE_COUNT; t++) {
    // The low 24 bits all set mean that the list has no first node; the top byte starts at 0.
    EXPECT_EQ(Heads()[t], 0xFFFFFFu) << t;
    EXPECT_EQ(R_FirstComputeCmd(&list_, t), nullptr);
  }
}

TEST_F(ComputeCmdListTest, AFullBlockWarnsAndRefusesWithoutGivingBytesBack) {
  R_ResetComputeCmdList(&list_);
  ASSERT_NE(R_AllocComputeCmdData(&list_, R_COMPUTE_CMD_BLOCK_BYTES - 112), nullptr);  // exactly full
  const int warned = R_GetWarningCount(kWarnOverflow);
  EXPECT_EQ(R_AllocComputeCmdData(&list_, 8), nullptr);
  EXPECT_EQ(R_GetWarningCount(kWarnOverflow), warned + 1);
  // This payload lies inside the block, so it is the node that finds no room here.
  const uint32_t* payload = reinterpret_cast<const uint32_t*>(list_.base + 112);
  EXPECT_FALSE(R_AddComputeCmd(&list_, 5, payload));
  EXPECT_EQ(R_GetWarningCount(kWarnOverflow), warned + 2);
  const uint32_t value = 7;
  EXPECT_FALSE(R_AddComputeCmdWithData(&list_, 5, &value, sizeof(value)));
  EXPECT_EQ(R_GetWarningCount(kWarnOverflow), warned + 3);
  EXPECT_EQ(R_FirstComputeCmd(&list_, 5), nullptr);
  // Refused requests still advance `used`: 8 for the payload, 8 for the node, then 8 + 8 for the
  // payload and node together, 32 in all.
  EXPECT_EQ(list_.used, static_cast<int32_t>(R_COMPUTE_CMD_BLOCK_BYTES) + 16 + 16);
}

// A payload copied in with its node: both in one 8-aligned reservation, the walk reads the copy.
TEST_F(ComputeCmdListTest, APayloadReservedWithItsNodeIsReadBackFromItsList) {
  R_ResetComputeCmdList(&list_);
  const uint8_t bytes[5] = {1, 2, 3, 4, 5};
  ASSERT_TRUE(R_AddComputeCmdWithData(&list_, 3, bytes, sizeof(bytes)));
  // Five payload bytes round up to 8 and the node takes another 8, so `used` goes from 112 to 128.
  EXPECT_EQ(list_.used, 112 + 8 + 8);
  ASSERT_TRUE(Add(3, 99));
  const ComputeCmdNode* newest = R_FirstComputeCmd(&list_, 3);
  ASSERT_NE(newest, nullptr);
  const ComputeCmdNode* older = R_NextComputeCmd(&list_, newest);
  ASSERT_NE(older, nullptr);
  EXPECT_EQ(memcmp(R_GetComputeCmdData(&list_, older), bytes, sizeof(bytes)), 0);
  EXPECT_EQ(R_NextComputeCmd(&list_, older), nullptr);
  EXPECT_EQ(R_ComputeCmdAppendCount(&list_, 3), 2u);
  // The type count itself is one past the last valid type and is refused.
  EXPECT_FALSE(R_AddComputeCmdWithData(&list_, COMPUTE_CMD_TYPE_COUNT, bytes, sizeof(bytes)));
}

TEST_F(ComputeCmdListTest, AlignedReservationsAndPayloadsKeepTheirPlace) {
  R_ResetComputeCmdList(&list_);
  auto* a = static_cast<uint8_t*>(R_AllocComputeCmdDataAligned(&list_, 20, 64));
  ASSERT_NE(a, nullptr);
  // The alignment holds for the offset within the block, not for the address. The heads end at
  // 112, so the first offset that fits is 128.
  EXPECT_EQ((a - list_.base) % 64, 0);
  EXPECT_GE(a - list_.base, 112);
  // Odd sizes keep later reservations 8-byte aligned, so payloads may hold pointers.
  auto* b = static_cast<uint8_t*>(R_AllocComputeCmdData(&list_, 5));
  auto* c = static_cast<uint8_t*>(R_AllocComputeCmdData(&list_, 4));
  EXPECT_EQ((b - list_.base) % 8, 0);
  EXPECT_EQ((c - list_.base) % 8, 0);
  EXPECT_GE(c - b, 5);
}

// Newest first within a list; lists are apart; the append count wraps at 256.
TEST_F(ComputeCmdListTest, ListsHoldTheirCommandsNewestFirstAndCountAppendsModulo256) {
  R_ResetComputeCmdList(&list_);
  std::vector<uint32_t> expected;
  for (uint32_t i = 0; i < 300; i++) {
    ASSERT_TRUE(Add(7, i));
    // Each new command becomes the head of its list, so the expected order is built from the
    // front.
    expected.insert(expected.begin(), i);
  }
  ASSERT_TRUE(Add(27, 1000));
  EXPECT_EQ(Walk(7), expected);
  EXPECT_EQ(Walk(27), std::vector<uint32_t>{1000});
  // 300 appends leave a count of 44, while the walk above still finds all 300 commands; the count
  // is not the length of the list.
  EXPECT_EQ(R_ComputeCmdAppendCount(&list_, 7), 300u % 256u);
  EXPECT_EQ(R_ComputeCmdAppendCount(&list_, 27), 1u);
  EXPECT_TRUE(Walk(0).empty());
}

TEST_F(ComputeCmdListTest, ProducersOnManyThreadsLoseNoCommand) {
  R_ResetComputeCmdList(&list_);
  // 8 * 2000 commands at 16 bytes each, plus the heads, need 256112 bytes of the block. The
  // results of the adds are ignored, but a refused one would show in the final size.
  constexpr int kThreads = 8, kEach = 2000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; t++) {
    threads.emplace_back([this, t] {
      // Half the producers reserve the payload and its node at once.
      for (int i = 0; i < kEach; i++) {
        // Every value is unique across threads, and value % 2000 gives back i, from which the walk
        // can work out the type it was added under.
        const uint32_t value = static_cast<uint32_t>(t * kEach + i);
        if (t % 2) {
          R_AddComputeCmdWithData(&list_, i % 3, &value, sizeof(value));
        } else {
          Add(i % 3, value);
        }
      }
    });
  }
  // The lists are walked only after all producers have finished.
  for (std::thread& th : threads) th.join();
  std::set<uint32_t> seen;
  for (int type = 0; type < 3; type++) {
    for (uint32_t v : Walk(type)) {
      EXPECT_EQ(static_cast<int>(v % kEach) % 3, type);
      // The insert fails if a command turns up twice; the size check below finds any that are
      // lost.
      EXPECT_TRUE(seen.insert(v).second) << v;
    }
  }
  EXPECT_EQ(seen.size(), static_cast<size_t>(kThreads * kEach));
}

// Each handler dispatches (its type, 1, 1); with the overlap setting on every barrier re-sets
// unordered-access slot 0, so the log shows where barriers fall.
void DispatchTypeHandler(ComputeContext* ctx, ComputeCmdList* list, const ComputeCmdNode* first, int level) {
  uint32_t count = 0;
  for (const ComputeCmdNode* n = first; n; n = R_NextComputeCmd(list, n)) count++;
  // The three numbers in the log are the first payload, the length of the list and the level plus
  // one. "Dispatch 13,2,2" is thus list 13 with two commands at level 1.
  R_ComputeDispatch(ctx, *static_cast<const uint32_t*>(R_GetComputeCmdData(list, first)), count, level + 1);
}

std::vector<std::string> DispatchesAndBarriers() {
  std::vector<std::string> out;
  for (int i = 0; i < Gpu_GetRecordCount(); i++) {
    const std::string line = Gpu_GetRecord(i);
    // Keeps dispatches and the slot 0 call that marks a barrier, in log order, and drops all other
    // records.
    if (line.rfind("Dispatch", 0) == 0 || line == "SetUnorderedAccessViews first=0 count=1") out.push_back(line);
  }
  return out;
}

TEST_F(ComputeCmdListTest, BarriersFallOnlyBeforeListsThatDependOnEarlierWork) {
  Dvar_SetBoolByHash(R_DVAR_HASH_NV_UAV_OVERLAP, nullptr, true);
  for (int t = 0; t < COMPUTE_CMD_TYPE_COUNT; t++) R_SetComputeCmdHandler(t, DispatchTypeHandler);
  R_ResetComputeCmdList(&list_);
  for (int type : {0, 1, 2, 10, 11, 13}) ASSERT_TRUE(Add(type, static_cast<uint32_t>(type)));
  // A second command on list 13 still gives one handler call, with a count of 2.
  ASSERT_TRUE(Add(13, 13));
  Gpu_ClearRecords();
  Execute();
  const std::string barrier = "SetUnorderedAccessViews first=0 count=1";
  // 0 and 1 overlap; 2 depends; 10 is due from the empty "no" lists 4, 7-9; 11 overlaps; 13 depends.
  EXPECT_EQ(DispatchesAndBarriers(), (std::vector<std::string>{"Dispatch 0,1,1", "Dispatch 1,1,1", barrier,
                                                               "Dispatch 2,1,1", barrier, "Dispatch 10,1,2",
                                                               "Dispatch 11,1,2", barrier, "Dispatch 13,2,2",
                                                               barrier}));
}

TEST_F(ComputeCmdListTest, AFrameWithoutCommandsStillIssuesTheClosingBarrier) {
  Dvar_SetBoolByHash(R_DVAR_HASH_NV_UAV_OVERLAP, nullptr, true);
  R_ResetComputeCmdList(&list_);
  Gpu_ClearRecords();
  Execute();
  EXPECT_EQ(DispatchesAndBarriers(), std::vector<std::string>{"SetUnorderedAccessViews first=0 count=1"});
  // With the overlap settings off the barrier does nothing at all.
  Dvar_SetBoolByHash(R_DVAR_HASH_NV_UAV_OVERLAP, nullptr, false);
  Gpu_ClearRecords();
  Execute();
  // The whole log is empty here, not just the filtered part.
  EXPECT_EQ(Gpu_GetRecordCount(), 0);
}

// A handler leaves resource and unordered-access views bound; the next list starts clean.
void BindingHandler(ComputeContext* ctx, ComputeCmdList*, const ComputeCmdNode*, int) {
  // An invented non-null address that serves as an identity only; nothing may dereference it.
  GpuView* view = reinterpret_cast<GpuView*>(0x40);
  R_ComputeSetResources(ctx, 4, 1, &view);
  R_ComputeSetUavs(ctx, 1, 1, &view);
  R_ComputeDispatch(ctx, 1, 1, 1);
}
void CheckCleanHandler(ComputeContext* ctx, ComputeCmdList*, const ComputeCmdNode*, int) {
  // Looks at the requested views, not the bound ones: what the first list bound stays on the
  // device until the next dispatch.
  for (GpuView* v : ctx->requestedResources) EXPECT_EQ(v, nullptr);
  for (GpuView* v : ctx->requestedUavs) EXPECT_EQ(v, nullptr);
  R_ComputeDispatch(ctx, 2, 1, 1);
}

TEST_F(ComputeCmdListTest, EveryListStartsFromCleanViewsAndTheEndUnbindsAll) {
  R_SetComputeCmdHandler(0, BindingHandler);
  R_SetComputeCmdHandler(1, CheckCleanHandler);
  R_ResetComputeCmdList(&list_);
  ASSERT_TRUE(Add(0, 0));
  ASSERT_TRUE(Add(1, 0));
  Gpu_ClearRecords();
  Execute();
  const std::vector<std::string> second = RecordsStartingWith("Set");
  // The second list's dispatch drops the first's views: the resource view is unbound before
  // the unordered-access view goes.
  EXPECT_EQ(second, (std::vector<std::string>{
                        "SetUnorderedAccessViews first=1 count=1", "SetShaderResources stage=4 first=4 count=1",
                        "SetShaderResources stage=4 first=4 count=1", "SetUnorderedAccessViews first=1 count=1"}));
}

// The "compute cmds" job records the frame's lists on the frame's deferred context and clears
// its queued flag; a list never filled past its heads still runs the executor.
TEST_F(ComputeCmdListTest, TheJobRecordsOnTheFramesDeferredContext) {
  Dvar_SetBoolByHash(R_DVAR_HASH_NV_UAV_OVERLAP, nullptr, true);
  R_SetComputeCmdHandler(6, DispatchTypeHandler);
  auto frame = std::make_unique<GfxBackEndData>();
  frame->deferredContext = Gpu_CreateCommandBuffer();
  frame->computeCmdBlock = list_.base;
  // The frame's list takes over the block of the fixture's list, so from here on list_ itself must
  // not be used.
  R_InitComputeCmdList(&frame->computeCmdList, list_.base, R_COMPUTE_CMD_BLOCK_BYTES);
  R_ResetComputeCmdList(&frame->computeCmdList);
  auto* payload = static_cast<uint32_t*>(R_AllocComputeCmdData(&frame->computeCmdList, 4));
  *payload = 6;
  ASSERT_TRUE(R_AddComputeCmd(&frame->computeCmdList, 6, payload));
  frame->computeJobQueued = 1;
  GfxBackEndData* record = frame.get();
  Gpu_ClearRecords();
  R_ComputeCmdsJob(&record);
  // The job itself clears the flag, whether or not there were commands to run.
  EXPECT_EQ(frame->computeJobQueued, 0u);
  const std::string barrier = "SetUnorderedAccessViews first=0 count=1";
  // Lists 2 and 4 come before 6 and depend on earlier work: a barrier is due even though empty.
  EXPECT_EQ(DispatchesAndBarriers(), (std::vector<std::string>{barrier, "Dispatch 6,1,1", barrier}));
  // A list that was never reset has nothing to run.
  R_InitComputeCmdList(&frame->computeCmdList, list_.base, R_COMPUTE_CMD_BLOCK_BYTES);
  frame->computeJobQueued = 1;
  Gpu_ClearRecords();
  R_ComputeCmdsJob(&record);
  EXPECT_EQ(frame->computeJobQueued, 0u);
  // Not even the closing barrier appears, unlike a list that was reset but stayed empty.
  EXPECT_TRUE(DispatchesAndBarriers().empty());
  Gpu_ReleaseCommandBuffer(frame->deferredContext);
}

// Tests the context without any command list, on the immediate context and with a log that starts
// empty after the begin call.
class ComputeContextTest : public RecordingDeviceTest {
 protected:
  void SetUp() override {
    RecordingDeviceTest::SetUp();
    holder_ = nullptr;  // the immediate context
    R_BeginComputeContext(&ctx_, &holder_);
    Gpu_ClearRecords();
  }
  void TearDown() override {
    R_EndComputeContext(&ctx_);
    RecordingDeviceTest::TearDown();
  }
  // Makes distinct fake views; n must not be 0, since that would be a null view.
  static GpuView* View(uintptr_t n) { return reinterpret_cast<GpuView*>(n * 16); }
  ComputeContext ctx_;
  GpuCommandBuffer* holder_;
};

TEST_F(ComputeContextTest, OnlyChangedRangesReachTheDevice) {
  GpuView* views[3] = {View(1), View(2), View(3)};
  R_ComputeSetResources(&ctx_, 2, 3, views);
  EXPECT_EQ(Gpu_GetRecordCount(), 0);  // requests alone reach nothing
  R_ComputeDispatch(&ctx_, 1, 1, 1);
  EXPECT_EQ(RecordsStartingWith("Set"), std::vector<std::string>{"SetShaderResources stage=4 first=2 count=3"});
  Gpu_ClearRecords();
  // Slot 2 held View(1) and now gets View(9), and slot 1 was empty, so slots 1 and 2 form the
  // changed range.
  GpuView* same[2] = {View(1), View(9)};
  R_ComputeSetResources(&ctx_, 1, 2, same);  // slots 1 and 2 change, 3 and 4 keep theirs
  R_ComputeDispatch(&ctx_, 1, 1, 1);
  EXPECT_EQ(RecordsStartingWith("Set"), std::vector<std::string>{"SetShaderResources stage=4 first=1 count=2"});
  Gpu_ClearRecords();
  // The same request again changes no slot, so the dispatch sets nothing.
  R_ComputeSetResources(&ctx_, 1, 2, same);
  R_ComputeDispatch(&ctx_, 1, 1, 1);
  EXPECT_EQ(RecordsStartingWith("Set"), std::vector<std::string>{});
}

// No view is ever bound for reading and writing at once: a UAV change unbinds every bound
// resource view first, and the flush then binds them again.
TEST_F(ComputeContextTest, ChangingOneUavUnbindsAndRebindsTheResourceViews) {
  GpuView* reads[2] = {View(1), View(2)};
  R_ComputeSetResources(&ctx_, 0, 1, reads);
  // Slots 0 and 6 are bound as one range of seven; the empty slots between them are covered too.
  R_ComputeSetResources(&ctx_, 6, 1, reads + 1);
  R_ComputeDispatch(&ctx_, 1, 1, 1);
  Gpu_ClearRecords();
  GpuView* write = View(7);
  R_ComputeSetUavs(&ctx_, 3, 1, &write);
  R_ComputeDispatch(&ctx_, 1, 1, 1);
  EXPECT_EQ(RecordsStartingWith("Set"), (std::vector<std::string>{"SetShaderResources stage=4 first=0 count=7",
                                                                   "SetUnorderedAccessViews first=3 count=1",
                                                                   "SetShaderResources stage=4 first=0 count=7"}));
  // After the rebind the context's own record of bound views matches the device again.
  EXPECT_EQ(ctx_.boundResources[0], View(1));
  EXPECT_EQ(ctx_.boundResources[6], View(2));
}

TEST_F(ComputeContextTest, MappedConstantsLandInTheRequestedSlot) {
  GpuBuffer* cb = Gpu_CreateBuffer(GPU_BUFFER_CONSTANT | GPU_BUFFER_DYNAMIC, 32, nullptr);
  // Mapping also requests the buffer for slot 4; no separate call binds it before the dispatch.
  auto* mem = static_cast<uint32_t*>(R_ComputeMapConstants(&ctx_, 4, cb));
  ASSERT_NE(mem, nullptr);
  mem[0] = 77;
  // The write has to be finished before the dispatch that reads the constants.
  R_ComputeUnmapConstants(&ctx_, cb);
  R_ComputeDispatch(&ctx_, 3, 2, 1);
  EXPECT_EQ(RecordsStartingWith("SetConstantBuffers"), std::vector<std::string>{"SetConstantBuffers stage=4 first=4 count=1"});
  EXPECT_EQ(RecordsStartingWith("Dispatch"), std::vector<std::string>{"Dispatch 3,2,1"});
  EXPECT_EQ(ctx_.boundConstants[4], cb);
  GpuMapped back = {};
  ASSERT_TRUE(Gpu_MapBuffer(nullptr, cb, GPU_MAP_READ, &back));
  EXPECT_EQ(static_cast<uint32_t*>(back.data)[0], 77u);
  Gpu_UnmapBuffer(nullptr, cb);
  // Clears the slot before the buffer is released, so the context that TearDown still ends holds
  // no pointer to a released buffer.
  R_ComputeResetState(&ctx_);
  EXPECT_EQ(ctx_.boundConstants[4], nullptr);
  Gpu_ReleaseBuffer(cb);
}

}  // namespace
