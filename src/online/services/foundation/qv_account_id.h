#pragma once
// The account identity the services exchange: the account's type at the service ("steam",
// "pc", ...; empty for a plain id) and its id there.

#include <cstdint>

class qvByteBuffer;

// With the terminator: at most 9 characters.
constexpr int QV_ACCOUNT_TYPE_SIZE = 10;

class qvAccountId {
 public:
  qvAccountId() : type{}, id(0) {}
  explicit qvAccountId(uint64_t id);
  // At most 9 characters of the type are kept.
  qvAccountId(uint64_t id, const char* type);
  qvAccountId(const qvAccountId& other);
  virtual ~qvAccountId() = default;
  qvAccountId& operator=(const qvAccountId& other);

  bool operator==(const qvAccountId& other) const;
  bool operator!=(const qvAccountId& other) const { return !(*this == other); }

  // In a typed buffer: a UInt64 of 9 bytes and a String of length + 2.
  uint32_t getSerializedSize() const;
  bool serialize(qvByteBuffer& buffer) const;
  bool deserialize(qvByteBuffer& buffer);

  char type[QV_ACCOUNT_TYPE_SIZE];
  uint64_t id;
};
