/*
 * Keeps a stack of playlist categories and lets the popup follow it: a push or a pop changes the
 * depth first, then closes and reopens the menu, then publishes the category's name as the title.
 * A selection is stored as given and clamped only when it is read, because a category's entry
 * count can change in between. The last function stands apart from the stack and copies an entry
 * of the current playlist into the map vote's settings.
 */
#include "ui/menus/ui_find_game.h"

#include "client/cl_controller.h"
#include <cstring>

#include "core/config/dvar.h"
#include "online/party/playlist.h"
#include "ui/menus/ui_feeders.h"
#include "ui/menus/ui_main.h"
#include "ui/menus/ui_menu_commands.h"
#include "ui/menus/ui_menu_def.h"
#include "ui/menus/ui_playlist_tree.h"

namespace {

struct FindGameLevel {
  int category;
  int selection;
};

// The current level is levels[depth - 1]. Slots at or above the depth are not cleared and still
// hold what was last written there, which a later push compares against.
struct FindGameState {
  int depth;
  FindGameLevel levels[FINDGAME_MAX_DEPTH];
};
FindGameState s_findGame;

FindGameLevel* CurrentLevel() { return s_findGame.depth > 0 ? &s_findGame.levels[s_findGame.depth - 1] : nullptr; }

void ShowCurrentTitle() {
  const UIPlaylistCategory* category = UI_GetPlaylistCategory(FindGame_GetCurrentCategory());
  Dvar_SetStringByHash(FINDGAME_DVAR_TITLE, nullptr, category ? category->name : "");
}

// The popup is closed and opened again so that its lists start over on the new level.
void ReopenPopup(bool reopen) {
  // The popup is closed even when it is not to come back; this is how the pop of the last level
  // takes it off the screen.
  if (UI_IsMenuOpen(0, FINDGAME_MENU)) UI_CloseMenuByName(0, FINDGAME_MENU);
  if (reopen) UI_OpenMenuByName(0, FINDGAME_MENU);
}

// With 5 entries a selection of 9 becomes 4. An empty category first gives -1, which the last line
// turns into 0, so 0 does not prove that an entry exists.
int ClampSelection(int category, int selection) {
  const int count = UI_GetPlaylistCategoryEntryCount(category);
  if (selection >= count) selection = count - 1;
  return selection < 0 ? 0 : selection;
}

}  // namespace

void FindGame_RegisterDvars() {
  Dvar_RegisterString(FINDGAME_DVAR_TITLE, nullptr, "", 0);
  Dvar_RegisterFloat(FINDGAME_DVAR_IS_PLAYLIST, nullptr, 1.0f, 0.0f, 1.0f, 0);
  Dvar_RegisterColor(FINDGAME_DVAR_LOCKED_COLOR, nullptr, 0.2f, 0.2f, 0.2f, 1.0f, 0);
  Dvar_RegisterColor(FINDGAME_DVAR_OPEN_COLOR, nullptr, 1.0f, 1.0f, 1.0f, 1.0f, 0);
}

void FindGame_PushCategory(int category) {
  if (s_findGame.depth >= FINDGAME_MAX_DEPTH) return;
  FindGameLevel& level = s_findGame.levels[s_findGame.depth];
  // After a pop from category 7, pushing 7 again finds it still in the slot and keeps its entry,
  // while pushing 8 starts at entry 0.
  if (level.category != category) {
    level.selection = 0;
    level.category = category;
  }
  s_findGame.depth++;
  ReopenPopup(true);
  ShowCurrentTitle();
}

void FindGame_PopCategory() {
  if (s_findGame.depth <= 0) return;
  s_findGame.depth--;
  ReopenPopup(s_findGame.depth > 0);
  if (s_findGame.depth > 0) ShowCurrentTitle();
}

// Goes down level by level, so from depth 3 the popup is reopened twice before it closes for good.
void FindGame_PopAll() {
  while (s_findGame.depth > 0) FindGame_PopCategory();
}

int FindGame_GetDepth() { return s_findGame.depth; }

int FindGame_GetCurrentCategory() {
  const FindGameLevel* level = CurrentLevel();
  return level ? level->category : 0;
}

