#include "ui/lui/lui_html.h"

#include <cstdlib>
#include <cstring>

#include "core/text/q_string.h"
#include "database/db_assettypes.h"
#include "database/db_registry.h"
#include "database/db_stringtable.h"
#include "render/resources/r_font.h"

namespace {

constexpr char kMarkerAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
static_assert(sizeof(kMarkerAlphabet) - 1 == LUI_HTML_MARKER_COUNT);
constexpr char kBullet[] = " \xe2\x80\xa2 ";  // space, U+2022, space

// A parse looks its two tables up once, not at every tag (the registry takes a lock).
struct HtmlGlobals {
  bool parsing;
  const StringTable* styles;
  const StringTable* boldFonts;
};
HtmlGlobals s_html;

// A table only once a zone has loaded it: the default table stands for none.
const StringTable* FindLoadedTable(const char* name) {
  if (!DB_FindXAssetEntry(ASSET_TYPE_STRINGTABLE, name) || DB_IsXAssetDefault(ASSET_TYPE_STRINGTABLE, name)) {
    return nullptr;
  }
  return static_cast<const StringTable*>(DB_FindXAssetHeader(ASSET_TYPE_STRINGTABLE, name, 0));
}

const StringTable* LoadedTable(const char* name) {
  if (s_html.parsing) return strcmp(name, LUI_HTML_STYLE_TABLE) == 0 ? s_html.styles : s_html.boldFonts;
  return FindLoadedTable(name);
}

// For the length of one parse (parses do not nest: a parse calls no script).
struct ParseTables {
  ParseTables() {
    s_html.styles = FindLoadedTable(LUI_HTML_STYLE_TABLE);
    s_html.boldFonts = FindLoadedTable(LUI_HTML_BOLD_FONT_TABLE);
    s_html.parsing = true;
  }
  ~ParseTables() { s_html.parsing = false; }
  ParseTables(const ParseTables&) = delete;
  ParseTables& operator=(const ParseTables&) = delete;
};

int MarkerIndex(char c) {
  const char* at = c ? strchr(kMarkerAlphabet, c) : nullptr;
  return at ? static_cast<int>(at - kMarkerAlphabet) : 0;
}

// A short prefix compared in place (the library call costs more than the few bytes).
bool StartsWith(const char* text, const char* prefix) {
  for (; *prefix; ++text, ++prefix) {
    if (*text != *prefix) return false;
  }
  return true;
}

bool IsPlainByte(char c) { return static_cast<unsigned char>(c) >= 32 && c != '<' && c != '&'; }

bool IsHtmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

const char* SkipSpace(const char* p) {
  while (IsHtmlSpace(*p)) ++p;
  return p;
}

// A name of [first, end) into a buffer of `size`, cut to fit.
void CopyName(const char* first, const char* end, char* out, int size) {
  size_t length = static_cast<size_t>(end - first);
  if (length > static_cast<size_t>(size - 1)) length = static_cast<size_t>(size - 1);
  memcpy(out, first, length);
  out[length] = '\0';
}

// The bold font table's other column for a name found in `from`, or the name.
const char* MapFont(const char* name, int from, int to) {
  const StringTable* table = LoadedTable(LUI_HTML_BOLD_FONT_TABLE);
  if (!table || !name || StringTable_GetColumnCount(table) < 2) return name;
  const int rows = StringTable_GetRowCount(table);
  for (int row = 0; row < rows; ++row) {
    if (I_stricmp(StringTable_GetColumnValueForRow(table, row, from), name) == 0) {
      return StringTable_GetColumnValueForRow(table, row, to);
    }
  }
  return name;
}

void ApplyProperty(const char* property, const char* value, LUIHtmlRun* style, const char** family, int* size) {
  if (strcmp(property, "font-family") == 0) {
    *family = value;
  } else if (strcmp(property, "font-size") == 0) {
    // A size the renderer cannot draw keeps the one before.
    const int n = atoi(value);
    if (n > 0) *size = n;
  } else if (strcmp(property, "font-weight") == 0) {
    if (strcmp(value, "bold") == 0) style->bold = 1;
    if (strcmp(value, "normal") == 0) style->bold = 0;
  } else if (strcmp(property, "font-style") == 0) {
    if (strcmp(value, "italic") == 0) style->italic = 1;
    if (strcmp(value, "normal") == 0) style->italic = 0;
  } else if (strcmp(property, "color") == 0) {
    LUI_ParseHtmlColor(value, style->color);
  } else if (strcmp(property, "padding-bottom") == 0) {
    style->paddingBottom = static_cast<float>(atof(value));
  }
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

struct StackEntry {
  int kind;
  LUIHtmlRun style;
};

struct ParseState {
  char* plain;
  int size;
  int used;
  LUIHtmlRun* runs;
  int maxRuns;
  int runCount;
  bool markerPending;
  StackEntry stack[LUI_HTML_STACK_SIZE];
  int depth;
};

// Whole or not at all, with its terminator; false when it does not fit.
bool Append(ParseState* s, const char* bytes, int length) {
  if (s->size - s->used < length + 1) return false;
  memcpy(s->plain + s->used, bytes, static_cast<size_t>(length));
  s->used += length;
  s->plain[s->used] = '\0';
  return true;
}

void AppendMarker(ParseState* s, int index) {
  const int written = LUI_WriteHtmlRunMarker(s->plain + s->used, s->size - s->used, index);
  s->used += written;
  if (written) s->markerPending = true;
}

// The top of the stack becomes the current run: it replaces a run no text followed yet.
void SwitchRun(ParseState* s) {
  if (s->runCount >= s->maxRuns || s->depth == 0) return;
  const LUIHtmlRun& top = s->stack[s->depth - 1].style;
  if (s->markerPending) {
    s->runs[s->runCount - 1] = top;
    return;
  }
  s->runs[s->runCount] = top;
  AppendMarker(s, s->runCount);
  s->runCount++;
}

// The text a tag stands for; false when the plain text is full.
bool AppendTagText(ParseState* s, int type, int kind) {
  const bool heading = kind >= LUI_HTML_H1 && kind <= LUI_HTML_H6;
  if (type == LUI_HTML_OPENING && (kind == LUI_HTML_P || kind == LUI_HTML_UL)) return Append(s, "\n", 1);
  if (type == LUI_HTML_SELF_CLOSING && kind == LUI_HTML_BR) return Append(s, "\n", 1);
  if (type == LUI_HTML_OPENING && kind == LUI_HTML_LI) return Append(s, kBullet, sizeof(kBullet) - 1);
  if (type == LUI_HTML_CLOSING && (kind == LUI_HTML_P || kind == LUI_HTML_LI || heading)) return Append(s, "\n", 1);
  return true;
}

// One tag at '<'; where parsing goes on, null when the plain text is full.
const char* ParseTag(ParseState* s, const char* p, LUIHtmlRun* working) {
  if (s->depth > 0) {
    *working = s->stack[s->depth - 1].style;
    working->paddingBottom = 0.0f;
  }
  int type = LUI_HTML_NOT_A_TAG, kind = LUI_HTML_SPAN;
  const char* next = p;
  LUI_ParseHtmlTag(p, &type, &kind, working, &next);
  if (type == LUI_HTML_NOT_A_TAG) return next;
  if (type == LUI_HTML_OPENING && s->depth < LUI_HTML_STACK_SIZE) {
    s->stack[s->depth++] = {kind, *working};
  } else if (type == LUI_HTML_CLOSING && s->depth > 0) {
    s->depth--;
  }
  SwitchRun(s);
  return AppendTagText(s, type, kind) ? next : nullptr;
}

}  // namespace

int LUI_HtmlTagKind(const char* name) {
  static const struct {
    const char* prefix;
    int kind;
  } kKinds[] = {
      {"span", LUI_HTML_SPAN}, {"br", LUI_HTML_BR}, {"ul", LUI_HTML_UL}, {"li", LUI_HTML_LI},
      {"b", LUI_HTML_B},       {"i", LUI_HTML_I},   {"p", LUI_HTML_P},
  };
  for (const auto& k : kKinds) {
    if (StartsWith(name, k.prefix)) return k.kind;
  }
  if (name[0] == 'h' && name[1] >= '1' && name[1] <= '6') return LUI_HTML_H1 + (name[1] - '1');
  return LUI_HTML_SPAN;
}

void LUI_ParseHtmlColor(const char* text, uint8_t* color) {
  if (!text || text[0] != '#' || strlen(text) != 7) {
    memset(color, 255, 4);
    return;
  }
  for (int i = 0; i < 3; ++i) color[i] = static_cast<uint8_t>(HexDigit(text[1 + 2 * i]) * 16 + HexDigit(text[2 + 2 * i]));
  color[3] = 255;
}

const char* LUI_GetBoldFont(const char* name) { return MapFont(name, 0, 1); }

const char* LUI_GetRegularFont(const char* name) { return MapFont(name, 1, 0); }

bool LUI_IsBoldFont(const char* name) {
  const StringTable* table = LoadedTable(LUI_HTML_BOLD_FONT_TABLE);
  if (!table || !name || StringTable_GetColumnCount(table) < 2) return false;
  const int rows = StringTable_GetRowCount(table);
  for (int row = 0; row < rows; ++row) {
    if (I_stricmp(StringTable_GetColumnValueForRow(table, row, 1), name) == 0) return true;
  }
  return false;
}

void LUI_ApplyHtmlStyle(const char* selector, LUIHtmlRun* style) {
  const StringTable* table = LoadedTable(LUI_HTML_STYLE_TABLE);
  if (!table) return;
  const char* family = LUI_HTML_DEFAULT_FAMILY;
  int size = style->font ? R_GetFontPixelHeight(style->font) : LUI_HTML_DEFAULT_FONT_SIZE;
  const int rows = StringTable_GetRowCount(table);
  const int columns = StringTable_GetColumnCount(table);
  for (int row = 0; row < rows; ++row) {
    if (strcmp(StringTable_GetColumnValueForRow(table, row, 0), selector) != 0) continue;
    for (int c = 1; c + 1 < columns; c += 2) {
      const char* property = StringTable_GetColumnValueForRow(table, row, c);
      const char* value = StringTable_GetColumnValueForRow(table, row, c + 1);
      if (property[0] && value[0]) ApplyProperty(property, value, style, &family, &size);
    }
    if (style->bold == 1) family = LUI_GetBoldFont(family);
    if (style->bold == 0) family = LUI_GetRegularFont(family);
    style->font = R_RegisterFont(family, size);
  }
}

void LUI_ParseHtmlClass(const char* text, LUIHtmlRun* style, const char** continuation) {
  *continuation = text;
  const char* p = SkipSpace(text);
  if (!StartsWith(p, "class")) return;
  p = SkipSpace(p + 5);
  if (*p != '=') return;
  p = SkipSpace(p + 1);
  if (*p != '"') return;
  ++p;
  char selector[LUI_HTML_CLASS_NAME_SIZE + 1];
  selector[0] = '.';
  for (;;) {
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') ++p;
    if (*p == '"') {
      *continuation = p + 1;
      return;
    }
    if (!*p) break;
    const char* first = p;
    while (*p && *p != ' ' && *p != '"') ++p;
    CopyName(first, p, selector + 1, LUI_HTML_CLASS_NAME_SIZE);
    LUI_ApplyHtmlStyle(selector, style);
  }
  *continuation = p;
}

void LUI_ParseHtmlTag(const char* text, int* type, int* kind, LUIHtmlRun* style, const char** continuation) {
  *type = LUI_HTML_NOT_A_TAG;
  *kind = LUI_HTML_SPAN;
  char name[LUI_HTML_TAG_NAME_SIZE];
  const char* p = text + 1;
  if (!*p) {
    *continuation = p;
    return;
  }
  if (*p == '/') {
    const char* close = strchr(p + 1, '>');
    if (!close) {
      *continuation = p + strlen(p);
      return;
    }
    CopyName(p + 1, close, name, sizeof(name));
    *kind = LUI_HtmlTagKind(name);
    *type = LUI_HTML_CLOSING;
    *continuation = close + 1;
    return;
  }
  const char* first = p;
  while (*p && *p != ' ' && *p != '>' && *p != '/') ++p;
  CopyName(first, p, name, sizeof(name));
  *kind = LUI_HtmlTagKind(name);
  LUI_ApplyHtmlStyle(name, style);
  LUI_ParseHtmlClass(p, style, &p);
  const bool selfClosing = *p == '/';
  if (selfClosing) ++p;
  if (*p != '>') {
    *continuation = p;
    return;
  }
  *type = selfClosing ? LUI_HTML_SELF_CLOSING : LUI_HTML_OPENING;
  *continuation = p + 1;
}

int LUI_WriteHtmlRunMarker(char* out, int room, int index) {
  if (room < 3 || index < 0 || index >= LUI_HTML_MARKER_COUNT) return 0;
  out[0] = LUI_HTML_MARKER;
  out[1] = kMarkerAlphabet[index];
  out[2] = '\0';
  return 2;
}

void LUI_ParseHtml(const char* text, const LUIHtmlRun* base, char* plain, int plainSize, LUIHtmlRun* runs,
                   int maxRuns, int* runCount) {
  *runCount = 0;
  if (!plain || plainSize <= 0) return;
  const ParseTables tables;
  ParseState s = {};
  s.plain = plain;
  s.size = plainSize;
  s.runs = runs;
  s.maxRuns = runs ? maxRuns : 0;
  plain[0] = '\0';
  LUIHtmlRun working = *base;
  LUI_ApplyHtmlStyle("body", &working);
  if (working.font && LUI_IsBoldFont(working.font->name)) working.bold = 1;
  s.stack[s.depth++] = {LUI_HTML_SPAN, working};
  if (s.maxRuns > 0) {
    runs[0] = working;
    AppendMarker(&s, 0);
    s.runCount = 1;
  }
  const char* p = text ? text : "";
  while (*p && s.size - s.used >= 2) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c < 32) {
      ++p;
    } else if (c == '<') {
      if (!p[1]) break;
      p = ParseTag(&s, p, &working);
      if (!p) break;
    } else if (c == '&' && (StartsWith(p, "&lt;") || StartsWith(p, "&gt;"))) {
      Append(&s, p[1] == 'l' ? "<" : ">", 1);
      s.markerPending = false;
      p += 4;
    } else {
      // A stretch of plain bytes goes in one copy, as far as it fits; an '&' that starts no
      // entity is one of them.
      const size_t room = static_cast<size_t>(s.size - s.used - 1);
      size_t length = 1;
      while (length < room && IsPlainByte(p[length])) ++length;
      Append(&s, p, static_cast<int>(length));
      s.markerPending = false;
      p += length;
    }
  }
  *runCount = s.runCount;
}

