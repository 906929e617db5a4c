// Stands in for the playlist fetch's party side: the online playlists are not in use yet.
#include "online/party/playlist.h"

bool Playlist_IsVersionInUse() { return false; }
void Playlist_RequestFile() {}
void Playlist_OnFetched(int) {}
