#pragma once
// The loaded playlists as the game's scripts read them.

struct PlaylistRecord;

// The index of the n-th playlist that has entries, 0 when none.
int Playlist_GetIndexFromNumber(int controller, int number);
// The record (its name first), null before the playlists are loaded.
const PlaylistRecord* Playlist_GetRecord(int controller, int index);
const char* Playlist_GetRecordName(const PlaylistRecord* record);
// The playlists' "version" value.
int Playlist_GetVersion();
// Not built yet: applies an entry of the current playlist for a controller (its settings and
// rules), and asks for the playlist file again.
void Playlist_Apply(int controller, int entry);
void Playlist_RequestFile();
