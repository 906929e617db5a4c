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

class qvString {
 public:
  qvString();
  // A null text is the empty string.
  qvString(const char* text);
  qvString(const char* characters, size_t length);
  qvString(const qvString& other);
  ~qvString();

  qvString& operator=(const qvString& other);
  // Overwrites in place when this is the block's only holder and the text fits.
  qvString& operator=(const char* text);

  const char* getBuffer() const { return m_characters; }
  size_t getLength() const;

  bool operator==(const qvString& other) const;
  bool operator==(const char* text) const;
  bool operator!=(const char* text) const { return !(*this == text); }

 private:
  qvStringHeader* header() const;
  bool isEmptyBlock() const;
  void share(char* characters);
  void release();
  void make(const char* characters, size_t length);

  char* m_characters;
};
