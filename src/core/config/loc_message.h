#pragma once
// Composite messages (translated keys, literal texts and parameter values joined by control
// bytes), parameter substitution into "&&1".."&&9" markers and the blinking button glyphs.

#include <cstdint>

// Control bytes of a composite message.
constexpr char LOC_CTRL_TRANSLATE = 0x1E;  // the following segments are keys
constexpr char LOC_CTRL_LITERAL = 0x1F;    // the following segments are literal
constexpr char LOC_CTRL_PARAM = 0x16;      // the next segment is a parameter value
constexpr int LOC_RESULT_BUFFER_COUNT = 10;
constexpr int LOC_MAX_PARAMS = 9;

struct LocParams {
  int32_t count;
  const char* texts[LOC_MAX_PARAMS];
};

// One of ten rotating result buffers, or null. Mode 0 keeps a key without translation; mode 1
// gives null as soon as a segment has none. messageType is not used.
const char* Loc_LocalizeTextMessage(const char* text, const char* messageType, int mode);
// The composite message, or a copy of the text in the shared copy buffer.
const char* UI_SafeLocalizeTextMessage(const char* text);

// The length written (at most size - 1).
int Loc_SubstituteParams(const char* text, const LocParams* params, char* output, int size);
// va copies.
const char* Loc_FormatWithInt(const char* text, int value);
const char* Loc_FormatWithString(const char* text, const char* value);
const char* Loc_FormatWithInts(const char* text, int count, const int* values);
// During the last 199 ms of every second bytes 16 and 17 become 24 and 25.
void Loc_BlinkGlyphs(char* text, int length);
