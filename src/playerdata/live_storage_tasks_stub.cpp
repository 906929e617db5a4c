#include "playerdata/live_storage_tasks.h"

namespace {
bool s_playlistsCurrent;
}  // namespace

// Not built yet: no playlist fetch runs, so the playlists are never current.
bool LiveStorage_ArePlaylistsCurrent() { return s_playlistsCurrent; }
void LiveStorage_SetPlaylistsCurrentForTest(bool current) { s_playlistsCurrent = current; }
