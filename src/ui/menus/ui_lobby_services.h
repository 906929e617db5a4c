#pragma once
// The menu services the game asks for: the lobby menu that matches the online state, the error
// popup's reset, the completion-resolve action and the silent close of every menu.

#include <cstdint>

struct itemDef;

constexpr uint32_t UI_DVAR_ERROR_PENDING = 0x1F368065;
constexpr uint32_t UI_DVAR_ERROR_INPUT = 0x70BD7016;
constexpr int UI_RESOLVE_NAME_SIZE = 256;  // a menu or item name: 255 characters

// The UI_SetActiveMenu command of the lobby the player is in: -1 when none, or, for the two
// others, the main menu or nothing in its place.
int UI_GetLobbyMenuCommand();
// The item the completion-resolve setting names ("resolveItemDefAction" menu item); a setting
// that names a missing menu, or too few names, is cleared.
itemDef* UI_GetResolveItem(int localClient);
// Every menu closed without their sounds.
void UI_CloseMenusSilently();
