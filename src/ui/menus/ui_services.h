#pragma once
// Menu-system services the UI scripts reach: the build text, the old menus' local variables,
// Lua menus opened for a client and the image of the day.

// Not built yet: the build version text.
const char* UI_GetBuildVersionString();
// Not built yet: the menu-local variables of a client's menu context, made when missing.
struct UILocalVar;
UILocalVar* UI_GetOrCreateLocalVar(int localClient, const char* name);
void UI_SetLocalVarInt(UILocalVar* var, int value);
void UI_SetLocalVarBool(UILocalVar* var, bool value);
void UI_SetLocalVarString(UILocalVar* var, const char* value);
// Not built yet: the variable's value as a text ("" when it has none); null when it does not exist.
const char* UI_GetLocalVarText(int localClient, const char* name);
// Not built yet: opens a Lua menu for the local client (popup or full menu).
void UI_OpenLUIMenu(int localClient, const char* menu, bool popup, bool exclusive, bool modal);
// Not built yet: whether a customized image of the day is ready to show.
bool UI_HaveCustomizedImageOfTheDay();
