/*
 * Moves streamed images between detail levels by making a replacement texture for the wanted level
 * and swapping it in through a ring of pending entries. Requests come in through
 * R_StreamMakeResident and the eviction functions, which update the image record, mark the part
 * and usually queue a grow, shrink, rebuild or release. R_StreamProcessQueue later copies mips,
 * swaps textures and frees the old ones under the queue lock. Counters of streamed bytes and
 * upload credit decide when requests are refused or levels dropped. R_StreamProcessQueue has to
 * keep being called, because it refills the credit and retires finished entries.
 */
#include "render/resources/r_image_stream.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "core/config/dvar.h"
#include "core/memory/mem_heap.h"
#include "core/platform/com_error.h"
#include "core/platform/sys_thread.h"
#include "core/platform/sys_time.h"
#include "database/db_pools.h"
#include "database/db_stream.h"
#include "platform/gpu_device.h"
#include "render/backend/r_device_lock.h"
#include "render/backend/r_init.h"
#include "render/backend/r_light_set.h"
#include "render/frontend/r_support.h"
#include "render/resources/r_image.h"
#include "render/resources/r_material_types.h"
#include "render/resources/r_staging.h"

namespace {

// A level's sizeAndMips holds its cumulative byte size in the low 26 bits and its mip count in the
// 6 bits above: 9 mips and 87381 bytes are stored as 9 << 26 | 87381.
constexpr uint32_t kLevelSizeMask = 0x3FFFFFF;
const uint32_t kCreditHash = Dvar_HashName("r_streamUploadCredit");
const uint32_t kCopyLimitHash = Dvar_HashName("r_streamCopyLimit");
const uint32_t kDelayHash = Dvar_HashName("r_streamExchangeDelay");
const uint32_t kKeepHash = Dvar_HashName("r_streamKeepTexels");
const uint32_t kTwoTextureHash = Dvar_HashName("r_streamTwoTextureGrow");
const uint32_t kEvictSeveralHash = Dvar_HashName("r_streamEvictSeveral");
const uint32_t kReserveHash = Dvar_HashName("r_streamBudgetReserve");
constexpr uint32_t kVideoFractionHash = 0xFD7E2506;  // the usable share of video memory

struct StreamGlobals {
  StreamQueueEntry ring[R_STREAM_RING_SIZE];
  std::atomic<uint32_t> start, end;  // only grow; rebased together past the ring's size
  std::atomic<int> spin;
  std::atomic<int64_t> streamedBytes, uploadCredit;
  // Texel buffers by image and level, filled in only while keepTexels is set. With a complete set
  // from level 0 up, a texture can be rebuilt without copying from the current one.
  uint8_t* staging[R_STREAM_IMAGE_COUNT][R_STREAM_LEVELS];
  uint32_t stagingSize[R_STREAM_IMAGE_COUNT][R_STREAM_LEVELS];
  // One buffer shared by the parts when texels are not kept, so the texels of one read last only
  // until the next read into it.
  uint8_t* region;
  uint64_t regionSize;
  std::atomic<bool> keepTexels;  // the render thread's copy of the setting
  // The level + 1 of the texture streaming put into each image, 0 when it made none: the shape
  // its bytes are counted by when it goes.
  uint8_t installed[R_STREAM_IMAGE_COUNT];
  // Replaces the real image budget unless it is 0.
  uint64_t budgetForTest;
  RStreamResidentHook hook;
};
StreamGlobals s_stream;

// A failed exchange writes the value it saw into expected, so expected is set back to 0 before the
// next try. The lock is not recursive: a thread that takes it twice spins forever, which is why
// the helpers marked as needing it do not take it themselves.
void R_StreamSpinLock() {
  int expected = 0;
  while (!s_stream.spin.compare_exchange_weak(expected, 1)) {
    expected = 0;
    Sys_Sleep(0);
  }
}
void R_StreamSpinUnlock() { s_stream.spin.store(0); }

// The ring and the textures streaming puts into images. The render thread takes it inside the
// device lock; the database's threads take only this, as they may hold the registry's write lock
// (an unload), which a thread with the device lock may wait for.
struct StreamQueueLock {
  StreamQueueLock() { R_StreamSpinLock(); }
  ~StreamQueueLock() { R_StreamSpinUnlock(); }
  StreamQueueLock(const StreamQueueLock&) = delete;
  StreamQueueLock& operator=(const StreamQueueLock&) = delete;
};

// Ring indices run on past the ring's size and are reduced here, so end - start is the number of
// slots in use.
StreamQueueEntry& R_StreamAt(uint32_t index) { return s_stream.ring[index % R_STREAM_RING_SIZE]; }

// A part id packs an image slot and a level: slot 7 at level 2 is 2 * R_STREAM_IMAGE_COUNT + 7,
// and the remainder and quotient give the 7 and the 2 back.
uint32_t R_PartImage(uint32_t partId) { return partId % R_STREAM_IMAGE_COUNT; }
uint32_t R_PartLevel(uint32_t partId) { return partId / R_STREAM_IMAGE_COUNT; }
uint32_t R_PartOf(uint32_t image, uint32_t level) { return level * R_STREAM_IMAGE_COUNT + image; }

// The bytes of the whole texture at this level, which include the levels below it.
uint32_t R_LevelCumulative(const GfxImage* image, uint32_t level) {
  return image->streamParts[level].sizeAndMips & kLevelSizeMask;
}
// A stored count of 0 reads as 1, so that mip loops and texture creation have at least one mip to
// work on.
uint32_t R_LevelMips(const GfxImage* image, uint32_t level) {
  const uint32_t mips = image->streamParts[level].sizeAndMips >> 26;
  return mips ? mips : 1;
}
// What the level adds over the one below. With cumulative sizes of 21845 at level 0 and 87381 at
// level 1, level 1 owns 65536. Sizes that do not rise give 0 instead of wrapping round to a huge
// unsigned number.
uint32_t R_LevelOwnSize(const GfxImage* image, uint32_t level) {
  const uint32_t total = R_LevelCumulative(image, level);
  const uint32_t below = level ? R_LevelCumulative(image, level - 1) : 0;
  return total > below ? total - below : 0;
}

// The slot used for the staging and installed tables. It has to agree with R_PartImage for the
// same image, since both index those tables.
uint32_t R_StreamImageIndex(const GfxImage* image) { return DB_GetImageIndex(image) % R_STREAM_IMAGE_COUNT; }

uint32_t R_ShapeFaces(const GfxImage* image) {
  if (image->mapType == MAPTYPE_CUBE) return 6;
  if (image->mapType == MAPTYPE_2D_ARRAY) return image->arrayCount ? image->arrayCount : 1;
  return 1;
}

// Halves once per mip and never goes below 1: 100 is 12 at mip 3 and 1 at mip 7. Mips of 16 and up
// skip the shift, which would be undefined from 32 on.
uint32_t R_MipExtent(uint32_t size, uint32_t mip) {
  const uint32_t s = mip < 16 ? size >> mip : 0;
  return s ? s : 1;
}

// A record of the image at a level, with no objects: what its textures are made in and
// counted by.
GfxImage R_StreamShape(const GfxImage* image, uint32_t level) {
  GfxImage shape = *image;
  R_SetImageStreamLevel(&shape, level);
  shape.depth = 1;
  // The copy still points at the image's live objects here. If they stayed and creation then made
  // nothing, R_StreamCharge would count the live texture as a new one and it would be queued to
  // replace itself.
  R_SetImageTextureObjects(&shape, nullptr, nullptr, nullptr);
  return shape;
}

GfxImage R_StreamUploadShape(const GfxImage* image, uint32_t level) {
  GfxImage shape = R_StreamShape(image, level);
  // The upload texture carries just the top mip, and its bytes have to be counted that way both
  // when it is charged and when it is freed.
  shape.mipCount = 1;
  shape.mapType = MAPTYPE_2D;
  return shape;
}

// A shape without a texture costs nothing. Credit may go below zero here, and freeing the texture
// later gives back streamed bytes but no credit.
void R_StreamCharge(const GfxImage* shape) {
  if (!R_ImageTexture(shape)) return;
  const int64_t bytes = static_cast<int64_t>(R_GetImageTextureBytes(shape));
  s_stream.uploadCredit.fetch_sub(bytes);
  s_stream.streamedBytes.fetch_add(bytes);
}

// Objects streaming made, counted by the shape they were made with.
void R_StreamFreeObjects(const GfxImage* shape, GpuTexture* texture, GpuView* view, GpuView* alternate) {
  if (view) Gpu_ReleaseView(view);
  if (alternate) Gpu_ReleaseView(alternate);
  if (!texture) return;
  // The counts are lowered by the shape's size, so the shape must describe the level the texture
  // was made at. Another level would leave streamedBytes and the memory tally off for good.
  s_stream.streamedBytes.fetch_sub(static_cast<int64_t>(R_GetImageTextureBytes(shape)));
  R_UntallyTextureMemory(shape);
  Gpu_ReleaseTexture(texture);
}

// The image's current texture goes (queue lock held).
void R_StreamReleaseCurrent(GfxImage* image) {
  const uint32_t index = R_StreamImageIndex(image);
  // The table stores the level plus one, so -1 here means that streaming did not make the current
  // texture.
  const int level = s_stream.installed[index] - 1;
  s_stream.installed[index] = 0;
  GpuTexture* texture = R_ImageTexture(image);
  if (!texture) return;
  if (level < 0) {
    // Not made here (the zone's own texture): counted by the record as it stands.
    R_ReleaseTexture(image);
    return;
  }
  // The image record may already describe the level being moved to, because R_StreamMakeResident
  // and R_StreamEvict change it before the swap. The shape is therefore rebuilt from the level the
  // texture was installed at.
  const GfxImage shape = R_StreamShape(image, static_cast<uint32_t>(level));
  GpuView* view = R_ImageView(image);
  GpuView* alternate = R_ImageAlternateView(image);
  R_SetImageTextureObjects(image, nullptr, nullptr, nullptr);
  R_StreamFreeObjects(&shape, texture, view, alternate);
}

// Gives up what the entry still owns and clears the slot in place, so the ring keeps its order and
// start passes over the empty slot later. A release entry has level ~0u and no objects:
// R_SetImageStreamLevel ignores that level and nothing is freed.
void R_StreamCancelEntry(StreamQueueEntry* e) {
  if (e->kind != STREAM_ENTRY_EMPTY && e->image) {
    const GfxImage shape = R_StreamShape(e->image, e->level);
    R_StreamFreeObjects(&shape, e->newTexture, e->newView, e->newAlternateView);
    const GfxImage upload = R_StreamUploadShape(e->image, e->level);
    R_StreamFreeObjects(&upload, e->uploadTexture, e->uploadView, e->uploadAlternateView);
  }
  *e = {};
}

// Spin lock held.
void R_StreamCancelImageEntries(const GfxImage* image) {
  for (uint32_t i = s_stream.start.load(); i != s_stream.end.load(); i++) {
    StreamQueueEntry& e = R_StreamAt(i);
    if (e.kind != STREAM_ENTRY_EMPTY && e.image == image) R_StreamCancelEntry(&e);
  }
}

// Spin lock held. Entries of the image behind one for that level are cancelled; true when one
// for the level is pending.
bool R_StreamSupersede(const GfxImage* image, uint32_t level) {
  // The walk goes from oldest to newest. With a grow to level 2 and then a shrink to level 1
  // pending, a new request for level 2 finds the grow, cancels the shrink behind it and returns
  // true, so the caller queues nothing. Without a match no entry is touched.
  bool found = false;
  for (uint32_t i = s_stream.start.load(); i != s_stream.end.load(); i++) {
    StreamQueueEntry& e = R_StreamAt(i);
    if (e.kind == STREAM_ENTRY_EMPTY || e.image != image) continue;
    if (found) {
      R_StreamCancelEntry(&e);
    } else if (e.level == level && e.kind != STREAM_ENTRY_RELEASE) {
      found = true;
    }
  }
  return found;
}

// Cleared slots count as used until start has moved past them.
bool R_StreamRingFull() { return s_stream.end.load() - s_stream.start.load() >= R_STREAM_RING_SIZE; }

// False when the ring filled since the caller looked: the entry's objects go again.
bool R_StreamPush(const StreamQueueEntry& entry) {
  StreamQueueLock lock;
  if (R_StreamRingFull()) {
    // The caller's entry is const, so a copy is cancelled. That frees its textures and takes their
    // bytes off streamedBytes; after a false return the caller must not use them.
    StreamQueueEntry dropped = entry;
    R_StreamCancelEntry(&dropped);
    return false;
  }
  // The slot is filled before end moves, because end is also read without the lock.
  R_StreamAt(s_stream.end.load()) = entry;
  s_stream.end.fetch_add(1);
  return true;
}

// Sizes are cleared together with the pointers, since R_StreamGetStagingBuffer and
// R_StreamQueueRebuild trust the recorded size of a buffer.
void R_StreamFreeStaging(uint32_t index) {
  for (uint32_t level = 0; level < R_STREAM_LEVELS; level++) {
    if (s_stream.staging[index][level]) Mem_VirtualFree(s_stream.staging[index][level]);
    s_stream.staging[index][level] = nullptr;
    s_stream.stagingSize[index][level] = 0;
  }
}

// True when level 0 up to and including the given level have buffers. R_StreamQueueRebuild takes
// one mip from each level above 0 and the rest from level 0, so a single missing buffer rules it
// out.
bool R_StreamHasStaging(uint32_t index, uint32_t levels) {
  for (uint32_t level = 0; level <= levels && level < R_STREAM_LEVELS; level++) {
    if (!s_stream.staging[index][level]) return false;
  }
  return true;
}

// An evicted image at nothing: 1 x 1 x 1, one mip, no texels.
void R_StreamResetImage(GfxImage* image) {
  image->width = image->height = image->depth = 1;
  image->mipCount = 1;
  R_SetImageMemorySize(image, 0, 0);
  // Both callers have just freed the image's staging buffers, and the pointer may lead into one of
  // them.
  image->pixels = nullptr;
}

// Made in the shape by its map type; 3-D and 1-D images are not streamed.
void R_StreamCreateTexture(GfxImage* shape, const GpuSubresourceData* records) {
  const uint32_t mips = shape->mipCount;
  switch (shape->mapType) {
    case MAPTYPE_2D: Create2DTexture(shape, shape->width, shape->height, mips, 0, shape->format, records); break;
    case MAPTYPE_CUBE: CreateCubeTexture(shape, shape->width, mips, 0, shape->format, records); break;
    case MAPTYPE_2D_ARRAY:
      Create2DArrayTexture(shape, shape->width, shape->height, shape->arrayCount, mips, 0, shape->format, records);
      break;
    // The shape keeps a null texture, which R_StreamCharge passes over.
    default: break;
  }
}

// The second value is the size of one row, taken as a surface of height 1, and the third is the
// size of the whole surface. The texels must therefore be packed without padding.
GpuSubresourceData R_SurfaceRecord(uint32_t format, uint32_t w, uint32_t h, const uint8_t* data) {
  return {data, R_SurfaceMemorySize(format, w, 1, 1), R_SurfaceMemorySize(format, w, h, 1)};
}

// The new texture of a grow, its top mip (of every face) from the level's texels. The mips
// below it are copied from the current texture on the render thread; until then they hold
// zeros rather than bytes read past the level's own texels.
void R_StreamCreateGrowTexture(GfxImage* shape, const uint8_t* texels) {
  const uint32_t faces = R_ShapeFaces(shape), mips = shape->mipCount;
  const uint32_t w = shape->width, h = shape->height;
  const uint32_t top = R_SurfaceMemorySize(shape->format, w, h, 1);
  // Mip 1 is the largest of the lower mips, so one block of zeros of its size can stand behind all
  // of them.
  const uint32_t lower = R_SurfaceMemorySize(shape->format, R_MipExtent(w, 1), R_MipExtent(h, 1), 1);
  // At least one byte is asked for, as calloc may return null for a size of 0 and that would be
  // taken for a lack of memory.
  uint8_t* zeros = static_cast<uint8_t*>(calloc(1, lower ? lower : 1));
  GpuSubresourceData* records = static_cast<GpuSubresourceData*>(calloc(size_t{faces} * mips, sizeof(GpuSubresourceData)));
  if (!zeros || !records) Com_Error(ERR_FATAL, "R_StreamQueueGrow: out of memory");
  for (uint32_t f = 0; f < faces; f++) {
    // Records run face by face, then mip by mip: with 9 mips, face 2's mip 3 is record 2 * 9 + 3 =
    // 21. The level's texels hold the faces' top mips back to back, so face f starts at f * top.
    records[f * mips] = R_SurfaceRecord(shape->format, w, h, texels ? texels + size_t{f} * top : zeros);
    for (uint32_t m = 1; m < mips; m++) {
      records[f * mips + m] = R_SurfaceRecord(shape->format, R_MipExtent(w, m), R_MipExtent(h, m), zeros);
    }
  }
  // Without texels (a shrink) every mip comes from the current texture.
  R_StreamCreateTexture(shape, texels ? records : nullptr);
  free(records);
  free(zeros);
}

// Entries not marked delayed are due at once, and settling lifts the wait for the others. The
// unsigned difference survives a wrap of the clock: queued at 0xFFFFFFF0 with a delay of 100, an
// entry comes due at 0x54.
bool R_StreamDue(const StreamQueueEntry& e, uint32_t now, bool settling, uint32_t delay) {
  return !e.delayed || settling || now - e.time >= delay;
}

// Looks at the slots from the first index up to but not including the second. Cleared slots do not
// count, so a cancelled entry holds nothing back.
bool R_StreamHasEarlierEntry(const GfxImage* image, uint32_t from, uint32_t before) {
  for (uint32_t i = from; i != before; i++) {
    const StreamQueueEntry& e = R_StreamAt(i);
    if (e.kind != STREAM_ENTRY_EMPTY && e.image == image) return true;
  }
  return false;
}

void R_StreamExchange(StreamQueueEntry* e) {
  GfxImage* image = e->image;
  // The release reads the image's current objects and its installed level, so it must come before
  // both are overwritten.
  R_StreamReleaseCurrent(image);
  R_SetImageTextureObjects(image, e->newTexture, e->newView, e->newAlternateView);
  // Without a new texture the slot stays at the 0 that the release left, and the image has no
  // texture.
  if (e->newTexture) s_stream.installed[R_StreamImageIndex(image)] = static_cast<uint8_t>(e->level + 1);
  // Ownership has passed to the image. Clearing the entry must not free these objects, so it is
  // reset directly and not through R_StreamCancelEntry.
  e->newTexture = nullptr;
  e->newView = e->newAlternateView = nullptr;
  *e = {};
}

// Whole subresources of every face: dst mips dstFirst.. from src mips srcFirst...
void R_StreamCopyMips(GpuTexture* dst, uint32_t dstMips, uint32_t dstFirst, GpuTexture* src, uint32_t srcMips,
                      uint32_t srcFirst, uint32_t count, uint32_t faces) {
  for (uint32_t f = 0; f < faces; f++) {
    // Subresources are numbered face * mips + mip, and the two textures differ in mip count. For
    // face 2 of a grow from 8 to 9 mips, mip 0 at source index 16 goes to index 19, which is mip 1
    // of the new texture.
    R_CopyTextureMips(dst, f * dstMips + dstFirst, src, f * srcMips + srcFirst, count);
  }
}

// Kinds 1 and 2: the current texture's mips into the new one; the entry then waits to be
// exchanged. Returns the bytes the entry moved.
uint64_t R_StreamAdvance(StreamQueueEntry* e, uint32_t now) {
  GfxImage* image = e->image;
  const uint32_t index = R_StreamImageIndex(image);
  // The copies below depend on which level is really installed, not on what the image record says,
  // as the record has already moved on.
  const int current = s_stream.installed[index] - 1;
  GpuTexture* from = R_ImageTexture(image);
  const uint32_t faces = R_ShapeFaces(image);
  const uint32_t newMips = R_LevelMips(image, e->level);
  uint64_t bytes = 0;
  if (e->kind == STREAM_ENTRY_GROW) {
    // The current texture is the level below: its mips are the new texture's lower ones.
    if (from && e->newTexture && current == static_cast<int>(e->level) - 1) {
      // Growing from a 128 x 128 level 0 with 8 mips to a 256 x 256 level 1 with 9 copies mips 0
      // to 7 into mips 1 to 8. The new mip 0 comes from the entry's texels or its upload texture.
      R_StreamCopyMips(e->newTexture, newMips, 1, from, R_LevelMips(image, current), 0, newMips - 1, faces);
    }
    if (e->uploadTexture) {
      if (e->newTexture) R_CopyTextureMips(e->newTexture, 0, e->uploadTexture, 0, 1);
      const GfxImage upload = R_StreamUploadShape(image, e->level);
      // The upload texture is of no use after its one copy, and its bytes leave the counters here
      // instead of waiting for the exchange.
      R_StreamFreeObjects(&upload, e->uploadTexture, e->uploadView, e->uploadAlternateView);
      e->uploadTexture = nullptr;
      e->uploadView = e->uploadAlternateView = nullptr;
    }
  } else if (from && e->newTexture && current == static_cast<int>(e->level) + 1) {
    // Shrinking drops the top mip: from 9 mips to 8, source mips 1 to 8 become mips 0 to 7.
    R_StreamCopyMips(e->newTexture, newMips, 0, from, R_LevelMips(image, current), 1, newMips, faces);
  }
  if (e->newTexture) {
    const GfxImage shape = R_StreamShape(image, e->level);
    bytes = R_GetImageTextureBytes(&shape);
  }
  // The entry stays in the ring and its clock starts again, so the exchange happens in a later
  // R_StreamProcessQueue call, after another delay if the entry is a delayed one.
  e->kind = STREAM_ENTRY_READY;
  e->time = now;
  return bytes;
}

// Internal eviction: the bytes of the level that went.
bool R_StreamEvict(GfxImage* image, uint32_t partId, uint32_t* freed) {
  const uint32_t index = R_PartImage(partId);
  const uint32_t level = R_PartLevel(partId);
  if (freed) *freed = 0;
  if (level >= R_STREAM_LEVELS) return true;
  int m = -1;
  // Levels go from the top down, because a level's texture contains the ones below it. Asked for
  // level 1 while levels 0 to 2 are resident, this finds level 2 and drops just that; the caller
  // has to come back for level 1.
  for (int l = static_cast<int>(R_STREAM_LEVELS) - 1; l >= static_cast<int>(level); l--) {
    if (DB_StreamIsPartLoaded(R_PartOf(index, static_cast<uint32_t>(l)))) {
      m = l;
      break;
    }
  }
  // Nothing at or above the part is resident: nothing to drop.
  if (m < 0) return true;
  // Checked before anything is changed, so that a false return lets the caller try again later
  // with the same part.
  if (R_StreamUploadCreditExhausted() || R_StreamQueueFull()) return false;
  const uint32_t M = static_cast<uint32_t>(m);
  DB_StreamSetPartLoaded(R_PartOf(index, M), false);
  // Reports what the level added, counted now although the old texture is freed only when its
  // entry is exchanged.
  if (freed) *freed = R_LevelOwnSize(image, M);
  if (M > 0) {
    R_SetImageStreamLevel(image, M - 1);
    const uint32_t lower = R_PartOf(index, M - 1);
    // With the texels of the remaining levels in memory the smaller texture is built from them;
    // otherwise its mips are copied from the current texture.
    return R_StreamHasStaging(index, M - 1) ? R_StreamQueueRebuild(image, lower) : R_StreamQueueShrink(image, lower);
  }
  {
    StreamQueueLock lock;
    // Level 0 is going, so a pending entry must not put a texture back into the image afterwards.
    R_StreamCancelImageEntries(image);
  }
  R_StreamFreeStaging(index);
  // The texture may still be in use on the render thread, so its release goes through the ring.
  if (R_ImageTexture(image)) R_StreamQueueRelease(image);
  R_StreamResetImage(image);
  return true;
}

// A zone's level record against the texels it claims: the texture of the level is exactly its
// cumulative bytes, and the level's own bytes are its top mip of every face. Anything else
// would read past the texels the database read, or make a texture the device cannot.
void R_StreamCheckLevel(const GfxImage* image, uint32_t level) {
  const char* name = image->name ? image->name : "";
  const GfxStreamLevel& record = image->streamParts[level];
  // Read directly and not through R_LevelMips, which would turn an invalid count of 0 into 1.
  const uint32_t mips = image->streamParts[level].sizeAndMips >> 26;
  const bool kind = image->mapType == MAPTYPE_2D || image->mapType == MAPTYPE_CUBE ||
                    (image->mapType == MAPTYPE_2D_ARRAY && image->arrayCount);
  bool whole = kind && R_SurfaceMemorySize(image->format, 1, 1, 1) && record.width && record.height && mips >= 1 &&
               mips <= R_ImageMipCount(0, record.width, record.height, 1) &&
               (image->mapType != MAPTYPE_CUBE || record.width == record.height);
  // The byte counts are worked out only from dimensions and a mip count that have passed the first
  // test.
  if (whole) {
    const GfxImage shape = R_StreamShape(image, level);
    // Widened before the multiplication, so that six faces or many layers cannot wrap a 32-bit
    // product.
    const uint64_t top = uint64_t{R_SurfaceMemorySize(image->format, record.width, record.height, 1)} * R_ShapeFaces(image);
    // For a 2-D image at one byte a texel, a 128 x 128 level 0 with 8 mips has to claim 21845
    // bytes. A 256 x 256 level 1 with 9 mips then has to claim 87381, of which its own 65536 are
    // its top mip.
    whole = R_GetImageTextureBytes(&shape) == R_LevelCumulative(image, level) &&
            (level == 0 || (R_LevelCumulative(image, level) > R_LevelCumulative(image, level - 1) &&
                            R_LevelOwnSize(image, level) == top));
  }
  if (!whole) {
    Com_Error(ERR_DROP, "Image '%s' has a streamed level %u of %u x %u, %u mips and %u bytes that its format and map type do not fill\n",
              name, level, record.width, record.height, mips, R_LevelCumulative(image, level));
  }
}

// The time is when the entry was queued, and R_StreamDue measures the delay from it.
StreamQueueEntry R_StreamNewEntry(uint32_t kind, GfxImage* image, uint32_t level, bool delayed) {
  StreamQueueEntry entry = {};
  entry.kind = kind;
  entry.image = image;
  entry.level = level;
  entry.delayed = delayed ? 1 : 0;
  entry.time = Sys_GetTimeMs();
  return entry;
}

// The made texture of a shape, charged, into the entry.
void R_StreamTakeNewTexture(StreamQueueEntry* entry, const GfxImage* shape) {
  // If creation made nothing, the entry carries null objects and is still queued; its exchange
  // then leaves the image without a texture.
  R_StreamCharge(shape);
  entry->newTexture = R_ImageTexture(shape);
  entry->newView = R_ImageView(shape);
  entry->newAlternateView = R_ImageAlternateView(shape);
}

// Grows and shrinks: nothing when the ring is full, and no second entry for a pending level.
// False: refused; true with *done: nothing more to queue.
bool R_StreamMayQueue(GfxImage* image, uint32_t level, bool* done) {
  StreamQueueLock lock;
  // This early look saves making a texture for a full ring. The lock is dropped while the texture
  // is made, so R_StreamPush has to test again.
  if (R_StreamRingFull()) return false;
  *done = R_StreamSupersede(image, level);
  return true;
}

}  // namespace

