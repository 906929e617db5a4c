/*
 * Formats, compares, copies and cleans zero-terminated text in buffers the caller owns, with no
 * state kept between calls. The formatters meet in I_vsnprintf, which settles truncation and the
 * return value for them. Whole-string, prefix and suffix tests come down to the two counted
 * compares, one exact and one folding ASCII case. The colour code helpers share the escape test
 * from the header, so they agree on what counts as an escape.
 */
#include "core/text/q_string.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/platform/com_error.h"

int I_vsnprintf(char* buffer, int size, const char* format, va_list args) {
  if (size <= 0) {
    return -1;
  }
  int len = vsnprintf(buffer, static_cast<size_t>(size), format, args);
  buffer[size - 1] = '\0';
  if (len < 0 || len > size) {
    return -1;
  }
  return len;
}

int I_snprintf(char* buffer, int size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int len = I_vsnprintf(buffer, size, format, args);
  va_end(args);
  return len;
}

int I_snprintfAppend(char* buffer, int size, int* position, const char* format, ...) {
  if (*position >= size - 1) {
    return -1;
  }
  int room = size - *position;
  va_list args;
  va_start(args, format);
  int len = I_vsnprintf(buffer + *position, room, format, args);
  va_end(args);
  // room includes the terminator, so a length equal to room also means a cut text. With size 10
  // and position 6, "ab" moves the position to 8, while "abcd" stores "abc", returns 4 and sets it
  // to 9.
  if (len != -1 && len != room) {
    *position += len;
  } else {
    *position = size - 1;
  }
  return len;
}

// The arguments are really formatted, so they must be as valid as for a visible print.
void Com_FormatAndDiscard(const char* format, ...) {
  char text[4096];
  va_list args;
  va_start(args, format);
  I_vsnprintf(text, sizeof(text), format, args);
  va_end(args);
}

