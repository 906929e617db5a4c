#pragma once
// The middleware's flat JSON facilities: a read-only view that parses lazily inside text it never
// copies (the text must outlive the view and end with a 0 byte), the escaping both the view and
// the document tree use, and a writer of one flat object into caller memory.

#include <cstdint>

enum qvJSONType : uint32_t {
  QV_JSON_NULL = 0,
  QV_JSON_STRING = 1,
  QV_JSON_NUMBER = 2,
  QV_JSON_BOOLEAN = 3,
  QV_JSON_ARRAY = 4,
  QV_JSON_OBJECT = 5,
};

// Tab, line feed, carriage return and space.
inline bool qvJSON_IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Just after the closing quote of the string opening at p (escape pairs skipped whole); null
// when the text ends first.
const char* qvJSON_QuotedEnd(const char* p);

// A member lookup key is the quoted escaped name; it stays below this.
constexpr uint32_t QV_JSON_MAX_KEY = 256;

class qvJSONValue {
 public:
  qvJSONValue() = default;
  explicit qvJSONValue(const char* text) { parse(text); }

  // The first value of the text; what follows it is ignored.
  bool parse(const char* text);

  uint32_t getType() const { return m_type; }
  bool isValid() const { return m_valid != 0; }
  bool isObject() const { return m_valid && m_type == QV_JSON_OBJECT; }
  bool isString() const { return m_valid && m_type == QV_JSON_STRING; }
  bool hasFraction() const { return m_hasFraction != 0; }
  // Elements of an array, ":" of an object, 1 for the rest.
  uint32_t getCount() const { return m_count; }
  const char* getTextStart() const { return m_start; }
  const char* getTextEnd() const { return m_end; }

  // Matches the name's escaped form against the raw member names; required only decides
  // whether a miss is reported to the diagnostics.
  bool getMember(const char* name, qvJSONValue& out, bool required) const;
  bool hasMember(const char* name) const;
  bool getMemberInt32(const char* name, int32_t& out) const;
  bool getMemberUInt32(const char* name, uint32_t& out) const;
  bool getMemberUInt64(const char* name, uint64_t& out) const;
  bool getMemberString(const char* name, char* buffer, uint32_t size) const;
  bool getMemberArray(const char* name, qvJSONValue& out) const;
  bool getMemberObject(const char* name, qvJSONValue& out) const;

  bool getElement(uint32_t index, qvJSONValue& out) const;
  // The element, which must be an object.
  bool getArrayElement(uint32_t index, qvJSONValue& out) const;
  // The member's unescaped name; fails when it does not fit with its terminator.
  bool getMemberAt(uint32_t index, char* name, uint32_t size, qvJSONValue& out) const;

  // The unescaped text of a string; fails when it does not fit with its terminator.
  bool getString(char* buffer, uint32_t size) const;

  // Strings and numbers: the leading decimal digits, as strtol / strtoul / strtoull read them.
  bool toInt32(int32_t& out) const;
  bool toUInt32(uint32_t& out) const;
  bool toUInt64(uint64_t& out) const;

  // Both return the result's length and write it, with a terminator, only into an output of
  // more than that size.
  static uint32_t escapeString(const char* text, char* output, uint32_t size);
  static uint32_t unescapeString(const char* text, uint32_t length, char* output, uint32_t size);

 private:
  bool walk(uint32_t index, char* name, uint32_t nameSize, qvJSONValue& out) const;
  bool toDigits(bool isSigned, uint64_t limit, uint64_t& magnitude, bool& negative) const;

  uint32_t m_type = QV_JSON_NULL;
  const char* m_start = nullptr;
  const char* m_end = nullptr;
  uint8_t m_hasFraction = 0;
  uint8_t m_valid = 0;
  uint32_t m_count = 0;
};

// The escaping of a counted text (0 bytes escape as \u0000): the document tree's strings may
// hold them.
uint32_t qvJSON_EscapeCounted(const char* text, uint32_t length, char* output, uint32_t size);
// The same escaping written at out in one pass, without a terminator; the caller has made room
// for what qvJSON_EscapeCounted measures. Returns just after it.
char* qvJSON_EscapeInto(const char* text, uint32_t length, char* out);

constexpr uint32_t QV_JSON_WRITER_DEPTH = 32;

class qvJSONWriter {
 public:
  qvJSONWriter(char* buffer, uint32_t capacity) : m_buffer(buffer), m_capacity(capacity) {}

  bool beginObject();
  // Writes "}" and the terminator.
  bool endObject();
  // A null value is written as an empty string.
  bool addString(const char* name, const char* value);
  bool addBool(const char* name, bool value);
  bool addUInt64(const char* name, uint64_t value, bool quoted);
  bool isComplete() const { return m_depth == 0 && m_length > 0; }

  uint32_t getLength() const { return m_length; }

 private:
  struct Level {
    uint32_t kind;
    bool first;
  };
  bool hasRoom(uint32_t needed) const;
  bool addMember(const char* name, const char* value, bool quoted, bool escapeValue);
  void put(const char* text, uint32_t length);

  char* m_buffer;
  uint32_t m_capacity;
  uint32_t m_length = 0;
  Level m_stack[QV_JSON_WRITER_DEPTH] = {};
  uint32_t m_depth = 0;
};