// Sizes are in bytes and the delay in milliseconds. Credit defaults to 16 MiB for each
// R_StreamProcessQueue call; 0 turns throttling by credit off, and a copy limit of 0 means no
// limit.
void R_RegisterStreamDvars() {
  Dvar_RegisterInt(kCreditHash, "r_streamUploadCredit", 16 << 20, 0, 0x7FFFFFFF, 0);
  Dvar_RegisterInt(kCopyLimitHash, "r_streamCopyLimit", 0, 0, 0x7FFFFFFF, 0);
  Dvar_RegisterInt(kDelayHash, "r_streamExchangeDelay", 0, 0, 10000, 0);
  Dvar_RegisterBool(kKeepHash, "r_streamKeepTexels", false, 0);
  Dvar_RegisterBool(kTwoTextureHash, "r_streamTwoTextureGrow", true, 0);
  Dvar_RegisterBool(kEvictSeveralHash, "r_streamEvictSeveral", true, 0);
  Dvar_RegisterInt(kReserveHash, "r_streamBudgetReserve", 0, 0, 0x7FFFFFFF, 0);
}

// Clears the tables without freeing what they point to, so textures and staging buffers must be
// gone beforehand. Credit starts at 0, which holds throttled requests back until
// R_StreamProcessQueue first adds some, unless credit throttling is off or settings are changing.
void R_StreamInit() {
  StreamQueueLock lock;
  memset(s_stream.ring, 0, sizeof(s_stream.ring));
  s_stream.start = 0;
  s_stream.end = 0;
  s_stream.streamedBytes = 0;
  s_stream.uploadCredit = 0;
  memset(s_stream.staging, 0, sizeof(s_stream.staging));
  memset(s_stream.stagingSize, 0, sizeof(s_stream.stagingSize));
  memset(s_stream.installed, 0, sizeof(s_stream.installed));
}

