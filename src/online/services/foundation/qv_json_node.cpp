/*
 * Builds, copies, parses and prints a JSON document as a tree of small nodes. A node pairs a type
 * with one pointer-sized content: a text held in place for strings, numbers and booleans, or an
 * array or object it owns. Parsing recurses through parseValue, which fills array elements in
 * place and moves finished member values into the object's entries. Output takes two passes,
 * measure and then print, and the two must agree to the byte because print checks no room. Objects
 * are hash tables with chained entries, and their copies are packed into a single block.
 */
#include "online/services/foundation/qv_json_node.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>

#include "online/services/foundation/qv_log.h"

static_assert(sizeof(qvJSONNode) == 16, "a type and a pointer to the content");

namespace {

// Each step multiplies and then mixes in a byte, starting from 0, so an empty name hashes to 0 and
// "a" to 97. Buckets are picked by masking this value, and findEntry, add, grow and next must all
// use the same hash or entries get lost.
uint32_t qvJSON_NameHash(const char* name, uint32_t length) {
  uint32_t h = 0;
  for (uint32_t i = 0; i < length; i++) h = (h * 16777619u) ^ static_cast<uint8_t>(name[i]);
  return h;
}

// The 0 byte is not a space, so the skip stops at the end of the text.
const char* qvJSON_Skip(const char* p) {
  while (qvJSON_IsSpace(*p)) p++;
  return p;
}

// Tests single characters, not number grammar: a run such as 1-2 is taken as one number and its
// text kept as it stands.
bool qvJSON_IsNumberChar(char c) {
  return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E';
}

// The unescaped text of the string body [start, end).
qvString qvJSON_Unescaped(const char* start, const char* end) {
  const uint32_t raw = static_cast<uint32_t>(end - start);
  // Without a backslash there is nothing to unescape, and the raw bytes become the string
  // directly.
  if (!std::memchr(start, '\\', raw)) return qvString(start, raw);
  // The first pass writes nothing and gives the unescaped length; the second needs one byte more
  // for the terminator.
  const uint32_t length = qvJSONValue::unescapeString(start, raw, nullptr, 0);
  if (length == 0) return qvString();
  char* text = static_cast<char*>(qvMemory::allocate(length + 1));
  if (!text) return qvString();
  qvJSONValue::unescapeString(start, raw, text, length + 1);
  qvString out(text, length);
  qvMemory::deallocate(text);
  return out;
}

}  // namespace

// --- qvJSONNode ---

qvJSONNode::qvJSONNode(uint32_t type) : m_content(nullptr) {
  // The type is set only once the content exists, so a failed allocation does not leave a type
  // that promises content. Other type values set nothing here.
  switch (type) {
    case QV_JSON_STRING:
    case QV_JSON_NUMBER:
    case QV_JSON_BOOLEAN:
      setText(type, "", 0);
      break;
    case QV_JSON_ARRAY:
      if ((m_content = new qvJSONArray())) m_type = type;
      break;
    case QV_JSON_OBJECT:
      if ((m_content = new qvJSONObject())) m_type = type;
      break;
    default:
      break;
  }
}

// Takes a deep copy; the node does not refer to the object passed in.
qvJSONNode::qvJSONNode(const qvJSONObject& object) : m_content(nullptr) {
  if ((m_content = qvJSONObject::makeCopy(object))) m_type = QV_JSON_OBJECT;
}

// The temporary string is built before the old content is cleared, so the text may point into this
// node's own string.
void qvJSONNode::setText(uint32_t type, const char* text, uint32_t length) { setText(type, qvString(text, length)); }

// The text's block is shared, not copied.
void qvJSONNode::setText(uint32_t type, const qvString& text) {
  // The old content goes first, because the text occupies the same storage as the content pointer.
  // After that no live string is there to assign to, hence the construction in place. A reference
  // to this node's own text would be dead by then, so callers must hold a copy.
  clear();
  new (&m_text) qvString(text);
  m_type = type;
}

