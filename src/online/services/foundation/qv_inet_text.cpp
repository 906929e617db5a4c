/*
 * Turns IPv4 and IPv6 addresses into text and back through two function pointers kept in one
 * static record. The first conversion fills the record from the platform's functions, and a
 * pointer that is null there takes the printer or parser written here. The printers check the room
 * before each piece they add, and the parsers write the caller's address only once the whole text
 * has passed. Tests can replace the pointers, which makes the next conversion complete the record
 * again.
 */
#include "online/services/foundation/qv_inet_text.h"

#include <cstdio>
#include <cstring>

#include "platform/qv_os_posix.h"

namespace {

constexpr int QV_INET_IPV6_GROUPS = 8;

struct qvInetGlobals {
  bool loaded;
  bool forTest;
  qvPlatform::InetNtop ntop;
  qvPlatform::InetPton pton;
};
qvInetGlobals s_inet;

// Copies the terminator too but moves the position only past the text, so the next piece
// overwrites it and the output is a proper string after each call.
bool Append(char* out, uint32_t outSize, uint32_t* at, const char* text) {
  const size_t n = strlen(text);
  if (*at + n + 1 > outSize) return false;
  memcpy(out + *at, text, n + 1);
  *at += static_cast<uint32_t>(n);
  return true;
}

const char* PrintIPv4(const uint8_t* b, char* out, uint32_t outSize) {
  char text[16];
  snprintf(text, sizeof(text), "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
  uint32_t at = 0;
  return Append(out, outSize, &at, text) ? out : nullptr;
}

// Lower-case groups, the longest run of two or more zero groups (the first of equals) as "::".
const char* PrintIPv6(const uint8_t* b, char* out, uint32_t outSize) {
  unsigned groups[QV_INET_IPV6_GROUPS];
  for (int i = 0; i < QV_INET_IPV6_GROUPS; i++) groups[i] = static_cast<unsigned>(b[2 * i] << 8 | b[2 * i + 1]);
  // Starting at 1 with a strict comparison means a lone zero group is never shortened and the
  // first of two equal runs is kept.
  int bestStart = -1, bestLength = 1;
  for (int i = 0; i < QV_INET_IPV6_GROUPS;) {
    if (groups[i] != 0) {
      i++;
      continue;
    }
    int j = i;
    while (j < QV_INET_IPV6_GROUPS && groups[j] == 0) j++;
    if (j - i > bestLength) {
      bestStart = i;
      bestLength = j - i;
    }
    i = j;
  }
  uint32_t at = 0;
  if (outSize) out[0] = '\0';
  for (int i = 0; i < QV_INET_IPV6_GROUPS; i++) {
    if (i == bestStart) {
      if (!Append(out, outSize, &at, "::")) return nullptr;
      // The loop's own increment supplies the last step past the run.
      i += bestLength - 1;
      continue;
    }
    char group[8];
    // The "::" already ends in a colon, so the group after it gets none. For fe80::1 the run
    // starts at group 1 and is 6 long; group 7 follows it and is printed as a bare 1.
    const bool afterGap = bestStart >= 0 && i == bestStart + bestLength;
    snprintf(group, sizeof(group), "%s%x", i == 0 || afterGap ? "" : ":", groups[i]);
    if (!Append(out, outSize, &at, group)) return nullptr;
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Four decimal parts of 1 to 3 digits, each at most 255.
int ParseIPv4(const char* text, uint8_t* out) {
  uint8_t bytes[4];
  const char* c = text;
  for (int part = 0; part < 4; part++) {
    if (part && *c++ != '.') return 0;
    unsigned value = 0;
    int digits = 0;
    // Up to four digits are read so that a part such as 1234 is seen to be too long, while the
    // value stays small enough not to overflow.
    while (*c >= '0' && *c <= '9' && digits < 4) {
      value = value * 10 + static_cast<unsigned>(*c++ - '0');
      digits++;
    }
    if (digits == 0 || digits > 3 || value > 255) return 0;
    bytes[part] = static_cast<uint8_t>(value);
  }
  if (*c) return 0;
  memcpy(out, bytes, 4);
  return 1;
}

// Groups of 1 to 4 hex digits separated by ':', at most one "::" standing for the zero groups.
int ParseIPv6(const char* text, uint8_t* out) {
  // Groups before the "::" collect in head and those after it in tail, since the width of the gap
  // is known only at the end of the text.
  unsigned head[QV_INET_IPV6_GROUPS], tail[QV_INET_IPV6_GROUPS];
  int headCount = 0, tailCount = 0;
  bool gap = false;
  const char* c = text;
  if (c[0] == ':' && c[1] == ':') {
    gap = true;
    c += 2;
  } else if (*c == ':') {
    return 0;
  }
  while (*c) {
    unsigned value = 0;
    int digits = 0;
    while (HexDigit(*c) >= 0) {
      if (++digits > 4) return 0;
      value = value << 4 | static_cast<unsigned>(HexDigit(*c++));
    }
    if (digits == 0) return 0;
    if (headCount + tailCount == QV_INET_IPV6_GROUPS) return 0;
    if (gap) tail[tailCount++] = value;
    else head[headCount++] = value;
    if (!*c) break;
    if (*c++ != ':') return 0;
    if (*c == ':') {
      if (gap) return 0;
      gap = true;
      c++;
    } else if (!*c) {
      return 0;  // a trailing single ':'
    }
  }
  const int total = headCount + tailCount;
  // With a gap at most 7 groups may be written, so "::" stands for at least one; without a gap all
  // 8 are needed.
  if (gap ? total > QV_INET_IPV6_GROUPS - 1 : total != QV_INET_IPV6_GROUPS) return 0;
  unsigned groups[QV_INET_IPV6_GROUPS] = {};
  for (int i = 0; i < headCount; i++) groups[i] = head[i];
  // The tail is set against the end: in fe80::1 the 1 goes to group 7, and the groups between stay
  // zero.
  for (int i = 0; i < tailCount; i++) groups[QV_INET_IPV6_GROUPS - tailCount + i] = tail[i];
  for (int i = 0; i < QV_INET_IPV6_GROUPS; i++) {
    out[2 * i] = static_cast<uint8_t>(groups[i] >> 8);
    out[2 * i + 1] = static_cast<uint8_t>(groups[i]);
  }
  return 1;
}

}  // namespace

namespace qvPlatform {

void loadInetFunctions() {
  if (s_inet.loaded) return;
  // Pointers set by a test are kept, and a null one among them falls through to the own function
  // below.
  if (!s_inet.forTest) {
    s_inet.ntop = Plat_QvInetNtop;
    s_inet.pton = Plat_QvInetPton;
  }
  // A slot the system cannot fill takes the own function.
  if (!s_inet.ntop) s_inet.ntop = fallbackNtop;
  if (!s_inet.pton) s_inet.pton = fallbackPton;
  s_inet.loaded = true;
}

uint32_t addressToText(const void* address, int family, char* out, uint32_t outSize) {
  loadInetFunctions();
  if (!out || outSize == 0) return 0;
  if (!s_inet.ntop(family, address, out, outSize)) return 0;
  return static_cast<uint32_t>(strlen(out));
}

int textToAddress(int family, const char* text, void* out) {
  loadInetFunctions();
  return s_inet.pton(family, text, out);
}

const char* fallbackNtop(int family, const void* address, char* out, uint32_t outSize) {
  if (!address || !out || outSize == 0) return nullptr;
  const auto* bytes = static_cast<const uint8_t*>(address);
  if (family == QV_INET_FAMILY_IPV4) return PrintIPv4(bytes, out, outSize);
  if (family == QV_INET_FAMILY_IPV6) return PrintIPv6(bytes, out, outSize);
  return nullptr;
}

int fallbackPton(int family, const char* text, void* out) {
  if (!text || !out) return 0;
  // The parsers work on a terminated copy of at most 65 characters, so they never read further
  // into the caller's text.
  char copy[QV_INET_TEXT_MAX + 1];
  size_t n = 0;
  while (n < QV_INET_TEXT_MAX && text[n]) n++;
  memcpy(copy, text, n);
  copy[n] = '\0';
  auto* bytes = static_cast<uint8_t*>(out);
  if (family == QV_INET_FAMILY_IPV4) return ParseIPv4(copy, bytes);
  if (family == QV_INET_FAMILY_IPV6) return ParseIPv6(copy, bytes);
  return 0;
}

void setInetFunctionsForTest(InetNtop ntop, InetPton pton) {
  s_inet.ntop = ntop;
  s_inet.pton = pton;
  s_inet.forTest = true;
  // Makes the next conversion run loadInetFunctions again, which fills the null slots.
  s_inet.loaded = false;
}

void resetInetFunctionsForTest() { s_inet = qvInetGlobals{}; }

}  // namespace qvPlatform
