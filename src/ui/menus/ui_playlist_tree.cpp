/*
 * Answers the playlist menu's questions about its tree: what a row shows, whether it can be chosen
 * and what choosing it does. Lookups go through UI_GetPlaylistCategory and UI_GetPlaylistEntry,
 * which turn an unloaded tree or a bad index into null, and their callers turn that null into 0,
 * false or a reason code. The tree pointer is the one piece of state kept here, so a tree must be
 * set before a lookup can find anything. The current choice lives in the "playlist" setting, and a
 * playlist's limits and texts come from its record.
 */
#include "ui/menus/ui_playlist_tree.h"

#include "ui/menus/ui_main.h"
#include "ui/menus/ui_player_lists.h"

#include "core/config/cmd_buffer.h"
#include "core/config/dvar.h"
#include "client/cl_controller.h"
#include "client/cl_gamer_profile.h"
#include "online/party/party_lobby_members.h"
#include "online/party/playlist.h"
#include "playerdata/live_storage.h"
#include "playerdata/player_data_sections.h"

namespace {

// Borrowed, not owned: whoever sets a tree keeps it alive until another tree or null replaces it.
// Null means the playlists are not loaded.
const UIPlaylistTree* s_tree;

uint32_t PlaylistDvarHash() { return Dvar_HashName("playlist"); }

// Bounds the loops over entries, whatever the stored count says: 30 gives 24, -1 gives 0, and a
// null category gives 0, so callers can pass a failed lookup straight in.
int ClampedCount(const UIPlaylistCategory* c) {
  if (!c || c->entryCount <= 0) return 0;
  return c->entryCount > UI_PLAYLIST_CATEGORY_ENTRIES ? UI_PLAYLIST_CATEGORY_ENTRIES : c->entryCount;
}

bool PlaylistVisible(int controller, int playlist) {
  const PlaylistRecord* record = Playlist_GetRecord(controller, playlist);
  // No add-on maps are installed, so a playlist shown only with them stays hidden.
  return record && record->entryCount > 0 && !record->showOnlyWhenHaveMaps;
}

// The first entry of the tree, in category order, of that kind and target.
bool FindFirstEntry(int kind, int target, int* category, int* position) {
  if (!s_tree) return false;
  for (int c = 0; c < UI_PLAYLIST_CATEGORIES; c++) {
    for (int i = 0; i < ClampedCount(&s_tree->categories[c]); i++) {
      const UIPlaylistEntry& e = s_tree->categories[c].entries[i];
      // Kind and target must both match, because playlist 3 and category 3 share the same target
      // number. The outputs are written only on a match, so a failed search leaves the caller's
      // values alone.
      if (e.kind == kind && e.target == target) {
        *category = c;
        *position = i;
        return true;
      }
    }
  }
  return false;
}

}  // namespace

const UIPlaylistTree* UI_GetPlaylistTree() { return s_tree; }
void UI_SetPlaylistTreeForTest(const UIPlaylistTree* tree) { s_tree = tree; }

const UIPlaylistCategory* UI_GetPlaylistCategory(int category) {
  if (!s_tree || category < 0 || category >= UI_PLAYLIST_CATEGORIES) return nullptr;
  return &s_tree->categories[category];
}

int UI_GetPlaylistCategoryEntryCount(int category) { return ClampedCount(UI_GetPlaylistCategory(category)); }

// With 3 entries, position 7 gives entry 2 when clamped and null when exact. A negative position
// gives null either way.
const UIPlaylistEntry* UI_GetPlaylistEntry(int category, int position, bool clamp) {
  const UIPlaylistCategory* c = UI_GetPlaylistCategory(category);
  const int count = ClampedCount(c);
  if (count == 0 || position < 0) return nullptr;
  if (position >= count) {
    if (!clamp) return nullptr;
    position = count - 1;
  }
  // A null category has a count of 0 and has already returned, so c is valid here.
  return &c->entries[position];
}

// 0 is also a playlist index, so the result alone does not tell a category entry from playlist 0;
// UI_IsPlaylistEntryCategory does.
int Playlist_GetItemPlaylistId(int category, int position) {
  const UIPlaylistEntry* e = UI_GetPlaylistEntry(category, position, true);
  return e && e->kind == UI_PLAYLIST_ENTRY_PLAYLIST ? e->target : 0;
}

bool UI_IsPlaylistEntryCategory(int category, int position) {
  const UIPlaylistEntry* e = UI_GetPlaylistEntry(category, position, false);
  return e && e->kind == UI_PLAYLIST_ENTRY_CATEGORY;
}