// A text's one pointer moves with the bytes; arrays and objects are pointed to.
void qvJSONNode::take(qvJSONNode& other) {
  // The receiver must be empty, since its old content is overwritten without being freed. The
  // other node becomes null, which leaves the content with one owner.
  static_assert(sizeof(qvString) == sizeof(void*), "a text is one pointer, like the content pointer");
  std::memcpy(static_cast<void*>(&m_content), static_cast<const void*>(&other.m_content), sizeof(void*));
  m_type = other.m_type;
  other.m_type = QV_JSON_NULL;
  other.m_content = nullptr;
}

// A null text gives an empty string, not a null node.
qvJSONNode& qvJSONNode::initFromString(const char* text) {
  return initFromString(text, text ? static_cast<uint32_t>(std::strlen(text)) : 0);
}

qvJSONNode& qvJSONNode::initFromString(const char* text, uint32_t length) {
  setText(QV_JSON_STRING, text, length);
  return *this;
}

// Every boolean holds one of two static texts.
static qvStaticString<5> s_qvJSONTrue = {{0, 4, 0}, "true"};
// The size 6 is five letters and the terminator; the 5 in the header is the length without it.
static qvStaticString<6> s_qvJSONFalse = {{0, 5, 0}, "false"};

qvJSONNode& qvJSONNode::initFromString(const qvString& text) {
  const qvString shared(text);  // the text may be this node's own
  setText(QV_JSON_STRING, shared);
  return *this;
}

qvJSONNode& qvJSONNode::initFromBool(bool value) {
  setText(QV_JSON_BOOLEAN, value ? qvString(s_qvJSONTrue) : qvString(s_qvJSONFalse));
  return *this;
}

qvJSONNode& qvJSONNode::initFromDouble(double value) {
  char text[32];
  // Twenty significant digits: 0.5 gives "0.5", while 0.1 gives "0.10000000000000000555". The
  // longest finite result has a sign, 20 digits, a point and an exponent like e-308, 27 characters
  // in all, which fits the buffer.
  const int n = std::snprintf(text, sizeof(text), "%.20g", value);
  if (n > 0) setText(QV_JSON_NUMBER, text, static_cast<uint32_t>(n < 32 ? n : 31));
  return *this;
}

qvJSONNode& qvJSONNode::initFromInt64(int64_t value) {
  char text[32];
  // to_chars writes no terminator, so the length comes from the end pointer. The longest value has
  // 20 characters, sign included.
  const char* end = std::to_chars(text, text + sizeof(text), value).ptr;
  setText(QV_JSON_NUMBER, text, static_cast<uint32_t>(end - text));
  return *this;
}

qvJSONNode& qvJSONNode::initFromUInt64(uint64_t value) {
  char text[32];
  const char* end = std::to_chars(text, text + sizeof(text), value).ptr;
  setText(QV_JSON_NUMBER, text, static_cast<uint32_t>(end - text));
  return *this;
}

// Makes a deep copy, but clears this node first, so the other must not live inside this tree;
// assign covers that case.
qvJSONNode& qvJSONNode::initCopy(const qvJSONNode& other) {
  if (this == &other) return *this;
  clear();
  switch (other.m_type) {
    case QV_JSON_STRING:
    case QV_JSON_NUMBER: {
      const qvString* text = other.getText();
      // Going through pointer and length gives the copy a text block of its own instead of sharing
      // the source's, and keeps any 0 bytes inside the text.
      setText(other.m_type, text->getBuffer(), static_cast<uint32_t>(text->getLength()));
      break;
    }
    case QV_JSON_BOOLEAN:
      // The two boolean texts differ in their first letter, so one character decides.
      initFromBool(other.getText()->getBuffer()[0] == 't');
      break;
    case QV_JSON_ARRAY:
      if ((m_content = new qvJSONArray(*other.getArray()))) m_type = QV_JSON_ARRAY;
      break;
    case QV_JSON_OBJECT:
      if ((m_content = qvJSONObject::makeCopy(*other.getObject()))) m_type = QV_JSON_OBJECT;
      break;
    default:
      break;
  }
  return *this;
}

