#pragma once
// The playlists: the tables one playlist file fills, the rotation through a playlist's weighted
// entries, and applying an entry (its settings and rule texts). Main thread only.

#include <cstdint>

constexpr int PLAYLIST_MAX_RECORDS = 41;
constexpr int PLAYLIST_MAX_GAMETYPES = 64;
constexpr int PLAYLIST_MAX_CATEGORIES = 20;
constexpr int PLAYLIST_MAX_CATEGORY_ITEMS = 20;
constexpr int PLAYLIST_MAX_ENTRIES = 2048;
constexpr int PLAYLIST_MAX_MAPS = 128;
constexpr int PLAYLIST_MAP_NAME_SIZE = 16;
constexpr int PLAYLIST_TEXT_POOL_SIZE = 102400;
constexpr int PLAYLIST_NAME_SIZE = 64;
constexpr int PLAYLIST_DESCRIPTION_SIZE = 512;
constexpr int PLAYLIST_IMAGE_SIZE = 32;
constexpr int PLAYLIST_GAMETYPE_WORD_SIZE = 16;

constexpr uint32_t PLAYLIST_FLAG_NOJIP = 1;
constexpr uint32_t PLAYLIST_FLAG_PARTYTEAMS = 2;
constexpr uint32_t PLAYLIST_FLAG_NOLOOPING = 4;
constexpr uint32_t PLAYLIST_FLAG_ALLOWDUPES = 8;
constexpr uint32_t PLAYLIST_FLAG_ALWAYSSEARCH = 16;
constexpr uint32_t PLAYLIST_FLAG_NOJOINONPRESENCE = 32;

// A playlist: a record without entries does not exist for the rest of the engine. Rule texts
// are offsets into the text pool (read through Playlist_GetRuleText), so that a parse can be
// built aside and swapped in whole.
struct PlaylistRecord {
  char name[PLAYLIST_NAME_SIZE];
  char description[PLAYLIST_DESCRIPTION_SIZE];
  char image[PLAYLIST_IMAGE_SIZE];
  uint32_t rules;
  uint32_t unlockXp;
  uint32_t dlcFlags;
  uint8_t cobalt;
  uint32_t flags;
  uint16_t firstEntry;
  uint16_t entryCount;
  uint8_t maxPlayers, xpScale, minPlayers, maxParty, minParty, numRounds, maxHumanPlayers;
  uint8_t ranked, clan, userGenerated, noGuests, showOnlyWhenHaveMaps;
};

struct PlaylistEntry {
  uint8_t mapIndex;
  uint8_t gametypeIndex;
  uint8_t weight;
  uint8_t remaining;
};
static_assert(sizeof(PlaylistEntry) == 4);

struct PlaylistGametype {
  char script[PLAYLIST_GAMETYPE_WORD_SIZE];
  char id[PLAYLIST_GAMETYPE_WORD_SIZE];
  char displayName[PLAYLIST_NAME_SIZE];
  char abbreviation[PLAYLIST_GAMETYPE_WORD_SIZE];
  uint32_t rules;
  uint8_t recipe;  // 255: none
  uint8_t teamBased, hardcore, oldSchool;
};

struct PlaylistCategoryItem {
  uint32_t isCategory;
  uint8_t index;
};

struct PlaylistCategory {
  char name[PLAYLIST_NAME_SIZE];
  char description[PLAYLIST_DESCRIPTION_SIZE];
  char image[PLAYLIST_IMAGE_SIZE];
  PlaylistCategoryItem items[PLAYLIST_MAX_CATEGORY_ITEMS];
  uint8_t itemCount;
  uint32_t unlockXp;
  uint32_t dlcFlags;
  uint32_t categoryClass;
  uint8_t cobalt;
};

