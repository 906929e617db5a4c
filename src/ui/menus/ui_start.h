#pragma once
// The old-menu UI's start and shutdown, its clock and frame rate, and its per-frame drawing.

#include <cstdint>

struct UiContext;
struct LocalVarTable;

// Once when the client's renderer media start: settings, shared materials, the code menus.
void UI_Init(int localClient);
void UI_RegisterDvars();
// The UI's console commands: "closemenu" and "selectStringTableEntryInDvar".
void UI_RegisterCommands();
// "selectStringTableEntryInDvar <table> <column> <variable>": a random row's cell into the variable.
void UI_SelectStringTableEntryInDvar();
// The cell of a row drawn at random (seeded with the time) in the column, stored in the variable.
struct StringTable;
void UI_SelectStringTableEntry(const StringTable* table, int column, const char* dvarName, uint32_t timeMs);
void UI_LoadAssets();
// The screen size; bias is half the width beyond the centred 4:3 area (0 for 4:3 or narrower).
void UI_SetScreenSize(UiContext* context, int width, int height, float aspect);
// The frame clock; fps over the last four frames from the fifth frame on.
void UI_UpdateTime(int localClient, int realTime);
// Once per screen update: the menus, the build version while disconnected, the cursor.
void UI_Refresh(int localClient);
void UI_DrawLoadingMenus();
void UI_DrawBuildVersion(int localClient);
void UI_Shutdown();
// After an error: no completion to resolve, no menu left waiting to close.
void UI_ResetAfterError();
UiContext* UI_GetContext();
int UI_GetRealTime(int localClient);
float UI_GetBlur(int localClient);
LocalVarTable* UI_GetLocalVarTable(int localClient);
bool UI_GetHudFlag();
// The two glow materials of the letter effect ("decode_characters", "decode_characters_glow").
struct Material;
void UI_GetTextEffectMaterials(const Material** glowA, const Material** glowB);