// The end is exclusive: the size is the distance between the two pointers.
void R_StreamSetStagingRegion(void* base, void* end) {
  s_stream.region = static_cast<uint8_t*>(base);
  s_stream.regionSize = static_cast<uint64_t>(static_cast<uint8_t*>(end) - static_cast<uint8_t*>(base));
}

uint64_t R_StreamGetBudget() { return s_stream.budgetForTest ? s_stream.budgetForTest : R_GetImageMemoryBudget(); }

uint8_t* R_StreamGetStagingBuffer(uint32_t partId, uint32_t size) {
  // Reads the render thread's copy of the setting, so a change counts from the next
  // R_StreamProcessQueue call.
  if (!s_stream.keepTexels.load()) {
    if (size > s_stream.regionSize) {
      Com_Error(ERR_FATAL, "Streamed texture of size %d is too large for the staging buffer, which has size %d.\n",
                static_cast<int>(size), static_cast<int>(s_stream.regionSize));
    }
    return s_stream.region;
  }
  const uint32_t index = R_PartImage(partId), level = R_PartLevel(partId) % R_STREAM_LEVELS;
  uint8_t*& buffer = s_stream.staging[index][level];
  // A buffer that is large enough is reused and keeps its recorded size; a smaller one is replaced
  // and its texels are lost.
  if (buffer && s_stream.stagingSize[index][level] < size) {
    Mem_VirtualFree(buffer);
    buffer = nullptr;
  }
  if (!buffer) {
    // A size of 0 still gets a byte, so the pointer is non-null and R_StreamHasStaging counts the
    // level as present.
    buffer = static_cast<uint8_t*>(Mem_VirtualAllocCommitted(size ? size : 1));
    s_stream.stagingSize[index][level] = size;
  }
  return buffer;
}

