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

// Searches over [p, end), where end is the text's terminator: sixteen bytes at a time while a
// whole block lies before the end, never reading past it.
[[gnu::always_inline]] inline __m128i LoadBlock(const char* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

[[gnu::always_inline]] inline int ByteMask(__m128i block, char c) {
  return _mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_set1_epi8(c)));
}

// The first c in [p, end), or end.
[[gnu::always_inline]] inline const char* FindByte(const char* p, const char* end, char c) {
  for (; end - p >= 16; p += 16) {
    const int mask = ByteMask(LoadBlock(p), c);
    if (mask) return p + __builtin_ctz(static_cast<unsigned>(mask));
  }
  while (p < end && *p != c) ++p;
  return p;
}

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

// The kind of a name from its first two bytes: the first name of "span", "br", "ul", "li", "b",
// "i", "p" that prefixes it, else a heading, else span. `second` is whatever byte follows a
// one-byte name (a tag's '>', ' ', '/' or the terminator), which extends no prefix.
[[gnu::always_inline]] inline int KindOfBytes(char first, char second) {
  // Compares rather than a jump table: a text's tag kinds follow no pattern an indirect jump's
  // prediction learns.
  if (first == 'b') return second == 'r' ? LUI_HTML_BR : LUI_HTML_B;
  if (first == 'p') return LUI_HTML_P;
  if (first == 'i') return LUI_HTML_I;
  if (first == 'l') return second == 'i' ? LUI_HTML_LI : LUI_HTML_SPAN;
  if (first == 'u') return second == 'l' ? LUI_HTML_UL : LUI_HTML_SPAN;
  if (first == 'h') return second >= '1' && second <= '6' ? LUI_HTML_H1 + (second - '1') : LUI_HTML_SPAN;
  return LUI_HTML_SPAN;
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

// The class attribute's names from just after its opening quote, each applied from the loaded
// style table: where the text goes on.
const char* ReadClassNames(const char* p, LUIHtmlRun* style) {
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

[[gnu::always_inline]] inline uint64_t LoadWord(const char* p) {
  uint64_t word;
  memcpy(&word, p, sizeof(word));
  return word;
}

constexpr uint64_t WordOf(const char* text) {
  uint64_t word = 0;
  for (int i = 0; i < 8 && text[i]; ++i) word |= static_cast<uint64_t>(static_cast<unsigned char>(text[i])) << (8 * i);
  return word;
}

// A class attribute at `text`: where the text goes on (`text` itself when there is none).
[[gnu::always_inline]] inline const char* ReadClass(const char* text, const char* end, LUIHtmlRun* style,
                                                    const StringTable* styles) {
  const char* p;
  if (end - text >= 8 && LoadWord(text) == WordOf(" class=\"")) {
    // The usual spelling, in one compare.
    p = text + 7;
  } else {
    p = SkipSpace(text);
    if (!StartsWith(p, "class")) return text;
    p = SkipSpace(p + 5);
    if (*p != '=') return text;
    p = SkipSpace(p + 1);
    if (*p != '"') return text;
  }
  if (styles) return ReadClassNames(p + 1, style);
  // No name can change the style: only the closing quote matters.
  const char* quote = FindByte(p + 1, end, '"');
  return quote < end ? quote + 1 : end;
}

// The tag at `text`, whose terminator is at `end`, with the style table the parse uses (null: no
// style can change).
[[gnu::always_inline]] inline const char* ReadTag(const char* text, const char* end, int* type, int* kind,
                                                  LUIHtmlRun* style, const StringTable* styles) {
  *type = LUI_HTML_NOT_A_TAG;
  *kind = LUI_HTML_SPAN;
  const char* p = text + 1;
  if (!*p) return p;
  char name[LUI_HTML_TAG_NAME_SIZE];
  if (*p == '/') {
    const char* close = p + 1;
    while (*close && *close != '>') ++close;
    if (!*close) return close;
    // The name's first two bytes can be read: the '>' at least follows it.
    *kind = KindOfBytes(p[1], p[2]);
    *type = LUI_HTML_CLOSING;
    return close + 1;
  }
  const char* first = p;
  while (!kTagNameEnds.has[static_cast<unsigned char>(*p)]) ++p;
  // The first byte is not the terminator (checked above), so the second can be read.
  *kind = KindOfBytes(first[0], first[1]);
  if (styles) ApplyNamedStyle(first, p, name, sizeof(name), style);
  // Only a space can start a class attribute.
  if (*p == ' ') p = ReadClass(p, end, style, styles);
  const bool selfClosing = *p == '/';
  if (selfClosing) ++p;
  if (*p != '>') return p;
  *type = selfClosing ? LUI_HTML_SELF_CLOSING : LUI_HTML_OPENING;
  return p + 1;
}

// A tag's text kept in a word, so that it is stored in one move.
struct TagText {
  char bytes[8];
  int length;
};

constexpr TagText MakeTagText(const char* text) {
  TagText t = {};
  while (text[t.length]) {
    t.bytes[t.length] = text[t.length];
    ++t.length;
  }
  return t;
}

constexpr TagText TagTextOf(int type, int kind) {
  const bool heading = kind >= LUI_HTML_H1 && kind <= LUI_HTML_H6;
  if (type == LUI_HTML_OPENING && (kind == LUI_HTML_P || kind == LUI_HTML_UL)) return MakeTagText("\n");
  if (type == LUI_HTML_SELF_CLOSING && kind == LUI_HTML_BR) return MakeTagText("\n");
  if (type == LUI_HTML_OPENING && kind == LUI_HTML_LI) return MakeTagText(kBullet);
  if (type == LUI_HTML_CLOSING && (kind == LUI_HTML_P || kind == LUI_HTML_LI || heading)) return MakeTagText("\n");
  return MakeTagText("");
}
static_assert(sizeof(kBullet) - 1 < sizeof(TagText::bytes));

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

void ClearPadding(LUIHtmlRun* style) {
  // Stored only when it changes anything: a narrow store read back whole soon after stalls.
  uint32_t bits;
  memcpy(&bits, &style->paddingBottom, sizeof(bits));
  if (bits) style->paddingBottom = 0.0f;
}

// The plain bytes at p copied to out, at most limit of them, the first one always (an '&' that
// starts no entity is plain); how many. While a whole block of sixteen lies inside the limit it
// is stored whole and the count taken from it: the bytes stored past the count lie inside the
// limit, and the text written next or the terminator covers them.
[[gnu::always_inline]] inline size_t CopyPlain(char* out, const char* p, size_t limit) {
  const __m128i lastControl = _mm_set1_epi8(31);
  const __m128i less = _mm_set1_epi8('<');
  const __m128i amp = _mm_set1_epi8('&');
  size_t n = 0;
  int first = ~1;  // the first byte's own stop does not count
  while (n + 16 <= limit) {
    const __m128i b = LoadBlock(p + n);
    const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(b, lastControl), b);
    const __m128i stop = _mm_or_si128(control, _mm_or_si128(_mm_cmpeq_epi8(b, less), _mm_cmpeq_epi8(b, amp)));
    const int mask = _mm_movemask_epi8(stop) & first;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + n), b);
    if (mask) return n + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    first = ~0;
    n += 16;
  }
  if (n == 0 && limit > 0) out[n++] = p[0];
  while (n < limit && IsPlainByte(p[n])) {
    out[n] = p[n];
    ++n;
  }
  return n;
}

