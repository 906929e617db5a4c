/*
 * Dispatches list box queries by comparing the feeder number with constants in chains of ifs, and
 * forwards each to the code that owns the rows, such as the arena list, the in-game players, the
 * friends or the playlists. A row number means something only against the current count, so the
 * text and image lookups ask UI_FeederCount first. That call is no plain read: it may mark the
 * arenas, rebuild the player list or sort the linked friends. Map rows go through the listed flags
 * in s_feeders, which UI_MarkMapsForGameType must fill before UI_MapRowToArena can translate a
 * row.
 */
#include "ui/menus/ui_feeders.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "client/cl_controller.h"
#include "core/config/dvar.h"
#include "core/config/localize.h"
#include "online/community/clan_members.h"
#include "online/community/friends_list.h"
#include "online/community/recent_players.h"
#include "online/community/social_link.h"
#include "online/party/playlist.h"
#include "online/platform/live_user.h"
#include "render/resources/r_material.h"
#include "server/sv_maplist.h"
#include "ui/menus/ui_context.h"
#include "ui/menus/ui_find_game.h"
#include "ui/menus/ui_list_box.h"
#include "ui/menus/ui_menu_def.h"
#include "ui/menus/ui_menu_keys.h"
#include "ui/menus/ui_paint.h"
#include "ui/menus/ui_player_lists.h"
#include "ui/menus/ui_playlist_tree.h"
#include "ui/menus/ui_text.h"

