#pragma once
// The dynamic entities' own helpers: a client record keeps its body as one 64-bit word.

#include <cstdint>
#include <cstring>

#include "physics/kestrel/wq_handle.h"

inline wqBodyHandle Handle(uint64_t body) {
  wqBodyHandle h;
  std::memcpy(&h, &body, sizeof(h));
  return h;
}

inline uint64_t Word(wqBodyHandle h) {
  uint64_t w;
  std::memcpy(&w, &h, sizeof(w));
  return w;
}
