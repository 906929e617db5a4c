#pragma once
// The middleware's shared string: copies share one block of hooked memory whose header sits
// just before the characters. The count is a plain integer, so a string and its copies stay on
// one thread; the empty string's static block is shared by every thread and never counted.

#include <cstddef>
#include <cstdint>

struct qvStringHeader {
  uint32_t referenceCount;
  uint64_t length;    // characters, without the terminator
  uint64_t capacity;  // bytes for characters and terminator: length + 1 rounded up to 64
};

// The block of a text that lives as long as the program, such as a literal's: shared by every
// thread, never counted or freed. Its capacity of 0 marks it, as it marks the empty string's.
template <size_t Size>
struct qvStaticString {
  qvStringHeader header;  // {0, Size - 1, 0}
  char characters[Size];
};

class qvString {
 public:
  qvString();
  // Holds the static block's text without a block of its own.
  template <size_t Size>
  explicit qvString(qvStaticString<Size>& block) : m_characters(block.characters) {
    static_assert(offsetof(qvStaticString<Size>, characters) == sizeof(qvStringHeader), "the characters follow the header");
  }
  // A null text is the empty string.
  qvString(const char* text);
  qvString(const char* characters, size_t length);
  qvString(const qvString& other);
  ~qvString();

  qvString& operator=(const qvString& other);
  // Overwrites in place when this is the block's only holder and the text fits.
  qvString& operator=(const char* text);

  const char* getBuffer() const { return m_characters; }
  size_t getLength() const { return static_cast<size_t>(header()->length); }

  bool operator==(const qvString& other) const;
  bool operator==(const char* text) const;
  bool operator!=(const char* text) const { return !(*this == text); }

 private:
  qvStringHeader* header() const { return reinterpret_cast<qvStringHeader*>(m_characters - sizeof(qvStringHeader)); }
  bool isStaticBlock() const { return header()->capacity == 0; }
  void share(char* characters);
  void release();
  void make(const char* characters, size_t length);

  char* m_characters;
};
