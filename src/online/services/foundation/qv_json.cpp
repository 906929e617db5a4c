/*
 * Reads JSON without building a tree, and writes it into a fixed buffer. A parsed value is little
 * more than a type and two pointers into the caller's text, so the text must outlive the value,
 * and each lookup scans from the container's start. Parsing a container checks only its quotes and
 * bracket depth; its children are parsed when a lookup reaches them. Escaping and unescaping
 * usually run twice, to measure and then to write, so a result that does not fit leaves the output
 * untouched. The writer shares the escaping and checks the room for a whole piece before its first
 * byte.
 */
#include "online/services/foundation/qv_json.h"

#include <cstdio>
#include <cstring>

#include "online/services/foundation/qv_log.h"

namespace {

const char* qvJSON_SkipSpace(const char* p) {
  while (qvJSON_IsSpace(*p)) p++;
  return p;
}

bool qvJSON_IsDigit(char c) { return c >= '0' && c <= '9'; }

// Just after the bracket that closes the container opening at p, counting its top-level
// separators; null when the text ends first. Nesting is counted, never recursed into.
// Bytes the container scan stops at: quotes, brackets, the terminator, and (bit 2) the
// separators it counts.
struct qvJSONStops {
  // Zero lets the scan run over a byte. The terminator needs its entry, or the inner loop would
  // run past the end of the text.
  uint8_t kind[256] = {};
  constexpr qvJSONStops() {
    kind[0] = kind[static_cast<uint8_t>('"')] = kind[static_cast<uint8_t>('[')] = kind[static_cast<uint8_t>(']')] = 1;
    kind[static_cast<uint8_t>('{')] = kind[static_cast<uint8_t>('}')] = 1;
    kind[static_cast<uint8_t>(',')] = kind[static_cast<uint8_t>(':')] = 2;
  }
};
constexpr qvJSONStops s_qvJSONStops;

// p stands on the opening bracket, so the depth becomes 1 at once and returns to 0 at the bracket
// that closes it. In [1,[2,3]] the inner comma is at depth 2 and is not counted; the count is 1,
// from which parse makes two elements.
const char* qvJSON_ContainerEnd(const char* p, char separator, uint32_t* separators) {
  uint32_t depth = 0;
  *separators = 0;
  for (;; p++) {
    while (!s_qvJSONStops.kind[static_cast<uint8_t>(*p)]) p++;
    const char c = *p;
    if (!c) return nullptr;
    if (c == '"') {
      // A string is jumped whole, so brackets and separators inside it have no effect. The step
      // back makes up for the loop's increment.
      p = qvJSON_QuotedEnd(p);
      if (!p) return nullptr;
      p--;
    } else if (c == '[' || c == '{') {
      depth++;
    } else if (c == ']' || c == '}') {
      if (--depth == 0) return p + 1;
    } else if (c == separator && depth == 1) {
      (*separators)++;
    }
  }
}

// Null when no digit follows the optional minus. A leading zero is the whole integer part, so in
// 012 the number ends after the 0.
const char* qvJSON_NumberEnd(const char* p, bool* fraction) {
  *fraction = false;
  if (*p == '-') p++;
  if (*p == '0') {
    p++;
  } else {
    if (!qvJSON_IsDigit(*p)) return nullptr;
    while (qvJSON_IsDigit(*p)) p++;
  }
  if (*p == '.') {
    *fraction = true;
    p++;
    while (qvJSON_IsDigit(*p)) p++;
  }
  if (*p == 'e' || *p == 'E') {
    p++;
    if (*p == '+' || *p == '-') p++;
    while (qvJSON_IsDigit(*p)) p++;
  }
  return p;
}

int qvJSON_HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code point of four hex digits, or -1.
int qvJSON_Hex4(const char* p, const char* end) {
  if (end - p < 4) return -1;
  int value = 0;
  for (int i = 0; i < 4; i++) {
    const int digit = qvJSON_HexValue(p[i]);
    if (digit < 0) return -1;
    value = value << 4 | digit;
  }
  return value;
}

// Returns the number of bytes written, up to 4, for which out must have room. The lead byte
// carries the top bits and each further byte six more: U+20AC becomes E2 82 AC.
uint32_t qvJSON_EncodeUTF8(uint32_t cp, char* out) {
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<char>(0xC0 | cp >> 6);
    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = static_cast<char>(0xE0 | cp >> 12);
    out[1] = static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | cp >> 18);
  out[1] = static_cast<char>(0x80 | (cp >> 12 & 0x3F));
  out[2] = static_cast<char>(0x80 | (cp >> 6 & 0x3F));
  out[3] = static_cast<char>(0x80 | (cp & 0x3F));
  return 4;
}