// Tries the image budget first, then the usable share of video memory if that setting is on, then,
// for importance -24 alone, video and shared memory together. When none has room it starts
// evicting and still returns false, since the space comes free later; the caller has to ask again.
bool R_StreamCanFit(uint32_t size, int32_t importance) {
  if (static_cast<uint64_t>(s_stream.streamedBytes.load()) + size <= R_StreamGetBudget()) return true;
  const uint64_t video = R_GetAdapterDesc();
  if (Dvar_GetBoolByHash(DB_DVAR_STREAM_VIDEO_MEMORY_BUDGET) &&
      static_cast<double>(R_GetStaticGpuMemory() + size) <= video * static_cast<double>(Dvar_GetFloatByHash(kVideoFractionHash))) {
    return true;
  }
  if (importance == -24 && R_GetTotalGpuMemory() + size <= video + R_GetAdapterSharedMemory()) return true;
  R_StreamEvictForSpace(size, importance, Dvar_GetBoolByHash(kEvictSeveralHash));
  return false;
}

void R_StreamEvictForSpace(uint32_t size, int32_t importance, bool several) {
  const uint16_t* order = nullptr;
  const uint32_t count = DB_StreamGetOrder(&order);
  // A larger number means less important, and equal importance does not count as less.
  auto lessImportant = [importance](uint32_t part) { return DB_StreamGetImportance(part) > importance; };
  // The first pass goes from the end of the order and looks for a single part that is big enough.
  // For 100 bytes with parts of 30, 40 and 120 from the end, it evicts for the 120 and leaves the
  // others alone.
  for (uint32_t i = count; i-- > 0;) {
    const uint32_t part = order[i];
    if (!DB_StreamIsPartLoaded(part)) continue;
    // Stopping here relies on the order being sorted: the parts nearer the front are at least as
    // important as this one.
    if (!lessImportant(part)) break;
    GfxImage* image = DB_GetStreamedImage(R_PartImage(part));
    if (image && R_LevelOwnSize(image, R_PartLevel(part)) >= size) {
      R_StreamEvict(image, part, nullptr);
      return;
    }
  }
  // No single part was enough, so this pass adds up evictions from the end until the size is
  // reached. It stops early when an eviction is refused, and after the first one if several is
  // false.
  uint64_t freed = 0;
  for (uint32_t i = count; i-- > 0;) {
    const uint32_t part = order[i];
    if (!DB_StreamIsPartLoaded(part)) continue;
    if (!lessImportant(part)) return;
    GfxImage* image = DB_GetStreamedImage(R_PartImage(part));
    if (!image) continue;
    uint32_t bytes = 0;
    if (!R_StreamEvict(image, part, &bytes) || !several) return;
    freed += bytes;
    if (freed >= size) return;
  }
}

