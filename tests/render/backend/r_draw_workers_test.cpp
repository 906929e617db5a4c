#include "render/backend/r_draw_workers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/gpu_device.h"
#include "support/render_recording_fixture.h"

namespace {

struct Alloc {
  uint16_t key;
  uint8_t kind;
};

// Records the allocations in order, slot numbers advancing by each record's length, as the
// front end's atomic counter hands them out.
GfxCodeMeshKeys Record(std::initializer_list<Alloc> allocs) {
  GfxCodeMeshKeys keys{};
  uint32_t slot = 0;
  for (const Alloc& a : allocs) {
    uint64_t record[3] = {~0ull, ~0ull, (uint64_t(a.key) << 50) | (1ull << 63) | 0x3FFFFFFFFull};
    R_RecordCodeMeshKey(&keys, slot, record, a.kind);
    // A three-slot record's other slots hold leftovers that must not be read as entries.
    if (a.kind == R_CODE_MESH_KIND_THREE_SLOTS) {
      keys.entries[slot + 1] = {1, 0xEE, R_CODE_MESH_KIND_ONE_SLOT, 0};
      keys.entries[slot + 2] = {1, 0xEF, R_CODE_MESH_KIND_ONE_SLOT, 0};
    }
    slot += a.kind == R_CODE_MESH_KIND_THREE_SLOTS ? 3 : 1;
  }
  keys.usedSlots = slot;
  return keys;
}

TEST(CodeMeshOrderTest, BelowInsideAboveTheRange) {
  const uint16_t ranges[] = {0, 100, 200, 8191};
  // Slots: 0 key 300, 1 key 150, 2..4 key 50 (three slots), 5 key 120, 6 key 10, 7 key 300.
  GfxCodeMeshKeys keys = Record({{300, 19}, {150, 19}, {50, 20}, {120, 19}, {10, 19}, {300, 19}});
  GfxCodeMeshList list{};
  R_SortCodeMeshKeys(&keys, ranges, 1, &list);  // range [100, 200)
  ASSERT_EQ(list.count, 6u);
  const uint8_t expectedSlots[] = {6, 2, 1, 5, 0, 7};
  for (int i = 0; i < 6; i++) EXPECT_EQ(list.entries[i].slot, expectedSlots[i]) << i;
  EXPECT_EQ(list.entries[1].key, 50);
  EXPECT_EQ(list.entries[1].kind, R_CODE_MESH_KIND_THREE_SLOTS);
  EXPECT_EQ(list.entries[4].key, 300);  // top bit of the word is not part of the key
}

TEST(CodeMeshOrderTest, SkipsEqualGroups) {
  const uint64_t words[] = {0x100000005ull, 0x200000005ull, 0x000000006ull, 0x300000005ull};
  const uint64_t* end = words + 4;
  EXPECT_EQ(R_SkipEqualGroup(words, end), words + 2);
  EXPECT_EQ(R_SkipEqualGroup(words + 2, end), words + 3);
  EXPECT_EQ(R_SkipEqualGroup(words + 3, end), end);
  EXPECT_EQ(R_SkipEqualGroup(end, end), end);
}

TEST(DeferredContextPoolTest, TwelfthAcquirerWaitsForARelease) {
  std::vector<GfxDeferredContext> taken;
  for (int i = 0; i < R_DEFERRED_CONTEXT_COUNT; i++) taken.push_back(R_AcquireDeferredContext());
  for (int i = 0; i < R_DEFERRED_CONTEXT_COUNT; i++) EXPECT_EQ(taken[i].slot, i);
  EXPECT_EQ(R_CountTakenDeferredContexts(), R_DEFERRED_CONTEXT_COUNT);

  std::atomic<int> twelfth{-1};
  std::thread waiter([&] { twelfth = R_AcquireDeferredContext().slot; });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(twelfth.load(), -1);
  R_ReleaseDeferredContext(taken[7], nullptr);
  waiter.join();
  EXPECT_EQ(twelfth.load(), 7);

  for (int i = 0; i < R_DEFERRED_CONTEXT_COUNT; i++) R_ReleaseDeferredContext(taken[i], nullptr);
  EXPECT_EQ(R_CountTakenDeferredContexts(), 0);
}

}  // namespace

// A released list is the context itself on this device: the context is not handed out again
// until the list has run, so a later recording cannot overwrite it.
TEST_F(RecordingDeviceTest, AContextWithAPendingListWaitsUntilTheListRan) {
  GpuCommandBuffer* contexts[R_DEFERRED_CONTEXT_COUNT];
  for (GpuCommandBuffer*& c : contexts) c = Gpu_CreateCommandBuffer();
  R_SetDeferredContextsForTest(contexts);
  std::vector<GfxDeferredContext> taken;
  for (int i = 0; i < R_DEFERRED_CONTEXT_COUNT; i++) taken.push_back(R_AcquireDeferredContext());
  GpuCommandBuffer* commands = nullptr;
  R_ReleaseDeferredContext(taken[3], &commands);
  EXPECT_EQ(commands, contexts[3]);
  std::atomic<int> twelfth{-1};
  std::thread waiter([&] { twelfth = R_AcquireDeferredContext().slot; });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(twelfth.load(), -1) << "the list has not run yet";
  Gpu_ExecuteCommandList(commands);
  R_FreeDeferredContextList(commands);
  waiter.join();
  EXPECT_EQ(twelfth.load(), 3);
  taken[3] = {contexts[3], 3};
  for (const GfxDeferredContext& t : taken) R_ReleaseDeferredContext(t, nullptr);
  EXPECT_EQ(R_CountTakenDeferredContexts(), 0);
  R_SetDeferredContextsForTest(nullptr);
  for (GpuCommandBuffer* c : contexts) Gpu_ReleaseCommandBuffer(c);
}
