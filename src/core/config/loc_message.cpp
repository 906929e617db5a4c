/*
 * Builds displayed text from composite messages and from texts with numbered markers.
 * Loc_LocalizeTextMessage cuts a message at its control bytes, translates the segments that are
 * keys, and puts later segments into the markers of earlier ones. Loc_SubstituteParams instead
 * fills markers from an explicit list, and the Loc_FormatWith functions wrap it and return va
 * copies. Composite results live in a shared ring of buffers, so a caller that keeps one for long
 * has to copy it.
 */
#include "core/config/loc_message.h"

#include <cstring>

#include "core/config/localize.h"
#include "core/config/localize_local.h"
#include "core/platform/sys_time.h"
#include "core/text/q_string.h"
#include "core/text/va.h"

constexpr int LOC_MAX_CHARS = LOC_TEXT_SIZE - 1;
constexpr uint32_t LOC_BLINK_FROM_MS = 801;

struct LocMessageGlobals {
  char results[LOC_RESULT_BUFFER_COUNT][LOC_TEXT_SIZE];
  // Advanced before each use, so a result survives the next nine calls and the tenth overwrites
  // it.
  int turn;
};

static LocMessageGlobals s_locMessage;

void Loc_ResetMessageBuffers() { s_locMessage = LocMessageGlobals{}; }

static bool Loc_IsControlByte(char c) {
  // Zero counts as a control byte so that the scan for a segment's end also stops at the end of
  // the text.
  return c == 0 || c == LOC_CTRL_PARAM || c == LOC_CTRL_TRANSLATE || c == LOC_CTRL_LITERAL;
}

static bool Loc_IsMarker(const char* p) {
  return p[0] == '&' && p[1] == '&' && p[2] >= '0' && p[2] <= '9';
}

// The walk of one composite message.
struct LocMessage {
  char* out;
  int length;
  // The digit of the marker the next value looks for, starting at 1.
  int paramNumber;
  // Markers counted so far and not yet replaced; while it is 0, segments are simply appended.
  int pendingMarkers;
  bool percentConversion;
};

// A translated segment: the key itself (mode 0) when it has none; false in mode 1.
static bool Loc_TranslateSegment(char* segment, int mode) {
  int length = static_cast<int>(strlen(segment));
  // Only keys of two or more characters are looked up. A single byte from 128 up becomes its glyph
  // entry, and a single ASCII character stands for itself, even in mode 1.
  if (length >= 2) {
    const char* translation = Loc_FindTranslation(segment);
    if (!translation) return mode != 1;
    I_strncpy(segment, translation, LOC_TEXT_SIZE);
  } else if (static_cast<unsigned char>(segment[0]) >= 128) {
    I_strncpy(segment, Loc_GlyphEntry(static_cast<unsigned char>(segment[0])), LOC_TEXT_SIZE);
  }
  return true;
}

// A parameter value's own markers are defused with 0x16 (shown as '%' at the end); any other
// segment's markers wait for the parameters that follow.
static void Loc_ScanMarkers(LocMessage* m, char* segment, bool isParam) {
  for (char* p = segment; *p;) {
    if (!Loc_IsMarker(p)) {
      p++;
      continue;
    }
    if (isParam) {
      // Only the first '&' is replaced, which is enough for the marker search to pass over it:
      // "&&1" inside a value is finally shown as "%&1".
      p[0] = LOC_CTRL_PARAM;
      m->percentConversion = true;
    } else {
      m->pendingMarkers++;
    }
    p += 3;
  }
}

static void Loc_Append(LocMessage* m, const char* segment) {
  int room = LOC_MAX_CHARS - m->length;
  int n = static_cast<int>(strnlen(segment, static_cast<size_t>(room > 0 ? room : 0)));
  memcpy(m->out + m->length, segment, static_cast<size_t>(n));
  m->length += n;
  m->out[m->length] = 0;
}

static char* Loc_FindParamMarker(LocMessage* m) {
  if (m->paramNumber > 9) return nullptr;
  char digit = static_cast<char>('0' + m->paramNumber);
  for (char* p = m->out; *p; p++) {
    if (Loc_IsMarker(p) && p[2] == digit) return p;
  }
  return nullptr;
}

// The segment takes the place of the three marker characters; the output stays cut at 1023.
static void Loc_ReplaceMarker(LocMessage* m, char* marker, const char* segment) {
  char tail[LOC_TEXT_SIZE];
  // The tail is saved first because the segment is written over it. For "Hi &&1!" and "Bob" the
  // tail is "!", the output is cut to "Hi ", and the two appends give "Hi Bob!".
  I_strncpy(tail, marker + 3, LOC_TEXT_SIZE);
  m->length = static_cast<int>(marker - m->out);
  m->out[m->length] = 0;
  Loc_Append(m, segment);
  Loc_Append(m, tail);
}

static void Loc_PlaceSegment(LocMessage* m, const char* segment) {
  // The first segment's own markers are already counted when it gets here, so the empty output is
  // what tells that it must be appended.
  if (m->pendingMarkers == 0 || m->length == 0) {
    Loc_Append(m, segment);
    return;
  }
  char* marker = Loc_FindParamMarker(m);
  if (marker) {
    Loc_ReplaceMarker(m, marker, segment);
    m->pendingMarkers--;
  }
  // The number advances even when no marker was found and the segment was dropped, so the next
  // value still looks for its own digit.
  m->paramNumber++;
}

