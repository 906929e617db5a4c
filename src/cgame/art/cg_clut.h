#pragma once
// Colour lookup tables of the view: each local client's base and override table and the blend
// from the look on screen to the table newly selected.

#include <cstdint>

struct Clut;
struct CgColorTableState;
// A local client's colour-table selection: the view's colour-table state (its two slots, the
// output and source working tables, the progress, the times and the active slot).
using ClutState = CgColorTableState;

void CG_InitClutState(int localClientNum);
CgColorTableState* CG_GetClutState(int localClientNum);
void CG_LoadMapClut(const char* mapName);
const Clut* CG_GetMapClut();
// "": the map's table; "disabled": none; else the "clut" asset of that name (none when missing).
void CG_SetVisionClut(int localClientNum, const char* name, int blendMs);
void CG_SetClutOverride(int localClientNum, const char* name, int blendMs);
void CG_ClearClutOverride(int localClientNum, int blendMs);
void CG_ResetMapClut(int localClientNum);
// The server's colour-table command: 'a' the base table, 'b' the override, 'c' back to the base.
void CG_SetColorTable(int localClient, char mode, int ms, const char* name);