constexpr uint32_t QV_JSON_REPLACEMENT = 0xFFFD;

// Decodes the sequence at p (of at most `left` bytes); a byte that starts no valid sequence
// (a stray continuation byte, 0xF8 and above, a cut or broken sequence, a value past U+10FFFF)
// gives U+FFFD and is consumed alone.
uint32_t qvJSON_DecodeUTF8(const uint8_t* p, uint32_t left, uint32_t* used) {
  const uint8_t lead = p[0];
  uint32_t count = 0;
  uint32_t cp = 0;
  if (lead >= 0xC0 && lead < 0xE0) {
    count = 2;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead < 0xF0) {
    count = 3;
    cp = lead & 0x0F;
  } else if (lead >= 0xF0 && lead < 0xF8) {
    count = 4;
    cp = lead & 0x07;
  }
  *used = 1;
  // The used count is already 1, so every refusal from here on skips only the lead byte and
  // decoding resumes at the byte after it.
  if (count == 0 || count > left) return QV_JSON_REPLACEMENT;
  for (uint32_t i = 1; i < count; i++) {
    if ((p[i] & 0xC0) != 0x80) return QV_JSON_REPLACEMENT;
    cp = cp << 6 | (p[i] & 0x3F);
  }
  if (cp > 0x10FFFF) return QV_JSON_REPLACEMENT;
  *used = count;
  return cp;
}

// Appends to the output while it has room; the length counts on regardless.
struct qvJSONSink {
  char* out;
  uint32_t size;
  uint32_t length;
  // With a null out this only measures. The strict comparison keeps one byte free for the
  // terminator.
  void put(const char* text, uint32_t count) {
    if (out && length + count < size) std::memcpy(out + length, text, count);
    length += count;
  }
};

// Writes only when the whole result fits: a first pass measures.
template <class Emit>
uint32_t qvJSON_Produce(char* output, uint32_t size, Emit emit) {
  // The emitter runs twice and has to produce the same text both times. A result of size or more
  // tells the caller that nothing was written: 5 characters need a size of at least 6.
  qvJSONSink measure{nullptr, 0, 0};
  emit(measure);
  if (!output || size <= measure.length) return measure.length;
  qvJSONSink sink{output, size, 0};
  emit(sink);
  output[sink.length] = 0;
  return sink.length;
}

bool qvJSON_ToDigits(const char* p, bool isSigned, uint64_t limit, uint64_t* magnitude, bool* negative) {
  // strtol's leading space is isspace's, which has vertical tab and form feed too.
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) p++;
  *negative = false;
  if (*p == '+' || *p == '-') *negative = *p++ == '-';
  if (!qvJSON_IsDigit(*p)) return false;
  uint64_t value = 0;
  bool overflow = false;
  for (; qvJSON_IsDigit(*p); p++) {
    const uint64_t digit = static_cast<uint64_t>(*p - '0');
    // Tests before multiplying, so the value cannot wrap even with a limit of 2^64 - 1. With the
    // limit 4294967295 and 429496729 read so far, a 5 passes because (limit - 5) / 10 is
    // 429496729, while a 6 gives 429496728 and overflows.
    if (value > (limit - digit) / 10) overflow = true;
    if (!overflow) value = value * 10 + digit;
  }
  if (overflow) return false;
  // A signed range reaches one further below zero.
  if (isSigned && !*negative && value == limit) return false;
  *magnitude = value;
  return true;
}

}  // namespace