const char* Loc_LocalizeTextMessage(const char* text, const char*, int mode) {
  s_locMessage.turn = (s_locMessage.turn + 1) % LOC_RESULT_BUFFER_COUNT;
  char* out = s_locMessage.results[s_locMessage.turn];
  memset(out, 0, LOC_TEXT_SIZE);
  if (!text) return out;
  LocMessage m = {out, 0, 1, 0, false};
  // A message without control bytes is therefore treated as one key.
  bool translating = true;
  bool isParam = false;
  bool localizing = Loc_IsEnabled();
  const char* p = text;
  while (*p) {
    const char* end = p;
    while (!Loc_IsControlByte(*end)) end++;
    if (end > p) {
      char segment[LOC_TEXT_SIZE];
      int length = static_cast<int>(end - p) < LOC_MAX_CHARS ? static_cast<int>(end - p)
                                                              : LOC_MAX_CHARS;
      memcpy(segment, p, static_cast<size_t>(length));
      segment[length] = 0;
      if (translating && localizing && !Loc_TranslateSegment(segment, mode)) return nullptr;
      // Scanning comes before placing: once a value is in the output, its markers could no longer
      // be told from those waiting for parameters.
      Loc_ScanMarkers(&m, segment, isParam);
      Loc_PlaceSegment(&m, segment);
    }
    p = end;
    if (*p == LOC_CTRL_TRANSLATE) {
      translating = true;
      p++;
    } else if (*p == LOC_CTRL_LITERAL) {
      translating = false;
      p++;
    }
    // The parameter mark holds for one segment and has to follow the mode byte: 0x1F 0x16 "Bob"
    // makes Bob a literal value, while 0x16 0x1F "Bob" loses the mark.
    isParam = *p == LOC_CTRL_PARAM;
    if (isParam) p++;
  }
  if (m.percentConversion) {
    for (char* c = out; *c; c++) {
      if (*c == LOC_CTRL_PARAM) *c = '%';
    }
  }
  return out;
}

const char* UI_SafeLocalizeTextMessage(const char* text) {
  const char* message = Loc_LocalizeTextMessage(text, "UI_SafeLocalizeTextMessage", 0);
  if (message) return message;
  char* copy = Loc_SharedCopyBuffer();
  I_strncpy(copy, text ? text : "", LOC_TEXT_SIZE);
  return copy;
}

int Loc_SubstituteParams(const char* text, const LocParams* params, char* output, int size) {
  if (size <= 0) return 0;
  if (!strstr(text, "&&")) {
    const size_t length = strnlen(text, static_cast<size_t>(size - 1));
    memcpy(output, text, length);
    output[length] = '\0';
    return static_cast<int>(length);
  }
  int length = 0;
  const int limit = size - 1;
  for (const char* p = text; *p && length < limit;) {
    if (!Loc_IsMarker(p)) {
      output[length++] = *p++;
      continue;
    }
    int d = p[2] - '0';
    p += 3;
    // A marker without a matching parameter, "&&0" included, disappears from the output.
    if (d < 1 || d > params->count || d > LOC_MAX_PARAMS) continue;
    // Inserted text is not scanned again, so a marker inside a value stays as written.
    for (const char* s = params->texts[d - 1]; s && *s && length < limit;) output[length++] = *s++;
  }
  output[length] = 0;
  Loc_BlinkGlyphs(output, size);
  return length;
}

static const char* Loc_FormatWithParams(const char* text, const LocParams& params) {
  char output[LOC_TEXT_SIZE];
  Loc_SubstituteParams(text, &params, output, sizeof(output));
  // The va copy is needed because output ends with this function.
  return va("%s", output);
}

const char* Loc_FormatWithInt(const char* text, int value) {
  char number[16];
  I_snprintf(number, sizeof(number), "%d", value);
  return Loc_FormatWithParams(text, LocParams{1, {number}});
}

const char* Loc_FormatWithString(const char* text, const char* value) {
  return Loc_FormatWithParams(text, LocParams{1, {value}});
}

const char* Loc_FormatWithInts(const char* text, int count, const int* values) {
  char numbers[LOC_MAX_PARAMS][16];
  // Values after the ninth are ignored, as a marker has a single digit.
  LocParams params = {count < LOC_MAX_PARAMS ? count : LOC_MAX_PARAMS, {}};
  for (int i = 0; i < params.count; i++) {
    I_snprintf(numbers[i], sizeof(numbers[i]), "%d", values[i]);
    params.texts[i] = numbers[i];
  }
  return Loc_FormatWithParams(text, params);
}

void Loc_BlinkGlyphs(char* text, int length) {
  if (Sys_GetTimeMs() % 1000 < LOC_BLINK_FROM_MS) return;
  for (int i = 0; i < length && text[i]; i++) {
    if (text[i] == 16) text[i] = 24;
    else if (text[i] == 17) text[i] = 25;
  }
}
