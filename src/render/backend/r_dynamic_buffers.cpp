/*
 * Wraps the device's buffers for the renderer and keeps a record of each one made through
 * R_CreateBuffer: size, usage class and reference count, in a hash table keyed by the pointer.
 * Size queries, memory totals and shared release all read that record, so a buffer has to be
 * released through the functions here for the totals to hold. On top of this sit the streams for
 * geometry made each frame: R_InitDynamicBuffers creates them, the append functions move a write
 * position through them, and R_ShutdownDynamicBuffers frees them. The particle meshes are filled
 * once and have their own init and shutdown pair.
 */
#include "render/backend/r_dynamic_buffers.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/config/dvar.h"
#include "core/platform/com_error.h"
#include "render/backend/r_device_lock.h"
#include "render/backend/r_light_set.h"
#include "render/backend/r_mdao.h"
#include "render/backend/r_mesh_buffer.h"
#include "render/backend/r_state_cache.h"
#include "render/draw/r_gpu_resources.h"
#include "render/frontend/r_reactive_motion.h"

constexpr uint32_t R_DVAR_HASH_RESOURCES = 0x5E3B3056;
constexpr uint32_t R_DVAR_HASH_ANTI_ALIASING = 0x2CF72D9E;
constexpr uint32_t R_DVAR_HASH_FRAME_BUFFERING = 0x7B0FAEDC;
constexpr int R_AA_FIRST_TRIPLE_BUFFERED = 3;  // "SMAA T2x" and the two filmic modes

// The record of every buffer the renderer made: open addressing on the pointer.
struct GfxTrackedBuffer {
  const GpuBuffer* buffer;  // null: free; R_TOMBSTONE: released
  // The size asked for at creation, after any rounding by the caller. R_GetBufferSize answers from
  // here and does not ask the device.
  uint32_t bytes;
  // Starts at 1 for the creator. R_AddBufferReference raises it and R_ReleaseTrackedBuffer lowers
  // it; R_ReleaseBuffer ignores it.
  uint16_t refs;
  uint8_t usage;
};

// Address 1 can't belong to a real buffer object, so it can mark a slot whose buffer is gone.
// Lookups walk past it, while a null slot ends them.
static const GpuBuffer* const R_TOMBSTONE = reinterpret_cast<const GpuBuffer*>(uintptr_t{1});

// Invariants: live plus tombstones is the number of slots that are not null, and memory[u] is the
// sum of bytes over the live entries of usage u. Code that writes a slot must keep both in step.
static struct {
  GfxTrackedBuffer table[R_MAX_TRACKED_BUFFERS];
  int live;
  int tombstones;
  uint64_t memory[R_BUFFER_USAGE_COUNT];
} s_rBuffers;

struct DynamicBufferGlobals {
  GfxVertexStream ring[R_MAX_FRAME_VERTEX_BUFFERS];
  // Only the first ringSize entries of ring are initialised; the rest stay zeroed.
  int ringSize;
  GfxVertexStream transientVerts;
  GfxIndexStream transientIndices;
  GfxComputeRawBuffer compute[2];
  GfxSubdivRecord subdiv[2];
  GfxParticleCloudBuffers particles;
  GfxInstanceBuffers instances;
};
static DynamicBufferGlobals s_rDyn;

// Heap pointers are aligned, so their low bits hardly vary. The shifts and the multiply fold the
// high bits into the low 16, which the mask then keeps as a slot from 0 to 65535.
static uint32_t R_HashBuffer(const GpuBuffer* buffer) {
  uint64_t v = reinterpret_cast<uintptr_t>(buffer);
  v ^= v >> 33;
  v *= 0xFF51AFD7ED558CCDull;
  v ^= v >> 33;
  return uint32_t(v) & (R_MAX_TRACKED_BUFFERS - 1);
}
// Masking with the size minus one stands in for a modulo, here and at each probe step, and that
// only works for a power of two.
static_assert((R_MAX_TRACKED_BUFFERS & (R_MAX_TRACKED_BUFFERS - 1)) == 0);

// Linear probing from the hashed slot: a tombstone is stepped over, a null slot proves the buffer
// is not recorded. The result points into the table and goes stale once R_RebuildTrackedTable
// moves the entries.
static GfxTrackedBuffer* R_FindTracked(const GpuBuffer* buffer) {
  // Without this test a null argument would match the first free slot and return it as a record.
  if (!buffer) return nullptr;
  uint32_t i = R_HashBuffer(buffer);
  for (int probe = 0; probe < R_MAX_TRACKED_BUFFERS; probe++, i = (i + 1) & (R_MAX_TRACKED_BUFFERS - 1)) {
    GfxTrackedBuffer* entry = &s_rBuffers.table[i];
    if (entry->buffer == buffer) return entry;
    if (!entry->buffer) return nullptr;
  }
  return nullptr;
}