// "&lt;" or "&gt;" at p, never read past the terminator at end.
[[gnu::always_inline]] inline bool IsEntity(const char* p, const char* end) {
  if (end - p >= 4) {
    uint32_t word;
    memcpy(&word, p, sizeof(word));
    return word == static_cast<uint32_t>(WordOf("&lt;")) || word == static_cast<uint32_t>(WordOf("&gt;"));
  }
  return (p[1] == 'l' || p[1] == 'g') && p[2] == 't' && p[3] == ';';
}

// Every field, the padding by its bits: a style is what the next selector is applied to.
bool SameStyle(const LUIHtmlRun& a, const LUIHtmlRun& b) {
  return memcmp(a.color, b.color, sizeof(a.color)) == 0 && a.font == b.font && a.bold == b.bold &&
         a.italic == b.italic && memcmp(&a.paddingBottom, &b.paddingBottom, sizeof(a.paddingBottom)) == 0;
}

HtmlStyleCacheEntry* FindCachedStyle(const char* selector, const LUIHtmlRun& in) {
  for (int i = 0; i < s_html.cacheCount; ++i) {
    HtmlStyleCacheEntry& entry = s_html.cache[i];
    if (SameText(entry.selector, selector) && SameStyle(entry.in, in)) return &entry;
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

int LUI_HtmlTagKind(const char* name) { return name[0] ? KindOfBytes(name[0], name[1]) : LUI_HTML_SPAN; }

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
  *continuation = ReadClass(text, text + strlen(text), style, StyleTable());
}

void LUI_ParseHtmlTag(const char* text, int* type, int* kind, LUIHtmlRun* style, const char** continuation) {
  *continuation = ReadTag(text, text + strlen(text), type, kind, style, StyleTable());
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
  const StringTable* const styles = s_html.styles;
  plain[0] = '\0';
  const char* p = text ? text : "";
  // The end is known once, so that the text can be searched in blocks without reading past it.
  const char* const end = p + strlen(p);
  // Locals only, so that the loop keeps them in registers. The bytes written stay below
  // plainSize - 1 until the terminator goes in at the end.
  const int size = plainSize;
  int used = 0;
  const int runLimit = runs ? maxRuns : 0;
  int count = 0;
  bool markerPending = false;  // the last run's marker has no text after it yet
  // The open tags' styles, and above the top the working style: a tag is parsed in the slot it
  // is pushed from, so that pushing copies nothing.
  LUIHtmlRun stack[LUI_HTML_STACK_SIZE + 1];
  int depth = 0;
  const auto appendMarker = [&](int index) {
    if (size - used < 3 || index >= LUI_HTML_MARKER_COUNT) return;
    plain[used] = LUI_HTML_MARKER;
    plain[used + 1] = kMarkerAlphabet[index];
    used += 2;
    markerPending = true;
  };
  LUIHtmlRun working = *base;
  LUI_ApplyHtmlStyle("body", &working);
  if (working.font && LUI_IsBoldFont(working.font->name)) working.bold = 1;
  stack[depth++] = working;
  if (runLimit > 0) {
    runs[0] = working;
    appendMarker(0);
    count = 1;
  }
  while (p < end && size - used >= 2) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c == '<') {
      if (p + 1 == end) break;
      // The working style starts as the top's, reset; a closing tag changes no style, and the
      // reset matters for it only once it has popped the base entry.
      LUIHtmlRun* slot = &stack[depth];
      if (depth > 0 && p[1] != '/') {
        *slot = stack[depth - 1];
        ClearPadding(slot);
      }
      int type, kind;
      p = ReadTag(p, end, &type, &kind, slot, styles);
      if (type == LUI_HTML_NOT_A_TAG) continue;
      if (type == LUI_HTML_OPENING) {
        if (depth < LUI_HTML_STACK_SIZE) ++depth;
      } else if (type == LUI_HTML_CLOSING && depth > 0) {
        // The popped entry's slot is the working style now: the top's style, reset.
        if (--depth == 0) ClearPadding(&stack[0]);
      }
      // The top becomes the current run; it replaces a run no text followed yet.
      if (count < runLimit && depth > 0) {
        if (markerPending) {
          runs[count - 1] = stack[depth - 1];
        } else {
          runs[count] = stack[depth - 1];
          appendMarker(count);
          count++;
        }
      }
      const TagText& tagText = kTagTexts.of[type][kind];
      if (tagText.length) {
        const int room = size - used;
        if (room < tagText.length + 1) break;
        // The whole word where it fits: the bytes past the text are covered by what comes next
        // or the terminator.
        if (room >= static_cast<int>(sizeof(tagText.bytes))) {
          memcpy(plain + used, tagText.bytes, sizeof(tagText.bytes));
        } else {
          memcpy(plain + used, tagText.bytes, static_cast<size_t>(tagText.length));
        }
        used += tagText.length;
      }
    } else if (c < 32) {
      ++p;
    } else if (c == '&' && IsEntity(p, end)) {
      plain[used++] = p[1] == 'l' ? '<' : '>';
      markerPending = false;
      p += 4;
    } else {
      // A stretch of plain bytes goes in one copy, as far as it fits.
      size_t limit = static_cast<size_t>(size - used - 1);
      if (limit > static_cast<size_t>(end - p)) limit = static_cast<size_t>(end - p);
      const size_t length = CopyPlain(plain + used, p, limit);
      used += static_cast<int>(length);
      markerPending = false;
      p += length;
    }
  }
  plain[used] = '\0';
  *runCount = count;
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