bool Playlist_GetCanShowItem(int controller, int category, int position) {
  const UIPlaylistEntry* e = UI_GetPlaylistEntry(category, position, true);
  if (!e) return false;
  if (e->kind == UI_PLAYLIST_ENTRY_PLAYLIST) return PlaylistVisible(controller, e->target);
  // Looks one level down only: a category that holds nothing but further categories stays hidden,
  // and categories that point at each other cannot cause endless recursion.
  const UIPlaylistCategory* target = UI_GetPlaylistCategory(e->target);
  for (int i = 0; i < ClampedCount(target); i++) {
    const UIPlaylistEntry& inner = target->entries[i];
    if (inner.kind == UI_PLAYLIST_ENTRY_PLAYLIST && PlaylistVisible(controller, inner.target)) return true;
  }
  return false;
}

int UI_GetPlaylistCategoryPopulation(int category) {
  const UIPlaylistCategory* c = UI_GetPlaylistCategory(category);
  int sum = 0;
  for (int i = 0; i < ClampedCount(c); i++) {
    if (c->entries[i].kind == UI_PLAYLIST_ENTRY_PLAYLIST) sum += UI_GetPlaylistPopulation(c->entries[i].target);
  }
  return sum;
}

bool UI_GetPreselectedPlaylistCategory(int controller, int* category, int* position) {
  // The setting stores a playlist number while the tree's entries store indexes, so the number is
  // converted before the search.
  const int playlist = Playlist_GetIndexFromNumber(controller, Dvar_GetIntByHash(PlaylistDvarHash()));
  return FindFirstEntry(UI_PLAYLIST_ENTRY_PLAYLIST, playlist, category, position);
}

int Playlist_GetPreselectedCategory() {
  int category = 0, position = 0;
  return UI_GetPreselectedPlaylistCategory(0, &category, &position) ? category : 0;
}
int Playlist_GetPreselectedIndexInCategory() {
  int category = 0, position = 0;
  return UI_GetPreselectedPlaylistCategory(0, &category, &position) ? position : 0;
}
int Playlist_GetPreselectedCategoryClass() {
  int category = 0, position = 0;
  if (!UI_GetPreselectedPlaylistCategory(0, &category, &position)) return 0;
  // The search succeeded, so category is an index into the loaded tree and the lookup cannot
  // return null.
  return UI_GetPlaylistCategory(category)->classValue;
}

bool Playlist_GetCategoryParent(int category, int* parent, int* position) {
  return FindFirstEntry(UI_PLAYLIST_ENTRY_CATEGORY, category, parent, position);
}

bool Playlist_DoAction(int controller, int category, int position) {
  const UIPlaylistEntry* e = UI_GetPlaylistEntry(category, position, true);
  if (!e || e->kind != UI_PLAYLIST_ENTRY_PLAYLIST) return false;
  // The setting goes to 0 first and keeps that value when the playlist has no record or no
  // entries; the lobby start is requested in either case. The setting is written before the
  // request, so the start finds the new choice.
  Dvar_SetIntByHash(PlaylistDvarHash(), "playlist", 0);
  const PlaylistRecord* record = Playlist_GetRecord(controller, e->target);
  if (record && record->entryCount > 0) {
    Dvar_SetIntByHash(PlaylistDvarHash(), "playlist", Playlist_GetNumberFromIndex(controller, e->target));
  }
  UI_RequestLobbyStart(controller);
  return true;
}


int64_t UI_GetPlaylistEntryMinimumXp(int controller, int category, int position) {
  const UIPlaylistEntry* e = UI_GetPlaylistEntry(category, position, true);
  if (!e) return 0;
  if (e->kind == UI_PLAYLIST_ENTRY_PLAYLIST) {
    const PlaylistRecord* record = Playlist_GetRecord(controller, e->target);
    return record ? record->unlockXp : 0;
  }
  const UIPlaylistCategory* target = UI_GetPlaylistCategory(e->target);
  return target ? target->xpRequirement : 0;
}

int Playlist_GetChoiceReason(int controller, int category, int position, int experience, int prestige,
                             int partySize) {
  const UIPlaylistEntry* e = UI_GetPlaylistEntry(category, position, true);
  if (!e) return PLAYLIST_CHOICE_NONE;
  const PlaylistRecord* record =
      e->kind == UI_PLAYLIST_ENTRY_PLAYLIST ? Playlist_GetRecord(controller, e->target) : nullptr;
  // An entry with a minimum of 500 refuses 499 experience and accepts 500. Any prestige above 0
  // skips this test, and a minimum of 0 asks for nothing.
  const int64_t minimum = UI_GetPlaylistEntryMinimumXp(controller, category, position);
  if (prestige == 0 && minimum > 0 && minimum > experience) return PLAYLIST_CHOICE_EXPERIENCE;
  // Category entries stop here, since party size and clan limits belong to playlist records. A
  // playlist without a record also ends up as OK, so this result alone does not prove that there
  // is something to play.
  if (!record) return PLAYLIST_CHOICE_OK;
  if (record->maxParty < partySize) return PLAYLIST_CHOICE_PARTY_TOO_LARGE;
  if (record->minParty > partySize) return PLAYLIST_CHOICE_PARTY_TOO_SMALL;
  if (record->clan && !Party_MembersShareClan(Party_GetActive())) return PLAYLIST_CHOICE_CLAN;
  return PLAYLIST_CHOICE_OK;
}

