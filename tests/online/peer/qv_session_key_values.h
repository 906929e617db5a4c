#pragma once
// Session key ids and keys of the peer tests: an id holding a number's bytes, a key of one byte
// value throughout.

#include <cstdint>
#include <cstring>

#include "online/services/foundation/qv_session_key.h"

namespace q7test {

inline qvSessionKeyId Id(uint64_t value) {
  qvSessionKeyId id;
  std::memcpy(id.bytes, &value, sizeof(id.bytes));
  return id;
}

inline qvSessionKey Key(uint8_t fill) {
  qvSessionKey key;
  std::memset(key.bytes, fill, sizeof(key.bytes));
  return key;
}

}  // namespace q7test
