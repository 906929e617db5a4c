#pragma once
// The loaded playlists as the game's scripts and the playlist menu read them.

#include <cstdint>

constexpr int PLAYLIST_MAX_RECORDS = 41;
constexpr int PLAYLIST_NAME_SIZE = 32;
constexpr int PLAYLIST_TEXT_SIZE = 64;

// One playlist: only records with entries count as playlists. The name comes first.
struct PlaylistRecord {
  char name[PLAYLIST_NAME_SIZE];
  char description[PLAYLIST_TEXT_SIZE];
  char image[PLAYLIST_NAME_SIZE];
  int32_t entryCount;
  int32_t playerLimits[2];
  int32_t minPartySize;
  int32_t maxPartySize;
  uint8_t xpScale;
  int32_t xpRequirement;
  uint32_t visibilityFlags;  // bit 0 hides the playlist
  bool alwaysSearch;
};

// The index of the n-th playlist that has entries, 0 when none; its inverse (0 for a record
// without entries).
int Playlist_GetIndexFromNumber(int controller, int number);
int Playlist_GetNumberFromIndex(int controller, int index);
// The record (its name first), null before the playlists are loaded or out of range.
const PlaylistRecord* Playlist_GetRecord(int controller, int index);
const char* Playlist_GetRecordName(const PlaylistRecord* record);
// The number of playlists with entries; a playlist's description (null when none).
int Playlist_GetCount();
const char* Playlist_GetDescription(int controller, int index);
// The playlist's always-search flag (false out of range).
bool Playlist_IsAlwaysSearch(int controller, int index);
// The display name of the game type of an entry of the current playlist (null when none).
const char* Playlist_GetGameTypeDisplayName(int controller, int entry);
// The playlists' "version" value.
int Playlist_GetVersion();
// Not built yet: whether the online playlists (and so their version) are in use.
bool Playlist_IsVersionInUse();
// Not built yet: applies an entry of the current playlist for a controller (its settings and
// rules), and asks for the playlist file again.
void Playlist_Apply(int controller, int entry);
void Playlist_RequestFile();

// Not built yet: a playlist's game-type slots (the second byte is the game type index), their
// count, and a game type's name, abbreviation and variant flag ("" and 0 for an unknown one).
struct PlaylistGameTypeSlot {
  uint8_t flags;
  uint8_t gameType;
};
constexpr int PLAYLIST_MAX_GAMETYPE_SLOTS = 16;
const PlaylistGameTypeSlot* Playlist_GetEntryGameType(int playlist, int slot);
int Playlist_GetGameTypeSlotCount(int playlist);
const char* Playlist_GetGameTypeName(int gameType);
const char* Playlist_GetGameTypeAbbreviation(int gameType);
uint8_t Playlist_GetGameTypeVariantFlag(int gameType);
// Tests: a game type's texts and flag, and a playlist's slots (count 0 clears them all).
void Playlist_SetGameTypeForTest(int gameType, const char* name, const char* abbreviation, uint8_t variant);
void Playlist_SetGameTypeSlotsForTest(int playlist, const PlaylistGameTypeSlot* slots, int count);

// Tests: the loaded records (null count 0: not loaded), and the game type names of entries.
void Playlist_SetRecordsForTest(const PlaylistRecord* records, int count);
void Playlist_SetGameTypeDisplayNameForTest(const char* name);

// Not built yet: whether a playlist entry keeps parties together as teams (never).
bool Playlist_IsPartyTeams(int entry);
// Not built yet: the playlist-file setting's text (the file the playlist fetch reads), the
// parser of a fetched playlist text, and the party's hook after a fetch.
const char* Playlist_GetFileSetting();
void Playlist_ParseFile(const char* text);
void Playlist_OnFetched(int controller);