// p stands on the opening quote. A quote after one backslash is escaped and the search goes on;
// after two, the backslashes escape each other and the quote closes the string.
const char* qvJSON_QuotedEnd(const char* p) {
  const char* start = p + 1;
  for (const char* q = std::strchr(start, '"'); q; q = std::strchr(q + 1, '"')) {
    // Escaped when an odd run of backslashes stands before it.
    const char* b = q;
    while (b > start && b[-1] == '\\') b--;
    if ((q - b) % 2 == 0) return q + 1;
  }
  return nullptr;
}

// Takes the first value in the text and ignores whatever follows it, which lets the lookups call
// it in the middle of a container. The value is reset beforehand, so a failure does not leave the
// former contents.
bool qvJSONValue::parse(const char* text) {
  *this = qvJSONValue();
  if (!text) return false;
  const char* p = qvJSON_SkipSpace(text);
  const char* end = nullptr;
  uint32_t type = QV_JSON_NULL;
  uint32_t count = 1;
  bool fraction = false;
  switch (*p) {
    case '"':
      type = QV_JSON_STRING;
      end = qvJSON_QuotedEnd(p);
      break;
    case '[': {
      type = QV_JSON_ARRAY;
      uint32_t commas = 0;
      end = qvJSON_ContainerEnd(p, ',', &commas);
      count = p[1] == ']' ? 0 : commas + 1;
      break;
    }
    case '{':
      type = QV_JSON_OBJECT;
      // An object counts its top-level colons, one for each member.
      end = qvJSON_ContainerEnd(p, ':', &count);
      break;
    case 't':
      type = QV_JSON_BOOLEAN;
      if (std::strncmp(p, "true", 4) == 0) end = p + 4;
      break;
    case 'f':
      type = QV_JSON_BOOLEAN;
      if (std::strncmp(p, "false", 5) == 0) end = p + 5;
      break;
    case 'n':
      type = QV_JSON_NULL;
      if (std::strncmp(p, "null", 4) == 0) end = p + 4;
      break;
    default:
      if (*p == '-' || qvJSON_IsDigit(*p)) {
        type = QV_JSON_NUMBER;
        end = qvJSON_NumberEnd(p, &fraction);
      }
      break;
  }
  // No end was found: the text is empty, its first byte starts no value, a word is misspelt, or a
  // string or container is not closed.
  if (!end) {
    qvLogMessage("qvJSONValue: no value at '%.16s'", p);
    return false;
  }
  m_type = type;
  m_start = p;
  m_end = end;
  m_hasFraction = fraction;
  m_valid = 1;
  m_count = count;
  return true;
}

// Builds the name as it would stand in the text, quoted and escaped, and compares that with the
// raw text, so names need no unescaping. When a name occurs twice the first one wins. The required
// flag decides only whether a miss is logged.
bool qvJSONValue::getMember(const char* name, qvJSONValue& out, bool required) const {
  if (!isObject() || !name) return false;
  char key[QV_JSON_MAX_KEY];
  const uint32_t escaped = escapeString(name, nullptr, 0);
  // Leaves room for the two quotes and a terminator. The terminator escapeString writes is then
  // replaced by the closing quote, so the key is compared by keyLength and not as a C string.
  if (escaped > QV_JSON_MAX_KEY - 3) return false;
  key[0] = '"';
  escapeString(name, key + 1, QV_JSON_MAX_KEY - 1);
  key[escaped + 1] = '"';
  const uint32_t keyLength = escaped + 2;

  const char* p = qvJSON_SkipSpace(m_start + 1);
  while (p < m_end && *p && *p != '}') {
    // p stands on a member's name in each round, so an equal name inside a nested object is not
    // matched.
    if (std::strncmp(p, key, keyLength) == 0) {
      p = qvJSON_SkipSpace(p + keyLength);
      if (*p == ':') p++;
      return out.parse(p);
    }
    // Parsing is used here just to find where things end: first the name, then its value, a nested
    // container being passed in one piece.
    qvJSONValue skipped;
    if (!skipped.parse(p)) break;
    p = qvJSON_SkipSpace(skipped.m_end);
    if (*p == ':') p = qvJSON_SkipSpace(p + 1);
    if (!skipped.parse(p)) break;
    p = qvJSON_SkipSpace(skipped.m_end);
    if (*p == ',') p = qvJSON_SkipSpace(p + 1);
  }
  if (required) qvLogMessage("qvJSONValue: no member '%s'", name);
  return false;
}

