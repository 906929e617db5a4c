#include "online/party/playlist.h"
#include "ui/menus/ui_playlist_tree.h"

namespace {
int s_flags[PLAYLIST_MAX_RECORDS];
}

// Not built yet: the playlist records carry no game-type slots or flag byte of their own; the
// slots are the playlist stand-in's and the flag is what a test set.
int UI_GetPlaylistGameTypeCount(int, int category, int position) {
  if (!UI_GetPlaylistTree()) return 0;
  return Playlist_GetGameTypeSlotCount(Playlist_GetItemPlaylistId(category, position));
}
int UI_GetPlaylistFlag(int, int category, int position) {
  if (!UI_GetPlaylistTree()) return 0;
  const int playlist = Playlist_GetItemPlaylistId(category, position);
  return playlist >= 0 && playlist < PLAYLIST_MAX_RECORDS ? s_flags[playlist] : 0;
}
void UI_SetPlaylistFlagForTest(int playlist, int flag) {
  if (playlist >= 0 && playlist < PLAYLIST_MAX_RECORDS) s_flags[playlist] = flag;
}
