#pragma once
// The find-game menus' walk through the playlist categories: a stack of at most three levels,
// each a category and its selected entry. The popup "popup_findgame" shows the current level.

#include <cstdint>

struct itemDef;

constexpr int FINDGAME_MAX_DEPTH = 3;
constexpr uint32_t FINDGAME_DVAR_TITLE = 0xD4FCA132;        // the current category's name
constexpr uint32_t FINDGAME_DVAR_IS_PLAYLIST = 0x94F9E88A;  // 1: the selection is a playlist
constexpr uint32_t FINDGAME_DVAR_LOCKED_COLOR = 0x0A37E573;
constexpr uint32_t FINDGAME_DVAR_OPEN_COLOR = 0x222C97C6;
constexpr const char* FINDGAME_MENU = "popup_findgame";

void FindGame_RegisterDvars();

// A push at the full depth is ignored; pushing the category a level holds keeps its selection.
void FindGame_PushCategory(int category);
void FindGame_PopCategory();
void FindGame_PopAll();
int FindGame_GetDepth();
// The current level's category (0 at depth 0) and its selection, clamped to the entry count and
// written back.
int FindGame_GetCurrentCategory();
int FindGame_GetSelection();
void FindGame_SetSelection(int entry);
// The two levels that lead to the playlist the "playlist" setting names; the depth stays.
void FindGame_ResetPath();
// The list box's cursor follows the clamped selection; the is-playlist setting follows it too.
void FindGame_UpdateCursor(int localClient, itemDef* item);
// The colour of an entry of the current category (clamped to its entries): a category entry the
// colour setting of its state; a playlist the item's fore colour when it can be chosen, else the
// item's disabled colour (when asked) or opaque black. A highlighted entry that can be chosen pulses.
void FindGame_GetEntryColor(int controller, const itemDef* item, int entry, bool highlight, bool disabledColor,
                            float* color);
// The map vote's entry a (slot 0) or b (1) from an entry of the current playlist: its map and its
// game type's display name and two flags. An entry the playlist lacks changes nothing.
constexpr uint32_t FINDGAME_DVAR_VOTE_HARDCORE = 0xE2153CF7;
constexpr uint32_t FINDGAME_DVAR_VOTE_OLD_SCHOOL = 0xC4595650;
void UI_SetMapVoteEntry(int localClient, int entry, int slot);
// Tests: back to depth 0 with empty levels.
void FindGame_ResetForTest();