namespace {

struct UIFeederGlobals {
  bool listed[MAPLIST_MAX_ARENAS];  // by sorted arena index: listed for the selected game type
  int playerListRefreshTime;
  // False until the first build. Without it a request at real time 0 would not be later than the
  // zeroed refresh time and would count a list that was never built.
  bool playerListBuilt;
  UIFeederFixtureForTest fixture;
};
UIFeederGlobals s_feeders;

constexpr const char* UI_MAP_PREVIEW_FALLBACK_ARENA = "";

// The fixture answers only while it holds rows. With a count of 0 its number falls through to the
// ordinary chains, which give it no rows.
bool IsFixture(float feeder) { return feeder == UI_FEEDER_FIXTURE_FOR_TEST && s_feeders.fixture.count > 0; }

int Controller(int localClient) { return CL_GetLocalClientControllerIndex(localClient); }

bool SignedIn(int localClient) { return Live_IsUserSignedIn(Controller(localClient)); }

// The feeders whose count is forced to 0 while the client's controller is signed out. Comparing
// floats for equality works here because the constants are small whole numbers, which a float
// holds exactly.
bool IsOnlineList(float f) {
  return f == UI_FEEDER_LOBBY_MEMBERS || f == UI_FEEDER_PARTY_MEMBERS || f == UI_FEEDER_FRIENDS ||
         f == UI_FEEDER_RECENT_PLAYERS || f == UI_FEEDER_SOCIAL_FRIENDS || f == UI_FEEDER_CLAN_MEMBERS ||
         f == UI_FEEDER_MY_TEAM || f == UI_FEEDER_ENEMY_TEAM;
}

bool IsMemberList(float f) {
  return f == UI_FEEDER_LOBBY_MEMBERS || f == UI_FEEDER_PARTY_MEMBERS || f == UI_FEEDER_MY_TEAM ||
         f == UI_FEEDER_ENEMY_TEAM;
}

// The in-game lists rebuild on a clock so that a list box asking every frame costs nothing.
int GamePlayerCount(int localClient) {
  const int now = UI_GetUIContext()->realTime;
  // The test is strict: a list built at 10000 is reused up to and including 13000 and rebuilt from
  // 13001 on.
  if (!s_feeders.playerListBuilt || now > s_feeders.playerListRefreshTime) {
    s_feeders.playerListRefreshTime = now + UI_PLAYER_LIST_REFRESH_MS;
    s_feeders.playerListBuilt = true;
    UI_BuildGamePlayerList(localClient);
  }
  return UI_GetGamePlayerList()->count;
}

int TeamCount(int localClient, float feeder) {
  int team = 0;
  return UI_GetTeamFeederTeam(localClient, feeder, &team) ? UI_TeamMemberCount(team) : 0;
}

// Reads the flags of the last marking pass, so the arenas must have been marked for the present
// game type before. A row past the listed ones gives null.
const ArenaRecord* RowArena(int row) {
  const int arena = UI_MapRowToArena(row);
  return arena >= 0 ? MapList_GetArenaBySortedIndex(arena) : nullptr;
}

// An arena without a long name has no preview. One without an image of its own borrows the image
// of the first sorted arena, and when the name is still empty no material is registered and the
// answer is null.
const Material* ArenaPreview(int row) {
  const ArenaRecord* arena = RowArena(row);
  if (!arena || !arena->longName[0]) return nullptr;
  const char* image = arena->mapImage;
  if (!image[0]) {
    const ArenaRecord* first = MapList_GetArenaBySortedIndex(0);
    image = first ? first->mapImage : UI_MAP_PREVIEW_FALLBACK_ARENA;
  }
  return image[0] ? R_RegisterMaterial(image, 0) : nullptr;
}

const char* FixtureText(int row, int column) {
  const UIFeederFixtureForTest& f = s_feeders.fixture;
  // The row is held against the array size as well as the count, because a test sets the count
  // freely and may put it above the rows that cells can hold.
  if (row < 0 || row >= f.count || row >= UI_FIXTURE_MAX_ROWS || column < 0 || column >= UI_FIXTURE_COLUMNS) {
    return "";
  }
  return f.cells[row][column];
}

void SetColor(float* color, float r, float g, float b, float a) {
  color[0] = r;
  color[1] = g;
  color[2] = b;
  color[3] = a;
}

void KeepCursorVisible(int localClient, itemDef* item, int count) {
  int& cursor = item->cursorPos[localClient];
  if (count <= 0) {
    cursor = 0;
  } else if (cursor >= count) {
    // When rows have gone the cursor drops to the last one left: cursor 7 in a list of 5 rows
    // becomes 4.
    cursor = count - 1;
  }
  itemListBoxData* data = Item_GetListBoxData(item);
  if (!data) return;
  const int visible = ListBox_VisibleRows(localClient, item);
  int& start = data->startPos[localClient];
  if (cursor < start) start = cursor;
  // Scrolls just far enough to make the cursor's row the last visible one. With 10 visible rows,
  // start 0 and cursor 12, start becomes 3 and rows 3 to 12 show.
  if (cursor >= start + visible) start = cursor - visible + 1;
}

// Takes the cursor from the stored arena index by searching for the row that shows that arena.
// When the present game type does not list the arena, the cursor goes to row 0. The marking pass
// must come first, since UI_MapRowToArena reads the flags it fills.
void ClampMapCursor(int localClient, itemDef* item) {
  const int count = UI_MarkMapsForGameType();
  const int selected = Dvar_GetIntByHash(UI_DVAR_MAP_INDEX);
  int row = 0;
  for (int r = 0; r < count; r++) {
    if (UI_MapRowToArena(r) == selected) {
      row = r;
      break;
    }
  }
  item->cursorPos[localClient] = row;
  Menus_SetFeederSelection(UI_GetUIContext(), item->parent, static_cast<int>(UI_FEEDER_MAPS), row, nullptr);
}

// The community lists keep their own cursors; they receive ours and give them back.
void ClampCommunityCursor(int localClient, itemDef* item) {
  itemListBoxData* data = Item_GetListBoxData(item);
  if (!data) return;
  const int controller = Controller(localClient);
  const int visible = ListBox_VisibleRows(localClient, item);
  int* cursor = &item->cursorPos[localClient];
  int* start = &data->startPos[localClient];
  if (item->special == UI_FEEDER_FRIENDS) FriendsList_UpdateCursor(controller, visible, cursor, start);
  if (item->special == UI_FEEDER_RECENT_PLAYERS) RecentPlayers_UpdateCursor(controller, visible, cursor, start);
  if (item->special == UI_FEEDER_CLAN_MEMBERS) ClanMembers_UpdateCursor(controller, visible, cursor, start);
  if (item->special == UI_FEEDER_SOCIAL_FRIENDS) SocialFriends_UpdateCursor(controller, visible, cursor, start);
}

// The linked friend's names; the second is cut to its column's width.
const char* SocialFriendCell(int localClient, const itemDef* item, int row, int column, const Material** handle) {
  bool isImage = false;
  const char* text = SocialFriends_FeederText(Controller(localClient), row, column, &isImage);
  if (isImage) {
    // The text of an image cell is the name of its material, so it is registered here and never
    // returned as text. A caller without a handle gets neither.
    if (handle && text[0]) *handle = R_RegisterMaterial(text, 0);
    return "";
  }
  const itemListBoxData* data = Item_GetListBoxData(item);
  // Only column 3 is cut. Without list box data or a definition of that column there is no width
  // to cut to, and the text goes back whole.
  if (column != 3 || !data || column >= data->numColumns) return text;
  // The cut is made on a copy, so the list's own text is not altered. The buffer is static so that
  // a pointer into it outlives the call, but the next cut overwrites it: use the result before
  // asking for another such cell.
  static char cut[QV_LINKED_SECOND_NAME_SIZE];
  snprintf(cut, sizeof(cut), "%s", text);
  return UI_TruncateTextWithEllipsis(cut, Item_GetFont(localClient, item), item->textScale,
                                     data->columnInfo[column].width);
}

}  // namespace

