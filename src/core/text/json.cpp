/*
 * Writes JSON into a fixed buffer, parses it into a flat token array, and fills text templates
 * from the parsed values. The writer keeps a sticky error and a small per-level state that decides
 * where commas, colons and keys may come. The reader changes its text in place, and tokens refer
 * to that text by offset and to one another by index, so text and tokens must both outlive any use
 * of the values. Numbers stay as text until a getter converts them. Templates find values by
 * dotted path and send them through escaping or number formatting.
 */
#include "core/text/json.h"

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/config/localize.h"
#include "core/text/com_helpers.h"
#include "core/text/html_escape.h"
#include "core/text/q_string.h"

constexpr int JSON_INT_TEXT_SIZE = 32;
// The longest finite float printed with "%f" takes a sign, 39 digits, a point and six decimals, 47
// characters before the terminator.
constexpr int JSON_FLOAT_TEXT_SIZE = 64;
constexpr int JSON_TEMPLATE_NUMBER_SIZE = 128;
// Offsets live in 29 bits.
constexpr uint32_t JSON_MAX_TEXT_LENGTH = JSON_INDEX_MASK;

// ---------------------------------------------------------------------------------------------
// Writer

static int32_t Json_Fail(JsonWriter* w, int32_t error) {
  // The error sticks: later writes return it without touching the buffer, so a caller may write a
  // whole document and test only Json_Finish.
  w->error = error;
  return error;
}

static bool Json_Append(JsonWriter* w, const char* text, uint32_t count) {
  // Without a buffer only the length is counted, which lets a first pass measure the document.
  if (!w->buffer) {
    w->length += count;
    return true;
  }
  // One byte is kept for the terminator: with capacity 8 and length 5, two more bytes fit and
  // three do not. The sum is made in 64 bits so that it cannot wrap.
  if (static_cast<uint64_t>(w->length) + count + 1 > w->capacity) return false;
  memcpy(w->buffer + w->length, text, count);
  w->length += count;
  w->buffer[w->length] = '\0';
  return true;
}

// Must run before the level's state changes. A value that may come inside an object follows its
// key and takes a colon; otherwise a key is due, which takes a comma unless it is the level's
// first. The outermost value takes neither.
static bool Json_WriteSeparator(JsonWriter* w) {
  if (w->depth < 0) return true;
  if (w->valueAllowed) return Json_Append(w, ":", 1);
  if (!w->firstItemPending[w->depth]) return Json_Append(w, ",", 1);
  return true;
}

// Everything after a key or a value: the level holds a member now.
static void Json_AfterItem(JsonWriter* w, bool wasKey) {
  if (w->depth < 0) return;
  w->firstItemPending[w->depth] = 0;
  w->valueAllowed = wasKey ? 1 : 0;
}

static bool Json_WriteQuoted(JsonWriter* w, const char* text) {
  static const char hex[] = "0123456789abcdef";
  if (!Json_Append(w, "\"", 1)) return false;
  for (const char* p = text; *p; p++) {
    // The unsigned cast matters: bytes from 0x80 up, as in UTF-8 text, would be negative as signed
    // chars, fall below 32 and be escaped.
    const uint8_t c = static_cast<uint8_t>(*p);
    char escape[6] = {'\\', 0, 0, 0, 0, 0};
    uint32_t n = 2;
    switch (c) {
      case 8: escape[1] = 'b'; break;
      case 9: escape[1] = 't'; break;
      case 10: escape[1] = 'n'; break;
      case 12: escape[1] = 'f'; break;
      case 13: escape[1] = 'r'; break;
      case '"': escape[1] = '"'; break;
      case '\\':
        // The escape of a zero character passes as it stands.
        if (strncmp(p, "\\u0000", 6) == 0) {
          if (!Json_Append(w, p, 6)) return false;
          // Five here and one from the loop step over the six characters. The reader leaves this
          // same escape undecoded, so it survives a read and a write unchanged.
          p += 5;
          continue;
        }
        escape[1] = '\\';
        break;
      default:
        if (c < 32) {
          escape[1] = 'u';
          escape[2] = '0';
          escape[3] = '0';
          escape[4] = hex[c >> 4];
          escape[5] = hex[c & 15];
          n = 6;
        } else {
          escape[0] = static_cast<char>(c);
          n = 1;
        }
    }
    if (!Json_Append(w, escape, n)) return false;
  }
  return Json_Append(w, "\"", 1);
}

