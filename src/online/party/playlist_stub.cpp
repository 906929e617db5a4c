// Stands in for the playlists: none are loaded.
#include "online/party/playlist.h"

int Playlist_GetIndexFromNumber(int, int) { return 0; }
const PlaylistRecord* Playlist_GetRecord(int, int) { return nullptr; }
const char* Playlist_GetRecordName(const PlaylistRecord*) { return ""; }
int Playlist_GetVersion() { return 0; }
void Playlist_Apply(int, int) {}
void Playlist_RequestFile() {}
