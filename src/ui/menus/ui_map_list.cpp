/*
 * Turns list positions, map names and game types into the names, texts, images and load points
 * that menus show. With the pseudo-map setting on, list position 0 is a random entry and the real
 * maps move up by one, so by-index functions with a text for it test IsPseudo before asking
 * ArenaAt. What stands for a missing entry differs, null in some functions and an empty text in
 * others, and callers must keep to that.
 */
#include "ui/menus/ui_map_list.h"

#include "core/config/dvar.h"
#include "core/config/localize.h"
#include "core/text/q_string.h"
#include "server/sv_maplist.h"
#include "ui/menus/ui_feeders.h"

namespace {

constexpr const char* UI_PSEUDO_MAP_NAME = "MPUI_RANDOM_MAP";
constexpr const char* UI_PSEUDO_MAP_DESC = "MPUI_RANDOM_MAP_DESC";
constexpr const char* UI_PSEUDO_MAP_LOAD_NAME = "random";
constexpr const char* const kVoteMapDvars[2] = {"ui_mapvote_entrya_mapname", "ui_mapvote_entryb_mapname"};

bool PseudoMapOn() { return Dvar_GetBoolByHash(MAPLIST_DVAR_PSEUDO_MAPS); }
bool IsPseudo(int index) { return index == 0 && PseudoMapOn(); }

// With the pseudo map on, position 1 is sorted arena 0, and position 0 becomes -1 and gives null.
// The range is therefore tested after the shift.
const ArenaRecord* ArenaAt(int index) {
  if (PseudoMapOn()) index--;
  return index >= 0 && index < MapList_GetArenaCount() ? MapList_GetArenaBySortedIndex(index) : nullptr;
}

// The index found by name belongs to the unsorted list, so it goes to MapList_GetArena and not to
// the sorted getter.
const ArenaRecord* ArenaNamed(const char* mapName) {
  if (!mapName || !mapName[0]) return nullptr;
  const int index = MapList_GetArenaIndex(mapName);
  return index >= 0 ? MapList_GetArena(index) : nullptr;
}

// An empty image name becomes null, leaving callers one case to test.
const char* ImageOrNull(const ArenaRecord* arena) { return arena && arena->mapImage[0] ? arena->mapImage : nullptr; }

}  // namespace

// The random entry is not counted: with 10 arenas and the pseudo map on, positions 0 to 10 are
// filled.
int UI_GetMapCount() { return MapList_GetArenaCount(); }

const char* UI_GetMapDisplayNameByIndex(int index) {
  if (IsPseudo(index)) return Loc_TranslateOrCopy(UI_PSEUDO_MAP_NAME);
  const ArenaRecord* arena = ArenaAt(index);
  return arena ? MapList_GetMapDisplayName(arena->mapName) : "";
}

bool UI_MapSupportsAliensByIndex(int index) {
  const ArenaRecord* arena = IsPseudo(index) ? nullptr : ArenaAt(index);
  return arena && arena->aliens != 0;
}

const char* UI_GetMapDescByIndex(int index) {
  // This is the text key itself, whereas the random entry's display name is already translated.
  if (IsPseudo(index)) return UI_PSEUDO_MAP_DESC;
  const ArenaRecord* arena = ArenaAt(index);
  return arena ? arena->description : nullptr;
}

const char* UI_GetMapLoadNameByIndex(int index) {
  if (IsPseudo(index)) return UI_PSEUDO_MAP_LOAD_NAME;
  const ArenaRecord* arena = ArenaAt(index);
  return arena ? arena->mapName : nullptr;
}

const char* UI_GetMapImageByIndex(int index) { return IsPseudo(index) ? nullptr : ImageOrNull(ArenaAt(index)); }

const char* UI_GetPartyMapImage() {
  const char* image = UI_GetArenaImageName(Dvar_GetStringByHash(MAPLIST_DVAR_UI_MAPNAME), false);
  // UI_GetArenaImageName answers an unknown map with an empty text, which becomes null here.
  return image[0] ? image : nullptr;
}

