#include "ui/lui/lui_html.h"

#include <emmintrin.h>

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

// A selector applied to a style during one parse, and what it made of it: the tables and the
// fonts registered do not change while a parse runs, so the same pair gives the same style.
constexpr int HTML_STYLE_CACHE_SIZE = 16;

struct HtmlStyleCacheEntry {
  char selector[LUI_HTML_TAG_NAME_SIZE];
  LUIHtmlRun in;
  LUIHtmlRun out;
};

// A parse looks its two tables up once, not at every tag (the registry takes a lock).
struct HtmlGlobals {
  bool parsing;
  const StringTable* styles;
  const StringTable* boldFonts;
  HtmlStyleCacheEntry cache[HTML_STYLE_CACHE_SIZE];
  int cacheCount;
  int cacheNext;  // the entry a full cache gives up next
};
HtmlGlobals s_html;

// A table only once a zone has loaded it: the default table stands for none.
const StringTable* FindLoadedTable(const char* name) {
  if (!DB_FindXAssetEntry(ASSET_TYPE_STRINGTABLE, name) || DB_IsXAssetDefault(ASSET_TYPE_STRINGTABLE, name)) {
    return nullptr;
  }
  return static_cast<const StringTable*>(DB_FindXAssetHeader(ASSET_TYPE_STRINGTABLE, name, 0));
}

const StringTable* StyleTable() { return s_html.parsing ? s_html.styles : FindLoadedTable(LUI_HTML_STYLE_TABLE); }

const StringTable* BoldFontTable() {
  return s_html.parsing ? s_html.boldFonts : FindLoadedTable(LUI_HTML_BOLD_FONT_TABLE);
}

