#pragma once
// The playlist menu's tree: categories whose entries are playlists or further categories.
// Category 0 is the root.

#include <cstdint>

constexpr int UI_PLAYLIST_CATEGORIES = 20;
constexpr int UI_PLAYLIST_CATEGORY_ENTRIES = 24;
constexpr int UI_PLAYLIST_TEXT_SIZE = 64;
constexpr int UI_PLAYLIST_ENTRY_PLAYLIST = 0;
constexpr int UI_PLAYLIST_ENTRY_CATEGORY = 1;

struct UIPlaylistEntry {
  int32_t kind;    // UI_PLAYLIST_ENTRY_PLAYLIST or _CATEGORY
  int32_t target;  // a playlist index or a category index
};

struct UIPlaylistCategory {
  char name[UI_PLAYLIST_TEXT_SIZE];
  char description[UI_PLAYLIST_TEXT_SIZE];
  char image[UI_PLAYLIST_TEXT_SIZE];
  int32_t classValue;
  int32_t xpRequirement;
  int32_t entryCount;
  UIPlaylistEntry entries[UI_PLAYLIST_CATEGORY_ENTRIES];
};

struct UIPlaylistTree {
  UIPlaylistCategory categories[UI_PLAYLIST_CATEGORIES];
};

// The tree once the playlists are loaded, else null; tests hand one over (null unloads).
const UIPlaylistTree* UI_GetPlaylistTree();
void UI_SetPlaylistTreeForTest(const UIPlaylistTree* tree);

// The category (null out of range or unloaded), its entry count (0 then), and its entry at a
// position: exact (null past the end) or clamped to the last entry (null when empty).
const UIPlaylistCategory* UI_GetPlaylistCategory(int category);
int UI_GetPlaylistCategoryEntryCount(int category);
const UIPlaylistEntry* UI_GetPlaylistEntry(int category, int position, bool clamp);
// The name, description or image of the entry at an exact position: its playlist's, or its
// category's; null past the end.
enum UIPlaylistText { UI_PLAYLIST_TEXT_NAME, UI_PLAYLIST_TEXT_DESCRIPTION, UI_PLAYLIST_TEXT_IMAGE };
const char* UI_GetPlaylistEntryText(int controller, int category, int position, UIPlaylistText which);
// The playlist index of a playlist entry, 0 for a category entry (clamped position).
int Playlist_GetItemPlaylistId(int category, int position);
bool UI_IsPlaylistEntryCategory(int category, int position);
// A category needs a visible playlist entry; a playlist needs entries and its visibility.
bool Playlist_GetCanShowItem(int controller, int category, int position);
// The active players of a category: the populations of its playlist entries.
int UI_GetPlaylistCategoryPopulation(int category);
// The category holding the playlist of the "playlist" setting and its position there; false
// when none.
bool UI_GetPreselectedPlaylistCategory(int controller, int* category, int* position);
// The preselected entry: its category, its position there and that category's class (0 when
// the setting's playlist is in no category).
int Playlist_GetPreselectedCategory();
int Playlist_GetPreselectedIndexInCategory();
int Playlist_GetPreselectedCategoryClass();
// The first entry that points to the category; false when none.
bool Playlist_GetCategoryParent(int category, int* parent, int* position);
// Chooses the playlist entry and starts the lobby; false for an empty category or a category
// entry, which change nothing.
bool Playlist_DoAction(int controller, int category, int position);

// Why an entry cannot be chosen: 0 it can; 1 no playlists or no such entry; 2 the player's
// experience is below the entry's minimum (only before the first prestige); 3 and 4 the party is
// larger or smaller than the playlist allows; 7 a clan playlist for a party not of one clan.
constexpr int PLAYLIST_CHOICE_OK = 0;
constexpr int PLAYLIST_CHOICE_NONE = 1;
constexpr int PLAYLIST_CHOICE_EXPERIENCE = 2;
constexpr int PLAYLIST_CHOICE_PARTY_TOO_LARGE = 3;
constexpr int PLAYLIST_CHOICE_PARTY_TOO_SMALL = 4;
constexpr int PLAYLIST_CHOICE_CLAN = 7;
// The experience an entry asks for (its playlist's or its category's; 0 none), clamped position.
int64_t UI_GetPlaylistEntryMinimumXp(int controller, int category, int position);
int Playlist_GetChoiceReason(int controller, int category, int position, int experience, int prestige,
                             int partySize);
// The same for the controller's player and the active party (at least one member).
int UI_GetPlaylistEntryLockReason(int controller, int category, int position);
// The number of the playlist the tree starts with: category 0's first entry, or that entry's
// first entry when it is a category; 0 otherwise and while the playlists are not loaded.
int Playlist_GetDefaultNumber(int controller);
// An entry with content that can be shown and chosen.
bool Playlist_GetItemEnabled(int controller, int category, int position);
// A playlist's population, or the sum of a category's playlist entries (clamped position).
int Playlist_GetActivePlayersCount(int controller, int category, int position);

// Not built yet: the population of "playlist/%d" (0 when unknown); the private party's second
// local controller (-1 none).
int UI_GetPlaylistPopulation(int playlist);
int UI_GetSecondLocalController();
// Not built yet: the number of game-type slots of an entry's playlist (0 when not loaded), and
// the playlist's flag byte (0).
int UI_GetPlaylistGameTypeCount(int controller, int category, int position);
int UI_GetPlaylistFlag(int controller, int category, int position);
void UI_SetPlaylistFlagForTest(int playlist, int flag);
// Tests: a playlist's population.
void UI_SetPlaylistPopulationForTest(int playlist, int population);
