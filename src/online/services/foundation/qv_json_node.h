#pragma once
// The middleware's JSON document: a tree built in memory, parsed from text, deep-copied and
// printed. Objects are chained hash maps, so printed members follow bucket order, not the
// order they were added in. All storage is hooked middleware memory; a node belongs to one
// thread.

#include <cstdint>

#include "online/services/foundation/qv_json.h"
#include "online/services/foundation/qv_memory.h"
#include "online/services/foundation/qv_string.h"

class qvJSONArray;
class qvJSONObject;

// Nesting deeper than this refuses a document: the parser recurses once per level.
constexpr uint32_t QV_JSON_MAX_DEPTH = 64;
// The longest raw member name a parsed document may hold.
constexpr uint32_t QV_JSON_MAX_NAME = 255;

class qvJSONNode {
 public:
  QV_MEMORY_CLASS_ALLOCATION

  qvJSONNode() : m_content(nullptr) {}
  // 0 null; 1 to 3 an empty text; 4 an empty array; 5 an empty object of 4 buckets.
  explicit qvJSONNode(uint32_t type);
  explicit qvJSONNode(const qvJSONObject& object);
  qvJSONNode(const qvJSONNode& other) : m_content(nullptr) { initCopy(other); }
  qvJSONNode& operator=(const qvJSONNode& other) {
    assign(other);
    return *this;
  }
  qvJSONNode& operator=(uint64_t value) {
    initFromUInt64(value);
    return *this;
  }
  ~qvJSONNode() { clear(); }

  // Each replaces what the node held and returns the node.
  qvJSONNode& initFromString(const char* text);
  qvJSONNode& initFromString(const char* text, uint32_t length);
  // Shares the text's block instead of copying its characters.
  qvJSONNode& initFromString(const qvString& text);
  qvJSONNode& initFromBool(bool value);
  qvJSONNode& initFromDouble(double value);
  qvJSONNode& initFromInt64(int64_t value);
  qvJSONNode& initFromUInt64(uint64_t value);
  qvJSONNode& initCopy(const qvJSONNode& other);
  qvJSONNode& assign(const qvJSONNode& other);
  void clear();

  uint32_t getType() const { return m_type; }
  qvJSONArray* getArray() const;
  qvJSONObject* getObject() const;
  bool getString(qvString& out) const;
  // The text of a string, number or boolean; null for the other types.
  const qvString* getText() const;
  // Strings and numbers through strtoull with base 0, unchecked.
  uint64_t getUInt64() const;

  // The tree of the first value of the text; end (when given) is just after it. On failure
  // the node is null.
  bool parse(const char* text, const char** end);
  bool toText(qvString& out) const;
  // Without a buffer: the length the text needs (no terminator). With one: the length written,
  // or -1 when it does not fit with its terminator.
  int32_t writeText(char* buffer, uint32_t size) const;

 private:
  friend class qvJSONArray;
  friend class qvJSONObject;
  void setText(uint32_t type, const char* text, uint32_t length);
  void setText(uint32_t type, const qvString& text);
  const char* parseValue(const char* p, uint32_t depth);
  uint64_t measure() const;
  char* print(char* out) const;
  // Moves other's value into this null node and leaves other null.
  void take(qvJSONNode& other);

  uint32_t m_type = QV_JSON_NULL;
  // A text (string, number, boolean) is held in the node itself, an array or object pointed to:
  // a text costs no block besides its characters.
  union {
    void* m_content;
    qvString m_text;
  };
};

class qvJSONArray {
 public:
  QV_MEMORY_CLASS_ALLOCATION

  qvJSONArray() = default;
  qvJSONArray(const qvJSONArray& other);
  qvJSONArray& operator=(const qvJSONArray&) = delete;
  ~qvJSONArray();

  bool reserve(uint32_t count);
  // Appends a copy of the node.
  bool append(const qvJSONNode& node);
  uint32_t getCount() const { return m_count; }
  qvJSONNode* get(uint32_t index) const { return index < m_count ? &m_nodes[index] : nullptr; }

 private:
  friend class qvJSONNode;
  qvJSONNode* appendNull();

  qvJSONNode* m_nodes = nullptr;
  uint32_t m_capacity = 0;
  uint32_t m_count = 0;
};

class qvJSONObject {
 public:
  QV_MEMORY_CLASS_ALLOCATION

  struct Entry {
    QV_MEMORY_CLASS_ALLOCATION
    qvJSONNode value;
    qvString name;
    Entry* next;
  };

  qvJSONObject() { initBuckets(4); }
  // The same buckets and chains, each member deep-copied.
  qvJSONObject(const qvJSONObject& other);
  // The same made in one block with its entries and buckets (null when memory ran out); deleted
  // as any object is.
  static qvJSONObject* makeCopy(const qvJSONObject& other);
  qvJSONObject& operator=(const qvJSONObject&) = delete;
  ~qvJSONObject();

  // The member's node, added as null when absent; null only when memory ran out.
  qvJSONNode* getOrAdd(const char* name);
  bool has(const char* name) const;
  qvJSONNode* find(const char* name) const;
  // Copies name and node; false when the name exists (the first value stays).
  bool insert(const char* name, const qvJSONNode& node);
  // The index-th member a copy took from its source, counted in the source's first()/next()
  // order; null past them. A writer that knows where each name lies in the source fills the copy
  // without looking a name up.
  qvJSONNode* copiedMember(uint32_t index) const {
    return index < m_copiedCount ? &m_copied[index].value : nullptr;
  }
  // Bucket order, each chain from its front.
  const Entry* first() const;
  const Entry* next(const Entry* entry) const;

  uint32_t getCount() const { return m_count; }
  uint32_t getBucketCount() const { return m_bucketCount; }

 private:
  friend class qvJSONNode;
  bool initBuckets(uint32_t count);
  qvJSONObject(const qvJSONObject& other, void* storage) { copyFrom(other, storage); }
  // The copy's entries and buckets in storage (sized by copyBytes), or in a block of their own.
  void copyFrom(const qvJSONObject& other, void* storage);
  static size_t copyBytes(const qvJSONObject& other);
  Entry* findEntry(const char* name, uint32_t length) const;
  // A new null member; the name must be absent.
  qvJSONNode* add(const char* name, uint32_t length);
  bool grow();

  uint32_t m_count = 0;
  uint32_t m_bucketCount = 0;
  float m_loadFactor = 0.75f;
  uint32_t m_threshold = 0;
  Entry** m_buckets = nullptr;
  // The entries a copy made and its first buckets, in one block; members added later and grown
  // buckets have blocks of their own.
  Entry* m_copied = nullptr;
  uint32_t m_copiedCount = 0;
  // The buckets lie in that block behind the entries and go with it.
  bool m_bucketsInCopiedBlock = false;
  // That block lies behind the object itself and goes with it.
  bool m_copiedInObject = false;
};