const char* LUI_NextHtmlPiece(const char* line, char* piece, int pieceSize, int* runIndex) {
  *runIndex = -1;
  const char* p = line;
  while (*p == LUI_HTML_MARKER) {
    if (!p[1]) {
      *runIndex = 0;
      if (pieceSize > 0) piece[0] = '\0';
      return p + 1;
    }
    *runIndex = MarkerIndex(p[1]);
    p += 2;
  }
  const char* end = strchr(p, LUI_HTML_MARKER);
  if (!end) end = p + strlen(p);
  if (pieceSize > 0) CopyName(p, end, piece, pieceSize);
  return end;
}

float LUI_GetHtmlLineHeight(const char* line, float basePixelHeight, const LUIHtmlRun* runs, int runCount) {
  float height = basePixelHeight;
  for (const char* p = line; *p && *p != '\n' && *p != '\r'; ++p) {
    if (*p != LUI_HTML_MARKER) continue;
    const char next = p[1];
    // A marker with nothing after it on the line starts no text.
    if (!next || next == '\n' || next == '\r' || !p[2] || p[2] == '\n' || p[2] == '\r') break;
    const int index = MarkerIndex(next);
    ++p;
    if (index >= runCount || !runs[index].font) continue;
    const float h = static_cast<float>(R_GetFontPixelHeight(runs[index].font));
    if (h > height) height = h;
  }
  return height;
}

void LUI_EscapeHtml(const char* text, char* out, int size, char** end) {
  int used = 0;
  *end = out;
  for (const char* p = text; *p && size - used >= 2; ++p) {
    const char* entity = *p == '<' ? "&lt;" : *p == '>' ? "&gt;" : nullptr;
    const int length = entity ? 4 : 1;
    if (used + length + 1 > size) continue;
    memcpy(out + used, entity ? entity : p, static_cast<size_t>(length));
    used += length;
    out[used] = '\0';
    *end = out + used;
  }
}
