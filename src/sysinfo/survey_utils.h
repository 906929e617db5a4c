#pragma once
// Small services the survey's builders share: the report's UTC time text, uuids and their
// text, the MD5 digest that anonymises identifiers, formatting into strings, trimming and
// prefix tests, the performance counter.

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

// A uuid in the layout of the system's GUID: the first three fields are integers, shown in text
// from their most significant digit, so a digest copied into one shows bytes 3, 2, 1, 0 first.
struct SurveyUuid {
  uint32_t data1;
  uint16_t data2;
  uint16_t data3;
  uint8_t data4[8];
};
static_assert(sizeof(SurveyUuid) == 16, "a uuid is 16 bytes");

constexpr size_t SURVEY_UUID_TEXT_SIZE = 37;  // 36 characters and the terminator
constexpr size_t SURVEY_TIME_TEXT_SIZE = 32;

// "%Y-%m-%dT%H:%M:%SZ" of the time in UTC.
std::string FormatUtcTime(time_t seconds);
// A new random uuid as upper-case text; an empty text when the system gives no random bytes.
void CreateUuidString(char* buffer, size_t size);
// False (buffer untouched) with less than 37 bytes; else the upper-case 8-4-4-4-12 text.
bool UuidToText(char* buffer, size_t size, const SurveyUuid& uuid);
// Reads the 8-4-4-4-12 text of either case.
bool UuidFromText(SurveyUuid* out, const char* text);
// The MD5 digest of the text's bytes, without the terminator.
bool HashString(const char* text, uint8_t digest[16]);
// The MD5 digest of head's bytes followed by tail's.
bool HashTexts(std::string_view head, std::string_view tail, uint8_t digest[16]);
// printf into out; false when formatting fails (out is then unspecified).
bool FormatString(std::string* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
bool FormatStringV(std::string* out, const char* format, va_list args);
std::string TrimLeft(const std::string& text);
std::string TrimRight(const std::string& text);
bool StartsWith(const std::string& text, const std::string& prefix);
// True when each character of the prefix matches the range's at its place under match.
bool StartsWithIf(const char* first, const char* last, const char* prefixFirst, const char* prefixLast,
                  bool (*match)(char a, char b));
// The process's fine counter, all bits set when it cannot be read.
uint64_t ReadPerformanceCounter();