static int I_Sign(int d) { return d < 0 ? -1 : (d > 0 ? 1 : 0); }
static int I_FoldAscii(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

int I_strncmp(const char* a, const char* b, int n) {
  for (int i = 0; i < n; i++) {
    // Bytes compare as signed here, so 0xE9 (-23) sorts before 'a'; I_strnicmp compares them
    // unsigned and sorts it after.
    signed char ca = static_cast<signed char>(a[i]);
    signed char cb = static_cast<signed char>(b[i]);
    if (ca != cb) {
      return I_Sign(ca - cb);
    }
    if (!ca) {
      break;
    }
  }
  return 0;
}

int I_strcmp(const char* a, const char* b) { return I_strncmp(a, b, 0x7fffffff); }

int I_strnicmp(const char* a, const char* b, int n) {
  for (int i = 0; i < n; i++) {
    int ca = I_FoldAscii(static_cast<unsigned char>(a[i]));
    int cb = I_FoldAscii(static_cast<unsigned char>(b[i]));
    if (ca != cb) {
      return I_Sign(ca - cb);
    }
    if (!ca) {
      break;
    }
  }
  return 0;
}

int I_stricmp(const char* a, const char* b) { return I_strnicmp(a, b, 0x7fffffff); }

void I_strncpy(char* destination, const char* source, int size) {
  if (size <= 0) {
    return;
  }
  // strncpy fills the unused rest of the buffer with zeros, so size must not exceed the real
  // buffer; it leaves a long source unterminated, hence the next line.
  strncpy(destination, source, static_cast<size_t>(size));
  destination[size - 1] = '\0';
}

void I_strncat(char* destination, int size, const char* source) {
  // The bounded length makes a destination without a terminator come out as size, which the check
  // below reports instead of reading past the buffer.
  int len = static_cast<int>(strnlen(destination, static_cast<size_t>(size > 0 ? size : 0)));
  if (len >= size) {
    Com_Error(ERR_FATAL,
              "\x1f"
              "I_strncat: already overflowed");
    return;
  }
  // With size 8 and 5 characters present, at most 2 are added and the terminator lands on index 7.
  strncat(destination, source, static_cast<size_t>(size - 1 - len));
  destination[size - 1] = '\0';
}

char* I_strlwr(char* text) {
  for (char* p = text; *p; p++) {
    if (*p >= 'A' && *p <= 'Z') {
      *p = static_cast<char>(*p + ('a' - 'A'));
    }
  }
  return text;
}

char* I_strupr(char* text) {
  for (char* p = text; *p; p++) {
    if (*p >= 'a' && *p <= 'z') {
      *p = static_cast<char>(*p - ('a' - 'A'));
    }
  }
  return text;
}

const char* I_stristr(const char* text, const char* part) {
  if (!*text) {
    return nullptr;
  }
  for (const char* start = text; *start; start++) {
    int i = 0;
    while (part[i] && tolower(static_cast<unsigned char>(start[i])) ==
                          tolower(static_cast<unsigned char>(part[i]))) {
      i++;
    }
    // An empty part matches at the first character, but an empty text has already returned null.
    if (!part[i]) {
      return start;
    }
  }
  return nullptr;
}

static bool I_TailMatches(const char* text, const char* suffix, bool fold) {
  if (!text || !suffix) {
    return false;
  }
  size_t textLen = strlen(text);
  size_t suffixLen = strlen(suffix);
  // Must come before the subtraction below, or tail would point in front of text. An empty suffix
  // passes and matches.
  if (suffixLen > textLen) {
    return false;
  }
  const char* tail = text + textLen - suffixLen;
  int n = static_cast<int>(suffixLen);
  return (fold ? I_strnicmp(tail, suffix, n) : I_strncmp(tail, suffix, n)) == 0;
}

bool I_strEndsWith(const char* text, const char* suffix) {
  return I_TailMatches(text, suffix, false);
}
bool I_striEndsWith(const char* text, const char* suffix) {
  return I_TailMatches(text, suffix, true);
}

bool I_striStartsWith(const char* text, const char* prefix) {
  if (!text || !prefix) {
    return false;
  }
  return I_strnicmp(text, prefix, static_cast<int>(strlen(prefix))) == 0;
}

bool I_striStartsWithWord(const char* text, const char* word) {
  int n = static_cast<int>(strlen(word));
  if (I_strnicmp(text, word, n) != 0) {
    return false;
  }
  // Readable because the first n characters matched. For the word "axis", "Axis_2" passes and
  // "axis2" does not.
  return text[n] == '\0' || text[n] == '_';
}

// The count is the length of the literal, here and in the next function; change both together.
bool Com_HasActorPrefix(const char* text) { return I_strnicmp(text, "actor_", 6) == 0; }
bool Com_HasNodePrefix(const char* text) { return I_strnicmp(text, "node_", 5) == 0; }

bool I_IsIdentChar(int c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

int64_t I_atoi(const char* text) { return strtoll(text, nullptr, 10); }

// The buffer has no size argument: radix 2 can need 33 bytes, radix 10 up to 12.
char* I_itoa(int value, char* buffer, int radix) {
  if (radix < 2 || radix > 36) {
    buffer[0] = '\0';
    return buffer;
  }
  // Only radix 10 is signed; other radixes show the bits as unsigned.
  bool negative = radix == 10 && value < 0;
  // Negating as unsigned also covers the lowest int, whose magnitude 2147483648 does not fit an
  // int.
  uint32_t rest = negative ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  char digits[33];
  int count = 0;
  // Digits come out lowest first and are reversed below; the body runs once even for 0, giving
  // "0".
  do {
    uint32_t d = rest % static_cast<uint32_t>(radix);
    digits[count++] = static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10);
    rest /= static_cast<uint32_t>(radix);
  } while (rest);
  char* out = buffer;
  if (negative) {
    *out++ = '-';
  }
  while (count) {
    *out++ = digits[--count];
  }
  *out = '\0';
  return buffer;
}

uint32_t I_atoui(const char* text) {
  if (!text || !*text) {
    return 0;
  }
  // The whole text is checked first, so a sign, blank or trailing letter gives 0, not a partial
  // number.
  for (const char* p = text; *p; p++) {
    if (*p < '0' || *p > '9') {
      return 0;
    }
  }
  uint32_t value = 0;
  for (const char* p = text; *p; p++) {
    uint32_t next = value * 10u + static_cast<uint32_t>(*p - '0');
    if (next < value) {
      return 0xFFFFFFFFu;
    }
    value = next;
  }
  return value;
}

int Com_ColorIndexFromChar(int c) { return I_IsColorChar(c) ? c - '0' : 7; }

char* I_StripColorCodes(char* text) {
  char* out = text;
  for (const char* in = text; *in;) {
    if (I_IsColorString(in)) {
      in += 2;
      continue;
    }
    // Bytes outside printable ASCII are dropped too. The write position never passes the read
    // position, so working in place is sound.
    if (*in >= 32 && *in <= 126) {
      *out++ = *in;
    }
    in++;
  }
  *out = '\0';
  return text;
}

int I_strlenNoColor(const char* text) {
  int len = 0;
  for (const char* p = text; *p;) {
    if (I_IsColorString(p)) {
      p += 2;
      continue;
    }
    // Counts bytes, unprintable ones included, so the result can exceed the length left by
    // I_StripColorCodes.
    len++;
    p++;
  }
  return len;
}

// The cast is needed where char is signed: 146 would be negative and never match.
char Com_NormalizeApostrophe(char c) { return static_cast<unsigned char>(c) == 146 ? '\'' : c; }

void Com_CleanPlayerName(const char* name, char* out, int size) {
  if (size <= 0) {
    return;
  }
  int written = 0;
  int blanks = 0;
  for (const char* p = name; *p && written < size - 1; p++) {
    char c = p[0];
    char n = p[1];
    if (written == 0 && c == ' ') {
      continue;
    }
    // Drops both characters of a "[{" or "}]" pair, the second through the loop's own step:
    // "[{x}]" becomes "x".
    if ((c == '[' && n == '{') || (c == '}' && n == ']')) {
      p++;
      continue;
    }
    // The escape character is dropped even without a colour after it, so none reaches the output.
    if (c == COLOR_ESCAPE) {
      if (I_IsColorChar(n)) {
        p++;
      }
      continue;
    }
    if (c == ' ') {
      // A run keeps its first three blanks. Dropped characters do not reset the count, so blanks
      // on both sides of a colour code form one run.
      if (++blanks > 3) {
        continue;
      }
    } else {
      blanks = 0;
    }
    out[written++] = c;
  }
  out[written] = '\0';
  if (written == 0) {
    // With size 1 the copy gets size 0 and does nothing, leaving the empty string written above.
    I_strncpy(out, "UnnamedPlayer", size - 1);
  }
}

int32_t Com_HashStringWeighted(const char* text, int n) {
  uint32_t hash = 0;
  uint32_t weight = 119;
  for (int i = 0; i < n && text[i]; i++) {
    // The growing weight makes the order of characters count. Sums wrap as unsigned, and bytes are
    // read as signed whatever the platform's char is.
    hash += static_cast<uint32_t>(static_cast<signed char>(text[i])) * weight;
    weight++;
  }
  int32_t h = static_cast<int32_t>(hash);
  // The last xor applies after the second shift. For "a", h is 97 * 119 = 11543; the inner xor
  // gives 11548, shifted 11, and the result is 11548.
  return ((h >> 10) ^ h) >> 10 ^ h;
}