bool qvJSONValue::hasMember(const char* name) const {
  qvJSONValue value;
  return getMember(name, value, false);
}

// This and the next three log a missing member. The number getters also accept a number held in a
// string, and leave out as it was when they fail.
bool qvJSONValue::getMemberInt32(const char* name, int32_t& out) const {
  qvJSONValue value;
  return getMember(name, value, true) && value.toInt32(out);
}

bool qvJSONValue::getMemberUInt32(const char* name, uint32_t& out) const {
  qvJSONValue value;
  return getMember(name, value, true) && value.toUInt32(out);
}

bool qvJSONValue::getMemberUInt64(const char* name, uint64_t& out) const {
  qvJSONValue value;
  return getMember(name, value, true) && value.toUInt64(out);
}

bool qvJSONValue::getMemberString(const char* name, char* buffer, uint32_t size) const {
  qvJSONValue value;
  return getMember(name, value, true) && value.getString(buffer, size);
}

bool qvJSONValue::getMemberArray(const char* name, qvJSONValue& out) const {
  // Parsed into a local first, so that a missing member or one of another type leaves out
  // unchanged.
  qvJSONValue value;
  if (!getMember(name, value, true) || value.m_type != QV_JSON_ARRAY) return false;
  out = value;
  return true;
}

bool qvJSONValue::getMemberObject(const char* name, qvJSONValue& out) const {
  qvJSONValue value;
  if (!getMember(name, value, true) || value.m_type != QV_JSON_OBJECT) return false;
  out = value;
  return true;
}

// The index-th child of an array or object. A child that is a string followed by ":" is a
// name; the value after the ":" is the child, and the name goes, unescaped, to the buffer.
bool qvJSONValue::walk(uint32_t index, char* name, uint32_t nameSize, qvJSONValue& out) const {
  if (!m_valid || (m_type != QV_JSON_ARRAY && m_type != QV_JSON_OBJECT)) return false;
  // Each call starts again at the first child, so a loop over the indexes passes the earlier
  // children every time. An empty container fails at the first parse, since a closing bracket
  // starts no value.
  const char* p = m_start + 1;
  for (uint32_t i = 0;; i++) {
    qvJSONValue child;
    if (!child.parse(p)) return false;
    const char* after = qvJSON_SkipSpace(child.m_end);
    qvJSONValue childName;
    if (child.m_type == QV_JSON_STRING && *after == ':') {
      childName = child;
      if (!child.parse(after + 1)) return false;
      after = qvJSON_SkipSpace(child.m_end);
    }
    if (i == index) {
      if (name) {
        // A child without a name, as in an array, gives an empty one, which still needs a byte for
        // the terminator.
        if (!childName.m_valid) {
          if (nameSize == 0) return false;
          name[0] = 0;
        } else if (!childName.getString(name, nameSize)) {
          return false;
        }
      }
      // Set last, so a name too long for its buffer leaves out unchanged.
      out = child;
      return true;
    }
    // Without a comma this was the last child, and the index lies past the end.
    if (*after != ',') return false;
    p = after + 1;
  }
}

