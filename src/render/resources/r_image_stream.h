#pragma once
// Streamed image levels on the GPU: the asset database reads a level's texels and asks here to
// make it resident or to drop it; new textures are built at once and a ring of pending
// operations, completed by the render thread once a frame, copies the mips the old texture
// already has and exchanges the textures in the image. The budget checks read the bytes of the
// textures streaming made.
//
// Part id: level x 12000 + image index; level 0 is the smallest resident form, each further
// level adds one larger mip.

#include <cstdint>

struct GfxImage;
struct GpuTexture;
struct GpuView;

constexpr uint32_t R_STREAM_IMAGE_COUNT = 12000;
constexpr uint32_t R_STREAM_LEVELS = 4;
constexpr uint32_t R_STREAM_RING_SIZE = 48000;

enum StreamEntryKind : uint32_t {
  STREAM_ENTRY_EMPTY = 0,  // or cancelled
  STREAM_ENTRY_GROW = 1,
  STREAM_ENTRY_SHRINK = 2,
  STREAM_ENTRY_RELEASE = 3,
  STREAM_ENTRY_READY = 4,  // copies done: waits to be exchanged
};

struct StreamQueueEntry {
  uint32_t kind;  // StreamEntryKind
  GfxImage* image;
  uint32_t level;
  GpuTexture* uploadTexture;  // the new top mip of a two-texture grow, or null
  GpuView* uploadView;
  GpuView* uploadAlternateView;
  GpuTexture* newTexture;
  GpuView* newView;
  GpuView* newAlternateView;
  uint32_t delayed;
  uint32_t time;  // ms when queued or last advanced
};

// Settings, registered with the renderer's.
void R_RegisterStreamDvars();

// Called by the asset database.
void R_StreamInit();
void R_StreamSetStagingRegion(void* base, void* end);
uint64_t R_StreamGetBudget();
// "Streamed texture of size %d is too large for the staging buffer, which has size %d.\n" is
// fatal when the shared region is used and too small.
uint8_t* R_StreamGetStagingBuffer(uint32_t partId, uint32_t size);
bool R_StreamCanFit(uint32_t size, int32_t importance);
void R_StreamEvictForSpace(uint32_t size, int32_t importance, bool several);
bool R_StreamQueueFull();
bool R_StreamUploadCreditExhausted();
bool R_StreamMakeResident(GfxImage* image, uint32_t partId, bool throttled);
bool R_StreamEvictLevel(GfxImage* image, uint32_t partId);
bool R_StreamTrimToBudget();
bool R_StreamDropImage(uint32_t imageIndex, bool force);
void R_StreamFlushAll();
// When the device goes: everything pending, and every texture streaming made with the levels
// it holds (the database streams them again).
void R_StreamReleaseDeviceTextures();
int R_StreamLevelCount(const GfxImage* image);
void R_SetImageStreamLevel(GfxImage* image, uint32_t level);

// Queueing; false when the ring is full (nothing is made then).
bool R_StreamQueueGrow(GfxImage* image, uint32_t partId, bool delayed);
bool R_StreamQueueShrink(GfxImage* image, uint32_t partId);
bool R_StreamQueueRelease(GfxImage* image);
bool R_StreamQueueRebuild(GfxImage* image, uint32_t partId);

// Render thread, once a frame.
void R_StreamProcessQueue();
// Nothing queued: no streamed level waits to be copied or exchanged.
bool R_StreamIsQueueEmpty();

// What the budget checks read.
int64_t R_StreamGetStreamedBytes();
int64_t R_StreamGetUploadCredit();
uint32_t R_StreamGetQueueStart();
uint32_t R_StreamGetQueueEnd();
const StreamQueueEntry* R_StreamGetQueueEntry(uint32_t index);  // by ring index (mod 48000)

// Tests: a fixed budget in place of the quality settings' (0 restores them), ring indices
// started elsewhere, and a call for every level made resident with its own texel bytes.
void R_StreamSetBudgetForTest(uint64_t budget);
void R_StreamSetQueueIndicesForTest(uint32_t start);
using RStreamResidentHook = void (*)(const GfxImage* image, uint32_t partId, const uint8_t* bytes, uint32_t size);
void R_StreamSetResidentHookForTest(RStreamResidentHook hook);