int UI_MarkMapsForGameType() {
  MapList_LoadArenaList();
  const int gameType = Dvar_GetIntByHash(UI_DVAR_GAMETYPE_INDEX);
  // Game type 5 tests bit 0x20 of an arena's mask. An index outside 0 to 31 gives an empty mask
  // instead of an undefined shift, and then no arena is listed.
  const uint32_t bit = gameType >= 0 && gameType < 32 ? 1u << gameType : 0u;
  int count = MapList_GetArenaCount();
  if (count > MAPLIST_MAX_ARENAS) count = MAPLIST_MAX_ARENAS;
  int listed = 0;
  // Covers the whole array and not just the loaded arenas, so that flags left by an earlier,
  // longer list are cleared.
  for (int i = 0; i < MAPLIST_MAX_ARENAS; i++) {
    const ArenaRecord* arena = i < count ? MapList_GetArenaBySortedIndex(i) : nullptr;
    s_feeders.listed[i] = arena && (arena->gameTypeMask & bit) != 0;
    listed += s_feeders.listed[i];
  }
  return listed;
}

int UI_MapRowToArena(int row) {
  if (row < 0) return -1;
  for (int i = 0; i < MAPLIST_MAX_ARENAS; i++) {
    // The row is counted down on listed arenas only. With arenas 1, 4 and 6 listed, row 2 falls to
    // 1 at arena 1 and to 0 at arena 4, and so matches at arena 6.
    if (s_feeders.listed[i] && row-- == 0) return i;
  }
  return -1;
}

int UI_FeederCount(int localClient, float feeder) {
  if (IsFixture(feeder)) return s_feeders.fixture.count;
  // Stands before the chain so that a signed-out controller sees an empty list and the online
  // lists are not asked at all.
  if (IsOnlineList(feeder) && !SignedIn(localClient)) return 0;
  const int controller = Controller(localClient);
  if (feeder == UI_FEEDER_MAPS) return UI_MarkMapsForGameType();
  if (feeder == UI_FEEDER_INGAME_PLAYERS || feeder == UI_FEEDER_MUTE_LIST) return GamePlayerCount(localClient);
  if (feeder == UI_FEEDER_LOBBY_MEMBERS) return UI_LobbyListRowCount();
  if (feeder == UI_FEEDER_SEARCHING) return UI_SearchingRowCount();
  if (feeder == UI_FEEDER_PARTY_MEMBERS) return UI_PartyListRowCount();
  if (feeder == UI_FEEDER_MY_TEAM || feeder == UI_FEEDER_ENEMY_TEAM) return TeamCount(localClient, feeder);
  if (feeder == UI_FEEDER_FRIENDS) return FriendsList_GetCount(controller);
  if (feeder == UI_FEEDER_RECENT_PLAYERS) return RecentPlayers_GetCount(controller);
  if (feeder == UI_FEEDER_SOCIAL_FRIENDS) {
    // Sorting comes before the count, so a caller that asks for the count first, as
    // UI_FeederItemText does, reads its rows in sorted order.
    SocialFriends_Sort(controller);
    return static_cast<int>(SocialFriends_GetCount(controller));
  }
  if (feeder == UI_FEEDER_PLAYLISTS) return UI_GetPlaylistCategoryEntryCount(FindGame_GetCurrentCategory());
  // One row more than there are playlists: 12 playlists count 13, and none still count 1.
  if (feeder == UI_FEEDER_PLAYLIST_COUNT) return Playlist_GetCount() + 1;
  if (feeder == UI_FEEDER_LEADERBOARD_PLACEHOLDER) return 1;
  // Feeders not named above, such as the servers, have no rows here, so their cells come back
  // empty too.
  return 0;
}

