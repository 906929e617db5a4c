#pragma once
// Shared by the delta-coding tests: a seeded generator of values that each field kind carries
// exactly (so a round trip must give the same bytes back), message buffers, and the animation
// classes and omnvar definitions the tests install.

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "net/msg_delta.h"

namespace deltatest {

struct Rng {
  std::mt19937 engine;
  explicit Rng(uint32_t seed) : engine(seed) {}
  uint32_t Next() { return static_cast<uint32_t>(engine()); }
  uint32_t Below(uint32_t n) { return n ? Next() % n : 0; }
  bool Chance(int percent) { return Below(100) < static_cast<uint32_t>(percent); }
  int Range(int lo, int hi) { return lo + static_cast<int>(Below(static_cast<uint32_t>(hi - lo + 1))); }
};

// A message over its own buffer, written and then read from the start.
struct Wire {
  std::vector<uint8_t> buffer;
  NetMsg msg;
  explicit Wire(int size = 1 << 16) : buffer(static_cast<size_t>(size)) {
    MSG_Init(&msg, buffer.data(), size);
  }
  int Bits() const { return MSG_GetUsedBitCount(&msg); }
  NetMsg Reader() const {
    NetMsg r;
    MSG_InitReadOnly(&r, buffer.data(), msg.cursize);
    MSG_BeginReading(&r);
    return r;
  }
};

// Animation classes for the animation-word kind: class 1 has 5 animations with 1 to 5
// variants, class 2 has 100 animations with 3 variants each; the others have none.
void InstallAnimClasses();
void RemoveAnimClasses();

// Omnvars: 2 global, 3 per client and 6 in the player state, of every type.
void InstallOmnvars();
void RemoveOmnvars();

// A member's bytes as a word (the first word of an event pair), and the reverse.
uint32_t Raw(const void* state, const NetField* f);
void SetRaw(void* state, const NetField* f, uint32_t v);

// Sets the row's member to a random value that its kind carries exactly when coded against
// old (null: against 0). Exact origins may have fractions; otherwise they are whole numbers.
void SetCanonical(Rng& rng, const NetField* f, void* state, const void* old, bool exactOrigin,
                  int time);

}  // namespace deltatest