// Drops the tombstones by collecting the live entries, clearing the table and inserting them
// again. Sizes, reference counts and the memory totals come through unchanged.
static void R_RebuildTrackedTable() {
  // Static because a full copy of the table is about a megabyte on a 64-bit build, too much to put
  // on a thread's stack.
  static GfxTrackedBuffer live[R_MAX_TRACKED_BUFFERS];
  int count = 0;
  for (const GfxTrackedBuffer& entry : s_rBuffers.table)
    if (entry.buffer && entry.buffer != R_TOMBSTONE) live[count++] = entry;
  memset(s_rBuffers.table, 0, sizeof(s_rBuffers.table));
  s_rBuffers.tombstones = 0;
  // The table holds no tombstones now and the collected pointers are distinct, so the first null
  // slot on each chain is the right one.
  for (int n = 0; n < count; n++) {
    uint32_t i = R_HashBuffer(live[n].buffer);
    while (s_rBuffers.table[i].buffer) i = (i + 1) & (R_MAX_TRACKED_BUFFERS - 1);
    s_rBuffers.table[i] = live[n];
  }
}

// Records a new buffer with one reference. It does not look for an existing record of the same
// pointer, so the old record must be gone before the device can hand out that address again.
static void R_TrackBuffer(const GpuBuffer* buffer, uint32_t bytes, GfxBufferUsage usage) {
  // Keep a quarter of the table free so that probes end.
  if (s_rBuffers.live + 1 > R_MAX_TRACKED_BUFFERS * 3 / 4)
    Com_Error(ERR_FATAL, "More than %i renderer buffers", R_MAX_TRACKED_BUFFERS * 3 / 4);
  // Tombstones lengthen probes as live entries do, so they count towards the limit of 49152. With
  // 40000 live and 9152 tombstones the next insert makes 49153 and triggers a rebuild, after which
  // only the 40000 remain.
  if (s_rBuffers.live + s_rBuffers.tombstones + 1 > R_MAX_TRACKED_BUFFERS * 3 / 4) R_RebuildTrackedTable();
  uint32_t i = R_HashBuffer(buffer);
  // A tombstone is as good as a free slot for inserting, since later entries of the chain stay
  // reachable past it.
  while (s_rBuffers.table[i].buffer && s_rBuffers.table[i].buffer != R_TOMBSTONE)
    i = (i + 1) & (R_MAX_TRACKED_BUFFERS - 1);
  if (s_rBuffers.table[i].buffer == R_TOMBSTONE) s_rBuffers.tombstones--;
  s_rBuffers.table[i] = {buffer, bytes, 1, uint8_t(usage)};
  s_rBuffers.live++;
  s_rBuffers.memory[usage] += bytes;
  R_TrackBufferMemory(buffer);
}

// The first matching flag decides, dynamic before immutable before staging. A kind with none of
// the three, such as the raw compute buffers, is counted as default.
static GfxBufferUsage R_UsageOfKind(uint32_t kind) {
  if (kind & GPU_BUFFER_DYNAMIC) return R_BUFFER_USAGE_DYNAMIC;
  if (kind & GPU_BUFFER_IMMUTABLE) return R_BUFFER_USAGE_IMMUTABLE;
  if (kind & GPU_BUFFER_STAGING) return R_BUFFER_USAGE_STAGING;
  return R_BUFFER_USAGE_DEFAULT;
}

// A setting that is not found counts as on, so buffers can be made without it being registered.
static bool R_ResourcesEnabled() {
  const Dvar* dvar = Dvar_FindByHash(R_DVAR_HASH_RESOURCES);
  return !dvar || Dvar_GetBool(dvar);
}

// Does not look at the resource setting; the dynamic and immutable wrappers below test it before
// they call. A failed creation returns null and leaves no record.
GpuBuffer* R_CreateBuffer(uint32_t kind, uint32_t bytes, const void* data) {
  GpuBuffer* buffer = Gpu_CreateBuffer(kind, bytes, data);
  if (buffer) R_TrackBuffer(buffer, bytes, R_UsageOfKind(kind));
  return buffer;
}