const char* UI_FeederItemText(int localClient, const itemDef* item, float feeder, int row, int column,
                              const Material** handle) {
  // Cleared before anything else, so that a cell without an image cannot leave the caller with the
  // material of the cell drawn before it.
  if (handle) *handle = nullptr;
  if (IsFixture(feeder)) return FixtureText(row, column);
  // Counts change between frames (a player leaves): every row is checked against the count now.
  if (row < 0 || row >= UI_FeederCount(localClient, feeder)) return "";
  if (feeder == UI_FEEDER_MAPS) {
    // The count check above has just marked the arenas, which RowArena depends on.
    const ArenaRecord* arena = RowArena(row);
    return arena ? Loc_TranslateOrCopy(arena->longName) : "";
  }
  // The count check above has rebuilt the names if they were due and has proved the row to be
  // below the count, so it can index them directly.
  if (feeder == UI_FEEDER_INGAME_PLAYERS) return UI_GetGamePlayerList()->names[row];
  if (feeder == UI_FEEDER_MUTE_LIST) {
    if (column == 1) return UI_GetGamePlayerList()->names[row];
    return column == 0 && UI_IsGamePlayerMuted(row) ? Loc_TranslateOrCopy("MP_MUTED") : "";
  }
  if (feeder == UI_FEEDER_LOBBY_MEMBERS) return UI_LobbyListCell(localClient, item, row, column, handle, nullptr);
  if (feeder == UI_FEEDER_PARTY_MEMBERS) return UI_PartyListCell(localClient, item, row, column, handle, nullptr);
  if (feeder == UI_FEEDER_MY_TEAM || feeder == UI_FEEDER_ENEMY_TEAM) {
    return UI_TeamListCell(localClient, item, feeder, row, column, handle, nullptr);
  }
  if (feeder == UI_FEEDER_SEARCHING) return UI_SearchingRowCell(localClient, row, column, handle, nullptr);
  if (feeder == UI_FEEDER_SOCIAL_FRIENDS) return SocialFriendCell(localClient, item, row, column, handle);
  if (feeder == UI_FEEDER_PLAYLISTS) {
    const int category = FindGame_GetCurrentCategory();
    // A category row shows the marker that more entries lie behind it.
    if (handle && UI_IsPlaylistEntryCategory(category, row)) *handle = R_RegisterMaterial("more", 3);
    const char* name = UI_GetPlaylistEntryText(Controller(localClient), category, row, UI_PLAYLIST_TEXT_NAME);
    return name ? name : "";
  }
  return "";
}

const Material* UI_FeederItemImage(int localClient, float feeder, int row) {
  // The feeder is tested first, so that other lists do not pay for a count, with its sorting and
  // rebuilding, only to answer null.
  if (feeder != UI_FEEDER_MAPS || row < 0 || row >= UI_FeederCount(localClient, feeder)) return nullptr;
  return ArenaPreview(row);
}