// Steps 1 and 2 shared by every item: the key when given, then the check that a value may come.
static int32_t Json_BeginItem(JsonWriter* w, const char* key) {
  // A key is refused where a value is due: at the outermost level or right after another key. Once
  // written, it makes the value test below pass.
  if (key) {
    if (w->valueAllowed) return JSON_ERROR_KEY_NOT_ALLOWED;
    if (!Json_WriteSeparator(w) || !Json_WriteQuoted(w, key)) return JSON_ERROR_FULL;
    Json_AfterItem(w, true);
  }
  // Inside an object a value without a key ends here.
  if (!w->valueAllowed) return JSON_ERROR_KEY_REQUIRED;
  return 0;
}

// The text goes out unquoted, so it must already be valid JSON, such as a number or a word.
static int32_t Json_WriteValueText(JsonWriter* w, const char* key, const char* text) {
  if (w->error) return w->error;
  if (int32_t e = Json_BeginItem(w, key)) return Json_Fail(w, e);
  if (!Json_WriteSeparator(w) || !Json_Append(w, text, static_cast<uint32_t>(strlen(text)))) {
    return Json_Fail(w, JSON_ERROR_FULL);
  }
  Json_AfterItem(w, false);
  return 0;
}

int32_t Json_WriterInit(JsonWriter* writer, char* buffer, uint32_t capacity) {
  memset(writer, 0, sizeof(*writer));
  writer->buffer = buffer;
  writer->capacity = capacity;
  // The outermost level has depth -1 and takes a value with no key.
  writer->valueAllowed = 1;
  writer->depth = -1;
  if (buffer && capacity > 0) buffer[0] = '\0';
  return 0;
}

int32_t Json_BeginObject(JsonWriter* writer, const char* key) {
  JsonWriter* w = writer;
  if (w->error) return w->error;
  if (int32_t e = Json_BeginItem(w, key)) return Json_Fail(w, e);
  // The level about to open becomes an index into firstItemPending, so it must stay below
  // JSON_MAX_DEPTH.
  if (w->depth + 1 >= JSON_MAX_DEPTH) return Json_Fail(w, JSON_ERROR_TOO_DEEP);
  if (!Json_WriteSeparator(w) || !Json_Append(w, "{", 1)) return Json_Fail(w, JSON_ERROR_FULL);
  // The parent is marked as filled now, while depth still points at it, so its next key gets a
  // comma after this object closes.
  if (w->depth >= 0) w->firstItemPending[w->depth] = 0;
  w->depth++;
  w->firstItemPending[w->depth] = 1;
  // A new object starts by expecting a key, so an unkeyed value is refused.
  w->valueAllowed = 0;
  return 0;
}

int32_t Json_EndObject(JsonWriter* writer) {
  JsonWriter* w = writer;
  if (w->error) return w->error;
  // Set either when a key still waits for its value or when no object is open; a closing brace is
  // wrong in both cases.
  if (w->valueAllowed) return Json_Fail(w, JSON_ERROR_KEY_NOT_ALLOWED);
  if (!Json_Append(w, "}", 1)) return Json_Fail(w, JSON_ERROR_FULL);
  w->depth--;
  // Back in a parent object the next thing must be a key; back at the outermost level no key is
  // allowed.
  w->valueAllowed = w->depth >= 0 ? 0 : 1;
  return 0;
}

int32_t Json_WriteString(JsonWriter* writer, const char* key, const char* text) {
  JsonWriter* w = writer;
  if (w->error) return w->error;
  if (int32_t e = Json_BeginItem(w, key)) return Json_Fail(w, e);
  if (!Json_WriteSeparator(w) || !Json_WriteQuoted(w, text ? text : "")) {
    return Json_Fail(w, JSON_ERROR_FULL);
  }
  Json_AfterItem(w, false);
  return 0;
}

