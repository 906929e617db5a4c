#include "render/frontend/r_hash.h"

// Bytes from 0x80 extend their sign, and the OR folds more pairs than A-Z onto a-z: both are
// part of the names' hashes as the assets store them.
uint32_t R_HashStringNoCase(const char* text) {
  uint32_t h = 0;
  for (const char* c = text; *c; ++c) {
    const uint32_t byte = static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*c)));
    h = (byte | 0x20u) ^ (h * 33u);
  }
  return h;
}