// A look without the lock, so the answer can be out of date at once; R_StreamMayQueue and
// R_StreamPush test again under it.
bool R_StreamQueueFull() { return R_StreamRingFull(); }

bool R_StreamUploadCreditExhausted() {
  if (DB_StreamIsSettingsChanged() || Dvar_GetIntByHash(kCreditHash) == 0) return false;
  // A request passes while any credit is left, whatever its size. With 16 MiB left, a 40 MiB
  // texture takes it to -24 MiB, and two refills of 16 MiB bring it to 8 MiB before the next
  // throttled request passes.
  return s_stream.uploadCredit.load() < 1;
}

// Changes the record alone, not the texture. R_StreamCancelEntry depends on a level out of range
// being ignored, as release entries carry ~0u.
void R_SetImageStreamLevel(GfxImage* image, uint32_t level) {
  if (level >= R_STREAM_LEVELS) return;
  const GfxStreamLevel& record = image->streamParts[level];
  image->mipCount = static_cast<uint8_t>(R_LevelMips(image, level));
  image->width = record.width;
  image->height = record.height;
  R_SetImageMemorySize(image, 0, R_LevelCumulative(image, level));
}

// Counting ends at the first level of width 0, so levels after a gap are not seen.
int R_StreamLevelCount(const GfxImage* image) {
  int count = 0;
  while (count < static_cast<int>(R_STREAM_LEVELS) && image->streamParts[count].width) count++;
  return count;
}