// Parses a whole playlist file (null: an empty text). A file with errors is refused whole: the
// error count is printed and the tables loaded before stay. The error count: 0 when the new
// tables were taken.
int Playlist_ParseFile(const char* text);
int Playlist_FindGametypeIndex(const char* id);
int Playlist_FindMapIndex(const char* name);  // 255 when absent
const char* Playlist_GetMapName(int index);
void Playlist_UnescapeNewlines(char* text, int size);
// Whether a playlist file has been taken; its rule text at an offset ("" outside the pool).
bool Playlist_AreLoaded();
const char* Playlist_GetRuleText(uint32_t offset);
const PlaylistCategory* Playlist_GetCategory(int index);

// Rotation and application on the current playlist: the record of the "playlist" setting's
// number (record 0 when there is none).
int Playlist_GetCurrentIndex(int controller);
int Playlist_PickEntry(int controller, int currentEntry, bool consume);
int Playlist_ConsumeEntry(int controller, int entry);
void Playlist_RestoreRotation(int controller, const uint8_t* entries, int count);
void Playlist_ResetRotation(int recordIndex);
int Playlist_GetTotalWeight(int recordIndex, int currentEntry);
int Playlist_PickWeightedEntry(int recordIndex, int value, int currentEntry);
void Playlist_Apply(int controller, int entry);

int Playlist_GetCount();
int Playlist_GetIndexFromNumber(int controller, int number);
int Playlist_GetNumberFromIndex(int controller, int index);
const PlaylistRecord* Playlist_GetRecord(int controller, int index);
const char* Playlist_GetRecordName(const PlaylistRecord* record);
int Playlist_GetEntryCount(int controller, int number);
PlaylistEntry* Playlist_GetEntry(int recordIndex, int entry);
const PlaylistGametype* Playlist_GetGametype(int index);
// The game types the taken file declared: their count, one of them (null past the count), its
// abbreviation ("" past the count) and whether it is team-based (0 past the count).
int Playlist_GetGameTypeCount();
const PlaylistGametype* Playlist_GetGameType(int index);
const char* Playlist_GetGameTypeShortName(int index);
uint8_t Playlist_GetGameTypeFlag(int index);
const char* Playlist_GetEntryScript(int controller, int entry);
const char* Playlist_GetEntryAbbreviation(int controller, int entry);
const char* Playlist_GetEntryDisplayName(int controller, int entry);
const char* Playlist_GetDescription(int controller, int index);
const char* Playlist_GetImage(int controller, int index);
int Playlist_GetVersion();
const char* Playlist_GetAggregateFileName();
int Playlist_GetMaxHumanPlayers(int controller, int index);
int Playlist_GetMaxParty(int controller, int index);
int Playlist_GetMinParty(int controller, int index);
int Playlist_GetNumRounds(int controller, int index);
int Playlist_GetNoGuests(int controller, int index);
bool Playlist_IsNoJip(int controller, int index);
bool Playlist_IsPartyTeams(int controller, int index);
bool Playlist_IsNoJoinOnPresence(int controller, int index);
bool Playlist_IsAlwaysSearch(int controller, int index);
// The always-search flag (bit 4) of a playlist record; false while no playlists are taken.
bool Playlist_HasFlag4(const PlaylistRecord* playlist);

// Tests: loaded records without a file (null or count 0: not loaded); entries are not kept.
void Playlist_SetRecordsForTest(const PlaylistRecord* records, int count);

// Not built yet: whether the online playlists (and so their version) are in use, asking for
// the playlist file again, and the party's hook after a fetch.
bool Playlist_IsVersionInUse();
void Playlist_RequestFile();
void Playlist_OnFetched(int controller);
// The match rules an applied entry sets: its game type's recipe loaded into the active rules
// (which then are in use and name the game type), or the rules out of use.
struct PlaylistRulesHooks {
  bool (*loadRecipe)(int controller, const char* gametype, int recipe);
  void (*setMatchRulesInUse)(bool on);
};
void Playlist_SetRulesHooks(const PlaylistRulesHooks& hooks);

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