int32_t Json_WriteInt(JsonWriter* writer, const char* key, int32_t value) {
  char text[JSON_INT_TEXT_SIZE];
  I_snprintf(text, sizeof(text), "%d", value);
  return Json_WriteValueText(writer, key, text);
}

int32_t Json_WriteUInt64(JsonWriter* writer, const char* key, uint64_t value) {
  char text[JSON_INT_TEXT_SIZE];
  I_snprintf(text, sizeof(text), "%llu", static_cast<unsigned long long>(value));
  return Json_WriteValueText(writer, key, text);
}

int32_t Json_WriteFloat(JsonWriter* writer, const char* key, float value) {
  char text[JSON_FLOAT_TEXT_SIZE];
  I_snprintf(text, sizeof(text), "%f", static_cast<double>(value));
  return Json_WriteValueText(writer, key, text);
}

int32_t Json_WriteBool(JsonWriter* writer, const char* key, bool value) {
  return Json_WriteValueText(writer, key, value ? "true" : "false");
}

int32_t Json_Finish(JsonWriter* writer) {
  // An unclosed object is reported first, even when an earlier write error is what left it open.
  if (writer->depth >= 0) return JSON_ERROR_OPEN_OBJECT;
  if (writer->error < 0) return writer->error;
  // The length leaves out the terminator, so a buffer sized by a measuring pass needs one byte
  // more.
  return static_cast<int32_t>(writer->length);
}

// ---------------------------------------------------------------------------------------------
// Reader

namespace {

struct JsonParse {
  JsonReader* reader;
  char* end;  // the reader never looks at or past this
  int depth;
};

}  // namespace

static char Json_Peek(const JsonParse* p) {
  // The end reads as a zero character, which matches no JSON syntax, so callers need no separate
  // bounds test.
  return p->reader->position < p->end ? *p->reader->position : '\0';
}

static bool Json_IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

static void Json_SkipBlanks(JsonParse* p) {
  while (Json_IsBlank(Json_Peek(p))) *p->reader->position++ = '\0';
}

static uint32_t Json_Offset(const JsonParse* p, const char* at) {
  // The offset fits the token's bit field because Json_Parse refuses texts of JSON_MAX_TEXT_LENGTH
  // or longer.
  return static_cast<uint32_t>(at - p->reader->text);
}

static JsonToken* Json_Token(const JsonParse* p, int32_t index) {
  return p->reader->tokens ? &p->reader->tokens[index] : nullptr;
}

static int32_t Json_NewToken(JsonParse* p, int32_t* index) {
  JsonReader* r = p->reader;
  // With no token array there is no limit and only the count advances. Json_Token then returns
  // null, and the code that fills tokens skips its work.
  if (r->tokens && r->count >= r->capacity) return JSON_ERROR_FULL;
  *index = r->count++;
  if (JsonToken* t = Json_Token(p, *index)) *t = {JSON_NONE, JSON_NONE, JSON_NONE};
  return 0;
}

static void Json_SetValue(JsonParse* p, int32_t index, uint32_t type, uint32_t bits) {
  // Type and payload share one word: the type sits above JSON_TYPE_SHIFT, and the low bits hold a
  // text offset or a member's index.
  if (JsonToken* t = Json_Token(p, index)) t->value = type << JSON_TYPE_SHIFT | (bits & JSON_INDEX_MASK);
}

static int32_t Json_Expect(JsonParse* p, char c) {
  Json_SkipBlanks(p);
  // Punctuation is overwritten with zero once it is read. That is what ends a number's text: in
  // {"a":12,"b":3} the comma becomes the terminator of "12".
  if (Json_Peek(p) != c) return JSON_ERROR_MALFORMED;
  *p->reader->position++ = '\0';
  Json_SkipBlanks(p);
  return 0;
}

