// The playlist file as the storage service sends it: any text parses within the tables' limits,
// and a text with errors leaves the tables taken before unchanged.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/platform/sys_thread.h"
#include "core/text/parse.h"
#include "online/party/playlist.h"

namespace {
char s_text[PLAYLIST_TEXT_POOL_SIZE + 1];
constexpr const char* kGood = "gametype war\nscript war\nname english W\nplaylist 1\nmp_a,war,3\nmp_b,war,1\n";
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (Sys_InitMainThread(), Com_InitParse(), Playlist_ParseFile(kGood) == 0);
  if (!ready) __builtin_trap();
  if (size > PLAYLIST_TEXT_POOL_SIZE) size = PLAYLIST_TEXT_POOL_SIZE;
  memcpy(s_text, data, size);
  s_text[size] = 0;
  const int before = Playlist_GetCount();
  if (Playlist_ParseFile(s_text) != 0) {
    if (Playlist_GetCount() != before) __builtin_trap();
  }
  for (int i = 0; i < PLAYLIST_MAX_MAPS; i++) {
    const char* name = Playlist_GetMapName(i);
    if (name && strlen(name) >= PLAYLIST_MAP_NAME_SIZE) __builtin_trap();
  }
  for (int n = 0; n < Playlist_GetCount(); n++) {
    const PlaylistRecord* r = Playlist_GetRecord(0, Playlist_GetIndexFromNumber(0, n));
    if (!r || r->firstEntry + r->entryCount > PLAYLIST_MAX_ENTRIES) __builtin_trap();
    for (int e = 0; e < r->entryCount; e++) {
      if (!Playlist_GetMapName(Playlist_GetEntry(Playlist_GetIndexFromNumber(0, n), e)->mapIndex)) __builtin_trap();
    }
  }
  // A good text is taken again afterwards, whatever came before.
  return Playlist_ParseFile(kGood) == 0 ? 0 : (__builtin_trap(), 0);
}