// The name is the debugging name of the object; the device layer keeps none.
GpuBuffer* R_CreateDynamicIndexBuffer(uint32_t bytes, const char*) {
  if (!R_ResourcesEnabled()) return nullptr;
  return R_CreateBuffer(GPU_BUFFER_INDEX | GPU_BUFFER_DYNAMIC, bytes, nullptr);
}

GpuBuffer* R_CreateDynamicVertexBuffer(uint32_t bytes, const char*) {
  if (!R_ResourcesEnabled()) return nullptr;
  return R_CreateBuffer(GPU_BUFFER_VERTEX | GPU_BUFFER_DYNAMIC, bytes, nullptr);
}

// On success the buffer is still mapped, and the caller has to unmap it after filling it. When the
// map fails the new buffer is released again, so a null result means there is nothing to clean up.
void* R_CreateMappedDynamicIndexBuffer(GpuBuffer** out, uint32_t bytes, const char* name) {
  *out = R_CreateDynamicIndexBuffer(bytes, name);
  if (!*out) return nullptr;
  GpuMapped mapped;
  if (!Gpu_MapBuffer(nullptr, *out, GPU_MAP_WRITE_DISCARD, &mapped)) {
    R_ReleaseBuffer(*out);
    *out = nullptr;
    return nullptr;
  }
  return mapped.data;
}

void* R_CreateMappedDynamicVertexBuffer(GpuBuffer** out, uint32_t bytes, const char* name) {
  *out = R_CreateDynamicVertexBuffer(bytes, name);
  if (!*out) return nullptr;
  GpuMapped mapped;
  // Unlike the index form, a failed map is fatal here. Null is returned only when no buffer was
  // made.
  if (!Gpu_MapBuffer(nullptr, *out, GPU_MAP_WRITE_DISCARD, &mapped))
    Com_Error(ERR_FATAL, "DirectX didn't lock a vertex buffer: %s\n", Gpu_GetLastError());
  return mapped.data;
}

GpuBuffer* R_CreateImmutableIndexBuffer(uint32_t bytes, const void* data, const char*) {
  if (!R_ResourcesEnabled()) return nullptr;
  return R_CreateBuffer(GPU_BUFFER_INDEX | GPU_BUFFER_RAW | GPU_BUFFER_IMMUTABLE, bytes, data);
}

GpuBuffer* R_CreateImmutableVertexBuffer(uint32_t bytes, const void* data, const char*) {
  if (!R_ResourcesEnabled()) return nullptr;
  return R_CreateBuffer(GPU_BUFFER_VERTEX | GPU_BUFFER_RAW | GPU_BUFFER_IMMUTABLE, bytes, data);
}

GpuBuffer* R_CreateConstantBuffer(uint32_t bytes, const char*) {
  // Direct3D wants constant buffer sizes in multiples of 16: a request for 100 bytes becomes (100
  // + 15) & ~15 = 112, and 112 is also what gets recorded.
  return R_CreateBuffer(GPU_BUFFER_CONSTANT | GPU_BUFFER_DYNAMIC, (bytes + 15u) & ~15u, nullptr);
}

GpuBuffer* R_CreateStaticIndexBuffer(const uint16_t* indices, uint32_t count) {
  return R_CreateImmutableIndexBuffer(count * 2u, indices, "index buffer");
}

GpuBuffer* R_CreateStaticVertexBuffer(const void* data, uint32_t bytes) {
  return data ? R_CreateImmutableVertexBuffer(bytes, data, "vertex buffer") : nullptr;
}

GpuView* R_CreateRawShaderView(GpuBuffer* buffer, uint32_t count, const char*) {
  if (!buffer || !count) return nullptr;
  return Gpu_CreateBufferView(GPU_VIEW_SHADER_RESOURCE, buffer, 0, count);
}

constexpr uint32_t kStructuredStride = 32;

GpuBuffer* R_CreateStructuredBuffer32(const void* data, uint32_t count, const char*) {
  // A zone's count past 2^27 would wrap the byte size into a small buffer the data overruns.
  if (!count || count > UINT32_MAX / kStructuredStride) return nullptr;
  return R_CreateBuffer(GPU_BUFFER_STRUCTURED, count * kStructuredStride, data);
}

