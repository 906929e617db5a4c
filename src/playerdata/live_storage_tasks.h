#pragma once
// The live-storage tasks' view of the playlists fetched from the online services.

// Not built yet: whether the playlists have been fetched and are not marked out of date.
bool LiveStorage_ArePlaylistsCurrent();
// Tests: what the stand-in answers.
void LiveStorage_SetPlaylistsCurrentForTest(bool current);