qvJSONNode& qvJSONNode::assign(const qvJSONNode& other) {
  if (this == &other) return *this;
  // The other may live inside this tree: copy it out before letting go.
  qvJSONNode copy(other);
  // take frees nothing, so the old content has to be released before it.
  clear();
  take(copy);
  return *this;
}

// Frees whatever the type says is held; deleting an array or object clears its nodes in turn. The
// node ends as null, so clearing it again does nothing.
void qvJSONNode::clear() {
  switch (m_type) {
    case QV_JSON_STRING:
    case QV_JSON_NUMBER:
    case QV_JSON_BOOLEAN:
      // The string was constructed in place, so its destructor has to be called by hand.
      m_text.~qvString();
      break;
    case QV_JSON_ARRAY:
      delete static_cast<qvJSONArray*>(m_content);
      break;
    case QV_JSON_OBJECT:
      delete static_cast<qvJSONObject*>(m_content);
      break;
    default:
      break;
  }
  m_type = QV_JSON_NULL;
  m_content = nullptr;
}

// Null for any other type. The node keeps ownership of what it returns.
qvJSONArray* qvJSONNode::getArray() const {
  return m_type == QV_JSON_ARRAY ? static_cast<qvJSONArray*>(m_content) : nullptr;
}

qvJSONObject* qvJSONNode::getObject() const {
  return m_type == QV_JSON_OBJECT ? static_cast<qvJSONObject*>(m_content) : nullptr;
}

// Numbers and booleans are kept as text too, so this serves three types, whereas getString accepts
// strings alone.
const qvString* qvJSONNode::getText() const {
  if (m_type != QV_JSON_STRING && m_type != QV_JSON_NUMBER && m_type != QV_JSON_BOOLEAN) return nullptr;
  return &m_text;
}

bool qvJSONNode::getString(qvString& out) const {
  if (m_type != QV_JSON_STRING) return false;
  out = *getText();
  return true;
}

uint64_t qvJSONNode::getUInt64() const {
  if (m_type != QV_JSON_STRING && m_type != QV_JSON_NUMBER) return 0;
  // Base 0 lets the prefix choose: "0x10" reads as 16 and "010" as 8. Reading stops at the first
  // character that does not fit, so "12.5" gives 12.
  return std::strtoull(getText()->getBuffer(), nullptr, 0);
}

// Parses one value and reports where it ended; what follows is not examined, so a caller that
// cares must check from there. After a failure the node is null and end is left untouched.
bool qvJSONNode::parse(const char* text, const char** end) {
  clear();
  const char* after = text ? parseValue(text, 0) : nullptr;
  if (!after) {
    clear();
    return false;
  }
  if (end) *end = after;
  return true;
}

