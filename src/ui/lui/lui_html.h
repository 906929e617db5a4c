#pragma once
// Rich text: a small HTML subset (fonts, weight, slant, colour, line breaks, bullets) parsed into
// plain text with two-byte run markers and a table of run styles, which the line wrapper and the
// text drawing cut each line by.

#include <cstdint>

#include "core/text/html_escape.h"

struct FontHandle;

// One run's style.
struct LUIHtmlRun {
  uint8_t color[4];  // red, green, blue, alpha
  const FontHandle* font;
  int32_t bold;
  int32_t italic;
  float paddingBottom;
};
static_assert(sizeof(LUIHtmlRun) == 32);
static_assert(__builtin_offsetof(LUIHtmlRun, font) == 8 && __builtin_offsetof(LUIHtmlRun, bold) == 16 &&
              __builtin_offsetof(LUIHtmlRun, italic) == 20 && __builtin_offsetof(LUIHtmlRun, paddingBottom) == 24);

constexpr char LUI_HTML_STYLE_TABLE[] = "ui/htmlStyle.csv";
constexpr char LUI_HTML_BOLD_FONT_TABLE[] = "ui/htmlBoldFontMapping.csv";
constexpr char LUI_HTML_DEFAULT_FAMILY[] = "fonts/default.otf";
constexpr int LUI_HTML_DEFAULT_FONT_SIZE = 24;
constexpr int LUI_HTML_PLAIN_SIZE = 4096;
constexpr int LUI_HTML_MAX_RUNS = 256;
constexpr int LUI_HTML_STACK_SIZE = 32;
constexpr int LUI_HTML_MARKER_COUNT = 64;  // run indices a marker can name
constexpr int LUI_HTML_TAG_NAME_SIZE = 96;
constexpr int LUI_HTML_CLASS_NAME_SIZE = 71;
constexpr int LUI_HTML_PIECE_SIZE = 1024;
constexpr char LUI_HTML_MARKER = '~';

enum LUIHtmlTagType { LUI_HTML_NOT_A_TAG, LUI_HTML_OPENING, LUI_HTML_CLOSING, LUI_HTML_SELF_CLOSING };

enum LUIHtmlTagKind {
  LUI_HTML_SPAN = 0,
  LUI_HTML_UL = 1,
  LUI_HTML_LI = 2,
  LUI_HTML_BR = 3,
  LUI_HTML_B = 4,
  LUI_HTML_I = 5,
  LUI_HTML_P = 6,
  LUI_HTML_H1 = 7,
  LUI_HTML_H6 = 12,
};

// The text into plain text (plainSize bytes, terminated) and up to maxRuns runs; the run count
// reached is reported even when the plain text fills up.
void LUI_ParseHtml(const char* text, const LUIHtmlRun* base, char* plain, int plainSize, LUIHtmlRun* runs,
                   int maxRuns, int* runCount);
// Every style-table row of that selector, in table order.
void LUI_ApplyHtmlStyle(const char* selector, LUIHtmlRun* style);
// At a '<': the tag's type and kind, its selector and class applied to style, where the text goes on.
void LUI_ParseHtmlTag(const char* text, int* type, int* kind, LUIHtmlRun* style, const char** continuation);
// An optional class attribute: each of its names applied as ".name".
void LUI_ParseHtmlClass(const char* text, LUIHtmlRun* style, const char** continuation);
int LUI_HtmlTagKind(const char* name);
// "#RRGGBB" as opaque bytes; anything else is opaque white.
void LUI_ParseHtmlColor(const char* text, uint8_t* color);
const char* LUI_GetBoldFont(const char* name);
const char* LUI_GetRegularFont(const char* name);
bool LUI_IsBoldFont(const char* name);
// The two marker bytes (and a terminator); 0 when room < 3 or the index cannot be marked.
int LUI_WriteHtmlRunMarker(char* out, int room, int index);
// The next piece of a line: its text up to the next marker, the run the markers before it name
// (-1 when none precede it), and where the piece after it starts.
const char* LUI_NextHtmlPiece(const char* line, char* piece, int pieceSize, int* runIndex);
// The tallest font among the base height and the runs marked on the line.
float LUI_GetHtmlLineHeight(const char* line, float basePixelHeight, const LUIHtmlRun* runs, int runCount);