bool qvJSONValue::getElement(uint32_t index, qvJSONValue& out) const {
  if (!m_valid || m_type != QV_JSON_ARRAY) return false;
  return walk(index, nullptr, 0, out);
}

// Narrower than getElement: an element that is not an object is refused.
bool qvJSONValue::getArrayElement(uint32_t index, qvJSONValue& out) const {
  qvJSONValue element;
  if (!getElement(index, element) || element.m_type != QV_JSON_OBJECT) return false;
  out = element;
  return true;
}

bool qvJSONValue::getMemberAt(uint32_t index, char* name, uint32_t size, qvJSONValue& out) const {
  if (!isObject() || !name) return false;
  return walk(index, name, size, out);
}

bool qvJSONValue::getString(char* buffer, uint32_t size) const {
  if (!isString() || !buffer) return false;
  // The range includes both quotes, which are not part of the string. When the unescaped text and
  // its terminator do not fit, the buffer is left as it was.
  const uint32_t length = static_cast<uint32_t>(m_end - m_start - 2);
  const uint32_t unescaped = unescapeString(m_start + 1, length, buffer, size);
  return unescaped < size;
}

bool qvJSONValue::toDigits(bool isSigned, uint64_t limit, uint64_t& magnitude, bool& negative) const {
  if (!m_valid || (m_type != QV_JSON_STRING && m_type != QV_JSON_NUMBER)) return false;
  // In a string the digits start after the opening quote, and the closing quote ends them as any
  // other non-digit does.
  const char* p = m_type == QV_JSON_STRING ? m_start + 1 : m_start;
  return qvJSON_ToDigits(p, isSigned, limit, &magnitude, &negative);
}

bool qvJSONValue::toInt32(int32_t& out) const {
  uint64_t magnitude = 0;
  bool negative = false;
  // The limit is the magnitude of the lowest value: -2147483648 passes, while 2147483648 without
  // the minus is refused by qvJSON_ToDigits.
  if (!toDigits(true, 2147483648ull, magnitude, negative)) return false;
  out = static_cast<int32_t>(negative ? 0 - magnitude : magnitude);
  return true;
}

bool qvJSONValue::toUInt32(uint32_t& out) const {
  uint64_t magnitude = 0;
  bool negative = false;
  if (!toDigits(false, 4294967295ull, magnitude, negative)) return false;
  // The limit applies to the magnitude, and a minus then wraps round: -1 gives 4294967295.
  out = static_cast<uint32_t>(negative ? 0 - magnitude : magnitude);
  return true;
}

bool qvJSONValue::toUInt64(uint64_t& out) const {
  uint64_t magnitude = 0;
  bool negative = false;
  if (!toDigits(false, ~0ull, magnitude, negative)) return false;
  // Wraps as in toUInt32, here modulo 2^64.
  out = negative ? 0 - magnitude : magnitude;
  return true;
}

