/*
 * Checks that zlib can inflate with its memory taken from a scratch block supplied by the caller.
 * Text is deflated on the heap, inflated through the scratch allocator, and the result code and
 * bytes are compared. InflateInBlock holds the shared order of calls: install the allocator,
 * inflate, end the stream, clear the allocator.
 */
#include "database/zone/db_inflate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<uint8_t> Deflate(const std::string& text) {
  uLongf size = compressBound(text.size());
  std::vector<uint8_t> out(size);
  compress2(out.data(), &size, reinterpret_cast<const Bytef*>(text.data()), text.size(), 9);
  out.resize(size);
  return out;
}

// Inflates through the scratch allocator over a block of blockSize bytes.
int InflateInBlock(const std::string& text, uint32_t blockSize, std::string* out) {
  std::vector<uint8_t> z = Deflate(text);
  std::vector<uint8_t> block(blockSize + 16);
  // The outer % 16 turns a full step of 16 into 0: an address ending in 5 moves by 11, an aligned
  // one stays. The 16 spare bytes keep blockSize bytes available after the move.
  void* aligned = block.data() + (16 - reinterpret_cast<uintptr_t>(block.data()) % 16) % 16;
  z_stream stream = {};
  DB_InitInflateScratch(&stream, aligned, blockSize);
  int result = inflateInit(&stream);
  if (result != Z_OK) return result;
  out->assign(text.size(), 0);
  stream.next_in = z.data();
  stream.avail_in = static_cast<uInt>(z.size());
  stream.next_out = reinterpret_cast<Bytef*>(out->data());
  stream.avail_out = static_cast<uInt>(out->size());
  result = inflate(&stream, Z_SYNC_FLUSH);
  // Must come before the depth check, since this call frees what inflateInit allocated.
  inflateEnd(&stream);
  EXPECT_EQ(static_cast<DBInflateScratch*>(aligned)->depth, 0u);  // every allocation popped
  DB_ClearInflateAllocator(&stream);
  EXPECT_EQ(stream.opaque, nullptr);
  return result;
}

TEST(InflateScratch, InflatesInsideTheBlock) {
  std::string text;
  for (int i = 0; i < 5000; i++) text += "line " + std::to_string(i) + "\n";
  std::string out;
  EXPECT_EQ(InflateInBlock(text, 0x20000, &out), Z_STREAM_END);
  EXPECT_EQ(out, text);
}

TEST(InflateScratch, ABlockTooSmallFailsTheAllocationNotTheMemory) {
  std::string text(100000, 'q');
  std::string out;
  // Room for the header, not for zlib's inflate state.
  EXPECT_EQ(InflateInBlock(text, 2000, &out), Z_MEM_ERROR);
}

TEST(InflateScratch, WithoutABlockTheHeapIsUsed) {
  void* p = DB_InflateAlloc(nullptr, 4, 8);
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 32; i++) EXPECT_EQ(static_cast<uint8_t*>(p)[i], 0);
  DB_InflateFree(nullptr, p);
}

}  // namespace