static int Json_HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes the string in place; its offset comes out.
static int32_t Json_ParseString(JsonParse* p, uint32_t* offset) {
  JsonReader* r = p->reader;
  if (Json_Peek(p) != '"') return JSON_ERROR_MALFORMED;
  if (r->tokens) *r->position = '\0';
  char* in = r->position + 1;
  // Decoding in place works because no escape grows: the longest result, three UTF-8 bytes,
  // replaces six characters, so the write position never passes the read position.
  char* out = in;
  *offset = Json_Offset(p, in);
  for (;;) {
    if (in >= p->end || *in == '\0') return JSON_ERROR_MALFORMED;
    const char c = *in;
    if (c == '"') break;
    if (c != '\\') {
      *out++ = c;
      in++;
      continue;
    }
    if (in + 1 >= p->end) return JSON_ERROR_MALFORMED;
    const char e = in[1];
    const char* simple = strchr("\"/\\bfnrt", e);
    // strchr also finds the terminator of its list, so a zero character has to be ruled out
    // separately.
    if (e && simple) {
      // Kept in the same order as the list searched above, as the match position picks the result.
      static const char mapped[] = {'"', '/', '\\', 8, 12, 10, 13, 9};
      *out++ = mapped[simple - "\"/\\bfnrt"];
      in += 2;
      continue;
    }
    // All six characters of the escape must lie before the end before its digits are read.
    if (e != 'u' || p->end - in < 6) return JSON_ERROR_MALFORMED;
    uint32_t code = 0;
    for (int i = 2; i < 6; i++) {
      const int d = Json_HexDigit(in[i]);
      if (d < 0) return JSON_ERROR_MALFORMED;
      code = code << 4 | static_cast<uint32_t>(d);
    }
    if (code == 0) {
      // A zero character stays as its escape: it would end the text.
      memmove(out, in, 6);
      out += 6;
    } else if (code < 0x80) {
      *out++ = static_cast<char>(code);
    } else if (code < 0x800) {
      *out++ = static_cast<char>(0xC0 | code >> 6);
      *out++ = static_cast<char>(0x80 | (code & 0x3F));
    } else {
      *out++ = static_cast<char>(0xE0 | code >> 12);
      *out++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      *out++ = static_cast<char>(0x80 | (code & 0x3F));
    }
    in += 6;
  }
  // Clears from the end of the decoded text through the closing quote, which also terminates the
  // string. For "a\n" in quotes, two bytes are written and the two left over are zeroed.
  if (r->tokens) memset(out, 0, static_cast<size_t>(in - out) + 1);
  r->position = in + 1;
  return 0;
}

static bool Json_IsDigit(char c) { return c >= '0' && c <= '9'; }

static int32_t Json_ParseNumber(JsonParse* p, int32_t index) {
  JsonReader* r = p->reader;
  const uint32_t offset = Json_Offset(p, r->position);
  bool fraction = false;
  if (Json_Peek(p) == '-') r->position++;
  // A leading zero stands alone. In [012] the number ends after the 0, and the container then
  // fails because it finds a 1 where a comma is due.
  if (Json_Peek(p) == '0') {
    r->position++;
  } else if (Json_Peek(p) >= '1' && Json_Peek(p) <= '9') {
    while (Json_IsDigit(Json_Peek(p))) r->position++;
  } else {
    return JSON_ERROR_MALFORMED;
  }
  if (Json_Peek(p) == '.') {
    fraction = true;
    r->position++;
    if (!Json_IsDigit(Json_Peek(p))) return JSON_ERROR_MALFORMED;
    while (Json_IsDigit(Json_Peek(p))) r->position++;
  }
  if (Json_Peek(p) == 'e' || Json_Peek(p) == 'E') {
    r->position++;
    if (Json_Peek(p) == '+' || Json_Peek(p) == '-') r->position++;
    if (!Json_IsDigit(Json_Peek(p))) return JSON_ERROR_MALFORMED;
    while (Json_IsDigit(Json_Peek(p))) r->position++;
  }
  // Only a decimal point selects JSON_FLOAT. Nothing is converted here; the token keeps the offset
  // where the number starts.
  Json_SetValue(p, index, fraction ? JSON_FLOAT : JSON_INTEGER, offset);
  return 0;
}

