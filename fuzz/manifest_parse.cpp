// A manifest's text from disk or a chunk server: the parse ends with a result, never reads past
// the text or writes past the chunk table, and the chunks it gives are consecutive.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/files/manifest_fs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size copy so that a read past the text is caught.
  std::vector<char> text(data, data + size);
  constexpr int maxChunks = 16;
  ManifestChunk chunks[maxChunks];
  uint64_t total = 0;
  int count = 0;
  const ManifestParseResult result =
      ManifestFS_ParseText(text.data(), text.size(), &total, chunks, maxChunks, &count);
  if (result != MANIFEST_PARSE_OK) return 0;
  if (count < 0 || count > maxChunks) abort();
  uint64_t start = 0;
  for (int i = 0; i < count; i++) {
    if (chunks[i].start != start || strnlen(chunks[i].name, sizeof(chunks[i].name)) >= sizeof(chunks[i].name)) {
      abort();
    }
    start += chunks[i].size;
  }
  if (start < total) abort();
  return 0;
}