namespace {

// Writes straight into room the caller has made sure of.
struct qvJSONRawSink {
  char* out;
  void put(const char* text, uint32_t count) {
    std::memcpy(out, text, count);
    out += count;
  }
};

// A byte copied as it is: printable ASCII but the quote and the backslash.
bool qvJSON_IsPlain(uint8_t c) { return c >= 32 && c < 128 && c != '"' && c != '\\'; }

template <class Sink>
void qvJSON_EmitEscaped(Sink& sink, const uint8_t* bytes, uint32_t length) {
  for (uint32_t i = 0; i < length;) {
    // Runs of plain bytes go in one piece.
    uint32_t run = i;
    while (run < length && qvJSON_IsPlain(bytes[run])) run++;
    if (run > i) {
      sink.put(reinterpret_cast<const char*>(bytes + i), run - i);
      i = run;
      if (i == length) break;
    }
    const uint8_t c = bytes[i];
    const char* pair = nullptr;
    switch (c) {
      case '"': pair = "\\\""; break;
      case '\\': pair = "\\\\"; break;
      case '\r': pair = "\\r"; break;
      case '\n': pair = "\\n"; break;
      case '\t': pair = "\\t"; break;
      case '\f': pair = "\\f"; break;
      case '\b': pair = "\\b"; break;
      default: break;
    }
    if (pair) {
      sink.put(pair, 2);
      i++;
      continue;
    }
    uint32_t used = 1;
    // A control byte is its own code point. Whatever else gets here is 128 or above and is decoded
    // as UTF-8, which may use up several bytes.
    const uint32_t cp = c < 32 ? c : qvJSON_DecodeUTF8(bytes + i, length - i, &used);
    i += used;
    char escape[16];
    if (cp >= 0x10000) {
      std::snprintf(escape, sizeof(escape), "\\u%04x\\u%04x", 0xD800 + ((cp - 0x10000) >> 10), 0xDC00 + (cp & 0x3FF));
      sink.put(escape, 12);
    } else {
      std::snprintf(escape, sizeof(escape), "\\u%04x", cp);
      sink.put(escape, 6);
    }
  }
}

}  // namespace

// Returns the escaped length without the terminator, whether or not it was written; null text
// counts as empty.
uint32_t qvJSON_EscapeCounted(const char* text, uint32_t length, char* output, uint32_t size) {
  if (!text) length = 0;
  return qvJSON_Produce(output, size, [&](qvJSONSink& sink) {
    qvJSON_EmitEscaped(sink, reinterpret_cast<const uint8_t*>(text), length);
  });
}

char* qvJSON_EscapeInto(const char* text, uint32_t length, char* out) {
  qvJSONRawSink sink{out};
  if (text) qvJSON_EmitEscaped(sink, reinterpret_cast<const uint8_t*>(text), length);
  return sink.out;
}

uint32_t qvJSONValue::escapeString(const char* text, char* output, uint32_t size) {
  return qvJSON_EscapeCounted(text, text ? static_cast<uint32_t>(std::strlen(text)) : 0, output, size);
}

// No escape grows when it is decoded, so a buffer of length + 1 bytes is always enough.
uint32_t qvJSONValue::unescapeString(const char* text, uint32_t length, char* output, uint32_t size) {
  if (!text) length = 0;
  return qvJSON_Produce(output, size, [&](qvJSONSink& sink) {
    const char* end = text + length;
    for (const char* p = text; p < end;) {
      // A backslash that is the very last byte has nothing to escape and is copied like any other.
      if (*p != '\\' || p + 1 == end) {
        sink.put(p++, 1);
        continue;
      }
      const char e = p[1];
      char c = 0;
      switch (e) {
        case 'b': c = '\b'; break;
        case 'f': c = '\f'; break;
        case 'n': c = '\n'; break;
        case 'r': c = '\r'; break;
        case 't': c = '\t'; break;
        default: break;
      }
      if (c) {
        sink.put(&c, 1);
        p += 2;
        continue;
      }
      int cp = e == 'u' ? qvJSON_Hex4(p + 2, end) : -1;
      if (cp < 0) {
        sink.put(p + 1, 1);
        p += 2;
        continue;
      }
      p += 6;
      // A high surrogate joins with a low one straight after it: d83d and de00 give 10000 + F400 +
      // 200, which is U+1F600. If no low surrogate follows, the next escape is left for its own
      // round.
      if (cp >= 0xD800 && cp < 0xDC00 && end - p >= 6 && p[0] == '\\' && p[1] == 'u') {
        const int low = qvJSON_Hex4(p + 2, end);
        if (low >= 0xDC00 && low < 0xE000) {
          cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          p += 6;
        }
      }
      char utf8[4];
      // The encoder fills utf8 while the arguments are evaluated, before put reads it.
      sink.put(utf8, qvJSON_EncodeUTF8(static_cast<uint32_t>(cp), utf8));
    }
  });
}

