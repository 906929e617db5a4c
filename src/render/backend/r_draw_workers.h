#pragma once
// The frame's code-mesh records put in draw order, and the pool of deferred contexts the "draw"
// worker jobs record their lists on.

#include <cstdint>

#include "render/backend/r_init.h"

struct GpuCommandBuffer;

constexpr int R_CODE_MESH_MAX_SLOTS = 256;
constexpr uint8_t R_CODE_MESH_KIND_ONE_SLOT = 19;
constexpr uint8_t R_CODE_MESH_KIND_THREE_SLOTS = 20;

// One key per allocated record slot: kind 19 is one slot long, kind 20 three.
struct GfxCodeMeshKey {
  uint16_t key;  // 13 significant bits
  uint8_t slot;
  uint8_t kind;
  uint32_t unused;
};
static_assert(sizeof(GfxCodeMeshKey) == 8);

struct GfxCodeMeshKeys {
  GfxCodeMeshKey entries[R_CODE_MESH_MAX_SLOTS];
  uint32_t usedSlots;  // the frame's allocated slot count
};

struct GfxCodeMeshList {
  GfxCodeMeshKey entries[R_CODE_MESH_MAX_SLOTS];
  uint32_t count;
};

// The record's third 64-bit word carries the key in bits 50..62.
void R_RecordCodeMeshKey(GfxCodeMeshKeys* keys, uint32_t slot, const uint64_t* record, uint8_t kind);
// Below the range [rangeTable[index], rangeTable[index + 1]) by key, then inside it in allocation
// order, then above it by key; equal keys keep allocation order.
void R_SortCodeMeshKeys(const GfxCodeMeshKeys* keys, const uint16_t* rangeTable, uint32_t index,
                        GfxCodeMeshList* list);
// Past every entry whose low 32 bits equal those of the current one.
const uint64_t* R_SkipEqualGroup(const uint64_t* it, const uint64_t* end);

struct GfxDeferredContext {
  GpuCommandBuffer* context;
  int slot;
};

// The pool's contexts are the device's (R_GetDeferredContext); the busy words are the pool's.
// Spins until a context is free.
GfxDeferredContext R_AcquireDeferredContext();
// The same without waiting: false when every context is taken.
bool R_TryAcquireDeferredContext(GfxDeferredContext* out);
// Finishes the recorded list (state not restored) into *commands. The slot is free again at
// once when commands is null, else once the list has run (R_FreeDeferredContextList).
void R_ReleaseDeferredContext(GfxDeferredContext handle, GpuCommandBuffer** commands);
// After the immediate context executed a released list: its context can record again.
void R_FreeDeferredContextList(GpuCommandBuffer* commands);
// How many contexts are taken (for the pool's users and tests).
int R_CountTakenDeferredContexts();
GpuCommandBuffer* R_GetImmediateContext();
