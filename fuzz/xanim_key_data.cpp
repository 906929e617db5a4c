// An animation's key data as a zone would hand it over: track counts, the frame count and the
// six streams the sampler reads, each exactly as long as its stored count. Data the check
// refuses is never sampled; data it accepts must sample at every time without reading past a
// stream.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "anim/xanim_sample.h"
#include "anim/xanim_types.h"

namespace {

struct Reader {
  const uint8_t* p;
  size_t left;
  uint8_t Byte() {
    if (!left) return 0;
    left--;
    return *p++;
  }
  uint16_t Word() { return static_cast<uint16_t>(Byte() | Byte() << 8); }
  template <class T>
  std::vector<T> Stream(size_t count) {
    std::vector<T> v(count);
    for (T& x : v) {
      uint8_t bytes[sizeof(T)];
      for (uint8_t& b : bytes) b = Byte();
      std::memcpy(&x, bytes, sizeof(T));
    }
    return v;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader r{data, size};
  XAnim a = {};
  a.numFrames = r.Word() % 600;
  uint8_t* counts = &a.noRotCount;
  for (int i = 0; i < 9; ++i) counts[i] = r.Byte() % 8;
  a.numBones = r.Byte();
  // Streams sized as the loader sizes them, from their stored counts.
  auto indices8 = r.Stream<uint8_t>(r.Byte());
  auto indices16 = r.Stream<uint16_t>(r.Byte());
  auto ranges = r.Stream<float>(r.Byte() % 64);
  auto keys16 = r.Stream<uint16_t>(r.Word() % 2048);
  auto keys8 = r.Stream<uint8_t>(r.Word() % 2048);
  auto big = r.Stream<uint16_t>(r.Word() % 2048);
  a.indices8 = indices8.data();
  a.indices8Count = static_cast<uint16_t>(indices8.size());
  a.indices16 = indices16.data();
  a.indices16Count = static_cast<uint16_t>(indices16.size());
  a.ranges = ranges.data();
  a.rangesCount = static_cast<uint16_t>(ranges.size());
  a.keys16 = keys16.data();
  a.keys16Count = static_cast<uint32_t>(keys16.size());
  a.keys8 = keys8.data();
  a.keys8Count = static_cast<uint32_t>(keys8.size());
  a.bigFrameTables = big.data();
  a.frameTablesCount = static_cast<uint32_t>(big.size());
  if (!XAnim_CheckKeyData(&a)) return 0;
  std::vector<uint8_t> map(256);
  for (int i = 0; i < 256; ++i) map[i] = static_cast<uint8_t>(i % 254);
  std::vector<XAnimPoseRecord> layer(254);
  const uint32_t skip[8] = {};
  XAnim_AddLastKeys(&a, map.data(), a.numBones, layer.data(), 1.0f, skip);
  for (float t : {0.0f, 0.3f, 0.5f, 0.77f, 0.99999994f}) {
    XAnim_AddKeysAtTime(&a, map.data(), a.numBones, t, 0.5f, layer.data(), skip);
  }
  float q[4], tr[4];
  XAnim_GetDeltaQuat(&a, 0.4f, q, tr);
  return 0;
}
