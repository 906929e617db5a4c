// Stands in for the playlist file: none is loaded unless a test hands records over.
#include "online/party/playlist.h"

namespace {
struct PlaylistStandIn {
  const PlaylistRecord* records;
  int count;
  const char* gameTypeName;
};
PlaylistStandIn s_playlists;

bool InRange(int index) { return s_playlists.records && index >= 0 && index < s_playlists.count; }
}  // namespace

int Playlist_GetIndexFromNumber(int, int number) {
  int seen = 0;
  for (int i = 0; InRange(i); i++) {
    if (s_playlists.records[i].entryCount <= 0) continue;
    if (seen++ == number) return i;
  }
  return 0;
}
int Playlist_GetNumberFromIndex(int, int index) {
  if (!InRange(index) || s_playlists.records[index].entryCount <= 0) return 0;
  int number = 0;
  for (int i = 0; i < index; i++) number += s_playlists.records[i].entryCount > 0;
  return number;
}
const PlaylistRecord* Playlist_GetRecord(int, int index) {
  return InRange(index) ? &s_playlists.records[index] : nullptr;
}
const char* Playlist_GetRecordName(const PlaylistRecord* record) { return record ? record->name : ""; }
int Playlist_GetCount() {
  int count = 0;
  for (int i = 0; InRange(i); i++) count += s_playlists.records[i].entryCount > 0;
  return count;
}
const char* Playlist_GetDescription(int, int index) {
  return InRange(index) ? s_playlists.records[index].description : nullptr;
}
bool Playlist_IsAlwaysSearch(int, int index) { return InRange(index) && s_playlists.records[index].alwaysSearch; }
const char* Playlist_GetGameTypeDisplayName(int, int) { return s_playlists.gameTypeName; }
int Playlist_GetVersion() { return 0; }
bool Playlist_IsVersionInUse() { return false; }
void Playlist_Apply(int, int) {}
void Playlist_RequestFile() {}

void Playlist_SetRecordsForTest(const PlaylistRecord* records, int count) {
  s_playlists.records = records;
  s_playlists.count = records ? (count > PLAYLIST_MAX_RECORDS ? PLAYLIST_MAX_RECORDS : count) : 0;
}
void Playlist_SetGameTypeDisplayNameForTest(const char* name) { s_playlists.gameTypeName = name; }

bool Playlist_IsPartyTeams(int) { return false; }
const char* Playlist_GetFileSetting() { return "playlists.aggr"; }
void Playlist_ParseFile(const char*) {}
void Playlist_OnFetched(int) {}
