#pragma once
// Engine rows of the menus' media and progression screens: interface sounds, music and menu
// videos; challenges, new-item breadcrumbs and player messages; the combat record and time
// played; the video options and the shader pre-upload.

#include <cstdint>

struct LUILibraryRow;

const LUILibraryRow* LUI_GetEngineMediaRows();
const LUILibraryRow* LUI_GetEngineChallengeRows();
const LUILibraryRow* LUI_GetEngineCombatRecordRows();
const LUILibraryRow* LUI_GetEngineVideoRows();

// The video-memory estimate of the current settings, in bytes.
uint64_t LUI_EstimateVideoMemory();

// The translation of a "ui string" key with its "&&1".. markers replaced by the texts; the
// empty text when the key has none.
void LUI_TranslateWithParams(const char* key, const char* const* params, int count, char* out, int size);