// Just after the value at p, or null; the node holds the value (null after a failure, what
// was built so far freed).
const char* qvJSONNode::parseValue(const char* p, uint32_t depth) {
  // The node must be null on entry: the null literal returns without touching it, and the array
  // and object branches overwrite the content directly.
  p = qvJSON_Skip(p);
  const char c = *p;
  if (c == '"') {
    const char* end = qvJSON_QuotedEnd(p);
    if (!end) return nullptr;
    // The end lies after the closing quote, so the body runs from p + 1 to end - 1: for "ab" the
    // end is p + 4 and the body is the two bytes between.
    setText(QV_JSON_STRING, qvJSON_Unescaped(p + 1, end - 1));
    return m_type == QV_JSON_STRING ? end : nullptr;
  }
  if (c == '-' || (c >= '0' && c <= '9')) {
    const char* end = p;
    while (qvJSON_IsNumberChar(*end)) end++;
    setText(QV_JSON_NUMBER, p, static_cast<uint32_t>(end - p));
    return m_type == QV_JSON_NUMBER ? end : nullptr;
  }
  if (c == 't' || c == 'f' || c == 'n') {
    // strncmp stops at the 0 byte, so a text cut off inside a word is not read past its end.
    if (std::strncmp(p, "true", 4) == 0) {
      initFromBool(true);
      return m_type == QV_JSON_BOOLEAN ? p + 4 : nullptr;
    }
    if (std::strncmp(p, "false", 5) == 0) {
      initFromBool(false);
      return m_type == QV_JSON_BOOLEAN ? p + 5 : nullptr;
    }
    if (std::strncmp(p, "null", 4) == 0) return p + 4;
    return nullptr;
  }
  if (c != '[' && c != '{') return nullptr;
  // Bounds the recursion. The root is at depth 0, so exactly QV_JSON_MAX_DEPTH arrays and objects
  // may nest; plain values inside the deepest one are still accepted.
  if (depth >= QV_JSON_MAX_DEPTH) {
    qvLogMessage("qvJSONNode: nesting past %u levels", QV_JSON_MAX_DEPTH);
    return nullptr;
  }
  if (c == '[') {
    qvJSONArray* array = new qvJSONArray();
    if (!array) return nullptr;
    m_type = QV_JSON_ARRAY;
    m_content = array;
    // Commas are skipped without checking their order: [1,,2] and [1 2] both hold two.
    for (p++;; ) {
      while (qvJSON_IsSpace(*p) || *p == ',') p++;
      if (*p == ']') return p + 1;
      // The text ended before the closing bracket: the array fails as a whole and the elements
      // built so far are freed below.
      if (!*p) break;
      // The element is parsed where it will stay. The pointer holds until the next append, which
      // may move the storage, and parsing the element does not append to this array.
      qvJSONNode* element = array->appendNull();
      if (!element) break;
      p = element->parseValue(p, depth + 1);
      if (!p) break;
    }
    clear();
    return nullptr;
  }
  qvJSONObject* object = new qvJSONObject();
  if (!object) return nullptr;
  m_type = QV_JSON_OBJECT;
  m_content = object;
  for (p++;;) {
    while (qvJSON_IsSpace(*p) || *p == ',') p++;
    if (*p == '}') return p + 1;
    // Only a quoted name may start a member; this also catches the end of the text.
    if (*p != '"') break;
    const char* nameEnd = qvJSON_QuotedEnd(p);
    if (!nameEnd) break;
    // The limit applies to the raw name between the quotes, before unescaping: "id" spans 4 bytes
    // and counts as 2.
    if (static_cast<uint32_t>(nameEnd - p - 2) > QV_JSON_MAX_NAME) {
      qvLogMessage("qvJSONNode: member name of more than %u bytes", QV_JSON_MAX_NAME);
      break;
    }
    const qvString name = qvJSON_Unescaped(p + 1, nameEnd - 1);
    p = qvJSON_Skip(nameEnd);
    // The colon is as optional as the commas: {"a" 1} reads like {"a": 1}.
    if (*p == ':') p++;
    // The value is parsed apart from the object, so that a repeated name still moves p past its
    // value, which is then dropped. In {"a":1,"a":2} the member stays 1.
    qvJSONNode value;
    p = value.parseValue(p, depth + 1);
    if (!p) break;
    const uint32_t length = static_cast<uint32_t>(name.getLength());
    // A repeated name keeps its first value.
    if (!object->findEntry(name.getBuffer(), length)) {
      qvJSONNode* slot = object->add(name.getBuffer(), length);
      if (!slot) break;
      slot->take(value);
    }
  }
  clear();
  return nullptr;
}