static int32_t Json_ParseWord(JsonParse* p, int32_t index, const char* word, JsonValueType type) {
  const size_t n = strlen(word);
  JsonReader* r = p->reader;
  // The remaining length is tested first so that the comparison stays inside the text.
  if (static_cast<size_t>(p->end - r->position) < n || memcmp(r->position, word, n) != 0) {
    return JSON_ERROR_MALFORMED;
  }
  r->position += n;
  if (type == JSON_NULL) {
    if (JsonToken* t = Json_Token(p, index)) t->value = JSON_NONE;
  } else {
    // The word is told by its type alone, so the payload is just filled with the mask.
    Json_SetValue(p, index, type, JSON_INDEX_MASK);
  }
  return 0;
}

static int32_t Json_ParseValue(JsonParse* p, int32_t index);

// Objects and arrays: members are chained through their next fields.
static int32_t Json_ParseContainer(JsonParse* p, int32_t index, bool object) {
  // Values and containers call each other, so this limit bounds the stack. The depth is lowered
  // only on success, because an error ends the whole parse.
  if (++p->depth > JSON_MAX_PARSE_DEPTH) return JSON_ERROR_MALFORMED;
  const char open = object ? '{' : '[';
  const char close = object ? '}' : ']';
  if (int32_t e = Json_Expect(p, open)) return e;
  // The mask as payload means no members yet. No token has that index, so Json_GetValue returns
  // null for an empty container.
  Json_SetValue(p, index, object ? JSON_OBJECT : JSON_ARRAY, JSON_INDEX_MASK);
  int32_t previous = -1;
  for (;;) {
    Json_SkipBlanks(p);
    // The closing character is tested before the comma and not after it, so [1,] fails: past the
    // comma a value is due and the bracket is none.
    if (Json_Peek(p) == close) break;
    if (previous >= 0) {
      if (int32_t e = Json_Expect(p, ',')) return e;
    }
    int32_t member = 0;
    if (int32_t e = Json_NewToken(p, &member)) return e;
    if (object) {
      uint32_t keyOffset = 0;
      Json_SkipBlanks(p);
      if (int32_t e = Json_ParseString(p, &keyOffset)) return e;
      if (JsonToken* t = Json_Token(p, member)) t->keyOffset = keyOffset;
      if (int32_t e = Json_Expect(p, ':')) return e;
    }
    if (int32_t e = Json_ParseValue(p, member)) return e;
    // The container points at its first member and each member at the next, since nested tokens
    // lie between siblings. In [1,[2],3] the root is token 0, its members are 1, 2 and 4, and the
    // inner 2 is token 3.
    if (previous < 0) {
      Json_SetValue(p, index, object ? JSON_OBJECT : JSON_ARRAY, static_cast<uint32_t>(member));
    } else if (JsonToken* t = Json_Token(p, previous)) {
      t->next = static_cast<uint32_t>(member);
    }
    previous = member;
  }
  *p->reader->position++ = '\0';
  p->depth--;
  return 0;
}

static int32_t Json_ParseValue(JsonParse* p, int32_t index) {
  // Blanks are cleared on both sides of a value, so a container finds its comma or closing
  // character next, and a number followed by a blank is terminated.
  Json_SkipBlanks(p);
  const char c = Json_Peek(p);
  int32_t e = JSON_ERROR_MALFORMED;
  if (c == '"') {
    uint32_t offset = 0;
    e = Json_ParseString(p, &offset);
    if (!e) Json_SetValue(p, index, JSON_STRING, offset);
  } else if (c == '-' || Json_IsDigit(c)) {
    e = Json_ParseNumber(p, index);
  } else if (c == '[') {
    e = Json_ParseContainer(p, index, false);
  } else if (c == '{') {
    e = Json_ParseContainer(p, index, true);
  } else if (c == 't') {
    e = Json_ParseWord(p, index, "true", JSON_TRUE);
  } else if (c == 'f') {
    e = Json_ParseWord(p, index, "false", JSON_FALSE);
  } else if (c == 'n') {
    e = Json_ParseWord(p, index, "null", JSON_NULL);
  }
  if (e) return e;
  Json_SkipBlanks(p);
  return 0;
}