// The view runs from firstElement to the end of the buffer, with the element count taken from the
// recorded size. A 640-byte buffer holds 20 elements, so starting at 4 gives a view of 16. A
// buffer without a record has size 0 and gets no view.
GpuView* R_CreateStructuredView32(GpuBuffer* buffer, uint32_t firstElement) {
  if (!buffer) return nullptr;
  const uint32_t elements = R_GetBufferSize(buffer) / kStructuredStride;
  // Also keeps the unsigned subtraction below from wrapping.
  if (firstElement >= elements) return nullptr;
  return Gpu_CreateBufferView(GPU_VIEW_SHADER_RESOURCE, buffer, firstElement, elements - firstElement);
}

GpuBuffer* R_CreateRawBufferFromData(const void* data, uint32_t bytes, const char*) {
  if (!data) return nullptr;
  return R_CreateBuffer(GPU_BUFFER_RAW | GPU_BUFFER_IMMUTABLE, bytes, data);
}

// Maps the whole buffer and then steps to the byte offset, which is not checked against the size.
// The caller writes within range and pairs the call with R_UnmapBuffer.
static void* R_MapBufferAt(GpuCommandBuffer* context, GpuBuffer* buffer, uint32_t offset, GpuMapMode mode) {
  GpuMapped mapped;
  if (!Gpu_MapBuffer(context, buffer, mode, &mapped) || !mapped.data)
    Com_Error(ERR_FATAL, "Direct3D call failed: Map: %s\n", Gpu_GetLastError());
  return static_cast<uint8_t*>(mapped.data) + offset;
}

void* R_MapIndexBuffer(GpuCommandBuffer* context, GpuBuffer* buffer, uint32_t offset, GpuMapMode mode) {
  return R_MapBufferAt(context, buffer, offset, mode);
}

void* R_MapVertexBuffer(GpuCommandBuffer* context, GpuBuffer* buffer, uint32_t offset, GpuMapMode mode) {
  return R_MapBufferAt(context, buffer, offset, mode);
}

void R_UnmapBuffer(GpuCommandBuffer* context, GpuBuffer* buffer) { Gpu_UnmapBuffer(context, buffer); }

uint32_t R_GetBufferSize(const GpuBuffer* buffer) {
  const GfxTrackedBuffer* entry = R_FindTracked(buffer);
  return entry ? entry->bytes : 0;
}

// An unrecorded buffer also reads as default, so this result can't tell whether a record exists.
GfxBufferUsage R_GetBufferUsage(const GpuBuffer* buffer) {
  const GfxTrackedBuffer* entry = R_FindTracked(buffer);
  return entry ? GfxBufferUsage(entry->usage) : R_BUFFER_USAGE_DEFAULT;
}

void R_AddBufferReference(GpuBuffer* buffer) {
  GfxTrackedBuffer* entry = R_FindTracked(buffer);
  if (entry) entry->refs++;
}

uint32_t R_GetBufferReferences(const GpuBuffer* buffer) {
  const GfxTrackedBuffer* entry = R_FindTracked(buffer);
  return entry ? entry->refs : 0;
}

// Marks the slot as released instead of free, because a null here would cut the probe chain and
// hide entries stored behind it. The pointer, usage and bytes are read before the slot is
// overwritten.
static void R_ForgetBuffer(GfxTrackedBuffer* entry) {
  R_UntrackBufferMemory(entry->buffer);
  s_rBuffers.memory[entry->usage] -= entry->bytes;
  *entry = {R_TOMBSTONE, 0, 0, 0};
  s_rBuffers.live--;
  s_rBuffers.tombstones++;
}

void R_ReleaseBuffer(GpuBuffer* buffer) {
  if (!buffer) return;
  GfxTrackedBuffer* entry = R_FindTracked(buffer);
  // The record goes before the device object does, since a later buffer may be created at the same
  // address and must not meet the old entry.
  if (entry) R_ForgetBuffer(entry);
  R_ForgetReleasedBuffer(buffer);
  Gpu_ReleaseBuffer(buffer);
}

void R_ReleaseTrackedBuffer(GpuBuffer* buffer) {
  if (!buffer) return;
  GfxTrackedBuffer* entry = R_FindTracked(buffer);
  // A buffer created and then shared once has 2 references: the first call leaves 1 and returns,
  // the second reaches 0 and goes on to release. A buffer without a record is released at the
  // first call.
  if (entry && --entry->refs) return;
  if (entry) R_ForgetBuffer(entry);
  R_ForgetReleasedBuffer(buffer);
  Gpu_ReleaseBuffer(buffer);
}

// The device took every buffer with it: their records would answer for new buffers made at the
// same addresses and keep counting their memory.
void R_ForgetAllBuffers() {
  for (GfxTrackedBuffer& entry : s_rBuffers.table)
    if (entry.buffer && entry.buffer != R_TOMBSTONE) R_UntrackBufferMemory(entry.buffer);
  s_rBuffers = {};
}

