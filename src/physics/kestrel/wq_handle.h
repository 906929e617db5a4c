#pragma once
// Generational 64-bit handles naming bodies, fixtures, joints and contacts: {record index u32,
// generation u16, world index u16}. A slot's generation moves on with every creation in it, so
// a handle kept past its object's destruction stops matching once the slot is reused.

#include <cstdint>

template <class Tag>
struct wqHandleOf {
  uint32_t index;
  uint16_t generation;
  uint16_t world;
};

using wqBodyHandle = wqHandleOf<struct wqBodyTag>;
using wqFixtureHandle = wqHandleOf<struct wqFixtureTag>;
using wqJointHandle = wqHandleOf<struct wqJointTag>;
using wqContactHandle = wqHandleOf<struct wqContactTag>;

static_assert(sizeof(wqBodyHandle) == 8, "handles are one 64-bit word");

constexpr uint32_t WQ_INVALID_INDEX = 0xFFFFFFFFu;
constexpr uint16_t WQ_INVALID_WORLD = 0xFFFF;

// 0xFFFF0000FFFFFFFF as a 64-bit word.
template <class H>
constexpr H wqHandle_Invalid() {
  return H{WQ_INVALID_INDEX, 0, WQ_INVALID_WORLD};
}

template <class H>
inline bool wqHandle_Equal(const H& a, const H& b) {
  return a.world == b.world && a.index == b.index && a.generation == b.generation;
}

template <class H>
inline bool wqHandle_NotEqual(const H& a, const H& b) {
  return !wqHandle_Equal(a, b);
}

template <class H>
inline uint64_t wqHandle_ToU64(const H& h) {
  return uint64_t{h.index} | uint64_t{h.generation} << 32 | uint64_t{h.world} << 48;
}
