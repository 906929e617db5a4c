// The Playlist rows: the playlist menu's tree of categories and playlists, the records behind
// its entries, their populations, and the choice that starts a lobby. The rows act for the
// first active controller.

extern "C" {
#include <lua.h>
}

#include "client/cl_controller.h"
#include "core/config/dvar.h"
#include "online/party/playlist.h"
#include "online/platform/live_migration.h"
#include "ui/lui/lui_library.h"
#include "ui/lui/lui_lobby_setup.h"
#include "ui/menus/ui_playlist_tree.h"

namespace {

// Asked anew on each call, so the rows follow a change of the first active controller.
int Controller() { return CL_GetFirstActiveControllerIndex(); }

// The check comes before the conversion, so an argument of the wrong type raises instead of being
// used as some number.
int NumberArg(lua_State* L, int index) {
  LUI_CheckNumberArg(L, index);
  return LUI_ToIntArg(L, index);
}

// The two required numbers of a category's entry.
struct Position {
  int category, entry;
};
// Braced initialisers are evaluated left to right, so the category is checked and read before the
// entry.
Position PositionArgs(lua_State* L) { return {NumberArg(L, 1), NumberArg(L, 2)}; }

// The record of a playlist entry; null for a category entry or an unloaded playlist.
const PlaylistRecord* EntryRecord(const UIPlaylistEntry* e) {
  // An entry's target means a playlist or a category depending on its kind. Without this test a
  // category number would be looked up as a playlist.
  if (!e || e->kind != UI_PLAYLIST_ENTRY_PLAYLIST) return nullptr;
  return Playlist_GetRecord(Controller(), e->target);
}

// Lua receives results in the order they are pushed, so a is the first and b the second.
int PushPair(lua_State* L, int a, int b) {
  LUI_PushInt(L, a);
  LUI_PushInt(L, b);
  return 2;
}

int GetPreselectedCategory(lua_State* L) {
  int category = 0, position = 0;
  // The lookup yields category and position together; this row returns the first and the next row
  // the second, so a script needing both makes two calls.
  UI_GetPreselectedPlaylistCategory(Controller(), &category, &position);
  return LUI_ReturnInt(L, category);
}
int GetPreselectedIndexInCategory(lua_State* L) {
  int category = 0, position = 0;
  UI_GetPreselectedPlaylistCategory(Controller(), &category, &position);
  return LUI_ReturnInt(L, position);
}
int GetPreselectedCategoryClass(lua_State* L) { return LUI_ReturnInt(L, Playlist_GetPreselectedCategoryClass()); }
int GetCategoryParent(lua_State* L) {
  int parent = 0, position = 0;
  // With no parent found the script still gets two numbers, 0 and 0, and never nil.
  if (!Playlist_GetCategoryParent(LUI_ToIntArg(L, 1), &parent, &position)) return PushPair(L, 0, 0);
  return PushPair(L, parent, position);
}
int GetPlaylistCount(lua_State* L) { return LUI_ReturnInt(L, Playlist_GetCount()); }
int GetPlaylistName(lua_State* L) {
  const PlaylistRecord* record = Playlist_GetRecord(Controller(), NumberArg(L, 1));
  // An unknown playlist passes a null name on; the record is tested because Playlist_GetRecord can
  // return null.
  return LUI_ReturnString(L, record ? Playlist_GetRecordName(record) : nullptr);
}
int GetPlaylistDescription(lua_State* L) { return LUI_ReturnString(L, Playlist_GetDescription(Controller(), NumberArg(L, 1))); }
int GetCategoryCount(lua_State* L) { return LUI_ReturnInt(L, UI_GetPlaylistCategoryEntryCount(NumberArg(L, 1))); }
int GetItemPlaylistId(lua_State* L) {
  const Position p = PositionArgs(L);
  return LUI_ReturnInt(L, Playlist_GetItemPlaylistId(p.category, p.entry));
}
int GetPlaylistIdFromNum(lua_State* L) {
  const int number = NumberArg(L, 1);
  // Outside a public online match the answer is 0 and the playlist number is not looked up, though
  // the argument is still checked.
  return LUI_ReturnInt(L, Live_IsPublicOnlineMatch() ? Playlist_GetIndexFromNumber(Controller(), number) : 0);
}
int GetActivePlayersCount(lua_State* L) {
  const Position p = PositionArgs(L);
  return LUI_ReturnInt(L, Playlist_GetActivePlayersCount(Controller(), p.category, p.entry));
}
int GetPlayerLimits(lua_State* L) {
  const Position p = PositionArgs(L);
  const PlaylistRecord* r = EntryRecord(UI_GetPlaylistEntry(p.category, p.entry, true));
  // A category entry, a missing entry or an unloaded playlist all give 0 and 0, so a script cannot
  // tell them apart from this result alone.
  return r ? PushPair(L, r->minPlayers, r->maxPlayers) : PushPair(L, 0, 0);
}
int GetPlaylistXpScale(lua_State* L) {
  const Position p = PositionArgs(L);
  const PlaylistRecord* r = EntryRecord(UI_GetPlaylistEntry(p.category, p.entry, true));
  // Without a record the scale is 1, the factor that leaves an amount unchanged, where the limit
  // rows fall back to 0.
  return LUI_ReturnInt(L, r ? r->xpScale : 1);
}
int GetPartyLimits(lua_State* L) {
  const Position p = PositionArgs(L);
  const PlaylistRecord* r = EntryRecord(UI_GetPlaylistEntry(p.category, p.entry, true));
  return r ? PushPair(L, r->minParty, r->maxParty) : PushPair(L, 0, 0);
}

// The text of an exact position: the playlist's, or the target category's.
const char* ItemTextOf(lua_State* L, UIPlaylistText which) {
  // The shared body of the name, description and image rows, which differ only in the text they
  // ask for.
  const Position p = PositionArgs(L);
  return UI_GetPlaylistEntryText(Controller(), p.category, p.entry, which);
}
int GetItemName(lua_State* L) { return LUI_ReturnString(L, ItemTextOf(L, UI_PLAYLIST_TEXT_NAME)); }
int GetItemDesc(lua_State* L) { return LUI_ReturnString(L, ItemTextOf(L, UI_PLAYLIST_TEXT_DESCRIPTION)); }
int GetItemImage(lua_State* L) { return LUI_ReturnString(L, ItemTextOf(L, UI_PLAYLIST_TEXT_IMAGE)); }
int GetItemCategoryClass(lua_State* L) {
  const Position p = PositionArgs(L);
  const UIPlaylistEntry* e = UI_GetPlaylistEntry(p.category, p.entry, false);
  // Here the target is a category, so it is looked up only for entries of that kind. A playlist
  // entry, an empty position or an unknown category gives -1.
  const UIPlaylistCategory* c = e && e->kind == UI_PLAYLIST_ENTRY_CATEGORY ? UI_GetPlaylistCategory(e->target) : nullptr;
  return LUI_ReturnInt(L, c ? c->classValue : -1);
}
int IsItemACategory(lua_State* L) {
  const Position p = PositionArgs(L);
  return LUI_ReturnBool(L, UI_IsPlaylistEntryCategory(p.category, p.entry));
}
int GetCategory(lua_State* L) {
  const Position p = PositionArgs(L);
  const UIPlaylistEntry* e = UI_GetPlaylistEntry(p.category, p.entry, false);
  // The raw target, whatever the entry's kind: for a playlist entry it identifies a playlist, so a
  // script needs IsItemACategory to know how to read it. An empty position gives 0.
  return LUI_ReturnInt(L, e ? e->target : 0);
}
int GetItemEnabled(lua_State* L) {
  const Position p = PositionArgs(L);
  return LUI_ReturnBool(L, Playlist_GetItemEnabled(Controller(), p.category, p.entry));
}
int GetCanShowItem(lua_State* L) {
  const Position p = PositionArgs(L);
  return LUI_ReturnBool(L, Playlist_GetCanShowItem(Controller(), p.category, p.entry));
}
int DoAction(lua_State* L) {
  const Position p = PositionArgs(L);
  // All four arguments are checked before the action, so a wrong type raises with nothing started.
  LUI_CheckBoolArg(L, 3);
  LUI_CheckBoolArg(L, 4);
  return LUI_ReturnBool(L, Playlist_DoAction(Controller(), p.category, p.entry));
}
int GetTotalActivePlayersCount(lua_State* L) {
  LUI_CheckArgCount(L, 0);
  int sum = 0;
  // Category 0 is taken as the top of the tree and its entry count as the number of the last
  // category to add: 3 entries sum categories 1, 2 and 3. With no entries the total is 0.
  const int last = UI_GetPlaylistCategoryEntryCount(0);
  for (int category = 1; category <= last; category++) sum += UI_GetPlaylistCategoryPopulation(category);
  return LUI_ReturnInt(L, sum);
}
int GetActivePlayersCountForCategory(lua_State* L) {
  // Exactly one argument is accepted, and the population is that of the one category it names.
  LUI_CheckArgCount(L, 1);
  return LUI_ReturnInt(L, UI_GetPlaylistCategoryPopulation(NumberArg(L, 1)));
}

// Pairs the name scripts use with its function. New rows go above the row of nulls, which marks
// the end for whoever walks the table.
constexpr LUILibraryRow kPlaylistRows[] = {
    {"GetPreselectedCategory", GetPreselectedCategory},
    {"GetPreselectedIndexInCategory", GetPreselectedIndexInCategory},
    {"GetPreselectedCategoryClass", GetPreselectedCategoryClass},
    {"GetCategoryParent", GetCategoryParent},
    {"GetPlaylistCount", GetPlaylistCount},
    {"GetPlaylistName", GetPlaylistName},
    {"GetPlaylistDescription", GetPlaylistDescription},
    {"GetCategoryCount", GetCategoryCount},
    {"GetItemPlaylistId", GetItemPlaylistId},
    {"GetPlaylistIdFromNum", GetPlaylistIdFromNum},
    {"GetActivePlayersCount", GetActivePlayersCount},
    {"GetPlayerLimits", GetPlayerLimits},
    {"GetPlaylistXpScale", GetPlaylistXpScale},
    {"GetPartyLimits", GetPartyLimits},
    {"GetItemName", GetItemName},
    {"GetItemCategoryClass", GetItemCategoryClass},
    {"IsItemACategory", IsItemACategory},
    {"GetCategory", GetCategory},
    {"GetItemDesc", GetItemDesc},
    {"GetItemImage", GetItemImage},
    {"GetItemEnabled", GetItemEnabled},
    {"GetCanShowItem", GetCanShowItem},
    {"DoAction", DoAction},
    {"GetTotalActivePlayersCount", GetTotalActivePlayersCount},
    {"GetActivePlayersCountForCategory", GetActivePlayersCountForCategory},
    {nullptr, nullptr},
};

}  // namespace

// The table is a constant that lives as long as the program, so the pointer stays valid and the
// caller has nothing to free.
const LUILibraryRow* LUI_GetPlaylistRows() { return kPlaylistRows; }