const char* UI_GetPartyMapName() {
  return MapList_GetMapDisplayName(Dvar_GetStringByHash(MAPLIST_DVAR_UI_MAPNAME));
}

const char* UI_GetVoteMapName(int entry) {
  // Guards the two-element name array below.
  if (entry != 0 && entry != 1) return nullptr;
  return Dvar_GetStringByHash(Dvar_HashName(kVoteMapDvars[entry]));
}

const char* UI_GetVoteMapDisplayName(int entry) {
  const char* mapName = UI_GetVoteMapName(entry);
  if (!mapName || !mapName[0]) return nullptr;
  return MapList_GetMapDisplayName(mapName);
}

// A bad entry or an empty vote needs no test here: ArenaNamed takes a null or empty name and
// ImageOrNull a null arena.
const char* UI_GetVoteMapImage(int entry) { return ImageOrNull(ArenaNamed(UI_GetVoteMapName(entry))); }

namespace {
// The two lists are numbered separately, so an index is valid only with the flag its count was
// asked with.
const GameTypeRecord* GameTypeAt(bool menuList, int index) {
  return menuList ? MapList_GetMenuGameType(index) : MapList_GetGameType(index);
}
// The setting is taken as a sorted position without ArenaAt's shift. A position without an arena
// falls back to the first one, and null remains only when that is missing too.
const ArenaRecord* SelectedArena() {
  const ArenaRecord* arena = MapList_GetArenaBySortedIndex(Dvar_GetIntByHash(UI_DVAR_MAP_INDEX));
  return arena ? arena : MapList_GetArenaBySortedIndex(0);
}
}  // namespace

int UI_GetGameTypeCount(bool menuList) { return menuList ? MapList_GetMenuGameTypeCount() : MapList_GetGameTypeCount(); }
const char* UI_GetGameTypeName(bool menuList, int index) {
  const GameTypeRecord* type = GameTypeAt(menuList, index);
  return type ? type->name : nullptr;
}
const char* UI_GetGameTypeDisplayKey(bool menuList, int index) {
  const GameTypeRecord* type = GameTypeAt(menuList, index);
  return type ? type->displayName : nullptr;
}

const char* UI_GetSelectedArenaLongName() {
  const ArenaRecord* arena = SelectedArena();
  return arena ? arena->longName : nullptr;
}
const char* UI_GetSelectedArenaDescription() {
  const ArenaRecord* arena = SelectedArena();
  return arena ? arena->description : nullptr;
}
const char* UI_GetSelectedArenaImage() {
  const ArenaRecord* arena = SelectedArena();
  // Unlike the by-index image, an empty image name is returned as it is, not as null.
  return arena ? arena->mapImage : nullptr;
}

const char* UI_GetArenaImageName(const char* mapName, bool reload) {
  // The reload comes first so that the search below sees the new list.
  if (reload) MapList_LoadArenaList();
  const ArenaRecord* arena = ArenaNamed(mapName);
  return arena ? arena->mapImage : "";
}

// Callers get a bare pointer to a row of load values and rely on the header's constant for its
// length, so the two sizes must agree.
static_assert(UI_ARENA_LOAD_VALUES == MAPLIST_LOAD_VALUES);
bool UI_HasArenaForMap(const char* mapName) { return ArenaNamed(mapName) != nullptr; }
const float* UI_GetArenaLoadPoints(const char* mapName, const char* gameType) {
  const ArenaRecord* arena = ArenaNamed(mapName);
  // An unknown map or a null game type gives -1, and the test below turns that into null before
  // the array is indexed.
  const int index = arena && gameType ? MapList_GetGameTypeIndex(gameType) : -1;
  return index >= 0 && index < MAPLIST_MAX_GAME_TYPES ? arena->loadValues[index] : nullptr;
}