uint64_t R_GetBufferMemory(GfxBufferUsage usage) { return s_rBuffers.memory[usage]; }

// Streams

void R_InitDynamicIndexStream(GfxIndexStream* stream, uint32_t capacity) {
  *stream = {};
  // The capacity is set even when no buffer can be made. The append functions depend on this: they
  // still check sizes and advance positions, and skip only the copy.
  stream->capacity = capacity;
  stream->buffer = R_CreateDynamicIndexBuffer(capacity * 2u, "Dynamic Index Buffer");
}

// Overwrites the stream without releasing what it held, so a stream in use has to go through
// R_FreeDynamicVertexStream first.
void R_InitDynamicVertexStream(GfxVertexStream* stream, uint32_t bytes, bool rawViews) {
  *stream = {};
  stream->capacity = bytes;
  stream->buffer = R_CreateDynamicVertexBuffer(bytes, "Dynamic Vertex Buffer");
  if (!rawViews) return;
  // A second buffer of the same size, because Direct3D 11 allows no unordered access view on a
  // dynamic one. Having no dynamic flag, it is counted under default usage.
  stream->rawBuffer = R_CreateBuffer(GPU_BUFFER_VERTEX | GPU_BUFFER_RAW, bytes, nullptr);
  if (!stream->rawBuffer) return;
  // Views count 32-bit elements, not bytes: a frame buffer of 0x1960000 bytes gives 0x658000
  // elements.
  stream->rawShaderView = Gpu_CreateBufferView(GPU_VIEW_SHADER_RESOURCE, stream->rawBuffer, 0, bytes / 4);
  stream->rawUnorderedView = Gpu_CreateBufferView(GPU_VIEW_UNORDERED_ACCESS, stream->rawBuffer, 0, bytes / 4);
}

void R_ReleaseBufferObject(GpuBuffer** buffer) {
  if (*buffer) R_ReleaseBuffer(*buffer);
  *buffer = nullptr;
}

static void R_ReleaseViewObject(GpuView** view) {
  if (*view) Gpu_ReleaseView(*view);
  *view = nullptr;
}
void R_ReleaseShaderViewObject(GpuView** view) { R_ReleaseViewObject(view); }
void R_ReleaseUnorderedViewObject(GpuView** view) { R_ReleaseViewObject(view); }

void R_FreeDynamicIndexStream(GfxIndexStream* stream) {
  // A stream may be freed while still mapped; the mapping has to end while the buffer exists.
  if (stream->mapped) R_UnmapBuffer(nullptr, stream->buffer);
  R_ReleaseBuffer(stream->buffer);
  *stream = {};
}

// Takes things down in reverse: mapping, views, then the buffers the views refer to. Absent
// members are skipped, so a partly initialised stream can be freed too.
void R_FreeDynamicVertexStream(GfxVertexStream* stream) {
  if (stream->mapped) R_UnmapBuffer(nullptr, stream->buffer);
  R_ReleaseUnorderedViewObject(&stream->rawUnorderedView);
  R_ReleaseShaderViewObject(&stream->rawShaderView);
  R_ReleaseBufferObject(&stream->rawBuffer);
  R_ReleaseBufferObject(&stream->buffer);
  *stream = {};
}

// An anti-aliasing mode of 3 or more gives three buffers whatever the buffering setting says;
// below that, a non-zero buffering setting gives three and zero or a missing setting gives two.
// The result must not exceed R_MAX_FRAME_VERTEX_BUFFERS.
static int R_FrameVertexRingSize() {
  const Dvar* aa = Dvar_FindByHash(R_DVAR_HASH_ANTI_ALIASING);
  if (aa && Dvar_GetInt(aa) >= R_AA_FIRST_TRIPLE_BUFFERED) return 3;
  const Dvar* buffering = Dvar_FindByHash(R_DVAR_HASH_FRAME_BUFFERING);
  return buffering && Dvar_GetInt(buffering) != 0 ? 3 : 2;
}

void R_InitDynamicVertexBufferRing() {
  // The size is stored, not computed again later, so shutdown frees the streams that were made
  // even if a setting changed in between.
  s_rDyn.ringSize = R_FrameVertexRingSize();
  for (int i = 0; i < s_rDyn.ringSize; i++)
    R_InitDynamicVertexStream(&s_rDyn.ring[i], R_FRAME_VERTEX_BUFFER_BYTES, true);
}