void Json_ReaderInit(JsonReader* reader, char* text, uint32_t length, JsonToken* tokens,
                     int32_t capacity) {
  reader->text = text;
  reader->length = length;
  reader->position = text;
  reader->tokens = tokens;
  reader->capacity = tokens ? capacity : 0;
  reader->count = 0;
}

int32_t Json_Parse(JsonReader* reader, JsonToken** outRoot) {
  if (outRoot) *outRoot = nullptr;
  // Staying below the mask keeps every offset distinct from the payload that means none.
  if (!reader->text || reader->length >= JSON_MAX_TEXT_LENGTH) return JSON_ERROR_MALFORMED;
  JsonParse p = {reader, reader->text + reader->length, 0};
  int32_t root = 0;
  if (int32_t e = Json_NewToken(&p, &root)) return e;
  // Set before the value is parsed, so a root pointer is no sign of success; the return value is,
  // being the token count or an error.
  if (outRoot) *outRoot = Json_Token(&p, root);
  if (int32_t e = Json_ParseValue(&p, root)) return e;
  return reader->count;
}

// ---------------------------------------------------------------------------------------------
// Navigation and values

JsonValueType Json_GetType(const JsonToken* token) {
  return static_cast<JsonValueType>(token->value >> JSON_TYPE_SHIFT);
}

static uint32_t Json_Bits(const JsonToken* token) { return token->value & JSON_INDEX_MASK; }

static JsonToken* Json_TokenAt(const JsonReader* reader, uint32_t index) {
  // The bounds test also turns the mask of an empty container into null.
  if (!reader->tokens || index >= static_cast<uint32_t>(reader->count)) return nullptr;
  return &reader->tokens[index];
}

// Gives the first member, from which Json_NextSibling walks the rest; null for an empty container
// and for other types.
JsonToken* Json_GetValue(const JsonReader* reader, const JsonToken* token) {
  const JsonValueType type = Json_GetType(token);
  if (type != JSON_OBJECT && type != JSON_ARRAY) return nullptr;
  return Json_TokenAt(reader, Json_Bits(token));
}

JsonToken* Json_NextSibling(const JsonReader* reader, const JsonToken* token) {
  return token->next == JSON_NONE ? nullptr : Json_TokenAt(reader, token->next);
}

const char* Json_GetKey(const JsonReader* reader, const JsonToken* token) {
  // The root and array elements carry no key and give null.
  return token->keyOffset == JSON_NONE ? nullptr : reader->text + token->keyOffset;
}

const char* Json_GetString(const JsonReader* reader, const JsonToken* token) {
  return Json_GetType(token) == JSON_STRING ? reader->text + Json_Bits(token) : nullptr;
}

float Json_GetNumber(const JsonReader* reader, const JsonToken* token) {
  const JsonValueType type = Json_GetType(token);
  if (type != JSON_FLOAT && type != JSON_INTEGER) return 0.0f;
  return Json_TextToFloat(reader->text + Json_Bits(token));
}

int64_t Json_GetInt64(const JsonReader* reader, const JsonToken* token) {
  // A wrong type and a number that cannot be converted both give 0, just like a real zero; test
  // the type where that matters.
  return Json_GetType(token) == JSON_INTEGER ? Json_TextToInt64(reader->text + Json_Bits(token)) : 0;
}

uint64_t Json_GetUInt64(const JsonReader* reader, const JsonToken* token) {
  return Json_GetType(token) == JSON_INTEGER ? Json_TextToUInt64(reader->text + Json_Bits(token)) : 0;
}

bool Json_IsTrue(const JsonToken* token) { return Json_GetType(token) == JSON_TRUE; }
bool Json_IsBool(const JsonToken* token) {
  return Json_GetType(token) == JSON_TRUE || Json_GetType(token) == JSON_FALSE;
}
bool Json_IsFloat(const JsonToken* token) { return Json_GetType(token) == JSON_FLOAT; }
bool Json_IsInteger(const JsonToken* token) { return Json_GetType(token) == JSON_INTEGER; }
bool Json_IsString(const JsonToken* token) { return Json_GetType(token) == JSON_STRING; }

