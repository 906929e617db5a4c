/*
 * Checks the heap layer's promise that memory arrives zeroed, whether it comes from the zeroing
 * allocators, global new or committed pages, along with a local time helper and an arena that
 * serves zlib's allocations from one block. The heap tests look at a block before they write to it
 * and free it through the call that matches its allocator. The arena test compresses inside the
 * arena and then inflates through the same callbacks without one, so the two halves check each
 * other.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "core/memory/mem_heap.h"
#include "core/memory/zlib_arena.h"

namespace {

// True for a length of 0, so for an empty block the caller learns nothing beyond the pointer not
// being null.
bool AllZero(const void* p, size_t n) {
  const auto* b = static_cast<const uint8_t*>(p);
  for (size_t i = 0; i < n; i++) {
    if (b[i]) {
      return false;
    }
  }
  return true;
}

TEST(MemHeap, HeapBlocksAreZeroedAndNeverNull) {
  for (size_t size : {size_t{0}, size_t{1}, size_t{100}, size_t{1} << 20}) {
    void* p = Mem_AllocZeroed(size);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(AllZero(p, size));
    Mem_Free(p);
  }
  // Freeing null is allowed and does nothing, as with the C heap.
  Mem_Free(nullptr);
  for (size_t alignment : {size_t{16}, size_t{64}, size_t{4096}}) {
    void* p = Mem_AlignedAllocZeroed(1000, alignment);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u);
    EXPECT_TRUE(AllZero(p, 1000));
    // Aligned blocks go back through their own free function, not through Mem_Free.
    Mem_AlignedFree(p);
  }
}

TEST(MemHeap, GlobalOperatorsGiveZeroedMemory) {
  // Fill some blocks and free them so that fresh ones are likely to reuse the bytes.
  for (int round = 0; round < 2; round++) {
    std::vector<uint8_t*> blocks;
    for (int i = 0; i < 16; i++) {
      blocks.push_back(new uint8_t[256]);
      EXPECT_TRUE(AllZero(blocks.back(), 256));
      // Leaves the block dirty before it is freed, so the second round finds old bytes if new
      // fails to clear them.
      std::memset(blocks.back(), 0xAA, 256);
    }
    for (uint8_t* b : blocks) {
      delete[] b;
    }
  }
  struct Plain {
    int a[64];
  };
  for (int i = 0; i < 16; i++) {
    Plain* p = new Plain;  // default-initialised: no constructor clears it
    EXPECT_TRUE(AllZero(p, sizeof(Plain)));
    std::memset(p, 0xBB, sizeof(Plain));
    delete p;
  }
}

TEST(MemHeap, CommittedPagesAreWholeAndZeroed) {
  // One byte, exactly one page, one byte more than a page, and 3 MB.
  for (size_t size : {size_t{1}, size_t{4096}, size_t{4097}, size_t{3} << 20}) {
    auto* p = static_cast<uint8_t*>(Mem_VirtualAllocCommitted(size));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 4096, 0u);
    EXPECT_TRUE(AllZero(p, size));
    // Writes to every requested byte, which would fault if a page were not committed and writable.
    std::memset(p, 0x11, size);
    Mem_VirtualFree(p);
  }
  Mem_VirtualFree(nullptr);
}

TEST(MemHeap, LocalTimeFields) {
  // 2001-09-09 01:46:40 UTC; the local fields must agree with the C runtime's own conversion.
  const int64_t t = 1000000000;
  int32_t fields[9];
  EXPECT_EQ(Com_LocalTime(t, fields), 1000000000);
  std::time_t tt = static_cast<std::time_t>(t);
  // Copied at once because localtime returns a pointer to storage that a later call may overwrite.
  const std::tm expected = *std::localtime(&tt);
  const int32_t want[9] = {expected.tm_sec,  expected.tm_min,  expected.tm_hour,
                           expected.tm_mday, expected.tm_mon,  expected.tm_year,
                           expected.tm_wday, expected.tm_yday, expected.tm_isdst};
  for (int i = 0; i < 9; i++) {
    EXPECT_EQ(fields[i], want[i]) << i;
  }
  EXPECT_EQ(fields[5], 101);  // years since 1900, whatever the zone
  const int32_t before = static_cast<int32_t>(std::time(nullptr));
  // A time of 0 stands for the current time and the fields may be null. The clock is read
  // beforehand, so the result cannot be smaller.
  const int32_t now = Com_LocalTime(0, nullptr);
  EXPECT_GE(now, before);
}

TEST(ZlibArena, DeflatesInsideTheArenaAndReleasesEverySlice) {
  std::string text;
  for (int i = 0; i < 2000; i++) {
    text += "hardware survey line " + std::to_string(i % 37) + "\n";
  }
  // The hardware survey's block: level 9 in 0x60000 bytes.
  std::vector<uint8_t> block(0x60000);
  z_stream stream = {};
  // Has to run before deflateInit: the stream is zeroed, and zlib falls back to its own allocator
  // when it finds no callbacks.
  ZlibArena_Init(&stream, block.data(), static_cast<uint32_t>(block.size()));
  auto* arena = reinterpret_cast<ZlibArena*>(block.data());
  // The arena's bookkeeping sits at the front of the block and takes 528 bytes, which leaves
  // 393216 - 528 = 392688 for slices.
  EXPECT_EQ(arena->capacity, 0x60000u - 528u);
  EXPECT_EQ(arena->data, block.data() + 528);
  ASSERT_EQ(deflateInit(&stream, 9), Z_OK);
  EXPECT_GT(arena->count, 0u);
  // compressBound gives the worst case, so a single deflate call with Z_FINISH can reach the end
  // of the stream.
  std::vector<uint8_t> packed(compressBound(text.size()));
  stream.next_in = reinterpret_cast<Bytef*>(text.data());
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = packed.data();
  stream.avail_out = static_cast<uInt>(packed.size());
  ASSERT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  packed.resize(stream.total_out);
  deflateEnd(&stream);
  // count is the number of slices in use, so 0 means zlib gave back all it took.
  EXPECT_EQ(arena->count, 0u);

  // With no arena the same callbacks use the C heap.
  z_stream in = {};
  // The lambdas ignore zlib's opaque pointer and pass null as the arena.
  in.zalloc = [](voidpf, uInt items, uInt size) -> voidpf { return ZlibArena_Alloc(nullptr, items, size); };
  in.zfree = [](voidpf, voidpf p) { ZlibArena_Free(nullptr, p); };
  ASSERT_EQ(inflateInit(&in), Z_OK);
  std::string back(text.size(), '\0');
  in.next_in = packed.data();
  in.avail_in = static_cast<uInt>(packed.size());
  in.next_out = reinterpret_cast<Bytef*>(back.data());
  in.avail_out = static_cast<uInt>(back.size());
  EXPECT_EQ(inflate(&in, Z_FINISH), Z_STREAM_END);
  inflateEnd(&in);
  EXPECT_EQ(back, text);
}

TEST(ZlibArenaDeathTest, ExhaustionIsFatal) {
  // Leaves exactly 1000 bytes after the bookkeeping. The request is 10 items of 101 bytes, 1010 in
  // all, so it fails by ten bytes.
  std::vector<uint8_t> block(528 + 1000);
  z_stream stream = {};
  ZlibArena_Init(&stream, block.data(), static_cast<uint32_t>(block.size()));
  EXPECT_EXIT(ZlibArena_Alloc(block.data(), 10, 101), ::testing::ExitedWithCode(255),
              "ZlibArena_Alloc: arena of 1000 bytes exhausted on 1010 bytes");
}

}  // namespace
