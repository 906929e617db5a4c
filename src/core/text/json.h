#pragma once
// A small JSON pair for the online code: a writer into a caller's buffer with a sticky error,
// and an in-place reader into a caller's table of 12-byte tokens with key-path queries and
// text templates.

#include <cstdint>

constexpr int JSON_MAX_DEPTH = 32;
// Containers nested deeper than this are refused by the reader (its walk is recursive).
constexpr int JSON_MAX_PARSE_DEPTH = 512;
constexpr int JSON_TEMPLATE_PATH_SIZE = 64;

constexpr int32_t JSON_ERROR_MALFORMED = -1;
constexpr int32_t JSON_ERROR_FULL = -2;
constexpr int32_t JSON_ERROR_TOO_DEEP = -3;
constexpr int32_t JSON_ERROR_OPEN_OBJECT = -5;
constexpr int32_t JSON_ERROR_KEY_REQUIRED = -7;
constexpr int32_t JSON_ERROR_KEY_NOT_ALLOWED = -8;

enum JsonValueType : uint32_t {
  JSON_OBJECT = 0,
  JSON_ARRAY = 1,
  JSON_STRING = 2,
  JSON_FLOAT = 3,  // a number with a fraction part
  JSON_INTEGER = 4,
  JSON_TRUE = 5,
  JSON_FALSE = 6,
  JSON_NULL = 7,
};

constexpr uint32_t JSON_TYPE_SHIFT = 29;
constexpr uint32_t JSON_INDEX_MASK = 0x1FFFFFFF;  // also "none"
constexpr uint32_t JSON_NONE = 0xFFFFFFFF;

struct JsonToken {
  uint32_t value;      // type in bits 29..31, index or text offset in bits 0..28
  uint32_t keyOffset;  // JSON_NONE for array elements and the root
  uint32_t next;       // next token at the same level, JSON_NONE at the end
};
static_assert(sizeof(JsonToken) == 12, "tokens are 12 bytes");

struct JsonWriter {
  char* buffer;  // null: only the length is counted
  uint32_t capacity;
  uint32_t length;
  uint8_t firstItemPending[JSON_MAX_DEPTH];
  int32_t depth;  // -1 at the top level
  uint32_t valueAllowed;
  int32_t error;
};

struct JsonReader {
  char* text;  // zero-terminated, changed in place
  uint32_t length;
  char* position;
  JsonToken* tokens;  // null: tokens are only counted
  int32_t capacity;
  int32_t count;
};

// Writer: every call returns the sticky error once one is set, else 0 or its own error.
int32_t Json_WriterInit(JsonWriter* writer, char* buffer, uint32_t capacity);
int32_t Json_BeginObject(JsonWriter* writer, const char* key);
int32_t Json_EndObject(JsonWriter* writer);
int32_t Json_WriteString(JsonWriter* writer, const char* key, const char* text);
int32_t Json_WriteInt(JsonWriter* writer, const char* key, int32_t value);
int32_t Json_WriteUInt64(JsonWriter* writer, const char* key, uint64_t value);
int32_t Json_WriteFloat(JsonWriter* writer, const char* key, float value);
int32_t Json_WriteBool(JsonWriter* writer, const char* key, bool value);
// The length written, or an error.
int32_t Json_Finish(JsonWriter* writer);

// Reader.
void Json_ReaderInit(JsonReader* reader, char* text, uint32_t length, JsonToken* tokens,
                     int32_t capacity);
// The number of tokens used, or an error; the root is null without a token table.
int32_t Json_Parse(JsonReader* reader, JsonToken** outRoot);

JsonToken* Json_GetValue(const JsonReader* reader, const JsonToken* token);
JsonToken* Json_NextSibling(const JsonReader* reader, const JsonToken* token);
const char* Json_GetKey(const JsonReader* reader, const JsonToken* token);
JsonValueType Json_GetType(const JsonToken* token);

const char* Json_GetString(const JsonReader* reader, const JsonToken* token);
float Json_GetNumber(const JsonReader* reader, const JsonToken* token);
int64_t Json_GetInt64(const JsonReader* reader, const JsonToken* token);
uint64_t Json_GetUInt64(const JsonReader* reader, const JsonToken* token);
bool Json_IsTrue(const JsonToken* token);
bool Json_IsBool(const JsonToken* token);
bool Json_IsFloat(const JsonToken* token);
bool Json_IsInteger(const JsonToken* token);
bool Json_IsString(const JsonToken* token);

// Paths are member keys joined by '.'.
bool Json_FindPath(const JsonReader* reader, const JsonToken* token, const char* path,
                   JsonToken** out);
bool Json_GetStringAtPath(const JsonReader* reader, const JsonToken* token, const char* path,
                          const char** outText);
bool Json_GetUIntAtPath(const JsonReader* reader, const JsonToken* token, const char* path,
                        uint32_t* outValue);
bool Json_GetNumberAtPath(const JsonReader* reader, const JsonToken* token, const char* path,
                          uint64_t* outValue);

float Json_TextToFloat(const char* text);
int64_t Json_TextToInt64(const char* text);
uint64_t Json_TextToUInt64(const char* text);

// Fills {{path}} (markup-escaped) and {{{path}}} (as it is) from the document below the token.
bool Json_ExpandTemplate(const char* templateText, const JsonReader* reader,
                         const JsonToken* token, char* out, int outSize);
