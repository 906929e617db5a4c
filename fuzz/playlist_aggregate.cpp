// The aggregate playlist file as the service sends it: the playlist text and every extra entry
// inflated within their rooms, whatever the offsets and lengths say.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "playerdata/live_storage_tasks.h"

namespace {
char s_text[LIVESTORAGE_PLAYLIST_TEXT_SIZE];
uint8_t s_entry[4096];
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > LIVESTORAGE_AGGREGATE_SIZE) return 0;
  const uint32_t n = static_cast<uint32_t>(size);
  const uint32_t produced = LiveStorage_InflateAggregateText(data, n, s_text, sizeof(s_text));
  if (produced >= sizeof(s_text) || s_text[produced] != 0) __builtin_trap();
  for (int index = 0; index < 64; index++) {
    if (LiveStorage_InflateAggregateEntry(data, n, index, s_entry, sizeof(s_entry)) > sizeof(s_entry)) __builtin_trap();
  }
  return 0;
}