void UI_FeederItemColor(int localClient, const itemDef* item, float feeder, int row, int column, float* color,
                        bool selected) {
  if (feeder == UI_FEEDER_PLAYLISTS) {
    // The selected entry pulses only while its list is visible and focused.
    constexpr uint32_t kFocused = WINDOW_HASFOCUS | WINDOW_VISIBLE;
    const bool shown = localClient >= 0 && localClient < MENU_LOCAL_CLIENTS &&
                       (item->window.dynamicFlags[localClient] & kFocused) == kFocused;
    // The fixed true asks for the item's disabled colour, not black, on a playlist that cannot be
    // chosen.
    FindGame_GetEntryColor(Controller(localClient), item, row, selected && shown, true, color);
    return;
  }
  // The item's fore colour is the starting point, and a feeder without a rule below keeps it.
  memcpy(color, item->window.foreColor, sizeof(item->window.foreColor));
  if (feeder == UI_FEEDER_SOCIAL_FRIENDS && column == 2) SetColor(color, 0.522f, 0.643f, 0.882f, 1.0f);
  if (IsMemberList(feeder)) UI_MemberListColor(localClient, feeder, row, column, color);
}

// Rows alternate between two shades at half opacity, the odd rows being the lighter. In the
// searching list only the rows UI_IsSearchingRow accepts are striped; the others, like those of
// the remaining feeders, take the item's back colour.
void UI_FeederRowBackground(int, const itemDef* item, float feeder, int row, float* color) {
  const bool odd = (row & 1) != 0;
  if (feeder == UI_FEEDER_LOBBY_MEMBERS || feeder == UI_FEEDER_PARTY_MEMBERS ||
      (feeder == UI_FEEDER_SEARCHING && UI_IsSearchingRow(row))) {
    odd ? SetColor(color, 0.2f, 0.2f, 0.2f, 0.5f) : SetColor(color, 0.15f, 0.15f, 0.15f, 0.5f);
  } else if (feeder == UI_FEEDER_MY_TEAM) {
    odd ? SetColor(color, 0.192f, 0.271f, 0.373f, 0.5f) : SetColor(color, 0.153f, 0.212f, 0.294f, 0.5f);
  } else if (feeder == UI_FEEDER_ENEMY_TEAM) {
    odd ? SetColor(color, 0.373f, 0.192f, 0.192f, 0.5f) : SetColor(color, 0.294f, 0.153f, 0.153f, 0.5f);
  } else {
    memcpy(color, item->window.backColor, sizeof(item->window.backColor));
  }
}

void UI_FeederSelection(int localClient, float feeder, int row) {
  if (IsFixture(feeder)) {
    s_feeders.fixture.selectedRow = row >= 0 && row < s_feeders.fixture.count ? row : -1;
    return;
  }
  if (feeder == UI_FEEDER_MAPS) {
    // Marked afresh, since the game type may have changed after the list was last counted and the
    // row would then translate to another arena.
    UI_MarkMapsForGameType();
    const int arena = UI_MapRowToArena(row);
    // Both settings receive the sorted arena index and not the row: with arenas 1, 4 and 6 listed,
    // row 2 stores 6. A row that has no arena stores 0.
    Dvar_SetIntByHash(UI_DVAR_MAP_SELECTION, "", arena >= 0 ? arena : 0);
    Dvar_SetIntByHash(UI_DVAR_MAP_INDEX, "", arena >= 0 ? arena : 0);
  } else if (feeder == UI_FEEDER_INGAME_PLAYERS || feeder == UI_FEEDER_MUTE_LIST) {
    UI_SetMuteListSelection(row);
  } else if (feeder == UI_FEEDER_RECENT_PLAYERS) {
    // A row that has left the list since it was shown is ignored here and in the two friends
    // branches below.
    if (row >= 0 && row < UI_FeederCount(localClient, feeder)) RecentPlayers_Select(Controller(localClient), row);
  } else if (feeder == UI_FEEDER_FRIENDS) {
    if (row >= 0 && row < UI_FeederCount(localClient, feeder)) FriendsList_Select(Controller(localClient), row);
  } else if (feeder == UI_FEEDER_SOCIAL_FRIENDS) {
    if (row >= 0 && row < UI_FeederCount(localClient, feeder)) {
      // The row is set first because SocialFriends_StoreSelected is given no row of its own.
      SocialFriends_SetSelectedRow(Controller(localClient), row);
      SocialFriends_StoreSelected(Controller(localClient));
    }
  } else if (feeder == UI_FEEDER_PLAYLISTS) {
    FindGame_SetSelection(row);
  }
}