// Counts exactly what print writes, without a terminator; a change of format must be made in both.
// The sum is 64 bits wide so that a big tree does not wrap before the callers test it against
// their limit.
uint64_t qvJSONNode::measure() const {
  switch (m_type) {
    case QV_JSON_STRING: {
      const qvString* text = getText();
      return 2ull + qvJSON_EscapeCounted(text->getBuffer(), static_cast<uint32_t>(text->getLength()), nullptr, 0);
    }
    case QV_JSON_NUMBER:
    case QV_JSON_BOOLEAN:
      return getText()->getLength();
    case QV_JSON_ARRAY: {
      const qvJSONArray* array = getArray();
      uint64_t length = 2;
      // Two brackets plus ", " before each element but the first: [1, 2] is 2 + 1 + 2 + 1 = 6.
      for (uint32_t i = 0; i < array->m_count; i++) length += (i ? 2 : 0) + array->m_nodes[i].measure();
      return length;
    }
    case QV_JSON_OBJECT: {
      const qvJSONObject* object = getObject();
      uint64_t length = 2;
      bool firstMember = true;
      for (const qvJSONObject::Entry* e = object->first(); e; e = object->next(e)) {
        // The 4 is the name's two quotes, the colon and the space: {"a": 1} is 2 + 4 + 1 + 1 = 8.
        length += (firstMember ? 0 : 2) + 4 +
                  qvJSON_EscapeCounted(e->name.getBuffer(), static_cast<uint32_t>(e->name.getLength()), nullptr, 0) +
                  e->value.measure();
        firstMember = false;
      }
      return length;
    }
    default:
      return 4;
  }
}

// Writes the measured text at out (room checked by the caller); just after it.
char* qvJSONNode::print(char* out) const {
  auto put = [&out](const char* text, size_t length) {
    std::memcpy(out, text, length);
    out += length;
  };
  auto putEscaped = [&out](const qvString& text) {
    *out++ = '"';
    // The escaped text ends without a terminator, so the closing quote goes straight after it.
    out = qvJSON_EscapeInto(text.getBuffer(), static_cast<uint32_t>(text.getLength()), out);
    *out++ = '"';
  };
  switch (m_type) {
    case QV_JSON_STRING:
      putEscaped(*getText());
      break;
    case QV_JSON_NUMBER:
    case QV_JSON_BOOLEAN:
      put(getText()->getBuffer(), getText()->getLength());
      break;
    case QV_JSON_ARRAY: {
      const qvJSONArray* array = getArray();
      *out++ = '[';
      for (uint32_t i = 0; i < array->m_count; i++) {
        if (i) put(", ", 2);
        out = array->m_nodes[i].print(out);
      }
      *out++ = ']';
      break;
    }
    case QV_JSON_OBJECT: {
      const qvJSONObject* object = getObject();
      *out++ = '{';
      bool firstMember = true;
      for (const qvJSONObject::Entry* e = object->first(); e; e = object->next(e)) {
        if (!firstMember) put(", ", 2);
        firstMember = false;
        putEscaped(e->name);
        put(": ", 2);
        out = e->value.print(out);
      }
      *out++ = '}';
      break;
    }
    default:
      put("null", 4);
      break;
  }
  return out;
}

// Returns the length without the terminator, or -1 when it does not fit. A null buffer asks for
// the length alone.
int32_t qvJSONNode::writeText(char* buffer, uint32_t size) const {
  const uint64_t length = measure();
  // Keeps the length, and the length plus its terminator, within what an int32_t can hold.
  if (length >= 0x7FFFFFFFu) return -1;
  if (!buffer) return static_cast<int32_t>(length);
  // The terminator needs its own byte: [1, 2] takes a size of at least 7.
  if (length + 1 > size) return -1;
  char* end = print(buffer);
  *end = 0;
  return static_cast<int32_t>(length);
}

// The tree is measured once: the buffer is made to its length.
bool qvJSONNode::toText(qvString& out) const {
  const uint64_t length = measure();
  // On failure the output string keeps its old value.
  if (length >= 0x7FFFFFFFu) return false;
  char* text = static_cast<char*>(qvMemory::allocate(static_cast<size_t>(length) + 1));
  if (!text) return false;
  *print(text) = 0;
  // The string makes its own copy, so the working buffer can be freed right after.
  out = qvString(text, static_cast<size_t>(length));
  qvMemory::deallocate(text);
  return true;
}