void R_ShutdownDynamicVertexBufferRing() {
  // The current frame's mapping ends before the loop releases the buffer under it.
  R_UnmapFrameVertexBuffer();
  for (int i = 0; i < s_rDyn.ringSize; i++) R_FreeDynamicVertexStream(&s_rDyn.ring[i]);
  s_rDyn.ringSize = 0;
}

void R_InitDynamicBuffers() {
  R_InitDynamicVertexBufferRing();
  R_InitDynamicVertexStream(&s_rDyn.transientVerts, R_TRANSIENT_VERTEX_BYTES, false);
  R_InitDynamicIndexStream(&s_rDyn.transientIndices, R_TRANSIENT_INDEX_CAPACITY);
  for (GfxComputeRawBuffer& raw : s_rDyn.compute) {
    raw = {};
    raw.capacity = R_COMPUTE_RAW_BUFFER_BYTES;
    raw.buffer = R_CreateBuffer(GPU_BUFFER_INDEX | GPU_BUFFER_RAW, R_COMPUTE_RAW_BUFFER_BYTES, nullptr);
    // The element keeps its capacity but has null views, which shutdown skips.
    if (!raw.buffer) continue;
    // 32-bit unsigned elements over the whole buffer.
    R_CreateBufferSrv(raw.buffer, GPU_FORMAT_R32_UINT, "Dynamic Compute Raw Buffer View", &raw.shaderView);
    R_CreateBufferUav(raw.buffer, GPU_FORMAT_R32_UINT, "Dynamic Compute Raw View", &raw.unorderedView);
  }
  for (int i = 0; i < 2; i++) R_InitOccluderData(R_GetOccluderData(i));
  for (int i = 0; i < 2; i++) R_CreateReactiveMotionBuffers(R_GetReactiveMotionArea(i));
  GfxInstanceBuffers& inst = s_rDyn.instances;
  inst.matrices = R_CreateDynamicVertexBuffer(R_INSTANCE_BATCH_MODELS * R_INSTANCE_MATRIX_BYTES, "Instance Matrices");
  inst.data = R_CreateDynamicVertexBuffer(R_INSTANCE_BATCH_MODELS * R_INSTANCE_DATA_BYTES, "Instance Data");
  // Both streams or none: if either is missing the capacity is 0, so no batch has room for a
  // model.
  inst.capacity = inst.matrices && inst.data ? R_INSTANCE_BATCH_MODELS : 0;
}

void R_ShutdownDynamicBuffers() {
  for (int i = 0; i < 2; i++) R_ReleaseReactiveMotionBuffers(R_GetReactiveMotionArea(i));
  R_ShutdownDynamicVertexBufferRing();
  R_FreeDynamicVertexStream(&s_rDyn.transientVerts);
  R_FreeDynamicIndexStream(&s_rDyn.transientIndices);
  for (GfxComputeRawBuffer& raw : s_rDyn.compute) {
    R_ReleaseUnorderedViewObject(&raw.unorderedView);
    R_ReleaseShaderViewObject(&raw.shaderView);
    R_ReleaseBufferObject(&raw.buffer);
    raw = {};
  }
  for (int i = 0; i < 2; i++) R_FreeOccluderData(R_GetOccluderData(i));
  R_ReleaseBufferObject(&s_rDyn.instances.matrices);
  R_ReleaseBufferObject(&s_rDyn.instances.data);
  s_rDyn.instances.capacity = 0;
  // R_InitDynamicBuffers does not create these constant buffers; whichever exist by now are
  // released and their slots cleared.
  for (GfxSubdivRecord& record : s_rDyn.subdiv) {
    for (GpuBuffer*& buffer : record.buffers) R_ReleaseBufferObject(&buffer);
  }
}

int R_GetFrameVertexBufferRingSize() { return s_rDyn.ringSize; }
// The index is used as it is and must lie inside the ring. The compute and subdivision getters
// keep only its lowest bit, so a running frame number works there: 5 selects record 1.
GfxVertexStream* R_GetFrameVertexBuffer(int index) { return &s_rDyn.ring[index]; }
GfxIndexStream* R_GetTransientIndexStream() { return &s_rDyn.transientIndices; }
GfxVertexStream* R_GetTransientVertexStream() { return &s_rDyn.transientVerts; }
GfxComputeRawBuffer* R_GetComputeRawBuffer(int index) { return &s_rDyn.compute[index & 1]; }
GfxSubdivRecord* R_GetSubdivRecord(int index) { return &s_rDyn.subdiv[index & 1]; }
const GfxInstanceBuffers* R_GetInstanceBuffers() { return &s_rDyn.instances; }