bool UI_FeederItemEnabled(int localClient, float feeder, int row) {
  if (feeder != UI_FEEDER_PLAYLISTS) return true;
  return Playlist_GetItemEnabled(Controller(localClient), FindGame_GetCurrentCategory(), row);
}

int UI_FeederItemActivate(int localClient, float feeder, int row) {
  if (IsFixture(feeder)) {
    s_feeders.fixture.activations++;
    return s_feeders.fixture.consumeActivation;
  }
  if (feeder == UI_FEEDER_MAPS) {
    // Works from the stored map index and ignores the row, so UI_FeederSelection must have run for
    // the row before it is activated. An index without an arena leaves the map name as it was.
    const ArenaRecord* arena = MapList_GetArenaBySortedIndex(Dvar_GetIntByHash(UI_DVAR_MAP_INDEX));
    if (arena) Dvar_SetStringByHash(MAPLIST_DVAR_UI_MAPNAME, "ui_mapname", arena->mapName);
    return 0;
  }
  // A playlist row starts its lobby; a category row is left to the item's own action.
  if (feeder == UI_FEEDER_PLAYLISTS) return Playlist_DoAction(Controller(localClient), FindGame_GetCurrentCategory(), row);
  return 0;
}

void UI_FeederClampCursor(int localClient, itemDef* item) {
  const float feeder = item->special;
  if (feeder == UI_FEEDER_MAPS) return ClampMapCursor(localClient, item);
  if (feeder == UI_FEEDER_SERVERS) {
    // This feeder counts no rows, so its cursor is parked on no row at all instead of on row 0.
    item->cursorPos[localClient] = -1;
    return;
  }
  if (feeder == UI_FEEDER_PLAYLISTS) return FindGame_UpdateCursor(localClient, item);
  if (feeder == UI_FEEDER_FRIENDS || feeder == UI_FEEDER_RECENT_PLAYERS || feeder == UI_FEEDER_CLAN_MEMBERS ||
      feeder == UI_FEEDER_SOCIAL_FRIENDS) {
    return ClampCommunityCursor(localClient, item);
  }
  if (IsMemberList(feeder)) return KeepCursorVisible(localClient, item, UI_FeederCount(localClient, feeder));
  // Every other list keeps its cursor inside its current rows.
  const int rows = UI_FeederCount(localClient, feeder);
  int& cursor = item->cursorPos[localClient];
  // The order of the two tests matters for an empty list: the first makes the cursor -1 and the
  // second lifts it to 0.
  if (cursor >= rows) cursor = rows - 1;
  if (cursor < 0) cursor = 0;
}

// The value is written only for a name that is known. The client number must be a valid one,
// because it indexes the cursor and start arrays directly.
bool UI_FeederProperty(int localClient, const itemDef* item, const char* name, float* value) {
  if (!item || !name || !value) return false;
  if (strcmp(name, "count") == 0) {
    *value = static_cast<float>(UI_FeederCount(localClient, item->special));
  } else if (strcmp(name, "selection") == 0) {
    *value = static_cast<float>(item->cursorPos[localClient]);
  } else if (strcmp(name, "start") == 0) {
    const itemListBoxData* data = Item_GetListBoxData(item);
    *value = data ? static_cast<float>(data->startPos[localClient]) : 0.0f;
  } else if (strcmp(name, "enabled") == 0) {
    // Only playlists can be disabled, and there the entry under the cursor decides.
    const bool enabled = item->special != UI_FEEDER_PLAYLISTS ||
                         UI_FeederItemEnabled(localClient, item->special, item->cursorPos[localClient]);
    *value = enabled ? 1.0f : 0.0f;
  } else {
    return false;
  }
  return true;
}

void UI_PulseColor(float* color) {
  // The factor swings between 0.7 and 1.3 about twice a second, as a full turn takes 2 pi times
  // 80, or some 503 milliseconds. A component may pass 1: 0.9 peaks at 1.17.
  const float pulse = 1.0f + 0.3f * std::sin(static_cast<float>(UI_GetUIContext()->realTime) / 80.0f);
  for (int i = 0; i < 3; i++) color[i] *= pulse;
  color[3] = 1.0f;
}

UIFeederFixtureForTest* UI_GetFeederFixtureForTest() { return &s_feeders.fixture; }