bool R_StreamMakeResident(GfxImage* image, uint32_t partId, bool throttled) {
  // Unthrottled callers skip this early refusal, but a full ring can still turn them down when the
  // entry is queued.
  if (throttled && (R_StreamUploadCreditExhausted() || R_StreamQueueFull())) return false;
  const uint32_t index = R_PartImage(partId), level = R_PartLevel(partId);
  if (level >= R_STREAM_LEVELS || !image->streamParts[level].width) return false;
  // Runs before the part is marked or the record changed, so a level that is refused leaves both
  // as they were.
  if (R_IsTextureCreationEnabled()) R_StreamCheckLevel(image, level);
  DB_StreamSetPartLoaded(partId, true);
  R_SetImageStreamLevel(image, level);
  if (s_stream.hook) s_stream.hook(image, partId, image->pixels, level ? R_LevelOwnSize(image, level) : R_LevelCumulative(image, 0));
  bool queued = true;
  if (R_StreamHasStaging(index, level)) {
    queued = R_StreamQueueRebuild(image, partId);
  } else if (level > 0) {
    queued = R_StreamQueueGrow(image, partId, throttled);
  } else {
    // Level 0 has nothing smaller to copy from, so its texture is made in a separate shape and put
    // into the image at once, without going through the ring.
    GfxImage shape = R_StreamShape(image, 0);
    R_LoadImageTexture(&shape.pixels, &shape);
    R_StreamCharge(&shape);
    // Taken after the texture has been made, so other threads do not spin on the lock during
    // creation.
    StreamQueueLock lock;
    // Older entries would otherwise be exchanged later and replace this texture.
    R_StreamCancelImageEntries(image);
    R_StreamReleaseCurrent(image);
    R_SetImageTextureObjects(image, R_ImageTexture(&shape), R_ImageView(&shape), R_ImageAlternateView(&shape));
    if (R_ImageTexture(&shape)) s_stream.installed[index] = 1;
  }
  // The part was marked before queueing; a refusal takes the mark back, so the level can be asked
  // for again.
  if (!queued) DB_StreamSetPartLoaded(partId, false);
  return queued;
}

bool R_StreamEvictLevel(GfxImage* image, uint32_t partId) { return R_StreamEvict(image, partId, nullptr); }

bool R_StreamTrimToBudget() {
  // Waits for the ring to empty, because pending entries hold new textures beside the old ones and
  // streamedBytes counts both.
  if (s_stream.start.load() != s_stream.end.load()) return false;
  const int64_t reserve = Dvar_GetIntByHash(kReserveHash);
  // The reserve is an allowance over the budget: 300 MiB streamed with a reserve of 20 and a
  // budget of 256 leaves 24 MiB to drop.
  int64_t excess = s_stream.streamedBytes.load() - reserve - static_cast<int64_t>(R_StreamGetBudget());
  if (Dvar_GetBoolByHash(DB_DVAR_STREAM_VIDEO_MEMORY_BUDGET) && excess > 0) {
    const double usable = R_GetAdapterDesc() * static_cast<double>(Dvar_GetFloatByHash(kVideoFractionHash));
    // In this mode the excess is measured afresh against the usable video memory, so streaming may
    // stay over its own budget while that has room.
    excess = static_cast<int64_t>(static_cast<double>(R_GetStaticGpuMemory()) - usable) - reserve;
  }
  if (excess < 1) return true;
  const uint16_t* order = nullptr;
  const uint32_t count = DB_StreamGetOrder(&order);
  for (uint32_t i = count; i-- > 0 && excess >= 1;) {
    const uint32_t part = order[i];
    if (!DB_StreamIsPartLoaded(part)) continue;
    GfxImage* image = DB_GetStreamedImage(R_PartImage(part));
    if (!image) continue;
    uint32_t freed = 0;
    // A refused eviction means that the settling is not finished, and the caller has to call
    // again.
    if (!R_StreamEvict(image, part, &freed)) return false;
    excess -= freed;
  }
  // Nothing left to drop ends the settling as well: it could not do better.
  return true;
}

