/*
 * Implements a string that is one pointer to characters, with the count, length and capacity in a
 * header right before them. The pointer is never null: an empty string points into a static block
 * whose capacity of 0 exempts it from counting and freeing. make() builds a new block, share()
 * joins an existing one and release() leaves one.
 */
#include "online/services/foundation/qv_string.h"

#include <cstddef>
#include <cstring>

#include "online/services/foundation/qv_log.h"
#include "online/services/foundation/qv_memory.h"

namespace {

constexpr uint64_t QV_STRING_CAPACITY_STEP = 64;

struct qvEmptyStringBlock {
  qvStringHeader header;
  char characters[1];
};

static_assert(offsetof(qvEmptyStringBlock, characters) == sizeof(qvStringHeader), "the characters follow the header");

qvEmptyStringBlock s_qvEmptyString = {{1, 0, 0}, {0}};

uint64_t qvString_Capacity(size_t length) {
  // Counts the terminator before rounding up: 63 characters take 64 bytes, 64 characters take 128.
  return (length + 1 + QV_STRING_CAPACITY_STEP - 1) / QV_STRING_CAPACITY_STEP * QV_STRING_CAPACITY_STEP;
}

}  // namespace

qvString::qvString() : m_characters(s_qvEmptyString.characters) {}

qvString::qvString(const char* text) : m_characters(s_qvEmptyString.characters) {
  if (text) make(text, strlen(text));
}

qvString::qvString(const char* characters, size_t length) : m_characters(s_qvEmptyString.characters) {
  if (characters) make(characters, length);
}

qvString::qvString(const qvString& other) : m_characters(s_qvEmptyString.characters) { share(other.m_characters); }

qvString::~qvString() { release(); }

// Replaces the pointer without letting the old block go, so the string must be empty or just
// released when this is called.
void qvString::share(char* characters) {
  m_characters = characters;
  if (!isStaticBlock()) header()->referenceCount++;
}

void qvString::release() {
  if (!isStaticBlock() && --header()->referenceCount == 0) qvMemory::deallocate(header());
  // Back to the empty string, so that the object stays valid after its block is gone.
  m_characters = s_qvEmptyString.characters;
}

// A new block of count 1; the empty string when there is nothing to hold or no memory.
void qvString::make(const char* characters, size_t length) {
  // The callers have already pointed at the static block, so an early return here or below leaves
  // a valid empty string.
  if (length == 0) return;
  const uint64_t capacity = qvString_Capacity(length);
  auto* block = static_cast<qvStringHeader*>(qvMemory::allocate(sizeof(qvStringHeader) + capacity));
  if (!block) {
    qvLogMessage("qvString: no block for %zu characters", length);
    return;
  }
  block->referenceCount = 1;
  block->length = length;
  block->capacity = capacity;
  char* text = reinterpret_cast<char*>(block + 1);
  memcpy(text, characters, length);
  text[length] = 0;
  m_characters = text;
}

qvString& qvString::operator=(const qvString& other) {
  // Past this test the two blocks differ, so the release below cannot free the one about to be
  // shared.
  if (m_characters == other.m_characters) return *this;
  char* characters = other.m_characters;
  release();
  share(characters);
  return *this;
}

qvString& qvString::operator=(const char* text) {
  const size_t length = text ? strlen(text) : 0;
  qvStringHeader* own = header();
  // A block with other holders is never written, or their text would change too. A null text
  // counts as length 0 and only puts a terminator in place.
  if (!isStaticBlock() && own->referenceCount < 2 && own->capacity >= length + 1) {
    // The text may lie inside this very block.
    memmove(m_characters, text ? text : "", length + 1);
    own->length = length;
    return *this;
  }
  // The old block may hold the text: copy before letting it go.
  qvString copy(text, length);
  *this = copy;
  return *this;
}

bool qvString::operator==(const qvString& other) const {
  return m_characters == other.m_characters || strcmp(m_characters, other.m_characters) == 0;
}

bool qvString::operator==(const char* text) const { return strcmp(m_characters, text ? text : "") == 0; }
