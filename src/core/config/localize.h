#pragma once
// Localization: the 17 languages and the one chosen from the installed zone files, the
// localization settings, the translation of keys, UTF-8 characters and thousands separators.
// Composite messages and parameters are in loc_message.h. Used mainly on the main thread: the
// copy buffers are shared and unguarded.

#include <cstdint>

#include "core/config/loc_message.h"

constexpr int LOC_LANGUAGE_COUNT = 17;
constexpr int LOC_TEXT_SIZE = 1024;  // every result and copy buffer; texts cut at 1023

constexpr int LOC_LANGUAGE_ENGLISH = 0;
constexpr int LOC_LANGUAGE_SPANISH = 4;
constexpr int LOC_LANGUAGE_ARABIC = 12;
constexpr int LOC_LANGUAGE_SPANISHNA = 14;
constexpr int LOC_LANGUAGE_ENGLISH_SAFE = 16;

// Configuration variables.
constexpr uint32_t LOC_DVAR_LANGUAGE = 0xE6602B7E;     // int 0..16, the current language
constexpr uint32_t LOC_DVAR_ENABLED = 0xC2B33EAA;      // bool; off shows every key unchanged
constexpr uint32_t LOC_DVAR_LOW_VIOLENCE = 0x671880FC;
constexpr uint32_t LOC_DVAR_ARABIC_GAME = 0x29CA1ECC;

// The localized code zone whose presence makes a language available, in base folder 1.
constexpr const char* LOC_LANGUAGE_ZONE_FORMAT = "%s_code_post_gfx_mp.ff";
constexpr int LOC_LANGUAGE_ZONE_FOLDER = 1;
constexpr int LOC_CLEARED_BASE_FOLDER = 6;

// Languages. The getters of the current language read row 0 for a value above 16.
int Loc_GetCurrentLanguage();
const char* Loc_GetCurrentLanguageName();
const char* Loc_GetCurrentLanguageCode();
const char* Loc_GetCurrentLocale();
const char* Loc_GetLanguageName(int index);
bool Loc_LanguageFromName(const char* name, int* index);
bool Loc_LanguageFromPlatformName(const char* name, int* index);
bool Loc_IsAsianLanguage();
bool Loc_IsRightToLeft();
bool Loc_IsLanguageAvailable(int index);
int Loc_CountAvailableLanguages();
bool Loc_IsLanguageChoiceAllowed();
bool Loc_ShouldPromptForLanguage();
bool Loc_ShouldShowSubtitlesOption();

// The start language: chosen by the file system's start before registration, the language
// variable's default.
void Loc_SetStartLanguage(int index);
int Loc_GetStartLanguage();

void Loc_RegisterDvars();
void Loc_InitLanguage();
void Loc_ScanAvailableLanguages();
bool Loc_LanguageZoneExists();

// Translation. Loc_Translate gives null for a key without translation.
const char* Loc_Translate(const char* key);
const char* Loc_TranslateWithCopy(const char* key);
const char* Loc_TranslateOrCopy(const char* text);

// Characters.
int Loc_DecodeChar(const char* text, int* length);
int Loc_ReadChar(const char** cursor);
int Loc_CountPrintableChars(const char* text);
void Loc_FormatThousands(const char* number, char* output, int size);

// Tests: the folder that stands for the executable's folder when the language zones are looked
// for (null: the real one), the translation source (null: the asset database), and a reset of
// the availability flags and the buffers' turn.
void Loc_SetZoneRootForTest(const char* root);
void Loc_SetTranslationSourceForTest(const char* (*lookup)(const char* key));
void Loc_ResetForTest();