bool Json_FindPath(const JsonReader* reader, const JsonToken* token, const char* path,
                   JsonToken** out) {
  *out = nullptr;
  if (!token || !path) return false;
  const JsonToken* current = token;
  bool matchedAny = false;
  for (const char* p = path; *p;) {
    // Dots are skipped one by one, so "a..b" finds the same value as "a.b".
    if (*p == '.') {
      p++;
      continue;
    }
    const char* end = p;
    while (*end && *end != '.') end++;
    const size_t length = static_cast<size_t>(end - p);
    const JsonToken* found = nullptr;
    for (const JsonToken* m = Json_GetValue(reader, current); m; m = Json_NextSibling(reader, m)) {
      const char* key = Json_GetKey(reader, m);
      // The length test stops "name" from matching a key such as "names". The first match wins
      // among equal keys, and array elements, having no key, are never matched.
      if (key && strlen(key) == length && memcmp(key, p, length) == 0) {
        found = m;
        break;
      }
    }
    if (!found) return false;
    current = found;
    matchedAny = true;
    p = end;
  }
  // An empty path, or one of dots only, finds nothing instead of returning the starting token.
  if (!matchedAny) return false;
  *out = const_cast<JsonToken*>(current);
  return true;
}

bool Json_GetStringAtPath(const JsonReader* reader, const JsonToken* token, const char* path,
                          const char** outText) {
  JsonToken* found = nullptr;
  *outText = nullptr;
  if (!Json_FindPath(reader, token, path, &found)) return false;
  *outText = Json_GetString(reader, found);
  // True means that the path exists; the text is still null when the value there is not a string.
  return true;
}

bool Json_GetUIntAtPath(const JsonReader* reader, const JsonToken* token, const char* path,
                        uint32_t* outValue) {
  JsonToken* found = nullptr;
  *outValue = 0;
  if (!Json_FindPath(reader, token, path, &found)) return false;
  const uint64_t value = Json_GetUInt64(reader, found);
  *outValue = value > 0xFFFFFFFFu ? 0 : static_cast<uint32_t>(value);
  // The path was found even if its value did not fit: 4294967296 comes out as 0 with a true
  // result.
  return true;
}