bool R_StreamDropImage(uint32_t imageIndex, bool force) {
  // An unforced drop needs a slot for its release entry, so it is refused before anything is
  // changed.
  if (!force && R_StreamQueueFull()) return false;
  GfxImage* image = DB_GetStreamedImage(imageIndex % R_STREAM_IMAGE_COUNT);
  if (!image) return true;
  const uint32_t index = imageIndex % R_STREAM_IMAGE_COUNT;
  {
    StreamQueueLock lock;
    // Done before the texture goes, so that no pending entry can install another one in the
    // emptied image.
    R_StreamCancelImageEntries(image);
  }
  R_StreamFreeStaging(index);
  for (uint32_t level = 0; level < R_STREAM_LEVELS; level++) DB_StreamSetPartLoaded(R_PartOf(index, level), false);
  if (force) {
    StreamQueueLock lock;
    // A forced drop frees the texture right here and does not depend on room in the ring or on a
    // later R_StreamProcessQueue call.
    R_StreamReleaseCurrent(image);
  } else if (R_ImageTexture(image)) {
    R_StreamQueueRelease(image);
  }
  R_StreamResetImage(image);
  return true;
}

void R_StreamFlushAll() {
  {
    StreamQueueLock lock;
    for (uint32_t i = s_stream.start.load(); i != s_stream.end.load(); i++) R_StreamCancelEntry(&R_StreamAt(i));
    // The slots are empty now, so start can jump to end. Textures already installed in images are
    // left alone.
    s_stream.start = s_stream.end.load();
  }
  for (uint32_t index = 0; index < R_STREAM_IMAGE_COUNT; index++) R_StreamFreeStaging(index);
}

void R_StreamReleaseDeviceTextures() {
  // Flushed first, since pending entries own textures too and an image with nothing installed yet
  // is skipped by the loop below.
  R_StreamFlushAll();
  for (uint32_t index = 0; index < R_STREAM_IMAGE_COUNT; index++) {
    if (s_stream.installed[index]) R_StreamDropImage(index, true);
  }
}

bool R_StreamQueueGrow(GfxImage* image, uint32_t partId, bool delayed) {
  const uint32_t level = R_PartLevel(partId);
  bool done = false;
  if (!R_StreamMayQueue(image, level, &done)) return false;
  // An entry for this level is already waiting, which counts as success.
  if (done) return true;
  StreamQueueEntry entry = R_StreamNewEntry(STREAM_ENTRY_GROW, image, level, delayed);
  if (R_IsTextureCreationEnabled()) {
    GfxImage shape = R_StreamShape(image, level);
    if (Dvar_GetBoolByHash(kTwoTextureHash) && image->mapType == MAPTYPE_2D && image->pixels) {
      // Made without texels: the render thread fills mip 0 from the upload texture and the lower
      // mips from the current texture.
      R_StreamCreateTexture(&shape, nullptr);
      GfxImage upload = R_StreamUploadShape(image, level);
      const GpuSubresourceData top = R_SurfaceRecord(upload.format, upload.width, upload.height, image->pixels);
      Create2DUploadTexture(&upload, upload.width, upload.height, 1, upload.format, &top);
      // The upload texture is charged as well, so until R_StreamAdvance frees it the grow counts
      // for more than the final texture.
      R_StreamCharge(&upload);
      entry.uploadTexture = R_ImageTexture(&upload);
    } else {
      R_StreamCreateGrowTexture(&shape, image->pixels);
    }
    R_StreamTakeNewTexture(&entry, &shape);
  }
  return R_StreamPush(entry);
}

bool R_StreamQueueShrink(GfxImage* image, uint32_t partId) {
  const uint32_t level = R_PartLevel(partId);
  bool done = false;
  if (!R_StreamMayQueue(image, level, &done)) return false;
  if (done) return true;
  // Shrinks are always queued as delayed, so they wait out the exchange delay and count towards
  // the copy limit's stop.
  StreamQueueEntry entry = R_StreamNewEntry(STREAM_ENTRY_SHRINK, image, level, true);
  if (R_IsTextureCreationEnabled()) {
    GfxImage shape = R_StreamShape(image, level);
    R_StreamCreateGrowTexture(&shape, nullptr);
    R_StreamTakeNewTexture(&entry, &shape);
  }
  return R_StreamPush(entry);
}

bool R_StreamQueueRelease(GfxImage* image) {
  // The level ~0u matches no real level, and the entry is not delayed, so it is due as soon as its
  // turn comes.
  return R_StreamPush(R_StreamNewEntry(STREAM_ENTRY_RELEASE, image, ~0u, false));
}

bool R_StreamQueueRebuild(GfxImage* image, uint32_t partId) {
  if (R_StreamQueueFull()) return false;
  const uint32_t index = R_PartImage(partId), level = R_PartLevel(partId);
  // Queued as ready, because the texture is complete when it is made and needs no mips from the
  // current one.
  StreamQueueEntry entry = R_StreamNewEntry(STREAM_ENTRY_READY, image, level, true);
  GfxImage shape = R_StreamShape(image, level);
  if (R_IsTextureCreationEnabled()) {
    const uint32_t faces = R_ShapeFaces(&shape), mips = shape.mipCount;
    const uint32_t levelZeroMips = R_LevelMips(image, 0);
    const uint32_t format = shape.format;
    // Level 0's buffer: every face's level-0 chain, face by face.
    uint64_t levelZeroFace = 0;
    for (uint32_t m = 0; m < levelZeroMips; m++) {
      levelZeroFace += R_SurfaceMemorySize(format, R_MipExtent(image->streamParts[0].width, m),
                                           R_MipExtent(image->streamParts[0].height, m), 1);
    }
    GpuSubresourceData* records = static_cast<GpuSubresourceData*>(calloc(size_t{faces} * mips, sizeof(GpuSubresourceData)));
    if (!records) Com_Error(ERR_FATAL, "R_StreamQueueRebuild: out of memory");
    bool whole = true;
    for (uint32_t f = 0; f < faces && whole; f++) {
      for (uint32_t m = 0; m < mips && whole; m++) {
        const uint32_t w = R_MipExtent(shape.width, m), h = R_MipExtent(shape.height, m);
        const uint64_t surface = R_SurfaceMemorySize(format, w, h, 1);
        uint32_t from;
        uint64_t offset;
        // Mips above level 0's chain come one from each level's own buffer, the rest from level 0.
        // At level 2, mip 0 is read from level 2, mip 1 from level 1, and mip 4 from level 0 after
        // skipping its mips 0 and 1.
        if (m < level) {
          from = level - m;
          offset = f * surface;
        } else {
          from = 0;
          // Level 0 stores a whole chain for each face, so the step from face to face is the
          // chain's size and not a single surface's.
          offset = f * levelZeroFace;
          for (uint32_t j = 0; j < m - level; j++) {
            offset += R_SurfaceMemorySize(format, R_MipExtent(image->streamParts[0].width, j),
                                          R_MipExtent(image->streamParts[0].height, j), 1);
          }
        }
        // Texel buffers sized by the zone's records: a chain they do not hold is not made.
        whole = offset + surface <= s_stream.stagingSize[index][from];
        records[f * mips + m] = R_SurfaceRecord(format, w, h, s_stream.staging[index][from] + (whole ? offset : 0));
      }
    }
    if (whole) R_StreamCreateTexture(&shape, records);
    free(records);
    R_StreamTakeNewTexture(&entry, &shape);
  }
  return R_StreamPush(entry);
}

