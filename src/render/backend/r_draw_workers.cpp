/*
 * Orders a frame's code-mesh keys around a key range and lends deferred contexts to recording
 * threads. Keys are recorded by slot first and sorted afterwards, because the sort walks the slots
 * by their recorded kind. A context goes from acquire to release, and if its list was handed out,
 * it returns to the pool only through the free call after the list has run. The busy words are the
 * only state the threads share here.
 */
#include "render/backend/r_draw_workers.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "platform/gpu_device.h"

namespace {

// 0 is free, 1 is being recorded, 2 is a finished list still waiting to run.
std::atomic<uint32_t> s_deferredContextBusy[R_DEFERRED_CONTEXT_COUNT];

uint32_t R_CodeMeshSlotCount(uint8_t kind) { return kind == R_CODE_MESH_KIND_THREE_SLOTS ? 3u : 1u; }

}  // namespace

void R_RecordCodeMeshKey(GfxCodeMeshKeys* keys, uint32_t slot, const uint64_t* record, uint8_t kind) {
  if (slot >= R_CODE_MESH_MAX_SLOTS) return;
  GfxCodeMeshKey& entry = keys->entries[slot];
  entry.key = uint16_t((record[2] >> 50) & 0x1FFF);
  entry.slot = uint8_t(slot);
  entry.kind = kind;
}

void R_SortCodeMeshKeys(const GfxCodeMeshKeys* keys, const uint16_t* rangeTable, uint32_t index,
                        GfxCodeMeshList* list) {
  const uint64_t lo = rangeTable[index], hi = rangeTable[index + 1];
  uint64_t words[R_CODE_MESH_MAX_SLOTS];
  uint32_t count = 0;
  const uint32_t used = std::min<uint32_t>(keys->usedSlots, R_CODE_MESH_MAX_SLOTS);
  // A three-slot record has its key in the first slot only, so the walk steps over the other two.
  for (uint32_t pos = 0; pos < used; pos += R_CodeMeshSlotCount(keys->entries[pos].kind)) {
    const uint64_t key = keys->entries[pos].key;
    uint64_t word = pos;
    // The top bits pick the group and the low 30 hold the position. With range 100 to 200, keys
    // 250, 150, 50, 120 come out as 50, 150, 120, 250.
    if (key < lo)
      word |= key << 30;
    else if (key < hi)
      word |= uint64_t(1) << 62;
    else
      word |= (uint64_t(1) << 63) | (key << 30);
    words[count++] = word;
  }
  std::sort(words, words + count);
  for (uint32_t i = 0; i < count; i++) list->entries[i] = keys->entries[words[i] & 0x3FFFFFFF];
  list->count = count;
}

const uint64_t* R_SkipEqualGroup(const uint64_t* it, const uint64_t* end) {
  if (it == end) return it;
  const uint32_t low = uint32_t(*it);
  while (it != end && uint32_t(*it) == low) ++it;
  return it;
}

GfxDeferredContext R_AcquireDeferredContext() {
  for (int i = 0;; i = (i + 1) % R_DEFERRED_CONTEXT_COUNT) {
    // Set anew for each slot, since a failed exchange overwrites it with the value found.
    uint32_t expected = 0;
    if (s_deferredContextBusy[i].load(std::memory_order_relaxed) == 0 &&
        s_deferredContextBusy[i].compare_exchange_strong(expected, 1, std::memory_order_acquire))
      return {R_GetDeferredContext(i), i};
    // A whole sweep found nothing. Slots in state 2 need R_FreeDeferredContextList, so another
    // thread must release or free one for this loop to end.
    if (i == R_DEFERRED_CONTEXT_COUNT - 1) std::this_thread::yield();
  }
}

bool R_TryAcquireDeferredContext(GfxDeferredContext* out) {
  for (int i = 0; i < R_DEFERRED_CONTEXT_COUNT; i++) {
    uint32_t expected = 0;
    if (s_deferredContextBusy[i].compare_exchange_strong(expected, 1, std::memory_order_acquire)) {
      *out = {R_GetDeferredContext(i), i};
      return true;
    }
  }
  return false;
}

void R_ReleaseDeferredContext(GfxDeferredContext handle, GpuCommandBuffer** commands) {
  if (handle.slot < 0 || handle.slot >= R_DEFERRED_CONTEXT_COUNT) return;
  // Finishing comes before the store below, which may let another thread take the context.
  if (handle.context) Gpu_FinishCommandList(handle.context);
  if (commands) *commands = handle.context;
  // The device's recorded list is the context itself: recording into it again before the list
  // ran would lose the list, so a context handing out its list stays taken until then.
  s_deferredContextBusy[handle.slot].store(commands && handle.context ? 2 : 0, std::memory_order_release);
}

void R_FreeDeferredContextList(GpuCommandBuffer* commands) {
  if (!commands) return;
  for (int i = 0; i < R_DEFERRED_CONTEXT_COUNT; i++) {
    if (R_GetDeferredContext(i) != commands) continue;
    // Only a slot waiting on its list is freed; one being recorded stays taken.
    uint32_t expected = 2;
    s_deferredContextBusy[i].compare_exchange_strong(expected, 0, std::memory_order_release);
    return;
  }
}

int R_CountTakenDeferredContexts() {
  int taken = 0;
  for (const std::atomic<uint32_t>& busy : s_deferredContextBusy) taken += busy.load() != 0;
  return taken;
}

GpuCommandBuffer* R_GetImmediateContext() { return nullptr; }  // null addresses the immediate context
