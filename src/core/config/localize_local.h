#pragma once
// Shared by the localization's own files.

// The localize asset's text for a key of two or more characters, null when there is none.
const char* Loc_FindTranslation(const char* key);
// The localization setting (off while it is not registered).
bool Loc_IsEnabled();
// The built-in glyph of a byte of 128 or above.
const char* Loc_GlyphEntry(unsigned char byte);
// The copy buffer shared by Loc_TranslateOrCopy and UI_SafeLocalizeTextMessage.
char* Loc_SharedCopyBuffer();
void Loc_ResetMessageBuffers();
