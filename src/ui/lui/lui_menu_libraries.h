#pragma once
// The rows of three small libraries: TRZ (the competitive spectator's controls), CharacterScene
// (posed menu characters) and Wayfarer (cross-platform accounts). Each getter's rows end with a
// row of nulls.

struct LUILibraryRow;

constexpr int LUI_TRZ_ROW_COUNT = 12;
constexpr int LUI_CHARACTER_SCENE_ROW_COUNT = 21;
constexpr int LUI_WAYFARER_ROW_COUNT = 17;

const LUILibraryRow* LUI_GetTrzRows();
const LUILibraryRow* LUI_GetCharacterSceneRows();
const LUILibraryRow* LUI_GetWayfarerRows();