// For the length of one parse (parses do not nest: a parse calls no script).
struct ParseTables {
  ParseTables() {
    s_html.styles = FindLoadedTable(LUI_HTML_STYLE_TABLE);
    s_html.boldFonts = FindLoadedTable(LUI_HTML_BOLD_FONT_TABLE);
    s_html.cacheCount = 0;
    s_html.cacheNext = 0;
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

// Style rows mostly differ in their first byte or two: compared in place for the same reason.
bool SameText(const char* a, const char* b) {
  for (; *a == *b; ++a, ++b) {
    if (!*a) return true;
  }
  return false;
}

// Membership of a byte in a small set, one load instead of a chain of compares.
struct ByteSet {
  bool has[256];
};

constexpr ByteSet MakeByteSet(const char* bytes, int count) {
  ByteSet set = {};
  for (int i = 0; i < count; ++i) set.has[static_cast<unsigned char>(bytes[i])] = true;
  return set;
}

constexpr ByteSet kTagNameEnds = MakeByteSet(" >/", 4);  // and the terminator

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

// The kind of the name [name, name + length): the first name of "span", "br", "ul", "li", "b",
// "i", "p" that prefixes it, else a heading, else span. Only two bytes ever decide it.
[[gnu::always_inline]] inline int KindOfName(const char* name, size_t length) {
  if (length == 0) return LUI_HTML_SPAN;
  const char second = length > 1 ? name[1] : '\0';
  switch (name[0]) {
    case 'b':
      return second == 'r' ? LUI_HTML_BR : LUI_HTML_B;
    case 'u':
      return second == 'l' ? LUI_HTML_UL : LUI_HTML_SPAN;
    case 'l':
      return second == 'i' ? LUI_HTML_LI : LUI_HTML_SPAN;
    case 'i':
      return LUI_HTML_I;
    case 'p':
      return LUI_HTML_P;
    case 'h':
      return second >= '1' && second <= '6' ? LUI_HTML_H1 + (second - '1') : LUI_HTML_SPAN;
    default:
      return LUI_HTML_SPAN;
  }
}

// The bold font table's other column for a name found in `from`, or the name.
const char* MapFont(const char* name, int from, int to) {
  const StringTable* table = BoldFontTable();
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

// The selector [first, end), cut to its buffer, applied.
void ApplyNamedStyle(const char* first, const char* end, char* selector, int size, LUIHtmlRun* style) {
  CopyName(first, end, selector, size);
  LUI_ApplyHtmlStyle(selector, style);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

// The class attribute's names from just after its opening quote: where the text goes on.
const char* ReadClassNames(const char* p, LUIHtmlRun* style, const StringTable* styles) {
  if (!styles) {
    // No name can change the style: only the closing quote matters.
    const char* quote = strchr(p, '"');
    return quote ? quote + 1 : p + strlen(p);
  }
  char selector[LUI_HTML_CLASS_NAME_SIZE + 1];
  selector[0] = '.';
  for (;;) {
    p = SkipSpace(p);
    if (*p == '"') return p + 1;
    if (!*p) return p;
    const char* first = p;
    while (*p && *p != ' ' && *p != '"') ++p;
    CopyName(first, p, selector + 1, LUI_HTML_CLASS_NAME_SIZE);
    LUI_ApplyHtmlStyle(selector, style);
  }
}

// A class attribute at `text`: where the text goes on (`text` itself when there is none).
[[gnu::always_inline]] inline const char* ReadClass(const char* text, LUIHtmlRun* style, const StringTable* styles) {
  const char* p = SkipSpace(text);
  if (!StartsWith(p, "class")) return text;
  p = SkipSpace(p + 5);
  if (*p != '=') return text;
  p = SkipSpace(p + 1);
  if (*p != '"') return text;
  return ReadClassNames(p + 1, style, styles);
}

// The tag at `text` with the style table the parse uses (null: no style can change).
[[gnu::always_inline]] inline const char* ReadTag(const char* text, int* type, int* kind, LUIHtmlRun* style,
                                                  const StringTable* styles) {
  *type = LUI_HTML_NOT_A_TAG;
  *kind = LUI_HTML_SPAN;
  const char* p = text + 1;
  if (!*p) return p;
  char name[LUI_HTML_TAG_NAME_SIZE];
  if (*p == '/') {
    const char* close = p + 1;
    while (*close && *close != '>') ++close;
    if (!*close) return close;
    const size_t length = static_cast<size_t>(close - (p + 1));
    *kind = KindOfName(p + 1, length < sizeof(name) - 1 ? length : sizeof(name) - 1);
    *type = LUI_HTML_CLOSING;
    return close + 1;
  }
  const char* first = p;
  while (!kTagNameEnds.has[static_cast<unsigned char>(*p)]) ++p;
  *kind = KindOfName(first, static_cast<size_t>(p - first));
  if (styles) ApplyNamedStyle(first, p, name, sizeof(name), style);
  // Only a space can start a class attribute.
  if (*p == ' ') p = ReadClass(p, style, styles);
  const bool selfClosing = *p == '/';
  if (selfClosing) ++p;
  if (*p != '>') return p;
  *type = selfClosing ? LUI_HTML_SELF_CLOSING : LUI_HTML_OPENING;
  return p + 1;
}

struct StackEntry {
  int kind;
  LUIHtmlRun style;
};

// Scalars and pointers only, and every function on it inlined, so that it lives in registers.
struct ParseState {
  char* plain;
  int size;
  int used;
  LUIHtmlRun* runs;
  int maxRuns;
  int runCount;
  bool markerPending;
  // The open tags, and above the top the working style: a tag is parsed in the slot it is
  // pushed from, so that pushing copies nothing.
  StackEntry* stack;
  int depth;
  const StringTable* styles;
};

// Whole or not at all, with its terminator; false when it does not fit.
[[gnu::always_inline]] inline bool Append(ParseState* s, const char* bytes, int length) {
  if (s->size - s->used < length + 1) return false;
  memcpy(s->plain + s->used, bytes, static_cast<size_t>(length));
  s->used += length;
  s->plain[s->used] = '\0';
  return true;
}

[[gnu::always_inline]] inline void AppendMarker(ParseState* s, int index) {
  const int written = LUI_WriteHtmlRunMarker(s->plain + s->used, s->size - s->used, index);
  s->used += written;
  if (written) s->markerPending = true;
}

// The top of the stack becomes the current run: it replaces a run no text followed yet.
[[gnu::always_inline]] inline void SwitchRun(ParseState* s) {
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

struct TagText {
  const char* bytes;
  int length;
};

constexpr TagText TagTextOf(int type, int kind) {
  const bool heading = kind >= LUI_HTML_H1 && kind <= LUI_HTML_H6;
  if (type == LUI_HTML_OPENING && (kind == LUI_HTML_P || kind == LUI_HTML_UL)) return {"\n", 1};
  if (type == LUI_HTML_SELF_CLOSING && kind == LUI_HTML_BR) return {"\n", 1};
  if (type == LUI_HTML_OPENING && kind == LUI_HTML_LI) return {kBullet, sizeof(kBullet) - 1};
  if (type == LUI_HTML_CLOSING && (kind == LUI_HTML_P || kind == LUI_HTML_LI || heading)) return {"\n", 1};
  return {"", 0};
}

// The text each tag type and kind stands for, looked up once per tag.
struct TagTexts {
  TagText of[LUI_HTML_SELF_CLOSING + 1][LUI_HTML_H6 + 1];
};

constexpr TagTexts MakeTagTexts() {
  TagTexts texts = {};
  for (int type = 0; type <= LUI_HTML_SELF_CLOSING; ++type) {
    for (int kind = 0; kind <= LUI_HTML_H6; ++kind) texts.of[type][kind] = TagTextOf(type, kind);
  }
  return texts;
}

constexpr TagTexts kTagTexts = MakeTagTexts();

// The text a tag stands for; false when the plain text is full.
[[gnu::always_inline]] inline bool AppendTagText(ParseState* s, int type, int kind) {
  const TagText& text = kTagTexts.of[type][kind];
  return text.length == 0 || Append(s, text.bytes, text.length);
}

void ClearPadding(LUIHtmlRun* style) {
  // Stored only when it changes anything: a narrow store read back whole soon after stalls.
  uint32_t bits;
  memcpy(&bits, &style->paddingBottom, sizeof(bits));
  if (bits) style->paddingBottom = 0.0f;
}

// One tag at '<', parsed into the working style reset to the top of the stack; where parsing
// goes on, null when the plain text is full.
[[gnu::always_inline]] inline const char* ParseTag(ParseState* s, const char* p) {
  LUIHtmlRun* working = &s->stack[s->depth].style;
  // A closing tag changes no style: the reset only matters once it has popped the base entry.
  const bool closing = p[1] == '/';
  if (s->depth > 0 && !closing) {
    *working = s->stack[s->depth - 1].style;
    ClearPadding(working);
  }
  int type = LUI_HTML_NOT_A_TAG, kind = LUI_HTML_SPAN;
  const char* next = ReadTag(p, &type, &kind, working, s->styles);
  if (type == LUI_HTML_NOT_A_TAG) return next;
  if (type == LUI_HTML_OPENING && s->depth < LUI_HTML_STACK_SIZE) {
    s->stack[s->depth++].kind = kind;
  } else if (type == LUI_HTML_CLOSING && s->depth > 0) {
    // The popped entry's slot is the working style now: the top's style, reset.
    if (--s->depth == 0) ClearPadding(&s->stack[0].style);
  }
  SwitchRun(s);
  return AppendTagText(s, type, kind) ? next : nullptr;
}

// How many of the bytes [p, p + limit) are plain text, the first one always counted (an '&' that
// starts no entity is plain). Sixteen at a time while they lie inside the limit.
size_t PlainLength(const char* p, size_t limit) {
  size_t n = 1;
  const __m128i lastControl = _mm_set1_epi8(31);
  const __m128i less = _mm_set1_epi8('<');
  const __m128i amp = _mm_set1_epi8('&');
  while (n + 16 <= limit) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n));
    const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(b, lastControl), b);
    const __m128i stop = _mm_or_si128(control, _mm_or_si128(_mm_cmpeq_epi8(b, less), _mm_cmpeq_epi8(b, amp)));
    const int mask = _mm_movemask_epi8(stop);
    if (mask) return n + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    n += 16;
  }
  while (n < limit && IsPlainByte(p[n])) ++n;
  return n;
}

// n bytes for sizeof(Word) <= n <= 2 * sizeof(Word): a first and a last word, overlapping.
template <typename Word>
void CopyHeadAndTail(char* out, const char* in, size_t n) {
  Word head, tail;
  memcpy(&head, in, sizeof(Word));
  memcpy(&tail, in + n - sizeof(Word), sizeof(Word));
  memcpy(out, &head, sizeof(Word));
  memcpy(out + n - sizeof(Word), &tail, sizeof(Word));
}

// n bytes (n below 16 mostly) without a library call for the short ones.
void CopyBytes(char* out, const char* in, size_t n) {
  if (n >= 16) {
    memcpy(out, in, n);
  } else if (n >= 8) {
    CopyHeadAndTail<uint64_t>(out, in, n);
  } else if (n >= 4) {
    CopyHeadAndTail<uint32_t>(out, in, n);
  } else {
    for (size_t i = 0; i < n; ++i) out[i] = in[i];
  }
}

// Every field, the padding by its bits: a style is what the next selector is applied to.
bool SameStyle(const LUIHtmlRun& a, const LUIHtmlRun& b) {
  return memcmp(a.color, b.color, sizeof(a.color)) == 0 && a.font == b.font && a.bold == b.bold &&
         a.italic == b.italic && memcmp(&a.paddingBottom, &b.paddingBottom, sizeof(a.paddingBottom)) == 0;
}

HtmlStyleCacheEntry* FindCachedStyle(const char* selector, const LUIHtmlRun& in) {
  for (int i = 0; i < s_html.cacheCount; ++i) {
    HtmlStyleCacheEntry& entry = s_html.cache[i];
    if (SameStyle(entry.in, in) && SameText(entry.selector, selector)) return &entry;
  }
  return nullptr;
}

void CacheStyle(const char* selector, const LUIHtmlRun& in, const LUIHtmlRun& out) {
  // Selectors come from the parser's name buffers; a longer one is not worth keeping.
  if (strlen(selector) >= sizeof(s_html.cache[0].selector)) return;
  HtmlStyleCacheEntry* entry;
  if (s_html.cacheCount < HTML_STYLE_CACHE_SIZE) {
    entry = &s_html.cache[s_html.cacheCount++];
  } else {
    entry = &s_html.cache[s_html.cacheNext];
    s_html.cacheNext = (s_html.cacheNext + 1) % HTML_STYLE_CACHE_SIZE;
  }
  strcpy(entry->selector, selector);
  entry->in = in;
  entry->out = out;
}

// Every row of the selector, in table order.
void ApplyStyleRows(const StringTable* table, const char* selector, LUIHtmlRun* style) {
  const char* family = LUI_HTML_DEFAULT_FAMILY;
  int size = style->font ? R_GetFontPixelHeight(style->font) : LUI_HTML_DEFAULT_FONT_SIZE;
  const int rows = StringTable_GetRowCount(table);
  const int columns = StringTable_GetColumnCount(table);
  for (int row = 0; row < rows; ++row) {
    if (!SameText(StringTable_GetColumnValueForRow(table, row, 0), selector)) continue;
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

}  // namespace

int LUI_HtmlTagKind(const char* name) { return KindOfName(name, name[0] ? (name[1] ? 2 : 1) : 0); }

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
  const StringTable* table = BoldFontTable();
  if (!table || !name || StringTable_GetColumnCount(table) < 2) return false;
  const int rows = StringTable_GetRowCount(table);
  for (int row = 0; row < rows; ++row) {
    if (I_stricmp(StringTable_GetColumnValueForRow(table, row, 1), name) == 0) return true;
  }
  return false;
}

void LUI_ApplyHtmlStyle(const char* selector, LUIHtmlRun* style) {
  const StringTable* table = StyleTable();
  if (!table) return;
  HtmlStyleCacheEntry* entry = s_html.parsing ? FindCachedStyle(selector, *style) : nullptr;
  if (entry) {
    *style = entry->out;
    return;
  }
  const LUIHtmlRun in = *style;
  ApplyStyleRows(table, selector, style);
  if (s_html.parsing) CacheStyle(selector, in, *style);
}

void LUI_ParseHtmlClass(const char* text, LUIHtmlRun* style, const char** continuation) {
  *continuation = ReadClass(text, style, StyleTable());
}

void LUI_ParseHtmlTag(const char* text, int* type, int* kind, LUIHtmlRun* style, const char** continuation) {
  *continuation = ReadTag(text, type, kind, style, StyleTable());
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
  StackEntry stack[LUI_HTML_STACK_SIZE + 1];
  ParseState s = {};
  s.plain = plain;
  s.size = plainSize;
  s.runs = runs;
  s.maxRuns = runs ? maxRuns : 0;
  s.stack = stack;
  s.styles = s_html.styles;
  plain[0] = '\0';
  LUIHtmlRun working = *base;
  LUI_ApplyHtmlStyle("body", &working);
  if (working.font && LUI_IsBoldFont(working.font->name)) working.bold = 1;
  stack[s.depth++] = {LUI_HTML_SPAN, working};
  if (s.maxRuns > 0) {
    runs[0] = working;
    AppendMarker(&s, 0);
    s.runCount = 1;
  }
  const char* p = text ? text : "";
  // The end is known once, so that plain text can be scanned in blocks without reading past it.
  const char* end = p + strlen(p);
  while (p < end && s.size - s.used >= 2) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c < 32) {
      ++p;
    } else if (c == '<') {
      if (p + 1 == end) break;
      p = ParseTag(&s, p);
      if (!p) break;
    } else if (c == '&' && (p[1] == 'l' || p[1] == 'g') && p[2] == 't' && p[3] == ';') {
      s.plain[s.used++] = p[1] == 'l' ? '<' : '>';
      s.plain[s.used] = '\0';
      s.markerPending = false;
      p += 4;
    } else {
      // A stretch of plain bytes goes in one copy, as far as it fits.
      size_t limit = static_cast<size_t>(s.size - s.used - 1);
      if (limit > static_cast<size_t>(end - p)) limit = static_cast<size_t>(end - p);
      const size_t length = PlainLength(p, limit);
      CopyBytes(s.plain + s.used, p, length);
      s.used += static_cast<int>(length);
      s.plain[s.used] = '\0';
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