int FindGame_GetSelection() {
  FindGameLevel* level = CurrentLevel();
  if (!level) return 0;
  level->selection = ClampSelection(level->category, level->selection);
  return level->selection;
}

void FindGame_SetSelection(int entry) {
  if (FindGameLevel* level = CurrentLevel()) level->selection = entry;
}

void FindGame_ResetPath() {
  const int category = Playlist_GetPreselectedCategory();
  // Prepares the slots for later pushes. With preselected category 3 and index 2, the first level
  // is category 0 at entry 3 and the second is category 3 at entry 2; pushing 0 and then 3 keeps
  // both entries.
  s_findGame.levels[0] = {0, category};
  s_findGame.levels[1] = {category, Playlist_GetPreselectedIndexInCategory()};
}

void FindGame_UpdateCursor(int localClient, itemDef* item) {
  const int selection = FindGame_GetSelection();
  if (item && localClient >= 0 && localClient < MENU_LOCAL_CLIENTS) item->cursorPos[localClient] = selection;
  const bool category = UI_IsPlaylistEntryCategory(FindGame_GetCurrentCategory(), selection);
  Dvar_SetFloatByHash(FINDGAME_DVAR_IS_PLAYLIST, nullptr, category ? 0.0f : 1.0f);
}

void FindGame_GetEntryColor(int controller, const itemDef* item, int entry, bool highlight, bool disabledColor,
                            float* color) {
  static const float kBlack[4] = {0, 0, 0, 1};
  const int category = FindGame_GetCurrentCategory();
  const UIPlaylistEntry* e = UI_GetPlaylistEntry(category, entry, true);
  const bool enabled = Playlist_GetItemEnabled(controller, category, entry);
  if (e && e->kind == UI_PLAYLIST_ENTRY_CATEGORY) {
    Dvar_GetColorByHash(enabled ? FINDGAME_DVAR_OPEN_COLOR : FINDGAME_DVAR_LOCKED_COLOR, color);
  } else if (enabled) {
    memcpy(color, item->window.foreColor, sizeof(item->window.foreColor));
  } else {
    memcpy(color, disabledColor ? item->window.disableColor : kBlack, sizeof(kBlack));
  }
  if (highlight && enabled) UI_PulseColor(color);
}

void FindGame_ResetForTest() { s_findGame = {}; }

// Every lookup is finished before the first setting is written, so a failure halfway cannot leave
// a vote entry with a new map and an old game type.
void UI_SetMapVoteEntry(int localClient, int entry, int slot) {
  if (slot != 0 && slot != 1) return;
  const int controller = CL_GetLocalClientControllerIndex(localClient);
  const int record = Playlist_GetCurrentIndex(controller);
  const PlaylistRecord* playlist = Playlist_GetRecord(controller, record);
  if (!playlist || entry < 0 || entry >= playlist->entryCount) return;
  const PlaylistEntry* e = Playlist_GetEntry(record, entry);
  const PlaylistGametype* gameType = e ? Playlist_GetGametype(e->gametypeIndex) : nullptr;
  const char* map = e ? Playlist_GetMapName(e->mapIndex) : nullptr;
  if (!gameType || !map) return;
  static const char* const kMapNames[2] = {"ui_mapvote_entrya_mapname", "ui_mapvote_entryb_mapname"};
  static const char* const kGameTypes[2] = {"ui_mapvote_entrya_gametype", "ui_mapvote_entryb_gametype"};
  // The map's own name: the vote's readers look up its image and display name from it.
  Dvar_SetStringByHash(Dvar_HashName(kMapNames[slot]), kMapNames[slot], map);
  Dvar_SetStringByHash(Dvar_HashName(kGameTypes[slot]), kGameTypes[slot], gameType->displayName);
  // Unlike the names above, these two flags are not kept per slot: the latest call sets them for
  // both entries.
  Dvar_SetBoolByHash(FINDGAME_DVAR_VOTE_HARDCORE, "", gameType->hardcore != 0);
  Dvar_SetBoolByHash(FINDGAME_DVAR_VOTE_OLD_SCHOOL, "", gameType->oldSchool != 0);
}
