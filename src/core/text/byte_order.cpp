/*
 * Converts integers and floats between host order and the fixed orders of network and stream data
 * through a table of function pointers. Swap_Init tests the host and picks swapping or
 * pass-through functions; the pointers are null until then, so it must run before any conversion.
 */
#include "core/text/byte_order.h"

#include <cstring>

ByteOrderTable g_byteOrder;

static uint16_t Swap_U16(uint16_t v) { return static_cast<uint16_t>((v >> 8) | (v << 8)); }
static int16_t Swap_Short(int16_t v) {
  return static_cast<int16_t>(Swap_U16(static_cast<uint16_t>(v)));
}
static int16_t Swap_ShortNoSwap(int16_t v) { return v; }
static uint16_t Swap_UShortNoSwap(uint16_t v) { return v; }
// 0x11223344 becomes 0x44332211.
static uint32_t Swap_U32(uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}
static int32_t Swap_Long(int32_t v) {
  return static_cast<int32_t>(Swap_U32(static_cast<uint32_t>(v)));
}
static int32_t Swap_LongNoSwap(int32_t v) { return v; }
static int64_t Swap_Long64(int64_t v) {
  uint64_t u = static_cast<uint64_t>(v);
  // Each half is reversed and the halves trade places, which reverses all eight bytes.
  u = (static_cast<uint64_t>(Swap_U32(static_cast<uint32_t>(u))) << 32) |
      Swap_U32(static_cast<uint32_t>(u >> 32));
  return static_cast<int64_t>(u);
}
static int64_t Swap_Long64NoSwap(int64_t v) { return v; }
static float Swap_FloatFromBits(uint32_t bits) {
  float f;
  memcpy(&f, &bits, sizeof(f));
  return f;
}
static uint32_t Swap_FloatToBits(float f) {
  uint32_t bits;
  memcpy(&bits, &f, sizeof(bits));
  return bits;
}
// The swap is done on the integer bits, since a byte-swapped pattern held as a float could be a
// NaN and be altered.
static float Swap_FloatFromSwappedBits(uint32_t bits) { return Swap_FloatFromBits(Swap_U32(bits)); }
static uint32_t Swap_FloatToSwappedBits(float f) { return Swap_U32(Swap_FloatToBits(f)); }

void Swap_Init() {
  const uint8_t probe[2] = {1, 0};
  uint16_t value;
  memcpy(&value, probe, sizeof(value));
  // The bytes 1, 0 read as 1 on a little-endian host and as 256 on a big-endian one.
  if (value == 1) {
    g_byteOrder = {Swap_Short,  Swap_U16,           Swap_Long,       Swap_Long64NoSwap,
                   Swap_Long64, Swap_FloatFromBits, Swap_FloatToBits};
  } else {
    g_byteOrder = {
        Swap_ShortNoSwap,  Swap_UShortNoSwap,         Swap_LongNoSwap,        Swap_Long64,
        Swap_Long64NoSwap, Swap_FloatFromSwappedBits, Swap_FloatToSwappedBits};
  }
}