int UI_GetPlaylistEntryLockReason(int controller, int category, int position) {
  const int present = Party_CountPresentMembers(Party_GetActive());
  // A count of 0 is raised to 1, so a player without a party is measured as a party of one and a
  // playlist with a minParty of 1 does not refuse them.
  return Playlist_GetChoiceReason(controller, category, position, LiveStorage_GetExperience(controller),
                                  LiveStorage_GetPrestige(controller), present > 1 ? present : 1);
}

bool Playlist_GetItemEnabled(int controller, int category, int position) {
  const UIPlaylistEntry* e = UI_GetPlaylistEntry(category, position, true);
  if (!e) return false;
  bool content = false;
  if (e->kind == UI_PLAYLIST_ENTRY_PLAYLIST) {
    const PlaylistRecord* record = Playlist_GetRecord(controller, e->target);
    content = record && record->entryCount > 0;
  } else {
    content = UI_GetPlaylistCategoryEntryCount(e->target) > 0;
  }
  // The content and visibility tests come first because the lock reason is OK even for a playlist
  // that has no record.
  return content && Playlist_GetCanShowItem(controller, category, position) &&
         UI_GetPlaylistEntryLockReason(controller, category, position) == PLAYLIST_CHOICE_OK;
}

int Playlist_GetActivePlayersCount(int, int category, int position) {
  const UIPlaylistEntry* e = UI_GetPlaylistEntry(category, position, true);
  if (!e) return 0;
  if (e->kind == UI_PLAYLIST_ENTRY_PLAYLIST) return UI_GetPlaylistPopulation(e->target);
  return UI_GetPlaylistCategoryPopulation(e->target);
}

// Steps down one level at most: if the root's first entry is category 3 and that category's first
// entry is playlist 5, the result is the number of playlist 5. A second category in a row gives 0.
int Playlist_GetDefaultNumber(int controller) {
  const UIPlaylistEntry* first = UI_GetPlaylistEntry(0, 0, false);
  if (first && first->kind == UI_PLAYLIST_ENTRY_CATEGORY) first = UI_GetPlaylistEntry(first->target, 0, false);
  if (!first || first->kind != UI_PLAYLIST_ENTRY_PLAYLIST) return 0;
  return Playlist_GetNumberFromIndex(controller, first->target);
}

void UI_ValidatePlaylistSelection() {
  const int count = Playlist_GetCount();
  const int choice = GamerProfile_GetPlaylistSelection(0);
  // With 10 playlists, a saved selection of 9 stays and 10 is replaced by the default number,
  // which is 0 while no tree is set.
  if (choice < 0 || choice >= count) GamerProfile_SetPlaylistSelection(0, Playlist_GetDefaultNumber(0));
  if (Dvar_GetIntByHash(PlaylistDvarHash()) >= count) {
    Dvar_SetIntByHash(PlaylistDvarHash(), "playlist", Playlist_GetDefaultNumber(0));
  }
}

const char* UI_GetPlaylistEntryText(int controller, int category, int position, UIPlaylistText which) {
  // Exact position, so a row past the end has no text instead of repeating the last entry's. The
  // returned text belongs to the record or the tree.
  const UIPlaylistEntry* e = UI_GetPlaylistEntry(category, position, false);
  if (!e) return nullptr;
  if (e->kind == UI_PLAYLIST_ENTRY_PLAYLIST) {
    const PlaylistRecord* r = Playlist_GetRecord(controller, e->target);
    if (!r) return nullptr;
    return which == UI_PLAYLIST_TEXT_NAME ? r->name : which == UI_PLAYLIST_TEXT_DESCRIPTION ? r->description : r->image;
  }
  const UIPlaylistCategory* c = UI_GetPlaylistCategory(e->target);
  if (!c) return nullptr;
  return which == UI_PLAYLIST_TEXT_NAME ? c->name : which == UI_PLAYLIST_TEXT_DESCRIPTION ? c->description : c->image;
}