// --- qvJSONArray ---

qvJSONArray::qvJSONArray(const qvJSONArray& other) {
  // Reserving the full count first means the appends below do not have to grow the storage. If it
  // fails, the copy stays empty.
  if (!reserve(other.m_count)) return;
  for (uint32_t i = 0; i < other.m_count; i++) append(other.m_nodes[i]);
}

qvJSONArray::~qvJSONArray() {
  // The storage is raw memory, and just the first m_count slots hold constructed nodes.
  for (uint32_t i = 0; i < m_count; i++) m_nodes[i].~qvJSONNode();
  qvMemory::deallocate(m_nodes);
}

// Nodes are a type and a pointer: they move with their storage.
bool qvJSONArray::reserve(uint32_t count) {
  if (count <= m_capacity) return true;
  // The old storage stays in place if this fails, so the array is still usable. On success,
  // pointers to elements obtained earlier may no longer be valid.
  void* storage = qvMemory::reallocate(m_nodes, static_cast<size_t>(count) * sizeof(qvJSONNode));
  if (!storage) return false;
  m_nodes = static_cast<qvJSONNode*>(storage);
  m_capacity = count;
  return true;
}

qvJSONNode* qvJSONArray::appendNull() {
  if (m_count == m_capacity) {
    // Capacity goes 0, 1, 2, 4, 8 and so on. Doubling 0x80000000 wraps to 0, which the next line
    // refuses.
    const uint32_t grown = (m_capacity > 1 ? m_capacity : 1) + m_capacity;
    if (grown <= m_capacity || !reserve(grown)) return nullptr;
  }
  return new (&m_nodes[m_count++]) qvJSONNode();
}

bool qvJSONArray::append(const qvJSONNode& node) {
  // The node may be one of this array's own elements: copy it before the storage moves.
  qvJSONNode copy(node);
  qvJSONNode* slot = appendNull();
  if (!slot) return false;
  slot->take(copy);
  return true;
}

// --- qvJSONObject ---

bool qvJSONObject::initBuckets(uint32_t count) {
  // The count must be a power of two, since buckets are chosen by masking with count - 1. The
  // threshold is the number of entries the table takes before add grows it.
  auto** buckets = static_cast<Entry**>(qvMemory::allocate(sizeof(Entry*) * count));
  if (!buckets) return false;
  std::memset(buckets, 0, sizeof(Entry*) * count);
  m_buckets = buckets;
  m_bucketCount = count;
  m_threshold = static_cast<uint32_t>(static_cast<float>(count) * m_loadFactor);
  return true;
}

// A source without buckets still gets a table of 4, so the copy can take new members.
static uint32_t qvJSON_CopyBuckets(uint32_t sourceBuckets) { return sourceBuckets ? sourceBuckets : 4; }

size_t qvJSONObject::copyBytes(const qvJSONObject& other) {
  static_assert(sizeof(Entry) % alignof(Entry*) == 0, "the buckets follow the entries aligned");
  // The entries come first and the buckets after them: 3 entries with 4 buckets need three Entry
  // sizes and four pointers.
  return sizeof(Entry) * other.m_count + sizeof(Entry*) * qvJSON_CopyBuckets(other.m_bucketCount);
}

// The copy's entries and its buckets are made in one block rather than one block each.
qvJSONObject::qvJSONObject(const qvJSONObject& other) { copyFrom(other, nullptr); }

// The object, its entries and its buckets in one block.
qvJSONObject* qvJSONObject::makeCopy(const qvJSONObject& other) {
  // With no entries there is nothing to pack, so an ordinary object with its own buckets is made.
  if (other.m_count == 0) return new qvJSONObject(other);
  static_assert(sizeof(qvJSONObject) % alignof(Entry) == 0, "the entries follow the object aligned");
  void* block = qvMemory::allocate(sizeof(qvJSONObject) + copyBytes(other));
  if (!block) return nullptr;
  // The object sits at the start of the block, so deleting it releases the entries and buckets
  // behind it too.
  return new (block) qvJSONObject(other, static_cast<char*>(block) + sizeof(qvJSONObject));
}

