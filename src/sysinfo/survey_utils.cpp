// The plain digest interface is deprecated in libcrypto 3 but is its only one without a lookup
// and an allocation per hash.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "sysinfo/survey_utils.h"

#include <openssl/err.h>
#include <openssl/md5.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "platform/clock.h"
#include "platform/random.h"
#include "sysinfo/survey_log.h"

constexpr const char* SURVEY_UTILS_CONTEXT = "HashString";
constexpr const char* SURVEY_UTILS_FILE = "sysinfo/survey_utils.cpp";

std::string FormatUtcTime(time_t seconds) {
  struct tm parts;
  char text[SURVEY_TIME_TEXT_SIZE];
  if (!gmtime_r(&seconds, &parts)) return std::string();
  size_t length = strftime(text, sizeof(text), "%Y-%m-%dT%H:%M:%SZ", &parts);
  return std::string(text, length);
}

void CreateUuidString(char* buffer, size_t size) {
  if (size > 0) buffer[0] = 0;
  SurveyUuid uuid;
  if (!Plat_FillRandom(&uuid, sizeof(uuid))) return;
  // A random uuid: version 4, variant 10.
  uuid.data3 = static_cast<uint16_t>((uuid.data3 & 0x0FFF) | 0x4000);
  uuid.data4[0] = static_cast<uint8_t>((uuid.data4[0] & 0x3F) | 0x80);
  UuidToText(buffer, size, uuid);
}

bool UuidToText(char* buffer, size_t size, const SurveyUuid& uuid) {
  if (size < SURVEY_UUID_TEXT_SIZE) return false;
  // "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", written by hand: a volume list makes one a volume.
  static const char kDigits[] = "0123456789ABCDEF";
  char* out = buffer;
  const auto hex = [&out](uint32_t value, int digits) {
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) *out++ = kDigits[(value >> shift) & 15];
  };
  hex(uuid.data1, 8);
  *out++ = '-';
  hex(uuid.data2, 4);
  *out++ = '-';
  hex(uuid.data3, 4);
  *out++ = '-';
  for (int i = 0; i < 8; i++) {
    if (i == 2) *out++ = '-';
    hex(uuid.data4[i], 2);
  }
  *out = 0;
  return true;
}

static int SurveyHexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool UuidFromText(SurveyUuid* out, const char* text) {
  if (!text || strlen(text) != SURVEY_UUID_TEXT_SIZE - 1) return false;
  uint8_t bytes[16];
  int count = 0;
  for (int i = 0; i < 36;) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (text[i++] != '-') return false;
      continue;
    }
    int high = SurveyHexDigit(text[i]);
    int low = SurveyHexDigit(text[i + 1]);
    if (high < 0 || low < 0) return false;
    bytes[count++] = static_cast<uint8_t>(high << 4 | low);
    i += 2;
  }
  out->data1 = static_cast<uint32_t>(bytes[0]) << 24 | bytes[1] << 16 | bytes[2] << 8 | bytes[3];
  out->data2 = static_cast<uint16_t>(bytes[4] << 8 | bytes[5]);
  out->data3 = static_cast<uint16_t>(bytes[6] << 8 | bytes[7]);
  memcpy(out->data4, bytes + 8, 8);
  return true;
}

bool HashTexts(std::string_view head, std::string_view tail, uint8_t digest[16]) {
  // The plain context on the stack: the digest interface looks up a provider and walks its
  // methods for every hash, and a volume list hashes once a volume.
  MD5_CTX state;
  const bool hashed = MD5_Init(&state) == 1 && MD5_Update(&state, head.data(), head.size()) == 1 &&
                      MD5_Update(&state, tail.data(), tail.size()) == 1 && MD5_Final(digest, &state) == 1;
  if (!hashed) LogSurveyError(SURVEY_LEVEL_ERROR, SURVEY_UTILS_CONTEXT, SURVEY_UTILS_FILE, __LINE__,
                              SurveyError(static_cast<uint32_t>(ERR_get_error())));
  return hashed;
}

bool HashString(const char* text, uint8_t digest[16]) { return HashTexts(text, {}, digest); }

bool FormatStringV(std::string* out, const char* format, va_list args) {
  va_list measure;
  va_copy(measure, args);
  int length = vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (length < 0) return false;
  out->resize(static_cast<size_t>(length) + 1);
  int written = vsnprintf(out->data(), out->size(), format, args);
  out->resize(static_cast<size_t>(length));
  return written == length;
}

bool FormatString(std::string* out, const char* format, ...) {
  va_list args;
  va_start(args, format);
  bool formatted = FormatStringV(out, format, args);
  va_end(args);
  return formatted;
}

static bool SurveyIsSpace(char c) { return isspace(static_cast<unsigned char>(c)) != 0; }

std::string TrimLeft(const std::string& text) {
  size_t start = 0;
  while (start < text.size() && SurveyIsSpace(text[start])) ++start;
  return text.substr(start);
}

std::string TrimRight(const std::string& text) {
  size_t end = text.size();
  while (end > 0 && SurveyIsSpace(text[end - 1])) --end;
  return text.substr(0, end);
}

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool StartsWithIf(const char* first, const char* last, const char* prefixFirst, const char* prefixLast,
                  bool (*match)(char a, char b)) {
  for (; prefixFirst != prefixLast; ++prefixFirst, ++first)
    if (first == last || !match(*first, *prefixFirst)) return false;
  return true;
}

uint64_t ReadPerformanceCounter() { return Plat_ReadReferenceCounter(); }
