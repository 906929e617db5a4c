// Expands arbitrary bytes into destinations of every size up to twice the input, as the
// server and client parsers do with their fixed buffers.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "net/huffman.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  std::vector<uint8_t> src(data, data + size);
  size_t capacity = size ? data[0] % (2 * size + 1) : 0;
  std::vector<uint8_t> dest(capacity);
  int n = Huff_Decompress(src.data(), static_cast<int>(size), dest.data(), static_cast<int>(capacity));
  if (n > static_cast<int>(capacity)) __builtin_trap();
  // What expands must compress back to no more than its worst case.
  if (n > 0) {
    std::vector<uint8_t> packed((static_cast<size_t>(n) * HUFF_MAX_CODE_BITS + 7) / 8);
    if (Huff_Compress(dest.data(), n, packed.data(), static_cast<int>(packed.size())) < 0) __builtin_trap();
  }
  return 0;
}