void qvJSONObject::copyFrom(const qvJSONObject& other, void* storage) {
  const uint32_t bucketCount = qvJSON_CopyBuckets(other.m_bucketCount);
  if (other.m_count == 0) {
    initBuckets(bucketCount);
    return;
  }
  void* block = storage ? storage : qvMemory::allocate(copyBytes(other));
  if (!block) {
    // The copy ends up empty, but with buckets of its own if they can be had.
    initBuckets(bucketCount);
    return;
  }
  // These flags tell the destructor and grow which parts belong to a larger block and must not be
  // freed separately.
  m_copiedInObject = storage != nullptr;
  m_copied = static_cast<Entry*>(block);
  m_buckets = reinterpret_cast<Entry**>(static_cast<char*>(block) + sizeof(Entry) * other.m_count);
  std::memset(m_buckets, 0, sizeof(Entry*) * bucketCount);
  m_bucketsInCopiedBlock = true;
  m_bucketCount = bucketCount;
  m_threshold = static_cast<uint32_t>(static_cast<float>(bucketCount) * m_loadFactor);
  // Both tables have the same bucket count, so an entry keeps its bucket and no name is hashed
  // again. Appending at the tail keeps the chain order, and the copy is walked in the same order
  // as its source.
  for (uint32_t b = 0; b < other.m_bucketCount && b < m_bucketCount; b++) {
    Entry** tail = &m_buckets[b];
    for (const Entry* e = other.m_buckets[b]; e && m_copiedCount < other.m_count; e = e->next) {
      Entry* copy = new (&m_copied[m_copiedCount++]) Entry{e->value, e->name, nullptr};
      *tail = copy;
      tail = &copy->next;
      m_count++;
    }
  }
}

qvJSONObject::~qvJSONObject() {
  for (uint32_t b = 0; b < m_bucketCount; b++) {
    for (Entry* e = m_buckets[b]; e;) {
      // Read before the entry is destroyed, as the link goes with it.
      Entry* next = e->next;
      // Entries inside the copied block are destroyed in place, while those made by add were
      // allocated one by one and are deleted. std::less gives a valid order even for pointers from
      // different blocks, which a plain < does not guarantee.
      if (!std::less<Entry*>()(e, m_copied) && std::less<Entry*>()(e, m_copied + m_copiedCount)) e->~Entry();
      else delete e;
      e = next;
    }
  }
  if (!m_bucketsInCopiedBlock) qvMemory::deallocate(m_buckets);
  if (!m_copiedInObject) qvMemory::deallocate(m_copied);
}

qvJSONObject::Entry* qvJSONObject::findEntry(const char* name, uint32_t length) const {
  if (!m_buckets) return nullptr;
  const uint32_t bucket = qvJSON_NameHash(name, length) & (m_bucketCount - 1);
  for (Entry* e = m_buckets[bucket]; e; e = e->next) {
    // Comparing the length first keeps memcmp inside both names and lets names contain 0 bytes.
    if (e->name.getLength() == length && std::memcmp(e->name.getBuffer(), name, length) == 0) return e;
  }
  return nullptr;
}