// Transient appends: a range past what the frame already wrote is mapped without waiting for the
// work that reads the earlier ranges; the first range of a round discards.

uint32_t R_AppendIndices(GfxCmdBufContext cmd, const uint16_t* triangles, uint32_t triangleCount) {
  GpuCommandBuffer* context = cmd.cache->context;
  GfxIndexStream* stream = &s_rDyn.transientIndices;
  // Widened to 64 bits before multiplying, so that a huge triangle count fails the capacity test
  // instead of wrapping to a small number that passes.
  uint64_t count = uint64_t{triangleCount} * 3;
  if (count > stream->capacity)
    Com_Error(ERR_FATAL, "%u indices do not fit the %u of the transient index buffer", uint32_t(count),
              stream->capacity);
  // A block is never split over the end. With 1048570 of 1048576 indices used, 4 triangles need
  // 12, so the position returns to 0 and the block is written there.
  if (stream->used + count > stream->capacity) stream->used = 0;
  uint32_t first = stream->used;
  if (stream->buffer) {
    // No-overwrite is a promise that ranges already handed out are left alone, which holds as the
    // position only grows within a round. At 0 that no longer holds, and discard gives fresh
    // storage while earlier draws keep the old.
    void* out = R_MapIndexBuffer(context, stream->buffer, first * 2u,
                                 first ? GPU_MAP_WRITE_NO_OVERWRITE : GPU_MAP_WRITE_DISCARD);
    memcpy(out, triangles, count * 2);
    R_UnmapBuffer(context, stream->buffer);
    R_SetIndexBuffer(cmd.cache, stream->buffer);
  }
  stream->used = first + uint32_t(count);
  return first;
}

// Works as R_AppendIndices does but counts in bytes, and leaves binding the vertex buffer to the
// caller. The returned offset is a multiple of stride only if the earlier blocks of the round
// allow it.
uint32_t R_AppendVertices(GfxCmdBufContext cmd, const void* vertices, uint32_t stride, uint32_t count) {
  GpuCommandBuffer* context = cmd.cache->context;
  GfxVertexStream* stream = &s_rDyn.transientVerts;
  uint64_t bytes = uint64_t{stride} * count;
  if (bytes > stream->capacity)
    Com_Error(ERR_FATAL, "%llu vertex bytes do not fit the %u of the transient vertex buffer",
              static_cast<unsigned long long>(bytes), stream->capacity);
  if (stream->used + bytes > stream->capacity) stream->used = 0;
  uint32_t start = stream->used;
  if (stream->buffer) {
    void* out = R_MapVertexBuffer(context, stream->buffer, start, start ? GPU_MAP_WRITE_NO_OVERWRITE : GPU_MAP_WRITE_DISCARD);
    memcpy(out, vertices, bytes);
    R_UnmapBuffer(context, stream->buffer);
  }
  stream->used = start + uint32_t(bytes);
  return start;
}

// The next append starts at 0 and so maps with discard. The vertex stream has no such reset and
// runs on until a block does not fit.
void R_ResetTransientIndices() { s_rDyn.transientIndices.used = 0; }

// Particle clouds

static float R_RandomUnit() { return float(rand() % 32768) / 32767.0f; }

static float R_SquaredLength(const uint8_t* vertex) {
  float p[3];
  memcpy(p, vertex, sizeof(p));
  return p[0] * p[0] + p[1] * p[1] + p[2] * p[2];
}

// Compares squared distances from the origin, which order the same as the distances and need no
// root. The first vertex can speak for the particle because all its vertices share one position.
static int R_CompareParticleDistance(const void* a, const void* b) {
  float la = R_SquaredLength(static_cast<const uint8_t*>(a));
  float lb = R_SquaredLength(static_cast<const uint8_t*>(b));
  if (la < lb) return -1;
  return la != lb ? 1 : 0;
}