bool Json_GetNumberAtPath(const JsonReader* reader, const JsonToken* token, const char* path,
                          uint64_t* outValue) {
  JsonToken* found = nullptr;
  *outValue = 0;
  if (!Json_FindPath(reader, token, path, &found)) return false;
  *outValue = Json_GetUInt64(reader, found);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Number texts

float Json_TextToFloat(const char* text) {
  // strtod sets errno on a range error but does not clear it on success, so an older error would
  // spoil the test below.
  errno = 0;
  char* end = nullptr;
  const double value = strtod(text, &end);
  // The whole text must be a number, so "1.5x" gives 0. The range test is written as a negation so
  // that NaN, which fails any comparison, is refused with the infinities.
  if (errno != 0 || end == text || *end != '\0' || !(std::fabs(value) <= FLT_MAX)) return 0.0f;
  return static_cast<float>(value);
}

int64_t Json_TextToInt64(const char* text) {
  const bool negative = *text == '-';
  if (negative) text++;
  constexpr uint64_t limit = static_cast<uint64_t>(INT64_MAX) / 10;
  uint64_t value = 0;
  for (; *text; text++) {
    if (!Json_IsDigit(*text)) return 0;
    const int digit = *text - '0';
    // Tested before multiplying, so the value cannot overflow. The last digit may be 7, or 8 for a
    // negative number, which allows 9223372036854775807 and -9223372036854775808.
    if (value > limit || (value == limit && digit > (negative ? 8 : 7))) return 0;
    value = value * 10 + static_cast<uint64_t>(digit);
  }
  // Negated as unsigned, because the smallest value has no positive counterpart in int64_t.
  return negative ? static_cast<int64_t>(0 - value) : static_cast<int64_t>(value);
}

uint64_t Json_TextToUInt64(const char* text) {
  constexpr uint64_t limit = UINT64_MAX / 10;
  uint64_t value = 0;
  for (; *text; text++) {
    if (!Json_IsDigit(*text)) return 0;
    const int digit = *text - '0';
    // The largest value, 18446744073709551615, ends in 5. A minus sign is no digit, so negative
    // texts give 0.
    if (value > limit || (value == limit && digit > 5)) return 0;
    value = value * 10 + static_cast<uint64_t>(digit);
  }
  return value;
}

// ---------------------------------------------------------------------------------------------
// Templates

// Writes one placeholder's value at out + *used; false when a raw string does not fit.
static bool Json_ExpandPlaceholder(const char* path, bool raw, const JsonReader* reader,
                                   const JsonToken* token, char* out, int size, int* used) {
  JsonToken* found = nullptr;
  // A path that names nothing expands to nothing and the template goes on.
  if (!Json_FindPath(reader, token, path, &found)) return true;
  char* at = out + *used;
  const int room = size - *used;
  const JsonValueType type = Json_GetType(found);
  if (type == JSON_STRING) {
    const char* text = Json_GetString(reader, found);
    if (raw) {
      const int length = static_cast<int>(strlen(text));
      // A raw string goes in whole or not at all, terminator included; failing here ends the
      // expansion.
      if (length + 1 > room) return false;
      memcpy(at, text, static_cast<size_t>(length) + 1);
      *used += length;
      return true;
    }
    char* cursor = at;
    // The escaping form skips what does not fit, so it never fails the template. The cursor tells
    // how far it wrote.
    LUI_EscapeHtml(text, at, room, &cursor);
    *used += static_cast<int>(cursor - at);
    return true;
  }
  // Booleans, null, objects and arrays write nothing.
  if (type != JSON_INTEGER && type != JSON_FLOAT) return true;
  char number[JSON_TEMPLATE_NUMBER_SIZE];
  const char* text = reader->text + Json_Bits(found);
  if (type == JSON_INTEGER) {
    I_snprintf(number, sizeof(number), "%lld", static_cast<long long>(Json_TextToInt64(text)));
  } else {
    Com_FormatFloat(Json_TextToFloat(text), number, sizeof(number), 2);
  }
  Loc_FormatThousands(number, at, room);
  *used += static_cast<int>(strlen(at));
  return true;
}

bool Json_ExpandTemplate(const char* templateText, const JsonReader* reader,
                         const JsonToken* token, char* out, int outSize) {
  if (outSize <= 0) return false;
  int used = 0;
  out[0] = '\0';
  for (const char* p = templateText; *p;) {
    if (p[0] == '{' && p[1] == '{') {
      // Three braces ask for the string as it stands, two for the escaped form: with name set to
      // <A>, "Hi {{name}}!" gives "Hi &lt;A&gt;!".
      const bool raw = p[2] == '{';
      const char* start = p + (raw ? 3 : 2);
      const char* end = strstr(start, raw ? "}}}" : "}}");
      // Without closing braces the opening ones are copied as plain text.
      if (end) {
        const size_t length = static_cast<size_t>(end - start);
        // Longer paths than the buffer name nothing.
        if (length < JSON_TEMPLATE_PATH_SIZE) {
          char path[JSON_TEMPLATE_PATH_SIZE];
          memcpy(path, start, length);
          path[length] = '\0';
          if (!Json_ExpandPlaceholder(path, raw, reader, token, out, outSize, &used)) {
            out[used] = '\0';
            return false;
          }
        }
        p = end + (raw ? 3 : 2);
        continue;
      }
    }
    // Needs room for one character and the terminator. On failure the output keeps what fitted so
    // far, still terminated.
    if (outSize - used < 2) {
      out[used] = '\0';
      return false;
    }
    out[used++] = *p++;
    out[used] = '\0';
  }
  return true;
}