bool qvJSONObject::grow() {
  // Doubling keeps the power of two. Zero means either no buckets or a wrapped count, and both are
  // refused.
  const uint32_t count = m_bucketCount * 2;
  if (count == 0) return false;
  auto** buckets = static_cast<Entry**>(qvMemory::allocate(sizeof(Entry*) * count));
  if (!buckets) return false;
  std::memset(buckets, 0, sizeof(Entry*) * count);
  for (uint32_t b = 0; b < m_bucketCount; b++) {
    for (Entry* e = m_buckets[b]; e;) {
      Entry* next = e->next;
      const uint32_t to =
          qvJSON_NameHash(e->name.getBuffer(), static_cast<uint32_t>(e->name.getLength())) & (count - 1);
      // Entries are relinked, not copied, so pointers to their values stay valid, but the walking
      // order may change. From 4 to 8 buckets, a name "d" with hash 100 moves from bucket 0 to
      // bucket 4.
      e->next = buckets[to];
      buckets[to] = e;
      e = next;
    }
  }
  // Buckets inside a copied block stay there unused until the block itself is released.
  if (!m_bucketsInCopiedBlock) qvMemory::deallocate(m_buckets);
  m_bucketsInCopiedBlock = false;
  m_buckets = buckets;
  m_bucketCount = count;
  m_threshold = static_cast<uint32_t>(static_cast<float>(count) * m_loadFactor);
  return true;
}

// Does not look for an existing entry; callers must have checked with findEntry, or the name would
// be stored twice. The new value is null and is filled through the returned pointer.
qvJSONNode* qvJSONObject::add(const char* name, uint32_t length) {
  if (!m_buckets) return nullptr;
  if (m_count + 1 > m_threshold && !grow()) return nullptr;
  Entry* entry = new Entry{qvJSONNode(), qvString(name, length), nullptr};
  if (!entry) return nullptr;
  // Computed after any growth, because the mask depends on the bucket count.
  const uint32_t bucket = qvJSON_NameHash(name, length) & (m_bucketCount - 1);
  entry->next = m_buckets[bucket];
  m_buckets[bucket] = entry;
  m_count++;
  return &entry->value;
}

qvJSONNode* qvJSONObject::find(const char* name) const {
  if (!name) return nullptr;
  // The length is taken up to the first 0 byte, so a name that contains one cannot be reached by
  // its full text here.
  Entry* e = findEntry(name, static_cast<uint32_t>(std::strlen(name)));
  return e ? &e->value : nullptr;
}

bool qvJSONObject::has(const char* name) const { return find(name) != nullptr; }

// A missing member is added as null, so a null result means a null name or a failed add, not a
// missing member.
qvJSONNode* qvJSONObject::getOrAdd(const char* name) {
  if (!name) return nullptr;
  const uint32_t length = static_cast<uint32_t>(std::strlen(name));
  if (Entry* e = findEntry(name, length)) return &e->value;
  return add(name, length);
}

bool qvJSONObject::insert(const char* name, const qvJSONNode& node) {
  if (!name) return false;
  const uint32_t length = static_cast<uint32_t>(std::strlen(name));
  // An existing member keeps its value and the call fails.
  if (findEntry(name, length)) return false;
  // Copied before the new member exists, so a node that contains this very object is copied
  // without it.
  qvJSONNode copy(node);
  qvJSONNode* slot = add(name, length);
  if (!slot) return false;
  slot->assign(copy);
  return true;
}

// The walk goes bucket by bucket, so its order follows the hashes and not the order of insertion.
const qvJSONObject::Entry* qvJSONObject::first() const {
  for (uint32_t b = 0; b < m_bucketCount; b++) {
    if (m_buckets[b]) return m_buckets[b];
  }
  return nullptr;
}

const qvJSONObject::Entry* qvJSONObject::next(const Entry* entry) const {
  if (!entry) return nullptr;
  if (entry->next) return entry->next;
  const uint32_t length = static_cast<uint32_t>(entry->name.getLength());
  // At the end of a chain the current bucket is found again from the entry's name, and the search
  // goes on from the one after it. Adding members during a walk may grow the table, and the walk
  // could then skip or repeat entries.
  for (uint32_t b = (qvJSON_NameHash(entry->name.getBuffer(), length) & (m_bucketCount - 1)) + 1; b < m_bucketCount;
       b++) {
    if (m_buckets[b]) return m_buckets[b];
  }
  return nullptr;
}