// Cleared slots that start has not passed yet still make the queue count as not empty.
bool R_StreamIsQueueEmpty() { return s_stream.start.load() == s_stream.end.load(); }

void R_StreamProcessQueue() {
  s_stream.keepTexels = Dvar_GetBoolByHash(kKeepHash);
  const int64_t setting = Dvar_GetIntByHash(kCreditHash);
  if (setting == 0) s_stream.uploadCredit = 0;
  int64_t credit = s_stream.uploadCredit.load();
  // Adds one setting's worth and caps the total at the setting, so unused credit does not pile up
  // while a debt is paid off over several calls. The exchange is retried because other threads may
  // be charging textures at the same time.
  while (!s_stream.uploadCredit.compare_exchange_weak(credit, credit + setting < setting ? credit + setting : setting)) {
  }
  // Comes after the refill, so credit recovers even when nothing is queued.
  if (s_stream.start.load() == s_stream.end.load()) return;
  const bool device = R_HasDeviceMutex();
  // The device lock is always taken before the queue lock. The opposite order could deadlock with
  // a thread that holds the device lock and waits for the queue.
  if (device) R_LockDevice();
  {
    StreamQueueLock lock;
    const uint32_t now = Sys_GetTimeMs();
    const bool settling = DB_StreamIsSettingsChanged();
    const uint32_t delay = static_cast<uint32_t>(Dvar_GetIntByHash(kDelayHash));
    const int64_t copyLimit = Dvar_GetIntByHash(kCopyLimitHash);
    // Retire from the start what is done or ready.
    bool stop = false;
    while (s_stream.start.load() != s_stream.end.load()) {
      StreamQueueEntry& e = R_StreamAt(s_stream.start.load());
      if (e.kind != STREAM_ENTRY_EMPTY && !R_StreamDue(e, now, settling, delay)) {
        // The oldest entry is not due yet, so the second loop is skipped too and nothing behind it
        // is processed in this call.
        stop = true;
        break;
      }
      if (e.kind == STREAM_ENTRY_READY) {
        R_StreamExchange(&e);
      } else if (e.kind != STREAM_ENTRY_EMPTY) {
        // This entry has work to do and cannot be retired; the loop below picks it up.
        break;
      }
      s_stream.start.fetch_add(1);
    }
    // Then the rest in order; one image's operations never overtake each other.
    uint64_t frameBytes = 0;
    for (uint32_t i = s_stream.start.load(); !stop && i != s_stream.end.load(); i++) {
      StreamQueueEntry& e = R_StreamAt(i);
      if (e.kind != STREAM_ENTRY_EMPTY) {
        // Breaks instead of skipping, so entries behind one that has to wait are held back as
        // well.
        if (!R_StreamDue(e, now, settling, delay) || R_StreamHasEarlierEntry(e.image, s_stream.start.load(), i)) break;
        const bool wasDelayed = e.delayed != 0;
        switch (e.kind) {
          case STREAM_ENTRY_GROW:
          case STREAM_ENTRY_SHRINK: frameBytes += R_StreamAdvance(&e, now); break;
          case STREAM_ENTRY_RELEASE:
            R_StreamReleaseCurrent(e.image);
            e = {};
            break;
          // A ready entry is met here when entries of other images are still pending in front of
          // it.
          default: R_StreamExchange(&e); break;
        }
        // Tested after the entry is done, so the one that crosses the limit is completed. With a
        // limit of 8 MiB and three delayed entries of 5 MiB, two move now and the third waits for
        // the next call.
        if (wasDelayed && copyLimit >= 1 && frameBytes >= static_cast<uint64_t>(copyLimit)) stop = true;
      }
      // Cleared entries at the start are passed over at once: the earlier-entry test then looks
      // only at what is still pending.
      if (i == s_stream.start.load() && R_StreamAt(i).kind == STREAM_ENTRY_EMPTY) s_stream.start.fetch_add(1);
    }
    // Taking the ring's size off both leaves the slots and the count unchanged: size + 3 and size
    // + 10 become 3 and 10. This keeps the indices from growing until they wrap.
    if (s_stream.start.load() >= R_STREAM_RING_SIZE && s_stream.end.load() >= R_STREAM_RING_SIZE) {
      s_stream.start.fetch_sub(R_STREAM_RING_SIZE);
      s_stream.end.fetch_sub(R_STREAM_RING_SIZE);
    }
  }
  if (device) R_UnlockDevice();
}

// Includes textures that still wait in the ring, not just those installed in images.
int64_t R_StreamGetStreamedBytes() { return s_stream.streamedBytes.load(); }
int64_t R_StreamGetUploadCredit() { return s_stream.uploadCredit.load(); }
uint32_t R_StreamGetQueueStart() { return s_stream.start.load(); }
uint32_t R_StreamGetQueueEnd() { return s_stream.end.load(); }
// The pointer leads into the ring itself, and its contents change when the slot is cleared or
// reused.
const StreamQueueEntry* R_StreamGetQueueEntry(uint32_t index) { return &R_StreamAt(index); }

// A budget of 0 brings the real one back.
void R_StreamSetBudgetForTest(uint64_t budget) { s_stream.budgetForTest = budget; }
void R_StreamSetQueueIndicesForTest(uint32_t start) {
  StreamQueueLock lock;
  // Both indices become equal, which empties the ring without cancelling entries, so none may be
  // pending.
  s_stream.start = start;
  s_stream.end = start;
}
void R_StreamSetResidentHookForTest(RStreamResidentHook hook) { s_stream.hook = hook; }