// Scatters one particle in each cell of an 8 by 8 by 16 grid over the cube from -1 to 1, which
// spreads them more evenly than free random points. The cell counts must multiply to
// R_PARTICLE_CLOUD_COUNT. For i = 0 the x range is -1 to -0.75, for i = 7 it is 0.75 to 1.
static void R_FillParticleVertices(uint8_t* out, int vertsPerParticle, const float (*coords)[2]) {
  int n = 0;
  for (int i = 0; i < 8; i++) {
    for (int j = 0; j < 8; j++) {
      for (int k = 0; k < 16; k++, n++) {
        float pos[3] = {(R_RandomUnit() + float(i)) * 0.25f - 1.0f, (R_RandomUnit() + float(j)) * 0.25f - 1.0f,
                        (R_RandomUnit() + float(k)) * 0.125f - 1.0f};
        for (int v = 0; v < vertsPerParticle; v++) {
          uint8_t* vertex = out + (n * vertsPerParticle + v) * R_PARTICLE_VERTEX_SIZE;
          memcpy(vertex, pos, 12);
          memcpy(vertex + 12, coords[v], 8);
        }
      }
    }
  }
  // The sort moves whole particles, 80 bytes for 4 vertices or 160 for 8, so each keeps its
  // corners together and the index pattern still fits.
  qsort(out, R_PARTICLE_CLOUD_COUNT, vertsPerParticle * R_PARTICLE_VERTEX_SIZE, R_CompareParticleDistance);
}

// Repeats one particle's pattern, shifted by its first vertex. The largest index is 1023 * 8 + 7 =
// 8191, well within 16 bits.
static void R_FillParticleIndices(uint16_t* out, int vertsPerParticle, const uint16_t* pattern, int patternCount) {
  for (int n = 0; n < R_PARTICLE_CLOUD_COUNT; n++)
    for (int i = 0; i < patternCount; i++) out[n * patternCount + i] = uint16_t(pattern[i] + vertsPerParticle * n);
}

void R_InitParticleCloudBuffers() {
  static const float cloudCoords[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
  static const uint16_t cloudPattern[6] = {0, 1, 2, 2, 1, 3};
  static const float sparkCoords[8][2] = {{0, 0},       {1, 0},       {0, 0.3333f}, {1, 0.3333f},
                                          {0, 0.6667f}, {1, 0.6667f}, {0, 1},       {1, 1}};
  // Eight corners form four rows of two, joined by six triangles into a strip of three quads.
  static const uint16_t sparkPattern[18] = {0, 2, 1, 1, 2, 3, 2, 4, 3, 3, 4, 5, 4, 6, 5, 5, 6, 7};
  GfxParticleCloudBuffers* p = &s_rDyn.particles;
  // Held from the first creation to the last unmap, so all four fills happen under one lock.
  R_LockDeviceAnyThread();
  // The byte sizes follow from the layout and must change with it: 1024 particles * 4 vertices *
  // 20 bytes = 0x14000, and 1024 * 6 indices * 2 bytes = 12288. The spark sizes use 8 vertices and
  // 18 indices. A null mapping skips the fill.
  if (void* verts = R_CreateMappedDynamicVertexBuffer(&p->cloudVerts, 0x14000, "Particle Cloud Verts")) {
    R_FillParticleVertices(static_cast<uint8_t*>(verts), 4, cloudCoords);
    R_UnmapBuffer(nullptr, p->cloudVerts);
  }
  if (void* indices = R_CreateMappedDynamicIndexBuffer(&p->cloudIndices, 12288, "Particle Cloud Indices")) {
    R_FillParticleIndices(static_cast<uint16_t*>(indices), 4, cloudPattern, 6);
    R_UnmapBuffer(nullptr, p->cloudIndices);
  }
  if (void* indices = R_CreateMappedDynamicIndexBuffer(&p->sparkIndices, 36864, "Particle Spark Cloud Indices")) {
    R_FillParticleIndices(static_cast<uint16_t*>(indices), 8, sparkPattern, 18);
    R_UnmapBuffer(nullptr, p->sparkIndices);
  }
  if (void* verts = R_CreateMappedDynamicVertexBuffer(&p->sparkVerts, 0x28000, "Particle Spark Cloud Verts")) {
    R_FillParticleVertices(static_cast<uint8_t*>(verts), 8, sparkCoords);
    R_UnmapBuffer(nullptr, p->sparkVerts);
  }
  R_UnlockDevice();
}

void R_ShutdownParticleCloudBuffers() {
  GfxParticleCloudBuffers* p = &s_rDyn.particles;
  R_ReleaseBuffer(p->cloudVerts);
  R_ReleaseBuffer(p->cloudIndices);
  R_ReleaseBuffer(p->sparkIndices);
  R_ReleaseBuffer(p->sparkVerts);
  *p = {};
}

const GfxParticleCloudBuffers* R_GetParticleCloudBuffers() { return &s_rDyn.particles; }