bool qvJSONWriter::hasRoom(uint32_t needed) const {
  // The strict comparison reserves the terminator's byte, and the 64-bit sum cannot wrap.
  return m_buffer && static_cast<uint64_t>(m_length) + needed < m_capacity;
}

// Checks nothing itself, so hasRoom must have passed for the whole piece. Ending the text each
// time keeps the buffer a valid string between calls.
void qvJSONWriter::put(const char* text, uint32_t length) {
  std::memcpy(m_buffer + m_length, text, length);
  m_length += length;
  m_buffer[m_length] = 0;
}

bool qvJSONWriter::beginObject() {
  if (m_depth >= QV_JSON_WRITER_DEPTH) return false;
  // A separator is needed only in an array that already has an element.
  const bool afterElement = m_depth > 0 && m_stack[m_depth - 1].kind == QV_JSON_ARRAY && !m_stack[m_depth - 1].first;
  if (!hasRoom(afterElement ? 4 : 2)) return false;
  if (afterElement) put(", ", 2);
  // The parent is marked before the new level is pushed, so that what follows this object in it
  // gets a separator.
  if (m_depth > 0) m_stack[m_depth - 1].first = false;
  m_stack[m_depth++] = {QV_JSON_OBJECT, true};
  put("{", 1);
  return true;
}

bool qvJSONWriter::endObject() {
  if (m_depth == 0 || m_stack[m_depth - 1].kind != QV_JSON_OBJECT || !hasRoom(2)) return false;
  m_depth--;
  put("}", 1);
  return true;
}

// Writes one member of the innermost open object, or nothing at all. A value that is not escaped
// goes in as it stands, so the caller must pass text that is already valid JSON.
bool qvJSONWriter::addMember(const char* name, const char* value, bool quoted, bool escapeValue) {
  if (m_depth == 0 || m_stack[m_depth - 1].kind != QV_JSON_OBJECT || !name) return false;
  Level& level = m_stack[m_depth - 1];
  const uint32_t nameLength = qvJSONValue::escapeString(name, nullptr, 0);
  const uint32_t valueLength =
      escapeValue ? qvJSONValue::escapeString(value, nullptr, 0) : static_cast<uint32_t>(std::strlen(value));
  // Counts the separator, the name with its quotes, the colon and space, the value with its
  // quotes, and one byte more. A first member a with the unquoted value 1 writes 6 bytes and asks
  // for 7. The sum is 64-bit so that two long texts cannot wrap it.
  const uint64_t needed = (level.first ? 0 : 2) + 2ull + nameLength + 2 + valueLength + (quoted ? 2 : 0) + 1;
  if (needed > 0xFFFFFFFFu || !hasRoom(static_cast<uint32_t>(needed))) return false;
  if (!level.first) put(", ", 2);
  level.first = false;
  put("\"", 1);
  // escapeString returns the length written, as the check above has made sure the name fits.
  m_length += qvJSONValue::escapeString(name, m_buffer + m_length, m_capacity - m_length);
  put("\": ", 3);
  if (quoted) put("\"", 1);
  if (escapeValue) {
    m_length += qvJSONValue::escapeString(value, m_buffer + m_length, m_capacity - m_length);
  } else {
    put(value, valueLength);
  }
  if (quoted) put("\"", 1);
  return true;
}

bool qvJSONWriter::addString(const char* name, const char* value) {
  // A null value is written as an empty string.
  return addMember(name, value ? value : "", true, true);
}

bool qvJSONWriter::addBool(const char* name, bool value) {
  return addMember(name, value ? "true" : "false", false, false);
}

bool qvJSONWriter::addUInt64(const char* name, uint64_t value, bool quoted) {
  // The largest value has 20 digits, so 24 bytes hold it with its terminator.
  char digits[24];
  std::snprintf(digits, sizeof(digits), "%llu", static_cast<unsigned long long>(value));
  return addMember(name, digits, quoted, false);
}
